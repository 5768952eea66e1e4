#include "sqlrel/cache/ASInsertableCache.h"

#include <climits>
#include <cstdint>
#include <string>

#include "basert/AException.h"
#include "basert/Int.h"
#include "basert/Int64.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASInt64.h"

ASInsertableCache::ASInsertableCache(ASSession* session, int archiveMode)
    : ASSimpleCache(session, archiveMode) {}

ASInsertableCache::~ASInsertableCache() = default;

namespace {

// Gives the auto-increment key attributes of the domain the key the server generated for the
// row just inserted (the insert statement leaves them out). An ASInt that cannot hold it
// throws: the row could not be found by its key.
void TakeInsertedKey(ASDomain& domain, std::int64_t id) {
    for (ASAttribute* a : domain) {
        if (!a->IsAutoIncKey()) continue;
        if (id == 0) continue;  // the table generated none
        if (ASInt64* wide = dynamic_cast<ASInt64*>(a->Data())) {
            *wide = Int64(id);
        } else if (ASInt* narrow = dynamic_cast<ASInt*>(a->Data())) {
            if (id > INT_MAX)
                throw AException(Str("The row was inserted with the key ")
                                 << std::to_string(id).c_str() << ", which the ASInt of attribute " << a->Name()
                                 << " cannot hold. ");
            *narrow = Int(static_cast<int>(id));
        }
    }
}

}  // namespace

void ASInsertableCache::Insert() {
    ASSession& session = RequireSession();
    if (session.IsReadOnly())
        throw AException("System error: Data may not be modified. Readonly mode is active. ");
    FollowTransactions();
    Trace("CACHE COMMAND-> INSERT", false, ".");
    Str query = session.InsertQuery(*this, 0);
    session.Execute(query);
    // The row is the table's under the key the server gave it.
    TakeInsertedKey(*this, session.GetInsertId64());
    RememberInserted();
}

void ASInsertableCache::RememberInserted() {
    const bool keyed = KeyHasValue();  // a row with a null key is never found by its key
    if (caching_) {
        ForgetCurrent();
        if (keyed) RememberCurrent();
    }
    // A record created through the cache needs no archive copy before its later changes.
    if (archiveMode_ && keyed) MarkArchived();
}

std::int64_t ASInsertableCache::InsertRecords(const std::function<const ASDomain*()>& next) {
    ASSession& session = RequireSession();
    if (session.IsReadOnly())
        throw AException("System error: Data may not be modified. Readonly mode is active. ");
    FollowTransactions();
    Trace("CACHE COMMAND-> INSERT ALL", false, ".");
    bool autoKey = false;
    for (const ASAttribute* a : *this) autoKey = autoKey || a->IsAutoIncKey();
    return session.InsertRecords(next, autoKey ? 1 : 0,
                                 [this](const ASDomain* const* records, std::size_t count, std::int64_t firstId) {
                                     for (std::size_t i = 0; i < count; ++i) {
                                         if (records[i] != this) AssignValues(records[i]->Values());
                                         TakeInsertedKey(*this, firstId);  // one row a statement
                                         RememberInserted();
                                     }
                                 });
}

void ASInsertableCache::Delete() {
    ASSession& session = RequireSession();
    if (session.IsReadOnly())
        throw AException("Internal Error: Attempt to change data in const transaction. ");
    FollowTransactions();
    Trace("CACHE COMMAND-> DELETE", true, "");
    // Rendered first: a change refused there (no key, a null key) archives nothing.
    Str query = session.DeleteQuery(*this, 0);
    Archive();
    // Forgotten first: a statement that fails may still have deleted the row (its reply lost
    // with the connection).
    ForgetCurrent();
    session.Execute(query);
    SetNull();
}

void InsertItem(Str, ASInsertableCache& c) {
    c.Insert();
}
