#include "sqlrel/query/ASDeleter.h"

#include <cstdint>
#include <cstdio>

#include "basert/AException.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/schema/Identifier.h"
#include "sqlrel/session/ASSession.h"

ASDeleter::ASDeleter(const ASDomain& d) : tableName_(d.SimpleQuery()), tableAlias_(d.Alias()) {
    // The table deleted from is part of the statement even when no condition names it. The
    // projection only reads the domain.
    project_.AddDomain(const_cast<ASDomain*>(&d));
}

ASDeleter::~ASDeleter() = default;

Str ASDeleter::Query() {
    Str q("DELETE FROM ");
    q << tableAlias_;
    const Str tables = project_.JoinForDeleteQuery();
    if (!tables.IsEmpty()) {
        q << " USING " << tables;
    } else {
        q << " USING ";
        Identifier::AppendTable(q, tableName_, project_.KWPrefix(), project_.KWSuffix());
        q << " " << tableAlias_;
    }
    // The condition in either form: without it every row would go.
    q << where_;
    return q;
}

long long ASDeleter::Execute(ASSession* session) {
    if (!session) throw AException("There is no session for ASDeleter::Execute(). ");
    project_.setKW(session->getKWPrefix(), session->getKWSuffix());
    Str q = Query();
    if (session->DebugLevel() > 1)
        std::fprintf(stderr, "SESSION %ju EXECUTE-> %s\n\n",
                     static_cast<std::uintmax_t>(reinterpret_cast<std::uintptr_t>(this)),
                     ASSession::Excerpt(q).c_str());
    return session->ExecuteBuilt(q);
}
