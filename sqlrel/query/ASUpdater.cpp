/*
 * Builds a single UPDATE statement from ASSetter assignments and runs it on a session. The
 * constructor takes the first assignment and adds its table to the filter's tables, and operator<<
 * appends further assignments. Query() combines the tables, the assignment list and the where
 * text. Execute() sets the session's quote marks before building that text.
 */
#include "sqlrel/query/ASUpdater.h"

#include <cstdint>
#include <cstdio>

#include "basert/AException.h"
#include "sqlrel/expr/ASSetter.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/session/ASSession.h"

ASUpdater::ASUpdater(const ASSetter& s) : setList_(s.Query()), updateTable_(s.UpdateQuery()) {
    // The updated table is part of the statement even when no condition names it.
    project_.AddDomain(s.Attribute()->Domain());
}

ASUpdater::~ASUpdater() = default;

ASUpdater& ASUpdater::operator<<(const ASSetter& s) {
    // An empty list takes the setter's text bare; later setters are joined with ", ", so two
    // setters give "a = 1, b = 2".
    if (setList_.IsNull()) {
        setList_ << s.Query();
    } else {
        setList_ << ", " << s.Query();
    }
    const Str table = s.UpdateQuery();
    if (updateTable_.IsNull()) {
        updateTable_ = table;
    } else if (updateTable_ != table) {
        throw AException("Only single table may be updated in single UPDATE SQL query. ");
    }
    return *this;
}

Str ASUpdater::Query() {
    Str q("UPDATE ");
    q << project_.JoinForDeleteQuery() << " SET " << setList_ << where_;
    return q;
}

long long ASUpdater::Execute(ASSession* session) {
    if (!session) throw AException("There is no session for ASUpdater::Execute(). ");
    // The marks must be set before Query() so the table list it builds is quoted the session's
    // way.
    project_.setKW(session->getKWPrefix(), session->getKWSuffix());
    Str q = Query();
    // Only a debug level above 1 prints the excerpt, which is tagged with this updater's address.
    if (session->DebugLevel() > 1)
        std::fprintf(stderr, "SESSION %ju EXECUTE-> %s\n\n",
                     static_cast<std::uintmax_t>(reinterpret_cast<std::uintptr_t>(this)),
                     ASSession::Excerpt(q).c_str());
    return session->ExecuteBuilt(q);
}
