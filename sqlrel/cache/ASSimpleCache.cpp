#include "sqlrel/cache/ASSimpleCache.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <iterator>

#include "basert/AException.h"
#include "sqlrel/query/ASCursor.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/types/ASData.h"
#include "sqlrel/types/TypeCodes.h"

namespace {

const char* const kNoSession = "There is no session for cache. ";
const int kTraceLevel = 2;  // cache commands are written above this debug level
const unsigned int kNoSuchTable = 1146;  // server error: the table does not exist

// Whether the variable-length text key values of two records whose keys compare equal are the
// same bytes. Texts compare without their trailing blanks, but under a NO PAD collation "a" and
// "a " are two rows: a record is answered from memory only for the very text it was remembered
// by. (A fixed-width text's trailing blanks are its padding, which the server adds itself.)
bool SameKeyTexts(const ASDomain& a, const ASDomain& b) {
    auto x = a.begin();
    auto y = b.begin();
    for (; x != a.end() && y != b.end(); ++x, ++y) {
        if (!(*x)->IsKey()) continue;
        const ASData* mine = (*x)->Data();
        const ASData* theirs = (*y)->Data();
        if (!mine || !theirs || mine->GetDBType() != ASDBType::VStr || mine->IsNull() || theirs->IsNull())
            continue;
        if (std::strcmp(static_cast<const char*>(mine->voidptr()),
                        static_cast<const char*>(theirs->voidptr())) != 0)
            return false;
    }
    return true;
}

}  // namespace

std::size_t ASSimpleCache::KeyIndex::Position(const ASDomain::IntegerKey& key) const {
    const std::size_t mask = entries_.size() - 1;
    std::size_t i = key.Hash() & mask;
    // The table is never more than half full, so a probe always meets a free entry.
    while (entries_[i].image && !(entries_[i].key == key)) i = (i + 1) & mask;
    return i;
}

const ASDomain::ValueImage* ASSimpleCache::KeyIndex::Find(const ASDomain::IntegerKey& key) const {
    if (size_ == 0) return nullptr;
    const Entry& e = entries_[Position(key)];
    return e.image ? &*e.image : nullptr;
}

void ASSimpleCache::KeyIndex::Insert(const ASDomain::IntegerKey& key, ASDomain::ValueImage image) {
    if (2 * (size_ + 1) > entries_.size()) Grow();
    Entry& e = entries_[Position(key)];
    if (!e.image) ++size_;
    e.key = key;
    e.image.emplace(std::move(image));
}

void ASSimpleCache::KeyIndex::Grow() {
    std::vector<Entry> old(std::max<std::size_t>(16, 2 * entries_.size()));
    old.swap(entries_);
    for (Entry& e : old) {
        if (e.image) {
            Entry& to = entries_[Position(e.key)];
            to.key = e.key;
            to.image = std::move(e.image);
        }
    }
}

void ASSimpleCache::KeyIndex::Erase(const ASDomain::IntegerKey& key) {
    if (size_ == 0) return;
    std::size_t hole = Position(key);
    if (!entries_[hole].image) return;
    entries_[hole].image.reset();
    --size_;
    // The entries after the hole, up to the next free one, move back into it unless that would
    // put them before the place their key hashes to: every probe still finds its key.
    const std::size_t mask = entries_.size() - 1;
    for (std::size_t j = (hole + 1) & mask; entries_[j].image; j = (j + 1) & mask) {
        const std::size_t home = entries_[j].key.Hash() & mask;
        const bool stays = hole < j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (stays) continue;
        entries_[hole].key = entries_[j].key;
        entries_[hole].image = std::move(entries_[j].image);
        entries_[j].image.reset();
        hole = j;
    }
}

void ASSimpleCache::KeyIndex::Clear() {
    entries_.clear();
    size_ = 0;
}

ASSimpleCache::ASSimpleCache(ASSession* session, int archiveMode)
    : archiveMode_(archiveMode),
      rollbacksSeen_(session ? session->RollbackCount() : 0),
      commitsSeen_(session ? session->CommitCount() : 0),
      session_(session) {}

ASSimpleCache::~ASSimpleCache() = default;

ASSession& ASSimpleCache::RequireSession() const {
    if (!session_) throw AException(kNoSession);
    return *session_;
}

void ASSimpleCache::TraceAttributes(bool keysOnly, const char* end) const {
    for (const ASAttribute* a : static_cast<const ASDomain&>(*this)) {
        if (!a || (keysOnly && !a->IsKey())) continue;
        std::cerr << '\t' << a->SimpleQuery().str() << '\t';
        if (a->Data()) std::cerr << a->Data()->getstr().str();
        std::cerr << end << '\n';
    }
    std::cerr << std::endl;
}

void ASSimpleCache::Trace(const char* command, bool keysOnly, const char* end) const {
    if (RequireSession().DebugLevel() <= kTraceLevel) return;
    std::cerr << "SESSION " << static_cast<const void*>(session_) << " " << command << std::endl;
    TraceAttributes(keysOnly, end);
}

