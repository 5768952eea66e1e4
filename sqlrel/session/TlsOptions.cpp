#include "sqlrel/session/TlsOptions.h"

#include <algorithm>
#include <cctype>

#include "basert/AException.h"
#include "sqlrel/session/OptionFile.h"

namespace {

struct NamedMode {
    TlsMode mode;
    const char* name;
};

constexpr NamedMode kModes[] = {{TlsMode::Off, "off"},
                                {TlsMode::Preferred, "preferred"},
                                {TlsMode::Required, "required"},
                                {TlsMode::VerifyCa, "verify-ca"},
                                {TlsMode::VerifyFull, "verify-full"}};

// The versions the client library understands in its version list.
constexpr const char* kVersions[] = {"TLSv1.0", "TLSv1.1", "TLSv1.2", "TLSv1.3"};

// The option files' TLS keys the session applies.
constexpr const char* kFileKeys[] = {"ssl",         "ssl-enforce", "ssl-verify-server-cert",
                                     "ssl-ca",      "ssl-capath",  "ssl-crl",
                                     "ssl-crlpath", "ssl-cert",    "ssl-key",
                                     "ssl-cipher",  "tls-version", "ssl-fp"};

// Another TLS key would be ignored, and with it what the operator meant it to ensure (another
// client's spelling of a mode, a list of fingerprints, a misspelling). Its value, which may be
// a passphrase, is not repeated.
void checkFileKeys(const std::map<std::string, std::string>& files) {
    for (const auto& entry : files) {
        const std::string& key = entry.first;
        if (key.compare(0, 3, "ssl") != 0 && key.compare(0, 3, "tls") != 0) continue;
        if (std::find_if(std::begin(kFileKeys), std::end(kFileKeys),
                         [&](const char* known) { return key == known; }) != std::end(kFileKeys))
            continue;
        std::string known;
        for (const char* k : kFileKeys) known += (known.empty() ? "" : ", ") + std::string(k);
        throw AException("The option files' key " + key +
                         " is not a TLS setting the session applies, and would be ignored (it applies " +
                         known + ")");
    }
}

// A parameter when given, else the option files' key, else empty.
std::string settingOf(const std::map<std::string, std::string>& parameters, const char* key,
                      const std::map<std::string, std::string>& files, const char* fileKey) {
    const auto given = parameters.find(key);
    if (given != parameters.end() && !given->second.empty()) return given->second;
    const auto read = files.find(fileKey);
    return read == files.end() ? std::string() : read->second;
}

std::string lookup(const std::map<std::string, std::string>& parameters, const char* key) {
    const auto found = parameters.find(key);
    return found == parameters.end() ? std::string() : found->second;
}

// The mode the option files ask for, when they ask for one: the client programs' flags
// ssl-verify-server-cert, ssl-enforce and ssl (skip-ssl turns TLS off).
bool fileMode(const std::map<std::string, std::string>& files, TlsMode& mode) {
    auto flag = [&](const char* key, bool& value) {
        const auto found = files.find(key);
        if (found == files.end()) return false;
        value = OptionFile::Flag(key, found->second);
        return true;
    };
    bool on = false;
    if (flag("ssl-verify-server-cert", on) && on) {
        mode = TlsMode::VerifyFull;
        return true;
    }
    if (flag("ssl-enforce", on) && on) {
        mode = TlsMode::Required;
        return true;
    }
    if (flag("ssl", on)) {
        mode = on ? TlsMode::Preferred : TlsMode::Off;
        return true;
    }
    return false;
}

// Checks a version list ("TLSv1.2,TLSv1.3"): the client library ignores a name it does not know
// and would connect with its own choice instead.
void checkVersions(const std::string& list) {
    std::string::size_type start = 0;
    while (start <= list.size()) {
        std::string::size_type end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        std::string item = list.substr(start, end - start);
        item.erase(0, item.find_first_not_of(' '));
        item.erase(item.find_last_not_of(' ') + 1);
        if (std::find(std::begin(kVersions), std::end(kVersions), item) == std::end(kVersions))
            throw AException("TlsVersion (tls-version in an option file) names an unknown version \"" + item +
                             "\" (known: TLSv1.0, TLSv1.1, TLSv1.2, TLSv1.3, separated by commas)");
        start = end + 1;
    }
}

// A path parameter must be a path: a line break means the text of a PEM file was given
// instead, which the client library would quote back in its refusal (for TlsKey, the private
// key). The value is not repeated here.
void checkPath(const char* key, const char* fileKey, const std::string& value) {
    if (value.find_first_of("\r\n") != std::string::npos)
        throw AException(std::string(key) + " (" + fileKey +
                         " in an option file) holds a line break: it takes " +
                         "the path of a PEM file, not the file's text");
}

void checkFingerprint(const std::string& fingerprint) {
    std::string digits;
    for (char c : fingerprint)
        if (c != ':') digits += c;
    const bool hex = std::all_of(digits.begin(), digits.end(),
                                 [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
    if (digits.size() != 40 || !hex)
        throw AException(
            "TlsFingerprint (ssl-fp in an option file) is not a SHA-1 fingerprint (40 hexadecimal digits, "
            "colons "
            "between the bytes allowed): " +
            fingerprint);
}

}  // namespace

const char* TlsOptions::ModeName(TlsMode mode) {
    for (const NamedMode& m : kModes)
        if (m.mode == mode) return m.name;
    return "?";
}

bool TlsOptions::ParseMode(const std::string& text, TlsMode& mode) {
    std::string word;
    for (char c : text) word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const NamedMode& m : kModes)
        if (word == m.name) {
            mode = m.mode;
            return true;
        }
    return false;
}

bool TlsOptions::EncryptionRequired() const {
    return mode >= TlsMode::Required || (mode != TlsMode::Off && !fingerprint.empty());
}

TlsOptions TlsOptions::Read(const std::map<std::string, std::string>& parameters) {
    const std::string optionFile = lookup(parameters, "OptionFile");
    const std::string optionGroup = lookup(parameters, "OptionGroup");
    std::map<std::string, std::string> files;
    if (!optionFile.empty() || !optionGroup.empty()) {
        std::vector<std::string> groups = {"client", "client-server", "client-mariadb"};
        if (!optionGroup.empty()) groups.push_back(optionGroup);
        files = OptionFile::Read(optionFile, groups);
        checkFileKeys(files);
    }

    TlsOptions tls;
    const std::string modeText = lookup(parameters, "Tls");
    TlsMode given = TlsMode::Preferred;
    if (!modeText.empty() && !ParseMode(modeText, given))
        throw AException(
            "The parameter Tls is not one of off, preferred, required, verify-ca, verify-full: " + modeText);
    TlsMode fromFiles = TlsMode::Preferred;
    const bool filesSetMode = fileMode(files, fromFiles);
    // Neither side can weaken what the other asks for.
    if (!modeText.empty() && filesSetMode) {
        tls.mode = std::max(given, fromFiles);
    } else if (filesSetMode) {
        tls.mode = fromFiles;
    } else {
        tls.mode = given;
    }
    // Nor can one side's "off" drop the other side's fingerprint, which asks for TLS: the side
    // that gives both keeps its own choice.
    if (tls.mode == TlsMode::Off) {
        const bool parametersSayOff = !modeText.empty() && given == TlsMode::Off;
        const bool filesSayOff = filesSetMode && fromFiles == TlsMode::Off;
        const bool parametersPin = !lookup(parameters, "TlsFingerprint").empty();
        const bool filesPin = !parametersPin && files.count("ssl-fp") && !files.at("ssl-fp").empty();
        if ((parametersPin && !parametersSayOff) || (filesPin && !filesSayOff)) tls.mode = TlsMode::Required;
    }

    tls.ca = settingOf(parameters, "TlsCa", files, "ssl-ca");
    tls.caPath = settingOf(parameters, "TlsCaPath", files, "ssl-capath");
    tls.crl = settingOf(parameters, "TlsCrl", files, "ssl-crl");
    tls.crlPath = settingOf(parameters, "TlsCrlPath", files, "ssl-crlpath");
    tls.cert = settingOf(parameters, "TlsCert", files, "ssl-cert");
    tls.key = settingOf(parameters, "TlsKey", files, "ssl-key");
    tls.version = settingOf(parameters, "TlsVersion", files, "tls-version");
    tls.cipher = settingOf(parameters, "TlsCipher", files, "ssl-cipher");
    tls.fingerprint = settingOf(parameters, "TlsFingerprint", files, "ssl-fp");

    checkPath("TlsCa", "ssl-ca", tls.ca);
    checkPath("TlsCaPath", "ssl-capath", tls.caPath);
    checkPath("TlsCrl", "ssl-crl", tls.crl);
    checkPath("TlsCrlPath", "ssl-crlpath", tls.crlPath);
    checkPath("TlsCert", "ssl-cert", tls.cert);
    checkPath("TlsKey", "ssl-key", tls.key);
    if (!tls.version.empty()) checkVersions(tls.version);
    if (!tls.fingerprint.empty()) checkFingerprint(tls.fingerprint);
    if (tls.mode == TlsMode::VerifyCa && tls.ca.empty() && tls.caPath.empty())
        throw AException(
            "Tls=verify-ca needs TlsCa or TlsCaPath: the authorities the server's certificate must chain to");
    // The client library consults a revocation list only while it checks the chain, which it
    // does with TlsCa or TlsCaPath, or with verify-full's default authorities: otherwise a
    // revoked certificate would pass without a word.
    const bool chainChecked = !tls.ca.empty() || !tls.caPath.empty() || tls.mode == TlsMode::VerifyFull;
    if (tls.mode != TlsMode::Off && !chainChecked && (!tls.crl.empty() || !tls.crlPath.empty()))
        throw AException(
            std::string(tls.crl.empty() ? "TlsCrlPath (ssl-crlpath" : "TlsCrl (ssl-crl") +
            " in an option file) is consulted only when the server's certificate is checked: give "
            "TlsCa or TlsCaPath, or Tls=verify-full");
    return tls;
}
