#ifndef SQLREL_SESSION_ERRORMAP_H
#define SQLREL_SESSION_ERRORMAP_H

// The exception codes of the session and what the server's and the client library's error
// numbers mean to it, named in one place.
namespace ErrorMap {

// Exception codes of ASSession's statements.
constexpr int kRowReferenced = 100;   // a foreign key references the row
constexpr int kStatementFailed = 102; // any other failure, a lost transaction among them
constexpr int kConnectionLost = 103;  // the connection was lost and reconnection is forbidden

// What an error number means for the session's failure rule.
enum class ErrorKind {
    None,             // no error number (a failed call without one counts as a lost connection)
    RowReferenced,    // 1217, 1451: refused by a foreign key
    ConnectionLost,   // 2006, 2013, 2026, 1153: the connection is gone; the statement may or may not have run
    NodeUnavailable,  // 1047, 1180: a cluster node that cannot serve refused without running it
    OutOfSync,        // 2014: a result was left unread; a fault of the caller, not of the connection
    Interrupted,      // 1317, 1969, 3024: the statement was stopped; the connection lives
    // 1213: chosen as a deadlock's victim, the whole transaction was rolled back by the server
    // (a lock wait timeout, 1205, undoes the statement alone and counts as Other)
    TransactionRolledBack,
    Other,            // anything else the server or the client library refused
};

/// What an error number of the server or the client library means to the session.
ErrorKind Classify(unsigned int number);

}  // namespace ErrorMap

#endif
