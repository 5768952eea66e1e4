#ifndef SQLREL_EXPR_ASCOMPARISON_H
#define SQLREL_EXPR_ASCOMPARISON_H

#include <list>
#include <utility>

#include "basert/Str.h"

class ASDomain;

// The distinct domains a condition or statement names, in the order first met.
using ASDomainList = std::list<ASDomain*>;
// Outer joins: first the domain joined from (may be null), second the domain LEFT JOINed.
using ASOuterJoinList = std::list<std::pair<ASDomain*, ASDomain*> >;
// The ON condition of each outer join, at the position of its pair.
using ASConditionList = std::list<Str>;

// A WHERE condition: its text (without the keyword), the domains it names and the outer joins
// it carries. && and || combine another condition into this one in place.
class ASComparison {
  public:
    // Records first (if not null), then second (if not null and not first).
    ASComparison(const Str& text, ASDomain* first, ASDomain* second);
    // Copies text, domains and outer joins.
    //@{
    ASComparison(const ASComparison& other) = default;
    ASComparison& operator=(const ASComparison& other);
    //@}

    // An outer-join condition: no text, no domains, one pair with its ON condition.
    static ASComparison OuterJoin(ASDomain* from, ASDomain* joined, const Str& condition);

    // The condition's SQL text, without WHERE; empty for a pure outer-join condition.
    const Str& Query() const { return text_; }
    // The domains the condition names, in the order first met.
    const ASDomainList& Domains() const { return domains_; }
    // The outer joins the condition carries, and their ON conditions at the same positions.
    //@{
    const ASOuterJoinList& OuterJoins() const { return outerJoins_; }
    const ASConditionList& OuterConditions() const { return outerConditions_; }
    //@}

    // Combine other into this condition: "(" this ") AND (" other ")" (OR alike), or the one
    // text when the other is empty; the domains are merged. && also takes over other's outer
    // joins, || keeps only this condition's. Combining a condition with itself is safe. Return
    // this condition.
    //@{
    ASComparison& operator&&(const ASComparison& other);
    ASComparison& operator||(const ASComparison& other);
    //@}
    // " NOT (" text ") " without domains or outer joins. The negation of a condition without
    // text is again a condition without text, so that it stays neutral in a chain.
    ASComparison operator!() const;

  private:
    void Combine(const ASComparison& other, const char* keyword);

    Str text_;
    ASDomainList domains_;
    ASOuterJoinList outerJoins_;
    ASConditionList outerConditions_;
};

#endif
