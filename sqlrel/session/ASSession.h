#ifndef SQLREL_SESSION_ASSESSION_H
#define SQLREL_SESSION_ASSESSION_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <mysql.h>

#include "basert/Int.h"
#include "basert/Str.h"
#include "sqlrel/session/ConnectionSetup.h"
#include "sqlrel/session/FailureRule.h"
#include "sqlrel/session/SessionOptions.h"
#include "sqlrel/session/SessionState.h"

namespace IO {
class TcpSocket;
}

class AException;
class ASData;
class ASDomain;
class ASSequence;
class BulkInsert;

// Owns a result of the client library and frees it with mysql_free_result.
struct ASResultFree {
    // Frees result.
    void operator()(MYSQL_RES* result) const { mysql_free_result(result); }
};
using ASResult = std::unique_ptr<MYSQL_RES, ASResultFree>;

// The connection to a MySQL server: the main connection every statement runs on, an
// optional second connection for emulated sequences and an optional control connection to
// a connection multiplexer. The session connects in its constructor and re-makes lost
// connections inside the failing call. One thread at a time.
class ASSession {
  public:
    // Connection string: user:password@database[/[sequencehost/]host:port/controlport]; a host
    // may be written in brackets, as an IPv6 address must be ("[::1]:3306").
    ASSession(Str const& connection, int debugLevel, bool exitOnFatal);
    // Parameter map keyed UserName, Password, Database, Host, Port, SequenceHost,
    // ControlPort, AutoCommit, AutoReconnect, EmulateSequences, StrictMode, Socket, the TLS
    // settings (Tls, TlsCa, TlsCaPath, TlsCrl, TlsCrlPath, TlsCert, TlsKey, TlsVersion,
    // TlsCipher, TlsFingerprint) and the option files that complete them (OptionFile,
    // OptionGroup); see SessionOptions and TlsOptions.
    ASSession(std::map<std::string, std::string> const& parameters, int debugLevel, bool exitOnFatal);
    ~ASSession();

    ASSession(const ASSession&) = delete;
    ASSession& operator=(const ASSession&) = delete;

    // The parameters a connection string sets (UserName, Password and Database always; Host,
    // SequenceHost, Port and ControlPort only when a location part follows a "/"). A ":" or "/"
    // between "[" and the next "]" belongs to the host, which is given without the brackets.
    static std::map<std::string, std::string> ParseConnectionString(Str const& connection);
    // A port parameter (Port, ControlPort) read as a decimal integer the way atoi reads it (0
    // without digits). A number outside 0..65535 throws AException naming the key: the client
    // library would cut it to 16 bits and connect to another port.
    static unsigned int PortParameter(const std::string& key, const std::string& text);

    // (Re)establishes the control connection, the main connection and the sequence
    // connection, each set up by the same list of statements (utf8mb4, UTC, the sql_mode, the
    // autocommit mode and, on the main connection, the state the application set with its own
    // SET statements). With exitOnFatal a refused main connection ends the process.
    void Connect(bool exitOnFatal);

    // The debug level given at construction: 1 and more writes failures and the record
    // statements to standard error, 2 and more every statement, 5 and more confirmations.
    int DebugLevel() const { return debugLevel_; }
    // A statement as exception texts and diagnostics show it: whole up to a few KiB, longer
    // ones cut (at a whole UTF-8 character) with their full size stated.
    static std::string Excerpt(const Str& statement);
    // Marks written around table and column names (a backquote each once connected).
    //@{
    Str& getKWPrefix() { return kwPrefix_; }
    Str& getKWSuffix() { return kwSuffix_; }
    //@}

