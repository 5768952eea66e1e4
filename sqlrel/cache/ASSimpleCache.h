#ifndef SQLREL_CACHE_ASSIMPLECACHE_H
#define SQLREL_CACHE_ASSIMPLECACHE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "basert/Str.h"
#include "sqlrel/schema/ASDomain.h"

class ASData;
class ASSession;

// A domain that remembers the records it has read, keyed by its key attributes. The shared
// ASDomain is the current record: every operation reads or writes the field values of its
// attributes. A read by key is answered from memory when the record is known and from the
// database otherwise.
//
// The cache remembers only what its own statements read or wrote. What it remembered while
// the session had a transaction open is forgotten as soon as the session reports that
// transaction rolled back or lost (ASSession::RollbackCount(): Rollback(), a ROLLBACK, a failed
// statement inside the transaction, a lost connection); the next read of such a key goes to the
// table. Rows changed by other statements (the application's own, an ASUpdater, another
// session, a trigger) are not seen: Clear() or CacheOff() forget what the cache holds.
//
// ASDomain and ASSimpleCache are virtual bases, so the application's record class, as the
// most derived class, constructs both itself:
//
//   Item(ASSession* s) : ASDomain(Str("item"), Str("Item")), ASSimpleCache(s, 0) { ... }
class ASSimpleCache : public virtual ASDomain {
  public:
    // Copies of known records, ordered and made unique by their key values.
    using RecordSet = std::set<ASDomain>;
    // The remembered records whose keys are integers, by their key values
    // (ASDomain::ReadIntegerKey), each as an image of its field values (ASDomain::ValueImage):
    // a hit costs one hash and mostly one probe instead of a walk down the set, and assigns
    // from one block of memory instead of the copy's values spread over the heap. Open
    // addressing with linear probing in a table of a power of two entries, at most half full,
    // so that finding the entry takes no division.
    class KeyIndex {
      public:
        // The image remembered under the key, or nullptr.
        const ASDomain::ValueImage* Find(const ASDomain::IntegerKey& key) const;
        // Remembers the image under the key, in place of one remembered under it before.
        void Insert(const ASDomain::IntegerKey& key, ASDomain::ValueImage image);
        // Forgets the key, if it is there.
        void Erase(const ASDomain::IntegerKey& key);
        // Forgets every key.
        void Clear();

      private:
        struct Entry {
            ASDomain::IntegerKey key;
            std::optional<ASDomain::ValueImage> image;  // empty: a free entry
        };
        // The entry holding the key, or the free entry where a probe for it ends.
        std::size_t Position(const ASDomain::IntegerKey& key) const;
        void Grow();

        std::vector<Entry> entries_;
        std::size_t size_ = 0;
    };

    // An empty cache on the session (not owned); archiveMode non-zero copies each stored
    // record into its archive table once, before its first change through the cache.
    ASSimpleCache(ASSession* session, int archiveMode);
    virtual ~ASSimpleCache();

    // i not negative: the i-th known record in ascending key order, or a null record when
    // there is none. i negative: the record with the current key values, from memory or
    // else from the database (every field null when the table does not hold it). A null key
    // value is refused (AException) before anything is sent.
    virtual void Get(int i);
    // Get(-1); the argument is not consulted, the key comes from the current record.
    virtual void Get(ASDomain& d);
    // Remembers reads, inserts and updates again (the initial state).
    virtual void CacheOn();
    // Stops remembering reads, inserts and updates, and clears the cache.
    virtual void CacheOff();
    // Loads the whole table into the record set, whatever the caching flag; returns Size().
    virtual int PreFetch();
    // Number of remembered records.
    virtual int Size();
    // Forgets all records and archive marks; every field of the current record becomes null.
    virtual void Clear();

    // The session the cache reads and writes through, or nullptr.
    ASSession* Session() const { return session_; }
    // The archive mode given at construction.
    int ArchiveMode() const { return archiveMode_; }
    // 1 while the cache remembers records, 0 after CacheOff().
    int IsCaching() const { return caching_; }

  protected:
    // The session; throws when the cache has none.
    ASSession& RequireSession() const;
    // At debug level 3 and more: "SESSION <session address> <command>", one line per
    // listed attribute (tab, name, tab, value text, then `end`), and an empty line.
    void Trace(const char* command, bool keysOnly, const char* end) const;
    // The attribute lines and the empty line alone.
    void TraceAttributes(bool keysOnly, const char* end) const;
    // The current record, as the key of the sets and the source of their copies.
    const ASDomain& Current() const { return *this; }
    // Copies the stored record into its archive table once per key. A missing archive table
    // does not stop the change that follows; every other failure is thrown.
    void Archive();
    // Assigns the remembered record with the current key values to the current record; false
    // when none is known. An integer key is answered by the index, any other key by the set,
    // and a text key only by a record remembered under the same bytes (trailing blanks too).
    bool RecallCurrent();
    // Remembers a copy of the current record unless one with its key is known already.
    void RememberCurrent();
    // Forgets the remembered record with the current key values, if any.
    void ForgetCurrent();
    // Forgets every remembered record.
    void ForgetAll();
    // Marks the current record as archived, as written inside a transaction when one is open.
    void MarkArchived();
    // Brings the memory in step with the transactions the session ended since the cache last
    // looked: what was remembered or marked archived inside a transaction that was rolled back
    // is forgotten, what a commit kept stays. Every operation calls it first.
    void FollowTransactions();
    // Whether every key attribute of the current record has a value.
    bool KeyHasValue() const;

    // See ArchiveMode().
    int archiveMode_;
    // See IsCaching().
    int caching_ = 1;
    // Changed only through RememberCurrent, ForgetCurrent and ForgetAll, which keep the index
    // in step.
    RecordSet records_;
    // Keys of the records copied into the archive table already.
    RecordSet archived_;
    // The hash index over records_ for integer keys.
    KeyIndex keyIndex_;
    // The keys remembered in records_, and marked in archived_, while the session had a
    // transaction open, until the session reports its end.
    //@{
    RecordSet pending_;
    RecordSet pendingArchived_;
    //@}
    // The session's RollbackCount() and CommitCount() when the cache last looked.
    //@{
    std::uint64_t rollbacksSeen_ = 0;
    std::uint64_t commitsSeen_ = 0;
    //@}
    // See Session().
    ASSession* session_;
};

#endif
