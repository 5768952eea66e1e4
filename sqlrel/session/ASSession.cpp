#include "sqlrel/session/ASSession.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <poll.h>
#include <unistd.h>

#include <errmsg.h>

#include "basert/AException.h"
#include "basert/NumberText.h"
#include "basert/IO/Select.h"
#include "basert/IO/TcpSocket.h"
#include "sqlrel/session/ErrorMap.h"

using FailureRule::Action;
using FailureRule::Origin;

namespace {

// Room for the escaped form of one value of 66560 bytes; grown on demand beyond that.
constexpr std::size_t kInitialEscapeBuffer = 2 * 66560 + 1;

// The largest TCP port number.
constexpr int kMaxPort = 65535;
// The most of a statement that a message or a diagnostic line shows.
constexpr std::size_t kExcerptBytes = 4096;

// How many times the values a SET gave are read again, and a ROLLBACK is sent, when KILL QUERY
// stopped them.
constexpr int kReadBackAttempts = 3;
constexpr int kRollbackAttempts = 3;

// Written instead of the password wherever the parameters are listed.
constexpr const char* kPasswordMask = "********";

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

// As cut, but a c between "[" and the next "]" does not count (an IPv6 address in brackets).
Cut cutOutsideBrackets(const std::string& text, char c) {
    for (std::string::size_type at = 0; at < text.size(); ++at) {
        if (text[at] == '[') {
            const std::string::size_type close = text.find(']', at + 1);
            if (close != std::string::npos) at = close;
        } else if (text[at] == c) {
            return {text.substr(0, at), text.substr(at + 1), true};
        }
    }
    return {text, std::string(), false};
}

// A host written in brackets ("[::1]") without them.
std::string unbracketed(const std::string& host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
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

void echoSetup(const std::string& statement, void* session) {
    std::fprintf(stderr, "%sEXECUTE %s\n\nEXECUTE COMPLETE\n", static_cast<const std::string*>(session)->c_str(),
                 statement.c_str());
}

}  // namespace

ASSession::ASSession(Str const& connection, int debugLevel, bool exitOnFatal)
    : ASSession(ParseConnectionString(connection), debugLevel, exitOnFatal) {}

ASSession::ASSession(std::map<std::string, std::string> const& parameters, int debugLevel, bool exitOnFatal)
    : parameters_(parameters),
      options_(SessionOptions::Read(parameters)),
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

