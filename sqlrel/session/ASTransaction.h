#ifndef SQLREL_SESSION_ASTRANSACTION_H
#define SQLREL_SESSION_ASTRANSACTION_H

#include <cstdint>

class ASSession;

// A transaction scope on a session: Commit() commits, and leaving the scope without it
// (normally or by an exception) rolls back.
//
//     ASTransaction tx(session);
//     session.Insert(order);
//     session.Insert(line);
//     tx.Commit();
//
// Under autocommit the scope begins a transaction (START TRANSACTION) and the session commits
// statement by statement again once it ends. Once the scope's transaction is taken from the
// session (its connection made again, or the transaction rolled back by the server as a
// deadlock's victim), every statement of the session fails with code 102, Commit() too, until
// the scope ends: nothing sent after the loss commits on its own. Outside autocommit a transaction is always open:
// the scope's is the session's current one, so what was done since the last commit is committed
// or rolled back with it. Scopes do not nest: a scope begun under autocommit while a transaction
// is already open throws AException (code 0). A transaction whose connection was lost is not
// open: the scope's START TRANSACTION reports the loss as any statement does (code 102, or 103
// without reconnection).
class ASTransaction {
  public:
    // Begins the scope on the session (START TRANSACTION under autocommit).
    explicit ASTransaction(ASSession& session);
    // Rolls back unless Commit() or Rollback() ended the scope; never throws (a failure of the
    // rollback is the session's: the transaction is gone with a lost connection anyway).
    ~ASTransaction();

    ASTransaction(const ASTransaction&) = delete;
    ASTransaction& operator=(const ASTransaction&) = delete;

    // Commits; fails as ASSession::Commit does, and the scope then still rolls back at its end.
    void Commit();
    // Rolls back now.
    void Rollback();
    // True until Commit() or Rollback() succeeded.
    bool Open() const { return open_; }

  private:
    ASSession& session_;
    bool open_ = true;
    // The session's transaction epoch when the scope began.
    std::uint64_t epoch_ = 0;
};

#endif
