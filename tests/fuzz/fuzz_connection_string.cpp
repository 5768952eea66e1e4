// The connection string and the port parameters of ASSession, without a server.
//
// Invariants: no part holds the character that ends it (a host only in brackets); rendering
// the parsed parameters as a connection string and parsing that again gives the same
// parameters; a port parameter is a number 0..65535 or an AException, and a canonical number
// reads back as itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "basert/AException.h"
#include "sqlrel/session/ASSession.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

using Params = std::map<std::string, std::string>;

bool holds(const std::string& text, char c) {
    return text.find(c) != std::string::npos;
}

// A host as the location part writes it: in brackets when it holds a character that ends a
// host or marks brackets.
std::string renderHost(const std::string& host) {
    return host.find_first_of(":/[]") == std::string::npos ? host : "[" + host + "]";
}

// The long form when the parsed parameters have a location part.
std::string render(const Params& p) {
    std::string text = p.at("UserName") + ":" + p.at("Password") + "@" + p.at("Database");
    if (!p.count("Host")) return text;
    text += "/";
    if (p.at("SequenceHost") != p.at("Host")) text += renderHost(p.at("SequenceHost")) + "/";
    return text + renderHost(p.at("Host")) + ":" + p.at("Port") + "/" + p.at("ControlPort");
}

void checkPort(const std::string& key, const std::string& text) {
    unsigned int port = 0;
    try {
        port = ASSession::PortParameter(key, text);
    } catch (const AException&) {
        return;
    }
    FUZZ_REQUIRE(port <= 65535);
    FUZZ_REQUIRE(ASSession::PortParameter(key, std::to_string(port)) == port);
    // Plain digits (at most 5, so no overflow) read as their value.
    if (!text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos)
        FUZZ_REQUIRE(port == std::stoul(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A Str ends at its first NUL, as every connection string does.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Params parsed = ASSession::ParseConnectionString(Str(text.c_str()));

    FUZZ_REQUIRE(parsed.size() == 3 || parsed.size() == 7);
    FUZZ_REQUIRE(!holds(parsed.at("UserName"), ':'));
    FUZZ_REQUIRE(!holds(parsed.at("Password"), '@'));
    FUZZ_REQUIRE(!holds(parsed.at("Database"), '/'));
    if (parsed.size() == 7) {
        // Only a host in brackets holds the characters that end one.
        const bool bracketed = holds(text, '[') && holds(text, ']');
        FUZZ_REQUIRE(bracketed ||
                     (!holds(parsed.at("SequenceHost"), '/') && !holds(parsed.at("SequenceHost"), ':')));
        FUZZ_REQUIRE(bracketed || !holds(parsed.at("Host"), ':'));
        FUZZ_REQUIRE(!holds(parsed.at("Port"), '/'));
        checkPort("Port", parsed.at("Port"));
        checkPort("ControlPort", parsed.at("ControlPort"));
    }
    FUZZ_REQUIRE(ASSession::ParseConnectionString(Str(render(parsed))) == parsed);

    // The whole input as a parameter map value.
    checkPort("Port", text.c_str());
    return 0;
}
