#ifndef SQLREL_CACHE_ASUPDATABLECACHE_H
#define SQLREL_CACHE_ASUPDATABLECACHE_H

#include "sqlrel/cache/ASSimpleCache.h"

// A record cache that also updates records, writing through to the database at once and
// keeping the remembered copy in step.
class ASUpdatableCache : public virtual ASSimpleCache {
  public:
    // The arguments reach ASSimpleCache only when this is the most derived class; otherwise the
    // most derived class constructs ASSimpleCache itself.
    ASUpdatableCache(ASSession* session, int archiveMode);
    virtual ~ASUpdatableCache();

    // Writes the non-key values of the current record (archiving the stored record first in
    // archive mode). Refused while the session is read-only. An UPDATE that changed no row (the
    // table does not hold the key, or its row holds these values already) throws nothing and
    // leaves the key out of memory: the next Get reads the table. So does a Put that throws.
    virtual void Put();
};

#endif
