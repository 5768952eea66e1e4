#ifndef SQLREL_CACHE_ASINSERTABLECACHE_H
#define SQLREL_CACHE_ASINSERTABLECACHE_H

#include <cstdint>
#include <functional>

#include "basert/Str.h"
#include "sqlrel/cache/ASSimpleCache.h"
#include "sqlrel/session/ASSession.h"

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
    // Inserts the records of [first, last) (objects of the cache's record class, or pointers to
    // them) as ASSession::InsertAll does, and remembers each row under its key. The records
    // are not changed; the current record ends as the last row inserted. With an auto-
    // increment key every row is a statement of its own, so that each is remembered under the
    // key the server gave it (a batch's keys need not be consecutive). Refused while the
    // session is read-only. Returns the rows inserted; a failure throws as InsertAll does,
    // what went in before it remembered.
    template <class It>
    std::int64_t InsertAll(It first, It last) {
        return InsertRecords([&first, &last]() -> const ASDomain* {
            if (first == last) return nullptr;
            const ASDomain& record = ASSession::BulkRecord(*first);
            ++first;
            return &record;
        });
    }
    // Deletes the current record (archiving it first in archive mode), forgets it (also when
    // the statement throws) and leaves the current record null. Refused while the session is
    // read-only.
    virtual void Delete();

  private:
    // InsertAll over the records that next gives (nullptr after the last).
    std::int64_t InsertRecords(const std::function<const ASDomain*()>& next);
    // The current record was inserted: remembered under its key.
    void RememberInserted();
};

// Inserts the cache's current record; the text is not used.
void InsertItem(Str s, ASInsertableCache& c);

#endif
