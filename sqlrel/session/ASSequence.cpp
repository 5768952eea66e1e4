#include "sqlrel/session/ASSequence.h"

#include <climits>

#include "basert/AException.h"
#include "basert/NumberText.h"
#include "sqlrel/session/ASSession.h"

namespace {

// Draws attempted when the sequence connection is lost on the way, before giving up.
constexpr int kDrawAttempts = 3;

// The decimal text of the value the server read back; an AException for a number outside
// the range of int.
int valueOf(const char* text, const Str& table) {
    long long value = 0;
    if (!NumberText::ReadInteger(text, INT_MIN, INT_MAX, value))
        throw AException(Str("Sequence ") << table << " gave the value '" << text
                                          << "', which lies outside the range of int. ");
    return static_cast<int>(value);
}

}  // namespace

ASSequence::ASSequence(ASSession* session, Str name)
    : name_(name),
      increment_(Str("UPDATE ") << name << " SET Val=LAST_INSERT_ID(Val+1)"),
      read_("SELECT LAST_INSERT_ID()"),
      session_(session) {}

ASSequence::~ASSequence() = default;

int ASSequence::getNext() {
    for (int attempt = 1;; ++attempt) {
        if (!session_->SequenceHandle()) throw AException("Sequence connection is not established. ");
        session_->ExecuteSeq(increment_);
        if (mysql_affected_rows(session_->SequenceHandle()) == 0)
            throw AException(Str("Sequence table ") << name_ << " has no row to increment. ");
        // The last insert id belongs to a connection: one re-made for the read has not seen
        // the increment, so both statements run again on it.
        const bool lost = session_->ExecuteSeq(read_);
        ASResult result(mysql_store_result(session_->SequenceHandle()));
        if (result && !lost) {
            MYSQL_ROW row = mysql_fetch_row(result.get());
            if (!row || !row[0]) throw AException(Str("Sequence ") << name_ << " gave no value. ");
            last_ = valueOf(row[0], name_);
            return last_;
        }
        result.reset();  // a read on a re-made connection is dropped, so the connection is ready again
        if (!lost && !ASSession::IsConnectionLost(mysql_errno(session_->SequenceHandle())))
            throw AException(Str("Sequence ") << name_ << " gave no value. ");
        if (attempt == kDrawAttempts)
            throw AException(Str("Sequence ") << name_ << ": the sequence connection was lost "
                                              << kDrawAttempts << " times. ");
    }
}
