/*
 * Builds WHERE conditions as SQL text together with the distinct domains they name and the outer
 * joins they carry. && and || rewrite the left condition in place: both texts are parenthesised
 * and joined, the domains are merged without duplicates, and && also appends the other's
 * outer-join pairs and ON conditions. A condition with empty text stays neutral when combined.
 */
#include "sqlrel/expr/ASComparison.h"

#include <algorithm>

ASComparison::ASComparison(const Str& text, ASDomain* first, ASDomain* second) : text_(text) {
    if (first) domains_.push_back(first);
    // A comparison of two attributes of one domain lists that domain once.
    if (second && second != first) domains_.push_back(second);
}

ASComparison& ASComparison::operator=(const ASComparison& other) {
    if (this != &other) {
        text_ = other.text_;
        domains_ = other.domains_;
        outerJoins_ = other.outerJoins_;
        outerConditions_ = other.outerConditions_;
    }
    return *this;
}

ASComparison ASComparison::OuterJoin(ASDomain* from, ASDomain* joined, const Str& condition) {
    // The empty text lets && add the join pair without adding any WHERE text.
    ASComparison c(Str(), nullptr, nullptr);
    c.outerJoins_.push_back(std::make_pair(from, joined));
    c.outerConditions_.push_back(condition);
    return c;
}

void ASComparison::Combine(const ASComparison& other, const char* keyword) {
    // Copy first: other may be this condition itself.
    const ASComparison o(other);
    for (ASDomain* d : o.domains_) {
        if (std::find(domains_.begin(), domains_.end(), d) == domains_.end()) domains_.push_back(d);
    }
    // An empty other merges only its domains. Two non-empty texts "a=1" and "b=2" give "(a=1) AND
    // (b=2)".
    if (o.text_.IsEmpty()) return;
    if (text_.IsEmpty()) {
        text_ = o.text_;
        return;
    }
    Str combined("(");
    combined << text_ << ") " << keyword << " (" << o.text_ << ")";
    text_ = std::move(combined);
}

ASComparison& ASComparison::operator&&(const ASComparison& other) {
    // Taken as copies before Combine, since other may be this condition; splice then moves from
    // the copies, so other is left unchanged.
    ASOuterJoinList joins(other.outerJoins_);
    ASConditionList conditions(other.outerConditions_);
    Combine(other, "AND");
    outerJoins_.splice(outerJoins_.end(), joins);
    outerConditions_.splice(outerConditions_.end(), conditions);
    return *this;
}

ASComparison& ASComparison::operator||(const ASComparison& other) {
    Combine(other, "OR");
    return *this;
}

ASComparison ASComparison::operator!() const {
    // The negation names no domains, so a condition built from it alone adds no tables.
    if (text_.IsEmpty()) return ASComparison(Str(), nullptr, nullptr);
    Str negated(" NOT (");
    negated << text_ << ") ";
    return ASComparison(negated, nullptr, nullptr);
}
