#include "sqlrel/session/SessionOptions.h"

#include <cctype>
#include <climits>

#include "basert/AException.h"
#include "basert/NumberText.h"
#include "sqlrel/session/ASSession.h"

namespace {

std::string lookup(const std::map<std::string, std::string>& parameters, const char* key) {
    const auto found = parameters.find(key);
    return found == parameters.end() ? std::string() : found->second;
}

bool isWord(const std::string& text, const char* word) {
    std::size_t i = 0;
    for (; i < text.size() && word[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
    return i == text.size() && !word[i];
}

// The client library reads these as C strings: a NUL byte would cut the value short and the
// session would log in with another one (a password's prefix, another database).
void requireNoNul(const char* key, const std::string& value) {
    if (value.find('\0') != std::string::npos)
        throw AException(std::string("The parameter ") + key + " holds a NUL byte, which a connection cannot carry");
}

// The parameters whose text reaches the client library (or names a file it reads).
constexpr const char* kPassedToTheClientLibrary[] = {
    "UserName",   "Password",    "Database",   "Host",      "SequenceHost",  "Socket",
    "OptionFile", "OptionGroup", "TlsCa",      "TlsCaPath", "TlsCrl",        "TlsCrlPath",
    "TlsCert",    "TlsKey",      "TlsVersion", "TlsCipher", "TlsFingerprint"};

}  // namespace

const char* const SessionOptions::kReadByConnect[] = {"UserName", "Password",     "Database",         "Host",
                                                      "Port",     "ControlPort",  "AutoCommit",       "EmulateSequences",
                                                      nullptr};

SessionOptions SessionOptions::Read(const std::map<std::string, std::string>& parameters) {
    SessionOptions o;
    o.user = lookup(parameters, "UserName");
    o.password = lookup(parameters, "Password");
    o.database = lookup(parameters, "Database");
    o.host = lookup(parameters, "Host");
    o.sequenceHost = lookup(parameters, "SequenceHost");
    o.socket = lookup(parameters, "Socket");
    for (const char* key : kPassedToTheClientLibrary) requireNoNul(key, lookup(parameters, key));
    o.tls = TlsOptions::Read(parameters);
    const std::string port = lookup(parameters, "Port");
    // What follows the host's first ":" outside brackets: a ":" there means an IPv6 address
    // written without brackets, whose rest would read as no port at all.
    if (port.find(':') != std::string::npos)
        throw AException("The parameter Port holds a \":\" (" + port +
                         "): an IPv6 host in a connection string is written in brackets, as in "
                         "user:password@db/[::1]:3306");
    o.port = ASSession::PortParameter("Port", port);
    o.controlPortText = lookup(parameters, "ControlPort");
    long long control = 0;
    NumberText::ReadInteger(o.controlPortText.c_str(), INT_MIN, INT_MAX, control);
    o.controlPort = static_cast<int>(control);
    o.autoCommit = isWord(lookup(parameters, "AutoCommit"), "on");
    o.autoReconnect = !isWord(lookup(parameters, "AutoReconnect"), "off");
    o.emulateSequences = !isWord(lookup(parameters, "EmulateSequences"), "no");
    o.strictMode = !isWord(lookup(parameters, "StrictMode"), "off");
    return o;
}
