#ifndef SQLREL_EXPR_ASGROUPCOMPARISON_H
#define SQLREL_EXPR_ASGROUPCOMPARISON_H

#include <set>

#include "basert/Str.h"

class ASDomain;

// A HAVING condition on aggregates and the domains it names (a set ordered by address).
// && and || combine another condition into this one in place.
class ASGroupComparison {
  public:
    // Domains ordered by address.
    using DomainSet = std::set<ASDomain*>;

    // The condition text (without HAVING) naming first and second, either of which may be
    // nullptr.
    ASGroupComparison(Str& text, ASDomain* first, ASDomain* second);
    // Copies text and domains.
    //@{
    ASGroupComparison(const ASGroupComparison& other) = default;
    ASGroupComparison& operator=(const ASGroupComparison& other) = default;
    //@}

    // The condition's SQL text, without HAVING.
    const Str& Query() const { return text_; }
    // The domains the condition names.
    const DomainSet& Domains() const { return domains_; }

    // Combine other into this condition: "(" this ") AND (" other ")" (OR alike), or the one
    // text when the other is empty; the domains are merged. Combining a condition with itself is
    // safe. Return this condition.
    //@{
    ASGroupComparison& operator&&(const ASGroupComparison& other);
    ASGroupComparison& operator||(const ASGroupComparison& other);
    //@}

  private:
    void Combine(const ASGroupComparison& other, const char* keyword);

    Str text_;
    DomainSet domains_;
};

#endif
