#include "sqlrel/session/ASSequence.h"

#include <cstdlib>
#include <memory>

#include "basert/AException.h"
#include "sqlrel/session/ASSession.h"

ASSequence::ASSequence(ASSession* session, Str name)
    : increment_(Str("UPDATE ") << name << " SET Val=LAST_INSERT_ID(Val+1)"),
      read_("SELECT LAST_INSERT_ID()"),
      session_(session) {}

ASSequence::~ASSequence() = default;

int ASSequence::getNext() {
    if (!session_->SequenceHandle()) throw AException("Sequence connection is not established. ");
    session_->ExecuteSeq(increment_);
    session_->ExecuteSeq(read_);
    ASResult result(mysql_store_result(session_->SequenceHandle()));
    if (!result) return 0;
    MYSQL_ROW row = mysql_fetch_row(result.get());
    if (!row || !row[0]) return 0;
    last_ = std::atoi(row[0]);
    return last_;
}
