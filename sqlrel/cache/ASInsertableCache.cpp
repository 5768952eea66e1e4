#include "sqlrel/cache/ASInsertableCache.h"

#include "basert/AException.h"
#include "sqlrel/session/ASSession.h"

ASInsertableCache::ASInsertableCache(ASSession* session, int archiveMode)
    : ASSimpleCache(session, archiveMode) {}

ASInsertableCache::~ASInsertableCache() = default;

void ASInsertableCache::Insert() {
    ASSession& session = RequireSession();
    if (session.IsReadOnly())
        throw AException("System error: Data may not be modified. Readonly mode is active. ");
    Trace("CACHE COMMAND-> INSERT", false, ".");
    Str query = session.InsertQuery(*this, 0);
    session.Execute(query);
    if (caching_) {
        ForgetCurrent();
        RememberCurrent();
    }
    // A record created through the cache needs no archive copy before its later changes.
    if (archiveMode_) archived_.emplace(Current());
}

void ASInsertableCache::Delete() {
    ASSession& session = RequireSession();
    if (session.IsReadOnly())
        throw AException("Internal Error: Attempt to change data in const transaction. ");
    Trace("CACHE COMMAND-> DELETE", true, "");
    Archive();
    Str query = session.DeleteQuery(*this, 0);
    session.Execute(query);
    ForgetCurrent();
    SetNull();
}

void InsertItem(Str, ASInsertableCache& c) {
    c.Insert();
}
