#ifndef SQLREL_CACHE_ASINSERTABLECACHE_H
#define SQLREL_CACHE_ASINSERTABLECACHE_H

#include "basert/Str.h"
#include "sqlrel/cache/ASSimpleCache.h"

// A record cache that also inserts and deletes records, writing through to the database at
// once and keeping the remembered copies in step.
class ASInsertableCache : public virtual ASSimpleCache {
  public:
    // The arguments reach ASSimpleCache only when this is the most derived class; otherwise the
    // most derived class constructs ASSimpleCache itself.
    ASInsertableCache(ASSession* session, int archiveMode);
    virtual ~ASInsertableCache();

    // Inserts the current record. Refused while the session is read-only. An auto-increment key
    // attribute (left out of the statement) receives the key the server generated
    // (ASSession::GetInsertId64()), and the record is remembered under it; an ASInt that cannot
    // hold it throws after the insert. A record whose key is null is not remembered.
    virtual void Insert();
    // Deletes the current record (archiving it first in archive mode), forgets it (also when
    // the statement throws) and leaves the current record null. Refused while the session is
    // read-only.
    virtual void Delete();
};

// Inserts the cache's current record; the text is not used.
void InsertItem(Str s, ASInsertableCache& c);

#endif
