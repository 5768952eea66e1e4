#include "sqlrel/session/ASSession.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <poll.h>
#include <unistd.h>

#include <errmsg.h>

#include "basert/AException.h"
#include "basert/NumberText.h"
#include "basert/IO/Select.h"
#include "basert/IO/TcpSocket.h"

namespace {

// Room for the escaped form of one value of 66560 bytes; grown on demand beyond that.
constexpr std::size_t kInitialEscapeBuffer = 2 * 66560 + 1;

// The largest TCP port number.
constexpr int kMaxPort = 65535;
// The most of a statement that a message or a diagnostic line shows.
constexpr std::size_t kExcerptBytes = 4096;

// Written instead of the password wherever the parameters are listed.
constexpr const char* kPasswordMask = "********";

// Server errors: a change refused because a foreign key references the row. Older servers
// report 1217, current ones 1451; both mean the same to the caller.
constexpr unsigned int kRowIsReferenced = 1217;
constexpr unsigned int kRowIsReferenced2 = 1451;

// Removes NO_BACKSLASH_ESCAPES from the connection's own sql_mode (and changes nothing when
// it is not there). The session's statements escape quotes with a backslash, which under
// that mode would end the literal instead.
constexpr const char* kAllowBackslashEscapes =
    "SET SESSION sql_mode = TRIM(BOTH ',' FROM REPLACE(CONCAT(',', @@SESSION.sql_mode, ','), "
    "',NO_BACKSLASH_ESCAPES,', ','))";

std::string lower(const std::string& text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A decimal integer the way atoi reads it (leading blanks, sign, digits, anything after
// ignored; 0 without digits), clamped to the range of int instead of overflowing.
int toInt(const std::string& text) {
    long long value = 0;
    NumberText::ReadInteger(text.c_str(), INT_MIN, INT_MAX, value);  // beyond the range: its nearer end
    return static_cast<int>(value);
}

// The text before the first occurrence of c (all of it when there is none) and the text
// after that occurrence (empty when there is none).
struct Cut {
    std::string before;
    std::string after;
    bool found;
};

Cut cut(const std::string& text, char c) {
    std::string::size_type at = text.find(c);
    if (at == std::string::npos) return {text, std::string(), false};
    return {text.substr(0, at), text.substr(at + 1), true};
}

// nullptr for an empty text: the client library then uses its default.
const char* orDefault(const std::string& text) {
    return text.empty() ? nullptr : text.c_str();
}

bool isConnectionLost(unsigned int number) {
    return number == CR_SERVER_GONE_ERROR || number == CR_SERVER_LOST || number == CR_COMMANDS_OUT_OF_SYNC;
}

// Server errors of a cluster node that cannot serve: not ready for statements (1047) or cut
// off from the primary component (1180). The statement was refused without running, and a
// new connection may reach a node that serves.
bool isNodeUnavailable(unsigned int number) {
    return number == 1047 || number == 1180;
}

// True when a statement only reads, so that running it twice changes nothing: it starts with
// SELECT or SHOW (after blanks and opening parentheses).
bool onlyReads(const char* statement) {
    const char* at = statement;
    while (*at == '(' || std::isspace(static_cast<unsigned char>(*at))) ++at;
    for (const char* verb : {"select", "show"}) {
        std::size_t i = 0;
        while (verb[i] && std::tolower(static_cast<unsigned char>(at[i])) == verb[i]) ++i;
        if (!verb[i] && !std::isalnum(static_cast<unsigned char>(at[i])) && at[i] != '_') return true;
    }
    return false;
}

// True when an idle connection may have been closed by the server: it has something to read
// (an idle healthy connection has nothing) or is hung up. Seen from the socket alone, without
// a round trip.
bool idleConnectionSuspect(MYSQL* handle) {
    pollfd socket{};
    socket.fd = static_cast<int>(mysql_get_socket(handle));
    if (socket.fd < 0) return true;
    socket.events = POLLIN;
    const int ready = poll(&socket, 1, 0);
    return ready != 0 && (ready < 0 || (socket.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0);
}

}  // namespace

ASSession::ASSession(Str const& connection, int debugLevel, bool exitOnFatal)
    : ASSession(ParseConnectionString(connection), debugLevel, exitOnFatal) {}

ASSession::ASSession(std::map<std::string, std::string> const& parameters, int debugLevel, bool exitOnFatal)
    : parameters_(parameters),
      debugLevel_(debugLevel),
      exitOnFatal_(exitOnFatal),
      escapeBuffer_(kInitialEscapeBuffer) {
    Connect(exitOnFatal_);
}

ASSession::~ASSession() {
    if (debugLevel_ >= 2) std::fprintf(stderr, "%sDISCONNECT\n\n", Prefix().c_str());
    std::vector<char>().swap(escapeBuffer_);
    connected_ = false;
    control_.reset();
    sequence_.reset();
    main_.reset();
}

std::map<std::string, std::string> ASSession::ParseConnectionString(Str const& connection) {
    std::map<std::string, std::string> parameters;
    const std::string text(connection.str());

    Cut user = cut(text, ':');
    parameters["UserName"] = user.before;
    Cut password = cut(user.after, '@');
    parameters["Password"] = password.before;

    Cut database = cut(password.after, '/');
    parameters["Database"] = database.before;
    if (!database.found) return parameters;

    Cut location = cut(database.after, ':');
    Cut hosts = cut(location.before, '/');
    if (hosts.found) {
        parameters["SequenceHost"] = hosts.before;
        parameters["Host"] = hosts.after;
    } else {
        parameters["SequenceHost"] = location.before;
        parameters["Host"] = location.before;
    }
    Cut ports = cut(location.after, '/');
    parameters["Port"] = ports.before;
    parameters["ControlPort"] = ports.after;
    return parameters;
}

unsigned int ASSession::PortParameter(const std::string& key, const std::string& text) {
    const int port = toInt(text);
    if (port < 0 || port > kMaxPort) throw AException("The parameter " + key + " is not a TCP port: " + text);
    return static_cast<unsigned int>(port);
}

std::string ASSession::Excerpt(const Str& statement) {
    const char* text = statement.str();
    const std::size_t length = statement.length();
    if (length <= kExcerptBytes) return std::string(text, length);
    return std::string(text, Str::WholeCharacterLength(text, kExcerptBytes)) + "... [" +
           std::to_string(length) + " bytes in all]";
}

std::string ASSession::Prefix() const {
    return "SESSION " + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + " ";
}

void ASSession::WriteParameters() const {
    std::string out = Prefix() + "CONNECTION PARAMETERS:\n";
    for (const auto& parameter : parameters_) {
        out += "  " + parameter.first + "=";
        out += parameter.first == "Password" ? std::string(kPasswordMask) : parameter.second;
        out += "\n";
    }
    out += "\n";
    std::fputs(out.c_str(), stderr);
}

void ASSession::Connect(bool exitOnFatal) {
    // Nothing may use the connections until they are all made again.
    connected_ = false;
    if (debugLevel_ >= 2) WriteParameters();
    ConnectControl();

    kwPrefix_ = "`";
    kwSuffix_ = "`";

    sequence_.reset();
    main_.reset();
    ConnectMain(exitOnFatal);

    // A connection lost while it is being set up fails this Connect instead of starting
    // another one.
    connecting_ = true;
    try {
        autoCommit_ = lower(Param("AutoCommit")) == "on";
        if (autoCommit_) {
            Str statement("SET AUTOCOMMIT=1");
            Execute(statement);
            if (debugLevel_ >= 5) std::fputs("autocommit mode swithced ON\n", stderr);
        } else {
            Str statement("SET AUTOCOMMIT=0");
            Execute(statement);
            if (debugLevel_ >= 5) std::fputs("autocommit mode swithced OFF\n", stderr);
        }
    } catch (...) {
        connecting_ = false;
        throw;
    }
    connecting_ = false;

    ConnectSequence();
    connected_ = true;
}

void ASSession::ConnectControl() {
    // Zero, a negative number or text without digits means no control connection.
    if (toInt(Param("ControlPort")) <= 0) return;
    const unsigned int port = PortParameter("ControlPort", Param("ControlPort"));
    const std::string host = Param("Host");
    const std::string target =
        "Failed to create a control connection to " + host + ":" + std::to_string(port);

    control_.reset();
    try {
        control_ = std::make_unique<IO::TcpSocket>(host.c_str(), static_cast<int>(port));
        IO::Select<IO::TcpSocket> wait(*control_, 1, 1000);
        // The wait returns 1 when a signal cut it short; it is repeated then.
        while (wait() == 1) continue;
        // The multiplexer sends one byte once the database connection may be made; its
        // value carries no meaning.
        char byte = 0;
        if (control_->read(&byte, 1) != 1) {
            const std::string text = target + "\nMuxer timeout.\n";
            if (debugLevel_ >= 2) std::fputs(text.c_str(), stderr);
            throw AException(text);
        }
    } catch (const IO::Exception& e) {
        control_.reset();
        std::fprintf(stderr, "Failed to create a control connection to %s:%u\n%s\n", host.c_str(), port,
                     e.what());
        throw AException(target + "\n" + e.what() + "\n");
    }
}

ASSession::MysqlHandle ASSession::NewHandle() {
    MysqlHandle handle(mysql_init(nullptr));
    if (handle) mysql_options(handle.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
    return handle;
}

bool ASSession::RealConnect(MYSQL* handle, const char* hostKey, unsigned int port) {
    const std::string& host = Param(hostKey);
    const std::string& user = Param("UserName");
    const std::string& password = Param("Password");
    const std::string& database = Param("Database");
    // The client library reads these as C strings: a NUL byte would cut the value short and
    // the session would log in with another one (a password's prefix, another database).
    for (const auto& [key, value] : {std::pair<const char*, const std::string*>{hostKey, &host},
                                     {"UserName", &user}, {"Password", &password}, {"Database", &database}})
        if (value->find('\0') != std::string::npos)
            throw AException(std::string("The parameter ") + key + " holds a NUL byte, which a connection cannot carry");
    if (!mysql_real_connect(handle, orDefault(host), user.c_str(), password.c_str(), orDefault(database),
                            port, nullptr, 0))
        return false;
    return mysql_query(handle, kAllowBackslashEscapes) == 0;
}

void ASSession::ConnectMain(bool exitOnFatal) {
    MysqlHandle handle = NewHandle();
    if (!handle) {
        if (debugLevel_ >= 1) std::fprintf(stderr, "%s mysql_init failed\n", Prefix().c_str());
        FailMainConnect(CR_OUT_OF_MEMORY, "mysql_init failed", exitOnFatal);
    }
    main_ = std::move(handle);
    const unsigned int port = PortParameter("Port", Param("Port"));
    if (!RealConnect(main_.get(), "Host", port))
        FailMainConnect(mysql_errno(main_.get()), mysql_error(main_.get()), exitOnFatal);
    // Lost connections are re-made by Execute, which knows whether a statement may be
    // repeated; the client library must not silently reconnect underneath it.
    my_bool reconnect = 0;
    mysql_options(main_.get(), MYSQL_OPT_RECONNECT, &reconnect);
}

void ASSession::FailMainConnect(unsigned int number, const std::string& text, bool exitOnFatal) {
    if (debugLevel_ >= 1)
        std::fprintf(stderr, "mysql_real_connect failed\n Error %u (%s)\n", number, text.c_str());
    sleep(1);
    if (exitOnFatal) std::exit(1);
    throw AException("mysql_real_connect failed\n Error " + std::to_string(number) + " (" + text + ")\n");
}

void ASSession::ConnectSequence() {
    if (lower(Param("EmulateSequences")) == "no") return;
    MysqlHandle handle = NewHandle();
    if (!handle) {
        if (debugLevel_ >= 1) std::fprintf(stderr, "%s mysql_init failed for sequence\n", Prefix().c_str());
        return;
    }
    sequence_ = std::move(handle);
    // The sequence connection always uses the client library's default port. A failure is
    // met by the first sequence statement, which reconnects.
    if (!RealConnect(sequence_.get(), "SequenceHost", 0)) {
        if (debugLevel_ >= 1)
            std::fprintf(stderr, "mysql_real_connect failed for sequence\n Error %u (%s)\n",
                         mysql_errno(sequence_.get()), mysql_error(sequence_.get()));
        return;
    }
    if (debugLevel_ >= 5) std::fputs("Sequence connection established\n", stderr);
}

std::int64_t ASSession::Execute(Str& statement) {
    bool reconnected = false;
    for (;;) {
        rowsAffected_ = 0;
        if (debugLevel_ >= 2)
            std::fprintf(stderr, "%sEXECUTE %s\n\n", Prefix().c_str(), Excerpt(statement).c_str());

        // A reconnection that failed earlier has been reported already; the connection is made
        // now, and the statement, which reached no server, is sent on it.
        if (!connected_ && !connecting_ && lower(Param("AutoReconnect")) != "off") {
            Reconnect();
            reconnected = true;
        }

        unsigned int number = 0;
        std::string text = "not connected";
        bool sent = false;
        bool dead = !main_;
        if (main_) {
            // The socket check decides only whether a statement that surely did not run is
            // sent again, which happens under autocommit alone: in a transaction a lost
            // connection fails the statement whether it was sent or not.
            dead = autoCommit_ && !IdleConnectionAlive();
            if (!dead) {
                sent = true;
                if (mysql_query(main_.get(), statement.str()) == 0) {
                    rowsAffected_ = static_cast<std::int64_t>(mysql_affected_rows(main_.get()));
                    if (debugLevel_ >= 2) std::fputs("EXECUTE COMPLETE\n", stderr);
                    return rowsAffected_;
                }
            }
            number = mysql_errno(main_.get());
            text = mysql_error(main_.get());
        }

        if (debugLevel_ >= 1)
            std::fprintf(stderr, "%sEXECUTE Failed\n Error %u (%s) in query\n%s\n", Prefix().c_str(), number,
                         text.c_str(), Excerpt(statement).c_str());
        int code = 102;
        if (number == kRowIsReferenced || number == kRowIsReferenced2) {
            code = 100;
        } else if ((dead || number == 0 || isConnectionLost(number) || isNodeUnavailable(number)) &&
                   !connecting_) {
            if (debugLevel_ >= 1)
                std::fprintf(stderr, "DB fatal error %u (%s) in query\n\b\n%s\n", number, text.c_str(),
                             Excerpt(statement).c_str());
            if (exitOnFatal_) std::exit(1);
            if (lower(Param("AutoReconnect")) == "off") throw AException(103, "Database connection lost");
            if (debugLevel_ >= 1) std::fputs("Reconnecting.\n", stderr);
            Reconnect();
            // Under autocommit the statement runs on the new connection when it surely did not
            // run (never sent, or refused by a node that cannot serve) or when it only reads;
            // a write whose reply was lost may have run, and is left to the caller. One repeat
            // per call. In a transaction the earlier statements are gone with the connection,
            // so the caller must start over.
            const bool didNotRun = !sent || isNodeUnavailable(number);
            if (!reconnected && autoCommit_ && (didNotRun || onlyReads(statement.str()))) {
                reconnected = true;
                continue;
            }
        }
        throw AException(code, "DB Error " + std::to_string(number) + " (" + text + ") in query\n\b\n" +
                                   Excerpt(statement));
    }
}

bool ASSession::IdleConnectionAlive() {
    // The socket check costs no round trip; only a suspect connection is asked, so that a
    // statement that may be sent again is never sent on a connection the server has closed.
    return !idleConnectionSuspect(main_.get()) || mysql_ping(main_.get()) == 0;
}

void ASSession::Reconnect() {
    try {
        Connect(exitOnFatal_);
    } catch (const AException& e) {
        // The database is unreachable: the caller sees the code of a failed statement.
        throw AException(102, e.what());
    }
}

bool ASSession::IsConnectionLost(unsigned int number) {
    return isConnectionLost(number);
}

bool ASSession::ExecuteSeq(Str& statement) {
    for (bool reconnected = false;; reconnected = true) {
        if (debugLevel_ >= 2)
            std::fprintf(stderr, "%sEXECUTE %s\n\n", Prefix().c_str(), Excerpt(statement).c_str());
        if (!sequence_) throw AException("Sequence connection is not established. ");
        if (mysql_query(sequence_.get(), statement.str()) == 0) return reconnected;

        const unsigned int number = mysql_errno(sequence_.get());
        const std::string text = mysql_error(sequence_.get());
        if (debugLevel_ >= 1)
            std::fprintf(stderr, "%sEXECUTE Failed\n Error %u (%s) in query\n%s\n", Prefix().c_str(), number,
                         text.c_str(), Excerpt(statement).c_str());
        if (!isConnectionLost(number))
            throw AException("DB Error " + std::to_string(number) + " (" + text + ") in query\n\b\n" +
                             Excerpt(statement));

        if (debugLevel_ >= 1) {
            std::fprintf(stderr, "DB fatal error %u (%s) in query\n\b\n%s\n", number, text.c_str(),
                         Excerpt(statement).c_str());
            std::fputs("Trying to reconnect...\n", stderr);
        }
        sequence_.reset();
        sequence_ = NewHandle();
        if (!sequence_) {
            if (debugLevel_ >= 1)
                std::fprintf(stderr, "%s mysql_init failed for sequence\n", Prefix().c_str());
            if (exitOnFatal_) std::exit(1);
            throw AException("mysql_init failed for sequence. ");
        }
        if (!RealConnect(sequence_.get(), "SequenceHost", 0)) {
            const unsigned int failed = mysql_errno(sequence_.get());
            const std::string reason = mysql_error(sequence_.get());
            if (debugLevel_ >= 1)
                std::fprintf(stderr, "mysql_real_connect failed for sequence\n Error %u (%s)\n", failed,
                             reason.c_str());
            if (exitOnFatal_) std::exit(1);
            throw AException("mysql_real_connect failed for sequence\n Error " + std::to_string(failed) +
                             " (" + reason + ")\n");
        }
    }
}

void ASSession::Commit() {
    if (debugLevel_ >= 2) std::fprintf(stderr, "%s\nCOMMIT\n\n", Prefix().c_str());
    Str statement("COMMIT");
    Execute(statement);
}

void ASSession::Rollback() {
    if (debugLevel_ >= 2) std::fprintf(stderr, "%s\nROLLBACK\n\n", Prefix().c_str());
    // After a failed Connect there is no transaction to end: the connection is made again.
    if (!connected_ && !connecting_ && lower(Param("AutoReconnect")) != "off") {
        Reconnect();
        return;
    }
    if (!connected_ || !main_) return;
    const bool dead = !IdleConnectionAlive();
    if (!dead && mysql_query(main_.get(), "ROLLBACK") == 0) return;
    const unsigned int number = mysql_errno(main_.get());
    const std::string text = mysql_error(main_.get());
    if (dead || isConnectionLost(number)) {
        if (debugLevel_ >= 1)
            std::fprintf(stderr, "DB fatal error %u (%s) during ROLLBACK\n", number, text.c_str());
        if (exitOnFatal_) std::exit(1);
        if (lower(Param("AutoReconnect")) == "off") throw AException(103, "Database connection lost");
        // The transaction went with the connection, which is what a rollback asks for.
        Reconnect();
        return;
    }
    if (debugLevel_ >= 1)
        std::fprintf(stderr, "%s Error %u (%s) during ROLLBACK\n", Prefix().c_str(), number, text.c_str());
}

void ASSession::PushReadOnly() {
    readOnlyStack_.push_back(readOnly_);
    readOnly_ = 1;
}

void ASSession::PopReadOnly() {
    if (readOnlyStack_.empty()) return;
    readOnly_ = readOnlyStack_.back();
    readOnlyStack_.pop_back();
}

void ASSession::ReadOnly() {
    readOnly_ = 1;
    readOnlyStack_.clear();
}

void ASSession::ClearReadOnly() {
    readOnly_ = 0;
    readOnlyStack_.clear();
}

namespace {

const char* const kFetchError = "MySQL fetch error. ";

}  // namespace

void ASSession::ThrowFetchError() {
    const unsigned int number = main_ ? mysql_errno(main_.get()) : 0;
    if (number == 0) throw AException(kFetchError);
    // The result broke off on its way (a connection killed, a server restarted): the caller
    // learns why, with the code of a failed statement.
    const std::string text = mysql_error(main_.get());
    if (debugLevel_ >= 1)
        std::fprintf(stderr, "%sFETCH Failed\n Error %u (%s)\n", Prefix().c_str(), number, text.c_str());
    throw AException(102, std::string(kFetchError) + "DB Error " + std::to_string(number) + " (" + text + ")");
}

MYSQL_RES* ASSession::FetchMultiple() {
    MYSQL_RES* result = main_ ? mysql_store_result(main_.get()) : nullptr;
    if (!result) ThrowFetchError();
    return result;
}

MYSQL_RES* ASSession::StreamResult() {
    MYSQL_RES* result = main_ ? mysql_use_result(main_.get()) : nullptr;
    if (!result) ThrowFetchError();
    return result;
}

void ASSession::CheckStreamEnd() {
    if (!main_ || mysql_errno(main_.get()) != 0) ThrowFetchError();
}

char* ASSession::EscapeBuffer(std::size_t valueLength) {
    if (valueLength > (escapeBuffer_.max_size() - 1) / 2) throw AException("Value too large to escape. ");
    const std::size_t need = 2 * valueLength + 1;
    if (escapeBuffer_.size() < need) escapeBuffer_.resize(need);
    return escapeBuffer_.data();
}