    // Runs a statement on the main connection and returns its affected-row count. Throws
    // AException with code 100 (row referenced by a foreign key), 102 (any other failure,
    // including a lost connection inside a transaction, a reply lost on the way and a failed
    // reconnection) or 103 (connection lost while reconnection is forbidden). Whether a
    // transaction is open comes from the connection's own status. A lost connection is re-made
    // once per call; the statement is sent again on it only when it surely did not run (the
    // connection was found dead before sending, or a cluster node refused it). A successful
    // SET statement's values are remembered and given to every new connection; a SET that
    // changes the connection's character set is undone and refused (code 102).
    std::int64_t Execute(Str& statement);
    // Runs a statement rendered by the query builder (cursors, updaters, deleters): as
    // Execute, but refused (code 102) while the connection reads backslashes literally
    // (NO_BACKSLASH_ESCAPES) when the statement holds one, since its values escape with
    // backslashes.
    std::int64_t ExecuteBuilt(Str& statement);
    // Runs a statement on the sequence connection. True when the connection was lost and
    // re-made on the way: the statement then ran on the new connection, which has no state
    // (last insert id, variables) of the earlier statements.
    bool ExecuteSeq(Str& statement);
    // Commits the transaction on the main connection; fails as Execute() does.
    void Commit();
    // Ends the transaction; a lost connection is re-made (the transaction is gone with it).
    // While a result is read row by row (StreamResult) the rollback is sent once it is read or
    // freed, before any other statement. A ROLLBACK stopped by KILL QUERY is sent again;
    // stopped every time, it throws code 102 (the transaction may still be open).
    void Rollback();
    // The affected-row count of the last Execute() (0 when it failed), or the row count of the
    // last Select().
    std::int64_t RowsAffected() const { return rowsAffected_; }
    // Counts of the transactions of the main connection that ended. RollbackCount() grows with
    // every one that ended other than by a commit, or may have: Rollback(), a ROLLBACK
    // statement (also to a savepoint), a statement that failed inside a transaction, a
    // statement other than COMMIT that ended one (a CALL, say), and every new connection.
    // CommitCount() grows with every COMMIT that ended one. The record caches compare them to
    // learn whether what they remembered inside a transaction still holds.
    //@{
    std::uint64_t RollbackCount() const { return rollbacks_; }
    std::uint64_t CommitCount() const { return commits_; }
    //@}
    // The server's error number of the main connection's last statement (0 after a success,
    // and after a reconnection, which leaves the failed statement's number behind).
    unsigned int LastServerError() const { return main_ ? mysql_errno(main_.get()) : 0; }

    // True when the main connection is inside a transaction or outside autocommit, from its
    // own status flags (an application may have begun a transaction itself).
    bool InTransaction() const;
    // True when the main connection commits statement by statement (its autocommit flag).
    bool AutoCommitting() const;

    // The read-only mode: SelectQuery() adds " FOR UPDATE" only outside it, and the caches
    // refuse to write in it. PushReadOnly() enters it keeping the mode before, PopReadOnly()
    // returns to that mode (nothing when none is kept), ReadOnly() and ClearReadOnly() set or
    // leave it and forget the kept modes. IsReadOnly() gives 1 in the mode, else 0.
    //@{
    void PushReadOnly();
    void PopReadOnly();
    void ReadOnly();
    void ClearReadOnly();
    int IsReadOnly() const { return readOnly_; }
    //@}

    // Kept for callers of the older interface; they report nothing.
    //@{
    int Error() const { return 0; }
    Str Error(int) const { return Str(""); }
    void Break() const {}
    //@}

    // The whole result of the last statement on the main connection; the caller owns it and
    // frees it with mysql_free_result. Throws "MySQL fetch error. " when there is none, and
    // with code 102 and the client library's error number and text when it broke off.
    MYSQL_RES* FetchMultiple();
    // The result of the last statement on the main connection, read row by row as it arrives;
    // the caller owns it. The connection is busy until every row is read or the result is
    // freed (freeing reads and discards the rest). Throws as FetchMultiple.
    MYSQL_RES* StreamResult();
    // After mysql_fetch_row of a streamed result gave no row: throws "MySQL fetch error. " when
    // the rows ended by a failure (a lost connection, say) instead of at the end.
    void CheckStreamEnd();

