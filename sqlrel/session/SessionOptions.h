#ifndef SQLREL_SESSION_SESSIONOPTIONS_H
#define SQLREL_SESSION_SESSIONOPTIONS_H

#include <map>
#include <string>

#include "sqlrel/session/TlsOptions.h"

// The connection parameters of a session, read once from its parameter map. Absent keys read
// as empty; a flag is set by its one word in any letter case ("on", "off", "no").
struct SessionOptions {
    std::string user;      ///< UserName
    std::string password;  ///< Password
    std::string database;  ///< Database: none selected when empty
    std::string host;      ///< Host of the main and the control connection: the default when empty
    // Port of the main connection: 0 for the client library's default.
    unsigned int port = 0;
    std::string sequenceHost;  ///< SequenceHost: the default when empty
    // Socket: the Unix socket of both connections when their host is the local one (empty or
    // "localhost"); the client library's default (MYSQL_UNIX_PORT) when empty.
    std::string socket;
    // Tls and the other TLS parameters, with the option files of OptionFile and OptionGroup.
    TlsOptions tls;
    // Port of the control connection: 0 (or a negative number, or no digits) for none.
    int controlPort = 0;
    std::string controlPortText;  ///< ControlPort as given, for messages
    // AutoCommit "on": a new main connection starts in autocommit mode.
    bool autoCommit = false;
    // AutoReconnect "off": a lost connection is reported (code 103) instead of re-made.
    bool autoReconnect = true;
    // EmulateSequences "no": no sequence connection.
    bool emulateSequences = true;
    // StrictMode "off": the server's own sql_mode is kept (NO_BACKSLASH_ESCAPES still removed)
    // instead of adding STRICT_ALL_TABLES, which turns a cut or clamped value into an error.
    bool strictMode = true;

    // Reads the options from a parameter map. Throws AException for a port outside 0..65535 or
    // holding a ":" (an IPv6 host written without brackets in a connection string), for a value
    // the client library cannot carry (a NUL byte) and for TLS settings that TlsOptions::Read
    // refuses.
    static SessionOptions Read(const std::map<std::string, std::string>& parameters);

    // The keys every Connect reads; the session adds the absent ones to its map with an
    // empty value, so that a later parameter listing shows them.
    static const char* const kReadByConnect[];
};

#endif
