#include "sqlrel/cache/ASCache.h"

#include "sqlrel/session/ASSession.h"

ASCache::ASCache(ASSession* session, int archiveMode)
    : ASSimpleCache(session, archiveMode),
      ASInsertableCache(session, archiveMode),
      ASUpdatableCache(session, archiveMode) {}

ASCache::~ASCache() = default;

void ASCache::Get(int i) {
    ASSession& session = RequireSession();
    if (!readOnlyGets_ || session.IsReadOnly()) {
        ASSimpleCache::Get(i);
        return;
    }
    // Read without locking the row; the mode is taken back also when the read fails, so the
    // session does not stay read-only for what follows.
    session.PushReadOnly();
    try {
        ASSimpleCache::Get(i);
    } catch (...) {
        session.PopReadOnly();
        throw;
    }
    session.PopReadOnly();
}

void ASCache::Get(ASDomain&) {
    Get(-1);
}

void ASCache::Clear() {
    readOnlyGets_ = 0;
    ASSimpleCache::Clear();
}