    // Record statements for one record of a domain, identified by its key values. mode 0
    // writes key values as quoted literals, 1 as named placeholders, 2 as 1 but SelectQuery
    // without a condition. UpdateQuery and DeleteQuery refuse a domain without key attributes;
    // in mode 0 a null key value is refused (AException naming the attribute): no literal finds
    // its row. Table and column names are quoted, each part of a qualified table name alone,
    // and a fixed-width text is written without its pad blanks.
    //@{
    Str SelectQuery(ASDomain& domain, int mode);
    Str InsertQuery(ASDomain& domain, int mode);
    Str UpdateQuery(ASDomain& domain, int mode);
    Str DeleteQuery(ASDomain& domain, int mode);
    //@}
    // Copies the stored record into the archive table (the table name followed by "Arc").
    Str SaveQuery(ASDomain& domain, int mode);
    // Render with mode 0 and execute; Select fetches the first row into the domain and returns
    // 1 for a row, 0 for none; the others return the affected rows.
    //@{
    std::int64_t Select(ASDomain& domain);
    std::int64_t Insert(ASDomain& domain);
    std::int64_t Update(ASDomain& domain);
    std::int64_t Delete(ASDomain& domain);
    //@}

    // Inserts every record of [first, last): record objects of one record class (one table, the
    // same attributes), or pointers to them. Same values as Insert() gives each record, auto-
    // increment keys left to the server; the records are not changed and must stay where they
    // are during the call. The rows go in as few statements as the connection's
    // max_allowed_packet allows (the client library's bulk execution of one prepared INSERT),
    // each statement all or nothing. Returns the rows inserted, which RowsAffected() gives too.
    // Failures throw as Execute() does, and a statement that may have reached the server is
    // never sent again; a failure says how many rows were inserted before it (also in
    // RowsAffected()). A row the server refuses (a duplicate key, a value out of range) is
    // named by its 1-based position in the range and its key values, found again row by row
    // inside a savepoint that is then rolled back; ServerError() and SqlState() keep the
    // server's. A null pointer or a record of another class in the range is refused before its
    // statement is sent, the statements before it counted as for any failure. Outside
    // autocommit nothing is committed here: the rows belong to the open transaction, which a
    // lost connection takes with it.
    template <class It>
    std::int64_t InsertAll(It first, It last) {
        return InsertRecords([&first, &last]() -> const ASDomain* {
            if (first == last) return nullptr;
            const ASDomain& record = BulkRecord(*first);
            ++first;
            return &record;
        });
    }
    // The record a range's element is: an object, a pointer to one or a smart pointer. A null
    // pointer throws (NullRecord).
    //@{
    static const ASDomain& BulkRecord(const ASDomain& record) { return record; }
    static const ASDomain& BulkRecord(const ASDomain* record) {
        if (!record) NullRecord();
        return *record;
    }
    template <class P>
    static auto BulkRecord(const P& pointer) -> decltype(BulkRecord(*pointer)) {
        if (!pointer) NullRecord();
        return BulkRecord(*pointer);
    }
    [[noreturn]] static void NullRecord();
    //@}
    // Called after each statement of InsertRecords with its records in order and the
    // auto-increment value the server generated for the first of them (0 for none).
    using InsertedRows = std::function<void(const ASDomain* const* records, std::size_t count, std::int64_t firstId)>;
    // InsertAll over the records that next gives one by one (nullptr after the last). At most
    // maxRows rows go into one statement (0: as many as fit); inserted, when given, is called
    // after each statement that succeeded.
    std::int64_t InsertRecords(const std::function<const ASDomain*()>& next, std::size_t maxRows = 0,
                               const InsertedRows& inserted = InsertedRows());

    // Stores the first row of the last statement's result into the domain's field values, by
    // position: 1 for a row, 0 when there was no result or no row (the domain unchanged).
    int Fetch(ASDomain& domain);
    // Stores one row of a result of `columns` columns (texts, null for NULL, and their byte
    // lengths) into the domain's field values by position, as Fetch does: the conversion on
    // its own, for tests and fuzzing. Throws AException for fewer columns than the domain has
    // attributes and for a value its field value cannot hold.
    static void StoreRow(ASDomain& domain, MYSQL_ROW row, const unsigned long* lengths, std::size_t columns);
    // The auto-increment value generated by the last INSERT, cut to 32 bits.
    Int GetInsertId();
    // The same value, whole.
    std::int64_t GetInsertId64();

  private:
    friend class ASSequence;
    friend class BulkInsert;

    friend class ASTransaction;

