#include "sqlrel/session/ASTransaction.h"

#include "basert/AException.h"
#include "basert/Str.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/session/ErrorMap.h"

ASTransaction::ASTransaction(ASSession& session) : session_(session) {
    // The mode is the connection's: one lost earlier is made again first.
    session_.EnsureConnected();
    if (!session_.main_) throw AException(ErrorMap::kConnectionLost, "Database connection lost");
    if (session_.AutoCommitting()) {
        // START TRANSACTION would commit an open transaction silently. The status is the one the
        // connection reported last: a connection lost since still says "in a transaction", and
        // is left to START TRANSACTION, which meets the loss and reports it as any statement does.
        if (session_.InTransaction()) {
            try {
                session_.DiscardPendingResults();  // unread results would make a live connection look dead
            } catch (const AException& e) {
                if (ErrorMap::Classify(e.ServerError()) != ErrorMap::ErrorKind::ConnectionLost) throw;
            }
            if (session_.IdleConnectionAlive())
                throw AException("ASTransaction: a transaction is already open on the session; scopes do not nest. ");
        }
        Str begin("START TRANSACTION");
        session_.Execute(begin);
    }
    // From here on, a transaction taken from the session (a new connection, a deadlock) makes
    // every statement fail until the scope ends.
    epoch_ = session_.OpenScope();
}

ASTransaction::~ASTransaction() {
    if (!open_) return;
    session_.CloseScope(epoch_);
    try {
        session_.Rollback();
    } catch (...) {
        // Nothing to report from a destructor: a rollback that cannot reach the server leaves
        // nothing committed.
    }
}

void ASTransaction::Commit() {
    session_.Commit();
    open_ = false;
    session_.CloseScope(epoch_);
}

void ASTransaction::Rollback() {
    session_.Rollback();
    open_ = false;
    session_.CloseScope(epoch_);
}
