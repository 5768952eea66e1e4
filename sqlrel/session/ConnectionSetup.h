#ifndef SQLREL_SESSION_CONNECTIONSETUP_H
#define SQLREL_SESSION_CONNECTIONSETUP_H

#include <memory>
#include <string>
#include <vector>

#include <mysql.h>

struct SessionOptions;
class SessionState;

// Owns a connection handle of the client library and closes it.
struct ConnectionClose {
    /// Closes the handle.
    void operator()(MYSQL* handle) const { mysql_close(handle); }
};
using ConnectionHandle = std::unique_ptr<MYSQL, ConnectionClose>;

// The two connections a session makes.
enum class ConnectionRole { Main, Sequence };

// What the session asks of every new connection, said once: the list of statements that set
// it up, and the function that opens a connection and runs them.
namespace ConnectionSetup {

// The character set every connection talks; escaping relies on it (no multi-byte character of
// it can hide a backslash or a quote).
constexpr const char* kCharacterSet = "utf8mb4";

// The statements a new connection runs, in order: the character set, the zone, the sql_mode
// (NO_BACKSLASH_ESCAPES removed, STRICT_ALL_TABLES added unless the options keep the
// server's mode) and the autocommit mode (the sequence connection always commits each
// statement), then, on the main connection, the application's own state.
std::vector<std::string> Statements(const SessionOptions& options, ConnectionRole role, const SessionState& state);

// Checks the character set and zone the connection really has; returns what is wrong ("" when
// nothing), naming the setting.
std::string Verify(MYSQL* handle);

// Why a connection could not be made.
struct Failure {
    unsigned int number = 0;  ///< the client library's or the server's error number (0: the set-up's own check)
    std::string text;         ///< what went wrong, naming the setting
    std::string sqlState;     ///< the SQLSTATE of the error ("" when none)
};

// Opens a connection for the role and sets it up. Returns no handle on failure, with the
// reason in failure. echo, when given, is called with each set-up statement that ran.
ConnectionHandle Open(const SessionOptions& options, ConnectionRole role, const SessionState& state,
                      Failure& failure, void (*echo)(const std::string&, void*) = nullptr, void* echoContext = nullptr);

}  // namespace ConnectionSetup

#endif