    // "SESSION <address in decimal> ".
    std::string Prefix() const;
    void WriteParameters() const;
    void ConnectControl();
    // Opens the connection of a role through the one set-up; a failure leaves no handle.
    ConnectionHandle OpenConnection(ConnectionRole role, ConnectionSetup::Failure& failure);
    [[noreturn]] void FailMainConnect(const ConnectionSetup::Failure& failure, bool exitOnFatal);
    // Ends the process after a fatal connection failure (the exit-on-fatal flag).
    [[noreturn]] static void FatalExit();
    // False when the idle main connection was closed by the server (its error then set).
    bool IdleConnectionAlive();
    // Connect after a lost connection; a failure throws code 102.
    void Reconnect();
    // Reconnects when an earlier reconnection failed, so that a statement is rendered and sent
    // on a live connection; true when it did.
    bool EnsureConnected();
    // True when the main connection reads backslashes in literals literally.
    bool NoBackslashEscapes() const;
    // Runs a statement on the main connection under the failure rule of its origin.
    std::int64_t Run(Str& statement, FailureRule::Origin origin);
    // How Run sends a statement: true when the server accepted it; false with its error, and
    // with unsent set when it surely did not reach the server.
    struct SendResult;
    using Sender = std::function<bool(SendResult&)>;
    // Run, sending through send instead of the statement's text; the statement is what the
    // diagnostics and the failure rule read.
    std::int64_t RunWith(Str& statement, FailureRule::Origin origin, const Sender& send);
    // Throws the failure of a batch of InsertRecords, saying which rows went in before it and,
    // for a row the server refused, its position and key. before: rows inserted by the earlier
    // batches; autoCommit: the connection committed each statement.
    [[noreturn]] void FailBatch(BulkInsert& batch, const AException& failure, std::uint64_t position,
                                std::int64_t before, bool autoCommit);
    // Finds the row of a refused batch that the server refuses, sending the rows again inside a
    // savepoint that is rolled back; false (with the reason in refusal) when it cannot.
    bool LocateRefusedRow(BulkInsert& batch, std::size_t& at, AException& refusal);
    // Reads and frees the results the last statement left behind (an untaken result, the
    // further results of a CALL). A failure of a further result is thrown (code 102).
    void DiscardPendingResults();
    // Remembers the values a successful SET statement gave; undoes and refuses a change of
    // the character set.
    void RememberState(const Str& statement);
    // Reads the further results of a statement whose first result was taken (a CALL); throws
    // when one of them failed.
    void DiscardFurtherResults();
    // Throws the failure of taking a result: the server's error with code 102 when the
    // connection reports one, the plain fetch error otherwise.
    [[noreturn]] void ThrowFetchError();
    // The error of a handle: its number, text and SQLSTATE.
    struct HandleError {
        unsigned int number = 0;
        std::string text;
        std::string sqlState;
    };
    static HandleError ErrorOf(MYSQL* handle);
    struct SendResult {
        HandleError error;
        bool unsent = false;
    };
    // Throws "DB Error n (text) in query", a line break, a backspace, a line break and the
    // statement, with the error's number and SQLSTATE.
    [[noreturn]] void ThrowStatementError(int code, const HandleError& error, const Str& statement);

    // Helpers of the record statements.
    // Escapes n bytes for the main connection (its character set and backslash mode) into the
    // escape buffer and appends them between single quotes; bytes that would leave a NUL in the
    // statement (under NO_BACKSLASH_ESCAPES) go as a hexadecimal literal.
    void AppendEscaped(std::string& out, const char* bytes, std::size_t n);
    // What a field value gives INSERT and UPDATE, in one place for the statement text and the
    // bulk insert's bound values: NULL, bytes to escape (texts, binaries), a geometry's text
    // for GeomFromText, or the value's text as it is (numbers, times, identifiers).
    struct ValueForm {
        enum class Kind { Null, Escaped, Geometry, Plain };
        Kind kind = Kind::Null;
        const char* bytes = nullptr;
        std::size_t length = 0;
        Str text;  // holds the bytes when they are made for the statement
    };
    static void FormOf(const ASData& value, ValueForm& form);
    // The value literal of INSERT and UPDATE: NULL, an escaped text or binary, a geometry or
    // the value's text.
    void AppendValue(std::string& out, const ASData& value);
    void AppendKeyCondition(std::string& out, ASDomain& domain, int mode, bool quotePlaceholder);
    void Echo(const char* operation, const Str& statement) const;
    // After a successful statement: counts the transaction it ended (see RollbackCount()).
    void NoteStatementEnd(const SessionState::Kind& kind);
    // The main connection's status flags from the server's last reply; 0 without a connection.
    unsigned int ServerStatus() const;
    // Counts a transaction rolled back or lost, or one that may have been.
    void NoteTransactionLost();
    // Stores a column into a text, blob or geometry value's storage.
    static void StoreBuffer(ASData& value, const char* text, unsigned long columnLength);
    // StoreRow without its checks, which the caller has made (every attribute has its field
    // value and its column).
    static void ConvertRow(ASDomain& domain, MYSQL_ROW row, const unsigned long* lengths);

