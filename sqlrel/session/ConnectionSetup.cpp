#include "sqlrel/session/ConnectionSetup.h"

#include <cstring>

#include <errmsg.h>

#include "sqlrel/session/SessionOptions.h"
#include "sqlrel/session/SessionState.h"
#include "sqlrel/session/TlsOptions.h"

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

constexpr const char* kNoTls = "the server offers no TLS, and a plain connection is refused";
constexpr const char* kNotSetUp = "TLS could not be set up";
// The SQLSTATE of the refusals made here, as the client library gives for its own TLS refusals.
constexpr const char* kClientSqlState = "HY000";

// The client library's texts of its TLS refusals, and what each means.
struct TlsRefusal {
    const char* text;
    const char* cause;
};
constexpr TlsRefusal kTlsRefusals[] = {
    {"does not support it", kNoTls},
    {"Validation of SSL server certificate failed", "the server's certificate does not name the host"},
    {"Fingerprint verification",
     "the server's certificate does not have the fingerprint TlsFingerprint gives"},
    // The server's own refusals come as TLS alerts ("tlsv1 alert unknown ca").
    {"alert", "the server refused the TLS handshake"},
    // The certificate checks that remain give the verification's own text.
    {"certificate", "the server's certificate is not trusted"},
    {"CRL", "the server's certificate is not trusted"},
};

std::string tlsContext(const TlsOptions& tls, const char* host) {
    return std::string(" (Tls=") + TlsOptions::ModeName(tls.mode) + ", host " + (host ? host : "localhost") +
           ")";
}

void setOption(MYSQL* h, mysql_option option, const std::string& value, const char* key,
               std::string& refused) {
    if (value.empty() || !refused.empty()) return;
    if (mysql_optionsv(h, option, value.c_str()) != 0)
        refused = std::string("the client library does not take the setting ") + key;
}

// Gives the handle the TLS settings before it connects; returns what it did not take ("" when
// it took all).
std::string applyTls(MYSQL* h, const TlsOptions& tls) {
    if (tls.mode == TlsMode::Off) return std::string();
    std::string refused;
    // TLS whenever the server offers it. On its own this does not refuse a server that offers
    // none: the client library then logs in in plain.
    my_bool on = 1;
    if (mysql_optionsv(h, MYSQL_OPT_SSL_ENFORCE, &on) != 0) return "the client library has no TLS";
    setOption(h, MYSQL_OPT_SSL_CA, tls.ca, "TlsCa", refused);
    setOption(h, MYSQL_OPT_SSL_CAPATH, tls.caPath, "TlsCaPath", refused);
    setOption(h, MYSQL_OPT_SSL_CRL, tls.crl, "TlsCrl", refused);
    setOption(h, MYSQL_OPT_SSL_CRLPATH, tls.crlPath, "TlsCrlPath", refused);
    setOption(h, MYSQL_OPT_SSL_CERT, tls.cert, "TlsCert", refused);
    setOption(h, MYSQL_OPT_SSL_KEY, tls.key, "TlsKey", refused);
    setOption(h, MARIADB_OPT_TLS_VERSION, tls.version, "TlsVersion", refused);
    setOption(h, MYSQL_OPT_SSL_CIPHER, tls.cipher, "TlsCipher", refused);
    setOption(h, MARIADB_OPT_TLS_PEER_FP, tls.fingerprint, "TlsFingerprint", refused);
    // A fingerprint makes the client library refuse a server without TLS before it logs in. An
    // empty one does that alone: the certificate is then checked only as the mode asks (against
    // TlsCa/TlsCaPath when given, its name with verify-full).
    if (refused.empty() && tls.fingerprint.empty() && tls.mode >= TlsMode::Required &&
        mysql_optionsv(h, MARIADB_OPT_TLS_PEER_FP, "") != 0)
        refused = "the client library cannot refuse a plain connection before logging in";
    // Without TlsCa or TlsCaPath the chain is checked against the client library's default
    // authorities.
    if (refused.empty() && tls.mode == TlsMode::VerifyFull &&
        mysql_optionsv(h, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on) != 0)
        refused = "the client library cannot check the server's certificate";
    return refused;
}

// The failure of a refused connect, its TLS cause named.
Failure refusal(MYSQL* h, const TlsOptions& tls, const char* host) {
    const unsigned int number = mysql_errno(h);
    const std::string text = mysql_error(h);
    if (number != CR_SSL_CONNECTION_ERROR) return {number, text, mysql_sqlstate(h)};
    const char* cause = kNotSetUp;
    for (const TlsRefusal& known : kTlsRefusals)
        if (text.find(known.text) != std::string::npos) {
            cause = known.cause;
            break;
        }
    return {number, cause + tlsContext(tls, host) + ": " + text, mysql_sqlstate(h)};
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

    const std::string notTaken = applyTls(h, options.tls);
    if (!notTaken.empty()) {
        failure = {CR_SSL_CONNECTION_ERROR, kNotSetUp + (": " + notTaken), kClientSqlState};
        return nullptr;
    }

    const bool main = role == ConnectionRole::Main;
    const char* host = orDefault(main ? options.host : options.sequenceHost);
    // The sequence connection always uses the client library's default port.
    if (!mysql_real_connect(h, host, options.user.c_str(), options.password.c_str(),
                            orDefault(options.database), main ? options.port : 0, orDefault(options.socket),
                            0)) {
        failure = refusal(h, options.tls, host);
        return nullptr;
    }
    // What the client library let through in plain although the mode asks for TLS is not used.
    if (options.tls.EncryptionRequired() && !mysql_get_ssl_cipher(h)) {
        failure = {CR_SSL_CONNECTION_ERROR, kNoTls + tlsContext(options.tls, host), kClientSqlState};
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
