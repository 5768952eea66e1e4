#include "sqlrel/session/ConnectionSetup.h"

#include <cstring>

#include <errmsg.h>

#include "sqlrel/session/SessionOptions.h"
#include "sqlrel/session/SessionState.h"

namespace ConnectionSetup {

namespace {

// The connection's sql_mode without NO_BACKSLASH_ESCAPES (the session's values escape quotes
// with a backslash, which under that mode would end the literal) and, when strict, with
// STRICT_ALL_TABLES (a value cut or clamped to fit its column is an error, not a warning).
std::string sqlModeExpression(bool strict) {
    return std::string("TRIM(BOTH ',' FROM REPLACE(CONCAT(',', @@SESSION.sql_mode, ',") +
           (strict ? "STRICT_ALL_TABLES," : "") + "'), ',NO_BACKSLASH_ESCAPES,', ','))";
}

const char* orDefault(const std::string& text) {
    return text.empty() ? nullptr : text.c_str();
}

}  // namespace

std::vector<std::string> Statements(const SessionOptions& options, ConnectionRole role, const SessionState& state) {
    const bool autoCommit = role == ConnectionRole::Sequence || options.autoCommit;
    std::vector<std::string> statements;
    // UTC, so that TIMESTAMP columns, NOW() and the library's times agree. A COMMIT that ends
    // the transaction and nothing more (a server's completion_type could chain a new one or
    // close the connection), and every row of a result (sql_select_limit would cut cursors
    // short without a word).
    statements.push_back(std::string("SET NAMES ") + kCharacterSet + ", time_zone = '+00:00', sql_mode = " +
                         sqlModeExpression(options.strictMode) + ", autocommit = " + (autoCommit ? "1" : "0") +
                         ", completion_type = 'NO_CHAIN', sql_select_limit = 18446744073709551615");
    if (role == ConnectionRole::Main)
        for (std::string& restore : state.RestoreStatements()) statements.push_back(std::move(restore));
    return statements;
}

std::string Verify(MYSQL* handle) {
    static const char* const kQuery =
        "SELECT @@SESSION.character_set_client, @@SESSION.character_set_connection, "
        "@@SESSION.character_set_results";
    if (mysql_query(handle, kQuery) != 0) return std::string();  // the caller sees the handle's error
    MYSQL_RES* result = mysql_store_result(handle);
    if (!result) return std::string();
    std::string wrong;
    MYSQL_ROW row = mysql_fetch_row(result);
    static const char* const kNames[] = {"character_set_client", "character_set_connection", "character_set_results"};
    for (unsigned int i = 0; row && i < 3 && wrong.empty(); ++i)
        if (!row[i] || std::strcmp(row[i], kCharacterSet) != 0)
            wrong = std::string("the server keeps ") + kNames[i] + " at " + (row[i] ? row[i] : "NULL") +
                    " instead of " + kCharacterSet;
    mysql_free_result(result);
    return wrong;
}

ConnectionHandle Open(const SessionOptions& options, ConnectionRole role, const SessionState& state, Failure& failure,
                      void (*echo)(const std::string&, void*), void* echoContext) {
    ConnectionHandle handle(mysql_init(nullptr));
    if (!handle) {
        failure = {CR_OUT_OF_MEMORY, "mysql_init failed", "HY001"};
        return nullptr;
    }
    MYSQL* h = handle.get();
    mysql_options(h, MYSQL_SET_CHARSET_NAME, kCharacterSet);
    // Lost connections are re-made by the session, which knows whether a statement may be
    // repeated and gives the new connection its state; the client library must not silently
    // reconnect underneath it.
    my_bool reconnect = 0;
    mysql_options(h, MYSQL_OPT_RECONNECT, &reconnect);

    const bool main = role == ConnectionRole::Main;
    // The sequence connection always uses the client library's default port.
    if (!mysql_real_connect(h, orDefault(main ? options.host : options.sequenceHost), options.user.c_str(),
                            options.password.c_str(), orDefault(options.database), main ? options.port : 0, nullptr,
                            0)) {
        failure = {mysql_errno(h), mysql_error(h), mysql_sqlstate(h)};
        return nullptr;
    }
    for (const std::string& statement : Statements(options, role, state)) {
        if (mysql_real_query(h, statement.data(), static_cast<unsigned long>(statement.size())) != 0) {
            failure = {mysql_errno(h), std::string(mysql_error(h)) + " (setting up the connection)", mysql_sqlstate(h)};
            return nullptr;
        }
        if (echo) echo(statement, echoContext);
    }
    const std::string wrong = Verify(h);
    if (mysql_errno(h) != 0) {
        failure = {mysql_errno(h), mysql_error(h), mysql_sqlstate(h)};
        return nullptr;
    }
    if (!wrong.empty()) {
        failure = {0, "The connection cannot be made to talk " + std::string(kCharacterSet) + ": " + wrong, ""};
        return nullptr;
    }
    return handle;
}

}  // namespace ConnectionSetup