    Cut location = cutOutsideBrackets(database.after, ':');
    Cut hosts = cutOutsideBrackets(location.before, '/');
    if (hosts.found) {
        parameters["SequenceHost"] = unbracketed(hosts.before);
        parameters["Host"] = unbracketed(hosts.after);
    } else {
        parameters["SequenceHost"] = unbracketed(location.before);
        parameters["Host"] = unbracketed(location.before);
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
    // Nothing may use the connections until they are all made again. Whatever transaction the
    // main connection had is gone with it.
    connected_ = false;
    TransactionTaken();
    NoteTransactionLost();
    if (debugLevel_ >= 2) WriteParameters();
    // The listing after this one shows every key a Connect reads.
    for (const char* const* key = SessionOptions::kReadByConnect; *key; ++key) parameters_[*key];
    if (options_.emulateSequences) parameters_["SequenceHost"];
    ConnectControl();

    kwPrefix_ = "`";
    kwSuffix_ = "`";

    sequence_.reset();
    main_.reset();
    ++connectionSerial_;
    maxPacket_ = 0;
    ConnectionSetup::Failure failure;
    main_ = OpenConnection(ConnectionRole::Main, failure);
    if (!main_) FailMainConnect(failure, exitOnFatal);
    if (debugLevel_ >= 5)
        std::fputs(options_.autoCommit ? "autocommit mode swithced ON\n" : "autocommit mode swithced OFF\n", stderr);

    if (options_.emulateSequences) {
        // A failure is met by the first sequence statement, which reconnects.
        sequence_ = OpenConnection(ConnectionRole::Sequence, failure);
        if (sequence_) {
            if (debugLevel_ >= 5) std::fputs("Sequence connection established\n", stderr);
        } else if (failure.number == CR_OUT_OF_MEMORY) {
            if (debugLevel_ >= 1) std::fprintf(stderr, "%s mysql_init failed for sequence\n", Prefix().c_str());
        } else {
            if (debugLevel_ >= 1)
                std::fprintf(stderr, "mysql_real_connect failed for sequence\n Error %u (%s)\n", failure.number,
                             failure.text.c_str());
            // An unconnected handle: its first statement fails as lost and reconnects.
            sequence_.reset(mysql_init(nullptr));
        }
    }
    connected_ = true;
}

ConnectionHandle ASSession::OpenConnection(ConnectionRole role, ConnectionSetup::Failure& failure) {
    const std::string prefix = Prefix();
    return ConnectionSetup::Open(options_, role, applicationState_, failure, debugLevel_ >= 2 ? echoSetup : nullptr,
                                 const_cast<std::string*>(&prefix));
}

void ASSession::ConnectControl() {
    // Zero, a negative number or text without digits means no control connection.
    if (options_.controlPort <= 0) return;
    const unsigned int port = PortParameter("ControlPort", options_.controlPortText);
    const std::string& host = options_.host;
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

void ASSession::FailMainConnect(const ConnectionSetup::Failure& failure, bool exitOnFatal) {
    main_.reset();
    if (debugLevel_ >= 1)
        std::fprintf(stderr, "mysql_real_connect failed\n Error %u (%s)\n", failure.number, failure.text.c_str());
    sleep(1);
    if (exitOnFatal) FatalExit();
    throw AException("mysql_real_connect failed\n Error " + std::to_string(failure.number) + " (" + failure.text + ")\n")
        .WithServerError(failure.number, failure.sqlState.c_str(),
                         "DB Error " + std::to_string(failure.number) + " (" + failure.text + ")");
}

ASSession::HandleError ASSession::ErrorOf(MYSQL* handle) {
    if (!handle) return {0, "not connected", ""};
    return {mysql_errno(handle), mysql_error(handle), mysql_sqlstate(handle)};
}

void ASSession::FatalExit() {
    std::exit(1);
}

unsigned int ASSession::ServerStatus() const {
    unsigned int status = 0;
    if (main_) mariadb_get_infov(main_.get(), MARIADB_CONNECTION_SERVER_STATUS, &status);
    return status;
}

bool ASSession::InTransaction() const {
    const unsigned int status = ServerStatus();
    return (status & SERVER_STATUS_IN_TRANS) != 0 || (status & SERVER_STATUS_AUTOCOMMIT) == 0;
}

bool ASSession::AutoCommitting() const {
    const unsigned int status = ServerStatus();
    return (status & SERVER_STATUS_AUTOCOMMIT) != 0;
}

bool ASSession::NoBackslashEscapes() const {
    return (ServerStatus() & SERVER_STATUS_NO_BACKSLASH_ESCAPES) != 0;
}

std::int64_t ASSession::Execute(Str& statement) {
    return Run(statement, Origin::Application);
}

std::int64_t ASSession::ExecuteBuilt(Str& statement) {
    EnsureConnected();
    if (main_ && NoBackslashEscapes() && std::memchr(statement.str(), '\\', statement.length()))
        ThrowStatementError(ErrorMap::kStatementFailed,
                            {0,
                             "the connection's sql_mode holds NO_BACKSLASH_ESCAPES, under which the statement's "
                             "escaped values would not mean what they say; the statement was not sent",
                             ""},
                            statement);
    return Run(statement, Origin::Application);
}

bool ASSession::EnsureConnected() {
    // A reconnection that failed earlier has been reported already; the connection is made
    // now, before anything is rendered or sent on it.
    if (connected_ || !options_.autoReconnect) return false;
    Reconnect();
    return true;
}

std::int64_t ASSession::Run(Str& statement, Origin origin) {
    return RunWith(statement, origin, [this, &statement](SendResult& result) {
        if (mysql_real_query(main_.get(), statement.str(), static_cast<unsigned long>(statement.length())) == 0)
            return true;
        result.error = ErrorOf(main_.get());
        return false;
    });
}

std::int64_t ASSession::RunWith(Str& statement, Origin origin, const Sender& send) {
    bool reconnected = false;
    const SessionState::Kind kind = KindOf(statement, origin);
    for (;;) {
        rowsAffected_ = 0;
        if (debugLevel_ >= 2)
            std::fprintf(stderr, "%sEXECUTE %s\n\n", Prefix().c_str(), Excerpt(statement).c_str());
        if (EnsureConnected()) reconnected = true;
        RefuseOutsideLostTransaction(statement, kind.end);

        FailureRule::Failure failure;
        failure.origin = origin;
        failure.reconnected = reconnected;
        failure.reconnectAllowed = options_.autoReconnect;
        failure.exitOnFatal = exitOnFatal_;
        HandleError error{0, "not connected", ""};
        if (main_) {
            try {
                DiscardPendingResults();
            } catch (const AException& e) {
                // The connection went while results of an earlier statement were unread: this
                // statement meets a dead connection, which the failure rule below handles. The
                // dead handle would report the same unread results to every later call.
                if (ErrorMap::Classify(e.ServerError()) != ErrorMap::ErrorKind::ConnectionLost) throw;
            }
            SendOwedRollback();
            failure.inTransaction = InTransaction();
            // The socket check decides only whether a statement that surely did not run may be
            // sent again, which happens outside a transaction alone: inside one, a lost
            // connection fails the statement whether it was sent or not. While a result is
            // read row by row the socket holds its rows and the statement is refused unsent
            // (out of sync): no check.
            failure.deadBeforeSending = !failure.inTransaction && main_->status == MYSQL_STATUS_READY &&
                                        !IdleConnectionAlive();
            SendResult sent;
            if (!failure.deadBeforeSending) {
                if (send(sent)) {
                    NoteTransactionState();
                    rowsAffected_ = static_cast<std::int64_t>(mysql_affected_rows(main_.get()));
                    // A statement without a result of its own may still have further results
                    // (a CALL): they are read now, so that their failures reach this caller.
                    if (mysql_field_count(main_.get()) == 0) DiscardPendingResults();
                    if (debugLevel_ >= 2) std::fputs("EXECUTE COMPLETE\n", stderr);
                    // A statement with rows (an EXECUTE of a prepared SELECT) set nothing, and
                    // its rows still wait on the connection for the caller.
                    if (kind.set && mysql_field_count(main_.get()) == 0) RememberState(statement);
                    NoteStatementEnd(kind);
                    return rowsAffected_;
                }
                failure.deadBeforeSending = sent.unsent && !failure.inTransaction;
                error = sent.error;
            } else {
                error = ErrorOf(main_.get());
            }
        } else {
            failure.deadBeforeSending = true;
        }
        const unsigned int number = error.number;
        const std::string& text = error.text;
        failure.kind = ErrorMap::Classify(number);
        if (failure.kind == ErrorMap::ErrorKind::TransactionRolledBack && failure.inTransaction) TransactionTaken();

        if (debugLevel_ >= 1)
            std::fprintf(stderr, "%sEXECUTE Failed\n Error %u (%s) in query\n%s\n", Prefix().c_str(), number,
                         text.c_str(), Excerpt(statement).c_str());
        const FailureRule::Decision decision = FailureRule::Decide(failure);
        if (failure.inTransaction) NoteTransactionLost();
        if (FailureRule::ConnectionGone(failure) && debugLevel_ >= 1)
            std::fprintf(stderr, "DB fatal error %u (%s) in query\n\b\n%s\n", number, text.c_str(),
                         Excerpt(statement).c_str());
        switch (decision.action) {
            case Action::Exit:
                FatalExit();
            case Action::Throw:
                if (decision.code == ErrorMap::kConnectionLost)
                    throw AException(ErrorMap::kConnectionLost, "Database connection lost")
                        .WithServerError(number, error.sqlState.c_str(),
                                         "DB Error " + std::to_string(number) + " (" + text + ")");
                ThrowStatementError(decision.code, error, statement);
            case Action::ReconnectAndRetry:
                if (debugLevel_ >= 1) std::fputs("Reconnecting.\n", stderr);
                Reconnect();
                reconnected = true;
                continue;
            case Action::ReconnectAndThrow:
            case Action::ReconnectAndSucceed:
            case Action::Succeed:
                if (debugLevel_ >= 1) std::fputs("Reconnecting.\n", stderr);
                Reconnect();
                // A COMMIT or ROLLBACK that reports the loss has ended the application's
                // transaction.
                if (kind.end != SessionState::TransactionEnd::None) explicitTransactionLost_ = false;
                if (debugLevel_ >= 1)
                    std::fputs(failure.inTransaction ? "The open transaction was lost with the connection.\n"
                                                     : "The statement may have run; it is not sent again.\n",
                               stderr);
                ThrowStatementError(ErrorMap::kStatementFailed, error, statement);
        }
    }
}

std::uint64_t ASSession::OpenScope() {
    scopes_.push_back(transactionEpoch_);
    return transactionEpoch_;
}

void ASSession::CloseScope(std::uint64_t epoch) {
    for (auto at = scopes_.begin(); at != scopes_.end(); ++at)
        if (*at == epoch) {
            scopes_.erase(at);
            return;
        }
}

bool ASSession::SendRollback() {
    // A ROLLBACK stopped by KILL QUERY may have left the transaction open; sending it again is
    // harmless, as a transaction already rolled back is not there to roll back.
    for (int attempt = 0;; ++attempt) {
        if (mysql_query(main_.get(), "ROLLBACK") == 0) return true;
        if (attempt + 1 == kRollbackAttempts ||
            ErrorMap::Classify(mysql_errno(main_.get())) != ErrorMap::ErrorKind::Interrupted)
            return false;
    }
}

void ASSession::SendOwedRollback() {
    if (!rollbackOwed_ || main_->status != MYSQL_STATUS_READY) return;
    rollbackOwed_ = false;
    // A failure is the lost connection's, which the statement that follows meets itself.
    if (SendRollback()) NoteTransactionState();
    else if (debugLevel_ >= 1)
        std::fprintf(stderr, "%s Error %u (%s) during ROLLBACK\n", Prefix().c_str(), mysql_errno(main_.get()),
                     mysql_error(main_.get()));
}

void ASSession::TransactionTaken() {
    // A rollback owed to the old connection has nothing to end on a new one.
    rollbackOwed_ = false;
    ++transactionEpoch_;
    if (explicitTransaction_) explicitTransactionLost_ = true;
    explicitTransaction_ = false;
}

void ASSession::NoteTransactionState() {
    const unsigned int status = ServerStatus();
    explicitTransaction_ = (status & SERVER_STATUS_IN_TRANS) != 0 && (status & SERVER_STATUS_AUTOCOMMIT) != 0;
}

SessionState::Kind ASSession::KindOf(const Str& statement, Origin origin) {
    // Only the application's text needs reading; what the library built is known.
    if (origin == Origin::Application) return SessionState::KindOf(statement.str());
    SessionState::Kind kind;
    if (origin == Origin::Commit) kind.end = SessionState::TransactionEnd::Commit;
    return kind;
}

void ASSession::RefuseOutsideLostTransaction(const Str& statement, SessionState::TransactionEnd end) {
    // A rollback commits nothing: it is sent, and it is how the application ends its lost
    // transaction.
    if (end == SessionState::TransactionEnd::Rollback) {
        explicitTransactionLost_ = false;
        return;
    }
    bool scopeLost = false;
    for (std::uint64_t epoch : scopes_) scopeLost = scopeLost || epoch != transactionEpoch_;
    if (!scopeLost && !explicitTransactionLost_) return;
    const char* whose = scopeLost ? "the ASTransaction scope's transaction was lost (a lost connection or a deadlock); "
                                    "nothing is sent until the scope ends"
                                  : "the transaction the application began was lost (a lost connection or a "
                                    "deadlock); nothing is sent until the application ends it with a rollback";
    if (end == SessionState::TransactionEnd::Commit) {
        // The commit ends the application's transaction, reporting that nothing was committed.
        explicitTransactionLost_ = false;
        whose = scopeLost ? "the ASTransaction scope's transaction was lost (a lost connection or a deadlock) "
                            "and nothing of it is committed; nothing is sent until the scope ends"
                          : "the transaction the application began was lost (a lost connection or a deadlock) "
                            "and nothing of it is committed";
    }
    if (debugLevel_ >= 1)
        std::fprintf(stderr, "%sEXECUTE Refused\n %s\n%s\n", Prefix().c_str(), whose, Excerpt(statement).c_str());
    ThrowStatementError(ErrorMap::kStatementFailed, {0, whose, ""}, statement);
}

void ASSession::ThrowStatementError(int code, const HandleError& error, const Str& statement) {
    const std::string message = "DB Error " + std::to_string(error.number) + " (" + error.text + ")";
    throw AException(code, message + " in query\n\b\n" + Excerpt(statement))
        .WithServerError(error.number, error.sqlState.c_str(), message);
}

void ASSession::DiscardPendingResults() {
    MYSQL* h = main_.get();
    // A result the caller never took is read and dropped; a result being streamed belongs to
    // its cursor and is left alone (sending now fails with "commands out of sync").
    if (h->status == MYSQL_STATUS_GET_RESULT) mysql_free_result(mysql_store_result(h));
    while (h->status == MYSQL_STATUS_READY && mysql_more_results(h)) {
        const int next = mysql_next_result(h);
        if (next < 0) break;
        if (next > 0) {
            const HandleError error = ErrorOf(h);
            const std::string message = "DB Error " + std::to_string(error.number) + " (" + error.text + ")";
            if (debugLevel_ >= 1)
                std::fprintf(stderr, "%sEXECUTE Failed\n Error %u (%s) in a further result\n", Prefix().c_str(),
                             error.number, error.text.c_str());
            throw AException(ErrorMap::kStatementFailed, message + " in a further result of a statement")
                .WithServerError(error.number, error.sqlState.c_str(), message);
        }
        mysql_free_result(mysql_store_result(h));
    }
}

void ASSession::RememberState(const Str& statement) {
    const SessionState::Targets targets = SessionState::TargetsOf(statement.str());
    if (targets.Empty() && !targets.characterSet) return;
    SessionState::Outcome outcome = applicationState_.Remember(main_.get(), targets);
    // A read stopped by KILL QUERY or a statement time limit is made again: the SET has run, and
    // the connection and its transaction live on.
    for (int again = 0; again < kReadBackAttempts && outcome == SessionState::Outcome::ConnectionFailed &&
                        ErrorMap::Classify(mysql_errno(main_.get())) == ErrorMap::ErrorKind::Interrupted;
         ++again)
        outcome = applicationState_.Remember(main_.get(), targets);
    switch (outcome) {
        case SessionState::Outcome::Remembered:
            return;
        case SessionState::Outcome::CharacterSetChanged: {
            const std::string restore = std::string("SET NAMES ") + ConnectionSetup::kCharacterSet;
            if (mysql_real_query(main_.get(), restore.data(), static_cast<unsigned long>(restore.size())) != 0) {
                // A connection that cannot be given back its character set is not used again.
                main_.reset();
                connected_ = false;
            }
            ThrowStatementError(ErrorMap::kStatementFailed,
                                {0,
                                 std::string("the session keeps its connection's character set at ") +
                                     ConnectionSetup::kCharacterSet +
                                     " (character_set_client, character_set_connection, character_set_results), "
                                     "which its escaping relies on; the change was undone",
                                 ""},
                                statement);
        }
        case SessionState::Outcome::ConnectionFailed: {
            // The values the statement set cannot be known, so a new connection could not be
            // given them: the statement is reported as failed and the connection re-made.
            HandleError error = ErrorOf(main_.get());
            error.text += "; the values this SET statement gave could not be read back";
            if (!options_.autoReconnect && ErrorMap::Classify(error.number) == ErrorMap::ErrorKind::ConnectionLost)
                throw AException(ErrorMap::kConnectionLost, "Database connection lost")
                    .WithServerError(error.number, error.sqlState.c_str(),
                                     "DB Error " + std::to_string(error.number) + " (" + error.text + ")");
            if (options_.autoReconnect) Reconnect();
            ThrowStatementError(ErrorMap::kStatementFailed, error, statement);
        }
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
        throw AException(ErrorMap::kStatementFailed, e.what()).WithServerError(e.ServerError(), e.SqlState(), e.Message());
    }
}

bool ASSession::IsConnectionLost(unsigned int number) {
    return ErrorMap::Classify(number) == ErrorMap::ErrorKind::ConnectionLost ||
           ErrorMap::Classify(number) == ErrorMap::ErrorKind::OutOfSync;
}

bool ASSession::ExecuteSeq(Str& statement) {
    for (bool reconnected = false;; reconnected = true) {
        if (debugLevel_ >= 2)
            std::fprintf(stderr, "%sEXECUTE %s\n\n", Prefix().c_str(), Excerpt(statement).c_str());
        if (!sequence_) throw AException("Sequence connection is not established. ");
        if (mysql_real_query(sequence_.get(), statement.str(), static_cast<unsigned long>(statement.length())) == 0)
            return reconnected;

        const HandleError error = ErrorOf(sequence_.get());
        const unsigned int number = error.number;
        const std::string& text = error.text;
        if (debugLevel_ >= 1)
            std::fprintf(stderr, "%sEXECUTE Failed\n Error %u (%s) in query\n%s\n", Prefix().c_str(), number,
                         text.c_str(), Excerpt(statement).c_str());
        FailureRule::Failure failure;
        failure.origin = Origin::Sequence;
        failure.kind = ErrorMap::Classify(number);
        // A failed statement without a number is the sequence connection's own failure, not a
        // lost connection.
        if (failure.kind == ErrorMap::ErrorKind::None) failure.kind = ErrorMap::ErrorKind::Other;
        if (FailureRule::Decide(failure).action != Action::ReconnectAndRetry) {
            const std::string message = "DB Error " + std::to_string(number) + " (" + text + ")";
            throw AException(message + " in query\n\b\n" + Excerpt(statement))
                .WithServerError(number, error.sqlState.c_str(), message);
        }

        if (debugLevel_ >= 1) {
            std::fprintf(stderr, "DB fatal error %u (%s) in query\n\b\n%s\n", number, text.c_str(),
                         Excerpt(statement).c_str());
            std::fputs("Trying to reconnect...\n", stderr);
        }
        sequence_.reset();
        ConnectionSetup::Failure refused;
        sequence_ = OpenConnection(ConnectionRole::Sequence, refused);
        if (!sequence_) {
            if (refused.number == CR_OUT_OF_MEMORY) {
                if (debugLevel_ >= 1) std::fprintf(stderr, "%s mysql_init failed for sequence\n", Prefix().c_str());
                if (exitOnFatal_) FatalExit();
                throw AException("mysql_init failed for sequence. ");
            }
            if (debugLevel_ >= 1)
                std::fprintf(stderr, "mysql_real_connect failed for sequence\n Error %u (%s)\n", refused.number,
                             refused.text.c_str());
            // The unconnected handle stays: the next draw tries again.
            sequence_.reset(mysql_init(nullptr));
            if (exitOnFatal_) FatalExit();
            throw AException("mysql_real_connect failed for sequence\n Error " + std::to_string(refused.number) +
                             " (" + refused.text + ")\n")
                .WithServerError(refused.number, refused.sqlState.c_str(),
                                 "DB Error " + std::to_string(refused.number) + " (" + refused.text + ")");
        }
    }
}

void ASSession::Commit() {
    if (debugLevel_ >= 2) std::fprintf(stderr, "%s\nCOMMIT\n\n", Prefix().c_str());
    Str statement("COMMIT");
    Run(statement, Origin::Commit);
}

void ASSession::Rollback() {
    NoteTransactionLost();
    if (debugLevel_ >= 2) std::fprintf(stderr, "%s\nROLLBACK\n\n", Prefix().c_str());
    // Whatever happens below, the application's transaction is ended: a lost one too.
    explicitTransaction_ = false;
    explicitTransactionLost_ = false;
    // After a failed Connect there is no transaction to end: the connection is made again.
    if (EnsureConnected()) return;
    if (!connected_ || !main_) return;
    FailureRule::Failure failure;
    failure.origin = Origin::Rollback;
    failure.reconnectAllowed = options_.autoReconnect;
    failure.exitOnFatal = exitOnFatal_;
    try {
        DiscardPendingResults();
    } catch (const AException&) {
        // A further result's failure belongs to the statement before; the rollback goes on.
    }
    if (main_->status != MYSQL_STATUS_READY) {
        // A result is still being read row by row, and belongs to its reader: nothing can be
        // sent until it is read or freed. The rollback is sent then, before anything else.
        if (debugLevel_ >= 1) std::fputs("ROLLBACK deferred until the streamed result is read\n", stderr);
        rollbackOwed_ = true;
        return;
    }
    failure.deadBeforeSending = !IdleConnectionAlive();
    if (!failure.deadBeforeSending && SendRollback()) return;
    const unsigned int number = mysql_errno(main_.get());
    const std::string text = mysql_error(main_.get());
    failure.kind = ErrorMap::Classify(number);
    const FailureRule::Decision decision = FailureRule::Decide(failure);
    switch (decision.action) {
        case Action::Exit:
            if (debugLevel_ >= 1)
                std::fprintf(stderr, "DB fatal error %u (%s) during ROLLBACK\n", number, text.c_str());
            FatalExit();
        case Action::Throw:
            if (debugLevel_ >= 1)
                std::fprintf(stderr, "DB fatal error %u (%s) during ROLLBACK\n", number, text.c_str());
            if (decision.code != ErrorMap::kConnectionLost) {
                const Str rollback("ROLLBACK");
                ThrowStatementError(decision.code, ErrorOf(main_.get()), rollback);
            }
            throw AException(ErrorMap::kConnectionLost, "Database connection lost")
                .WithServerError(number, mysql_sqlstate(main_.get()),
                                 "DB Error " + std::to_string(number) + " (" + text + ")");
        case Action::ReconnectAndSucceed:
            // The transaction went with the connection, which is what a rollback asks for.
            if (debugLevel_ >= 1)
                std::fprintf(stderr, "DB fatal error %u (%s) during ROLLBACK\n", number, text.c_str());
            Reconnect();
            return;
        default:
            if (debugLevel_ >= 1)
                std::fprintf(stderr, "%s Error %u (%s) during ROLLBACK\n", Prefix().c_str(), number, text.c_str());
            return;
    }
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
    // learns why, with the code of a failed statement. A transaction open on the lost
    // connection is gone with it, as for a statement that meets the loss.
    if (ErrorMap::Classify(number) == ErrorMap::ErrorKind::ConnectionLost && InTransaction())
        NoteTransactionLost();
    const std::string text = mysql_error(main_.get());
    if (debugLevel_ >= 1)
        std::fprintf(stderr, "%sFETCH Failed\n Error %u (%s)\n", Prefix().c_str(), number, text.c_str());
    const std::string message = "DB Error " + std::to_string(number) + " (" + text + ")";
    throw AException(ErrorMap::kStatementFailed, std::string(kFetchError) + message)
        .WithServerError(number, mysql_sqlstate(main_.get()), message);
}

MYSQL_RES* ASSession::FetchMultiple() {
    MYSQL_RES* result = main_ ? mysql_store_result(main_.get()) : nullptr;
    if (!result) ThrowFetchError();
    try {
        DiscardFurtherResults();
    } catch (...) {
        mysql_free_result(result);
        throw;
    }
    return result;
}

void ASSession::DiscardFurtherResults() {
    if (mysql_more_results(main_.get())) DiscardPendingResults();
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
