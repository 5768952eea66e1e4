/*
 * Builds ORDER BY item lists. Each item is an attribute's text plus " ASC" or " DESC", and
 * operator<< joins items with ", ".
 */
#include "sqlrel/expr/ASOrder.h"

#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASGroupAttribute.h"

namespace {

Str Item(const ASSimpleAttribute& a, const char* direction) {
    Str item = a.Query();
    item << direction;
    return item;
}

}  // namespace

ASOrder::ASOrder(const Str& text) : text_(text) {}

// Self-assignment is skipped; only the item text is copied.
ASOrder& ASOrder::operator=(const ASOrder& other) {
    if (this != &other) text_ = other.text_;
    return *this;
}

// Example: text "a.x ASC" and item "b.y DESC" give "a.x ASC, b.y DESC". An empty order takes the
// item alone.
ASOrder& ASOrder::operator<<(Str& item) {
    if (text_.length() != 0) text_ << ", ";
    text_ << item;
    return *this;
}

// Leaves order untouched and returns a grown copy. The group-attribute forms below instead change
// order itself and return it.
ASOrder operator+(const ASOrder& order, const ASAttribute& a) {
    ASOrder result(order);
    Str item = Item(a, " ASC");
    result << item;
    return result;
}

ASOrder operator-(const ASOrder& order, const ASAttribute& a) {
    ASOrder result(order);
    Str item = Item(a, " DESC");
    result << item;
    return result;
}

ASOrder& operator+(ASOrder& order, ASGroupAttribute& g) {
    Str item = Item(g, " ASC");
    return order << item;
}

ASOrder& operator-(ASOrder& order, ASGroupAttribute& g) {
    Str item = Item(g, " DESC");
    return order << item;
}