    // Destination of the escaping for a value of valueLength bytes: grown to
    // 2 * valueLength + 1 bytes when needed, so every value fits.
    char* EscapeBuffer(std::size_t valueLength);

    // Used by ASSequence to read the result of the sequence connection.
    MYSQL* SequenceHandle() const { return sequence_.get(); }
    // Whether a client error number means the connection is gone.
    static bool IsConnectionLost(unsigned int number);

    // The transaction scopes (ASTransaction) and what takes a transaction from under them: a
    // scope is opened at the current epoch, and the epoch moves on whenever the main
    // connection's transaction ends other than by a Commit or Rollback of the session (a
    // connection made again, a transaction the server rolled back). A scope opened at an
    // earlier epoch has lost its transaction.
    std::uint64_t OpenScope();
    void CloseScope(std::uint64_t epoch);
    // Sends ROLLBACK, again when KILL QUERY stopped it (a few times); true when it ran.
    bool SendRollback();
    // Sends the rollback that Rollback() could not send while a result streamed, once the
    // connection is ready.
    void SendOwedRollback();
    // The main connection's transaction was ended by a reconnection or by the server.
    void TransactionTaken();
    // Notes from the connection's status whether the application has a transaction of its
    // own open under autocommit.
    void NoteTransactionState();
    // Throws (code 102) instead of sending a statement that would run outside the transaction
    // it belongs to: while a scope's transaction is lost, or one the application began under
    // autocommit. A ROLLBACK is sent, and ends the application's lost transaction; a COMMIT
    // ends it, reporting the loss.
    void RefuseOutsideLostTransaction(const Str& statement, SessionState::TransactionEnd end);
    // What a statement of the origin is: how it ends the transaction, whether it sets state.
    static SessionState::Kind KindOf(const Str& statement, FailureRule::Origin origin);

    std::map<std::string, std::string> parameters_;
    SessionOptions options_;
    // What the application set with its own SET statements, given to every new connection.
    SessionState applicationState_;
    Str kwPrefix_;
    Str kwSuffix_;
    int debugLevel_;
    int readOnly_ = 0;
    std::deque<int> readOnlyStack_;
    bool exitOnFatal_;
    std::vector<char> escapeBuffer_;
    bool connected_ = false;
    ConnectionHandle main_;
    ConnectionHandle sequence_;
    // The main connection's max_allowed_packet, read by the first InsertAll on it (0 before).
    std::uint64_t maxPacket_ = 0;
    // Counts the main connections made, so that what belongs to one (a prepared statement) is
    // not used on the next.
    std::uint64_t connectionSerial_ = 0;
    std::int64_t rowsAffected_ = 0;
    std::uint64_t rollbacks_ = 0;
    std::uint64_t commits_ = 0;
    // Whether the main connection had a transaction open after the last statement.
    bool transactionOpen_ = false;
    std::unique_ptr<IO::TcpSocket> control_;
    std::uint64_t transactionEpoch_ = 0;
    // The epochs at which the open scopes began.
    std::vector<std::uint64_t> scopes_;
    // After the last statement the main connection was in a transaction begun under
    // autocommit (START TRANSACTION, BEGIN through Execute).
    bool explicitTransaction_ = false;
    // Such a transaction was taken; the application has not ended it yet.
    bool explicitTransactionLost_ = false;
    // Rollback() came while a result was read row by row: the rollback is sent before the
    // next statement.
    bool rollbackOwed_ = false;
};

#endif
