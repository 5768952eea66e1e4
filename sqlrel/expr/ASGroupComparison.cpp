/*
 * Builds HAVING condition text and keeps the set of domains each condition names. Combining wraps
 * both sides in parentheses, so the server's precedence never regroups an earlier AND or OR.
 */
#include "sqlrel/expr/ASGroupComparison.h"

// Null domains are skipped, so the set holds each named domain once and never nullptr.
ASGroupComparison::ASGroupComparison(Str& text, ASDomain* first, ASDomain* second) : text_(text) {
    if (first) domains_.insert(first);
    if (second) domains_.insert(second);
}

void ASGroupComparison::Combine(const ASGroupComparison& other, const char* keyword) {
    const ASGroupComparison o(other);  // other may be this condition itself
    domains_.insert(o.domains_.begin(), o.domains_.end());
    // An empty other adds its domains but leaves the text alone. An empty this condition takes the
    // other's text without parentheses.
    if (o.text_.IsEmpty()) return;
    if (text_.IsEmpty()) {
        text_ = o.text_;
        return;
    }
    // Example: "a=1" combined by AND with "b=2" becomes "(a=1) AND (b=2)".
    Str combined("(");
    combined << text_ << ") " << keyword << " (" << o.text_ << ")";
    text_ = std::move(combined);
}

ASGroupComparison& ASGroupComparison::operator&&(const ASGroupComparison& other) {
    Combine(other, "AND");
    return *this;
}

ASGroupComparison& ASGroupComparison::operator||(const ASGroupComparison& other) {
    Combine(other, "OR");
    return *this;
}
