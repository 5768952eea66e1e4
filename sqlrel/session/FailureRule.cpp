#include "sqlrel/session/FailureRule.h"

namespace FailureRule {

using ErrorMap::ErrorKind;

bool ConnectionGone(const Failure& f) {
    return f.deadBeforeSending || f.kind == ErrorKind::None || f.kind == ErrorKind::ConnectionLost ||
           f.kind == ErrorKind::NodeUnavailable;
}

Decision Decide(const Failure& f) {
    if (!ConnectionGone(f)) {
        // The connection lives: the statement's own failure, never a reason to reconnect. A
        // rollback that the server refuses leaves nothing to report, unless it was stopped
        // (KILL QUERY, a time limit): the transaction may then still be open.
        if (f.origin == Origin::Rollback && f.kind != ErrorKind::Interrupted) return {Action::Succeed, 0};
        const int code = f.kind == ErrorKind::RowReferenced ? ErrorMap::kRowReferenced : ErrorMap::kStatementFailed;
        return {Action::Throw, code};
    }
    if (f.exitOnFatal) return {Action::Exit, 0};
    if (!f.reconnectAllowed) return {Action::Throw, ErrorMap::kConnectionLost};
    if (f.origin == Origin::Rollback) return {Action::ReconnectAndSucceed, 0};
    if (f.origin == Origin::Sequence) return {Action::ReconnectAndRetry, 0};
    // The open transaction went with the connection: the caller must start it again.
    if (f.inTransaction) return {Action::ReconnectAndThrow, ErrorMap::kStatementFailed};
    // Sent again only when it surely did not run (never left, or refused by a node that cannot
    // serve) or when the library knows it only reads; once per call.
    const bool didNotRun = f.deadBeforeSending || f.kind == ErrorKind::NodeUnavailable;
    if (!f.reconnected && (didNotRun || f.origin == Origin::LibraryRead))
        return {Action::ReconnectAndRetry, 0};
    return {Action::ReconnectAndThrow, ErrorMap::kStatementFailed};
}

}  // namespace FailureRule
