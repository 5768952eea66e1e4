#ifndef SQLREL_CACHE_ASCACHE_H
#define SQLREL_CACHE_ASCACHE_H

#include "sqlrel/cache/ASInsertableCache.h"
#include "sqlrel/cache/ASUpdatableCache.h"

// A record cache that reads, inserts, updates and deletes. With the read-only-gets flag set,
// a read runs with the session's read-only mode pushed, so that it does not lock the row.
//
// The application's record class constructs the virtual bases itself:
//
//   Item(ASSession* s)
//       : ASDomain(Str("item"), Str("Item")), ASSimpleCache(s, 1), ASCache(s, 1) { ... }
class ASCache : public ASInsertableCache, public ASUpdatableCache {
  public:
    // Read-only gets start off.
    ASCache(ASSession* session, int archiveMode);
    virtual ~ASCache();

    void Get(int i) override;
    // ASCache::Get(-1).
    void Get(ASDomain& d) override;
    // Also switches read-only gets off.
    void Clear() override;

    // The read-only-gets flag (non-zero sets it).
    //@{
    void SetReadOnlyGets(int flag) { readOnlyGets_ = flag; }
    int ReadOnlyGets() const { return readOnlyGets_; }
    //@}

  protected:
    // See ReadOnlyGets().
    int readOnlyGets_ = 0;
};

#endif
