#ifndef SQLREL_SESSION_FAILURERULE_H
#define SQLREL_SESSION_FAILURERULE_H

#include "sqlrel/session/ErrorMap.h"

// What the session does when a statement fails: the rule on its own, without a connection, so
// that every case can be read and tested from a table.
namespace FailureRule {

// Who sent the statement, which decides whether it may be sent again after a reconnection.
enum class Origin {
    Application,  // text the application gave: sent again only when it surely never left
    LibraryRead,  // a statement the library built that only reads (a record SELECT)
    Commit,
    Rollback,     // a lost connection ends the transaction, which is what a rollback asks
    Sequence,     // the sequence connection's draw, repeated on a new sequence connection
};

/// What is known of a failed statement.
struct Failure {
    ErrorMap::ErrorKind kind = ErrorMap::ErrorKind::Other;  ///< what the error number means
    Origin origin = Origin::Application;                    ///< who sent the statement
    // The connection was found dead before the statement was sent (it surely did not run).
    bool deadBeforeSending = false;
    // The connection was inside a transaction (or outside autocommit) when the statement was
    // sent, by its own status flags.
    bool inTransaction = false;
    // This call has reconnected already: one reconnection per call.
    bool reconnected = false;
    bool reconnectAllowed = true;  ///< AutoReconnect is not "off"
    bool exitOnFatal = false;      ///< the session's exit-on-fatal flag
};

/// What the session does about a failure.
enum class Action {
    Throw,                // throw with the code; the connection stays as it is
    ReconnectAndThrow,    // re-make the connection, then throw with the code
    ReconnectAndRetry,    // re-make the connection and send the statement again
    ReconnectAndSucceed,  // re-make the connection; the call succeeds (a rollback)
    Succeed,              // report nothing (a rollback the server refused: nothing to undo)
    Exit,                 // end the process with status 1 (the exit-on-fatal flag)
};

/// An action and the code of the exception it throws.
struct Decision {
    Action action;  ///< what to do
    int code;       ///< the exception's code for Throw and ReconnectAndThrow

    /// Same action and code.
    bool operator==(const Decision& other) const { return action == other.action && code == other.code; }
};

// True when the failure means the connection is gone (or must be replaced).
bool ConnectionGone(const Failure& failure);

/// The rule: what the session does about a failure.
Decision Decide(const Failure& failure);

}  // namespace FailureRule

#endif
