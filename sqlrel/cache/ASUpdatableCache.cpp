#include "sqlrel/cache/ASUpdatableCache.h"

#include "basert/AException.h"
#include "sqlrel/session/ASSession.h"

ASUpdatableCache::ASUpdatableCache(ASSession* session, int archiveMode)
    : ASSimpleCache(session, archiveMode) {}

ASUpdatableCache::~ASUpdatableCache() = default;

void ASUpdatableCache::Put() {
    ASSession& session = RequireSession();
    if (session.IsReadOnly())
        throw AException("Internal Error: Attempt to change data in const transaction. ");
    Trace("CACHE COMMAND-> PUT", false, "");
    Archive();
    Str query = session.UpdateQuery(*this, 0);
    session.Execute(query);
    ForgetCurrent();
    if (caching_) RememberCurrent();
}
