#ifndef SQLREL_EXPR_ASGROUPCOMPARISON_H
#define SQLREL_EXPR_ASGROUPCOMPARISON_H

#include <set>

#include "basert/Str.h"

class ASDomain;

// A HAVING condition on aggregates and the domains it names (a set ordered by address).
// && and || combine another condition into this one in place.
class ASGroupComparison {
  public:
    using DomainSet = std::set<ASDomain*>;

    ASGroupComparison(Str& text, ASDomain* first, ASDomain* second);
    ASGroupComparison(const ASGroupComparison& other) = default;
    ASGroupComparison& operator=(const ASGroupComparison& other) = default;

    const Str& Query() const { return text_; }
    const DomainSet& Domains() const { return domains_; }

    ASGroupComparison& operator&&(const ASGroupComparison& other);
    ASGroupComparison& operator||(const ASGroupComparison& other);

  private:
    void Combine(const ASGroupComparison& other, const char* keyword);

    Str text_;
    DomainSet domains_;
};

#endif
