#include "sqlrel/cache/ASUpdatableCache.h"

#include <cstdint>

#include "basert/AException.h"
#include "sqlrel/session/ASSession.h"

ASUpdatableCache::ASUpdatableCache(ASSession* session, int archiveMode)
    : ASSimpleCache(session, archiveMode) {}

ASUpdatableCache::~ASUpdatableCache() = default;

void ASUpdatableCache::Put() {
    ASSession& session = RequireSession();
    if (session.IsReadOnly())
        throw AException("Internal Error: Attempt to change data in const transaction. ");
    FollowTransactions();
    Trace("CACHE COMMAND-> PUT", false, "");
    // Rendered first: a change refused there (no key, a null key) archives nothing.
    Str query = session.UpdateQuery(*this, 0);
    Archive();
    // Forgotten first: a statement that fails may still have changed the row (its reply lost
    // with the connection), and then only the table knows.
    ForgetCurrent();
    const std::int64_t changed = session.Execute(query);
    // No row changed: the table does not hold the key, or its row holds these values already;
    // either way only the table knows, and the next read asks it.
    if (changed == 0) return;
    if (caching_) RememberCurrent();
}