void ASSimpleCache::Get(int i) {
    ASSession& session = RequireSession();
    FollowTransactions();
    Trace("CACHE COMMAND-> GET", true, "");
    if (i >= 0) {
        if (i >= Size()) {
            SetNull();
            return;
        }
        ASDomain::operator=(*std::next(records_.begin(), i));
        return;
    }

    if (RecallCurrent()) return;

    for (ASAttribute* a : static_cast<ASDomain&>(*this))
        if (a && a->Data() && !a->IsKey()) a->Data()->SetNull();
    Str query = session.SelectQuery(*this, 0);
    session.Execute(query);
    if (session.Fetch(*this)) {
        if (caching_) RememberCurrent();
        if (session.DebugLevel() > kTraceLevel) TraceAttributes(false, ".");
    } else {
        SetNull();
    }
}

void ASSimpleCache::Get(ASDomain&) {
    Get(-1);
}

void ASSimpleCache::CacheOn() {
    caching_ = 1;
}

void ASSimpleCache::CacheOff() {
    caching_ = 0;
    Clear();
}

int ASSimpleCache::PreFetch() {
    ASSession& session = RequireSession();
    FollowTransactions();
    Clear();
    ASCursor cursor(&session);
    while (cursor.Fetch(*this)) RememberCurrent();
    return Size();
}

int ASSimpleCache::Size() {
    FollowTransactions();
    return static_cast<int>(records_.size());
}

void ASSimpleCache::Clear() {
    ForgetAll();
    archived_.clear();
    SetNull();
}

void ASSimpleCache::Archive() {
    if (!archiveMode_ || archived_.count(Current())) return;
    ASSession& session = RequireSession();
    Str query = session.SaveQuery(*this, 0);
    try {
        session.Execute(query);
    } catch (const AException&) {
        // Only a missing archive table is no reason to stop the change. Any other failure (a
        // deadlock, a connection lost inside the transaction) has undone earlier work the
        // caller must learn of.
        if (session.LastServerError() != kNoSuchTable) throw;
    }
    MarkArchived();
}

void ASSimpleCache::MarkArchived() {
    archived_.emplace(Current());
    if (session_ && session_->InTransaction()) pendingArchived_.emplace(Current());
}

bool ASSimpleCache::KeyHasValue() const {
    for (const ASAttribute* a : Current())
        if (a && a->IsKey() && (!a->Data() || a->Data()->IsNull())) return false;
    return true;
}

void ASSimpleCache::FollowTransactions() {
    if (!session_) return;
    const std::uint64_t rollbacks = session_->RollbackCount();
    const std::uint64_t commits = session_->CommitCount();
    if (rollbacks != rollbacksSeen_) {
        // A rollback since: nothing of the transaction may be answered from memory. (Of
        // transactions committed before it, some keys may be forgotten too: they are read again.)
        for (const ASDomain& key : pending_) {
            auto known = records_.find(key);
            if (known == records_.end()) continue;
            ASDomain::IntegerKey integerKey;
            if (known->ReadIntegerKey(integerKey)) keyIndex_.Erase(integerKey);
            records_.erase(known);
        }
        for (const ASDomain& key : pendingArchived_) archived_.erase(key);
        pending_.clear();
        pendingArchived_.clear();
    } else if (commits != commitsSeen_) {
        pending_.clear();
        pendingArchived_.clear();
    }
    rollbacksSeen_ = rollbacks;
    commitsSeen_ = commits;
}

bool ASSimpleCache::RecallCurrent() {
    ASDomain::IntegerKey key;
    if (Current().ReadIntegerKey(key)) {
        // Every remembered record with an integer key is in the index.
        const ASDomain::ValueImage* known = keyIndex_.Find(key);
        if (!known) return false;
        AssignImage(*known);
        return true;
    }
    auto known = records_.find(Current());
    if (known == records_.end() || !SameKeyTexts(*known, Current())) return false;
    ASDomain::operator=(*known);
    return true;
}

void ASSimpleCache::RememberCurrent() {
    auto added = records_.emplace(Current());
    if (!added.second) return;
    // Read or written inside a transaction: it holds only while that transaction does.
    if (session_ && session_->InTransaction()) pending_.emplace(Current());
    ASDomain::IntegerKey key;
    if (!added.first->ReadIntegerKey(key)) return;
    keyIndex_.Insert(key, ASDomain::ValueImage(*added.first));
}

void ASSimpleCache::ForgetCurrent() {
    pending_.erase(Current());
    auto known = records_.find(Current());
    if (known == records_.end()) return;
    ASDomain::IntegerKey key;
    if (known->ReadIntegerKey(key)) keyIndex_.Erase(key);
    records_.erase(known);
}

void ASSimpleCache::ForgetAll() {
    keyIndex_.Clear();
    records_.clear();
    pending_.clear();
    pendingArchived_.clear();
}
