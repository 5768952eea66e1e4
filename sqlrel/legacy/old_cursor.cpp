#include "sqlrel/legacy/old_cursor.h"

#include "basert/AException.h"
#include "sqlrel/expr/ASOrder.h"
#include "sqlrel/schema/ASDomain.h"

namespace ORDBMS {

namespace {

const char* Direction(sort_order o) {
    if (o != asc && o != desc) throw AException("Invalid sort order in ORDBMS::old_cursor::orderby(). ");
    return order_string[o];
}

}  // namespace

old_cursor::old_cursor(ASDomain* domain) : old_cursor(std::unique_ptr<ASDomain>(domain)) {}

old_cursor::old_cursor(std::unique_ptr<ASDomain> domain) : ASFilter(), old_filter(), ASCursor(nullptr) {
    SetOwnedDomain(domain.release());
}

old_cursor::~old_cursor() = default;

Str old_cursor::Query() const {
    Str q("(");
    q << old_filter::Query() << ")";
    if (!orderList_.IsEmpty()) q << " ORDER BY " << orderList_;
    return q;
}

Str old_cursor::SimpleQuery() const {
    return old_filter::Query();
}

void old_cursor::Open(ASSession* session) {
    if (!ownedDomain_) throw AException("There is no domain for ORDBMS::old_cursor::Open(). ");
    AssignSession(session);
    Query();
    if (IsOpen()) return;
    // Each attribute of the domain is projected once, however often the cursor is opened (a
    // detached cursor opens again) and whatever filter was assigned in between.
    ASProject::AttributeList& projected = project_.Attributes();
    for (ASAttribute* a : *ownedDomain_) projected.remove(a);
    for (ASAttribute* a : *ownedDomain_) projected.push_back(a);
    ASCursor::Open(0, 0);
    // A cursor opened again after Detach reads from its first row.
    position_ = 0;
}

old_cursor& old_cursor::orderby(int column, sort_order o) {
    Str item;
    item << column << Direction(o);
    Order(ASOrder(item));
    return *this;
}

old_cursor& old_cursor::orderby(Str column, sort_order o) {
    Str item(column);
    item << Direction(o);
    Order(ASOrder(item));
    return *this;
}

old_cursor& old_cursor::operator<<(old_filter* f) {
    if (!f) throw AException("There is no filter for ORDBMS::old_cursor::operator<<(). ");
    old_filter::operator=(*f);
    return *this;
}

}  // namespace ORDBMS
