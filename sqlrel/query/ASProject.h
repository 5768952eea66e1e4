#ifndef SQLREL_QUERY_ASPROJECT_H
#define SQLREL_QUERY_ASPROJECT_H

#include <list>

#include "basert/Str.h"
#include "sqlrel/expr/ASComparison.h"

class ASAttribute;
class ASGroupAttribute;
class ASSimpleAttribute;

// What a SELECT shows and where it reads from: the select list, the candidate GROUP BY list
// (its plain attributes), the domains named, the outer joins, and the positions of the
// large-object columns. Attributes and domains are referred to; only the group attributes
// handed over by pointer are owned.
class ASProject {
  public:
    using AttributeList = std::list<const ASSimpleAttribute*>;
    using PositionList = std::list<int>;

    ASProject();
    // A projection owns group attributes and a cursor relies on its large-object positions,
    // so it is never copied by construction; assignment copies what the select list needs.
    ASProject(const ASProject&) = delete;
    ~ASProject();

    ASProject& operator<<(const ASAttribute& a);
    ASProject& operator<<(const ASGroupAttribute& g);
    // Takes ownership of g. Throws AException for a null pointer.
    ASProject& operator<<(const ASGroupAttribute* g);

    void Distinct();
    // Empties the select list, the attribute and domain lists, the large-object positions and
    // the outer joins; the owned group attributes and the keyword marks stay.
    void Clear();
    // Copies the projection and group texts, the attribute list (with its large-object
    // positions) and the domain list; the outer joins, owned group attributes and keyword
    // marks of this projection stay.
    ASProject& operator=(const ASProject& other);

    void setKW(const Str& prefix, const Str& suffix) const;
    const Str& KWPrefix() const { return prefix_; }
    const Str& KWSuffix() const { return suffix_; }

    const Str& ProjectQuery() const { return projection_; }
    Str& ProjectQueryForUpdate() { return projection_; }
    const Str& GroupQuery() const { return group_; }

    // "(" tables ")" and the LEFT JOIN clauses; null when there is nothing to name.
    Str JoinQuery() const;
    // The tables separated by ", " and the LEFT JOIN clauses; null when there is nothing.
    Str JoinForDeleteQuery() const;
    Str ProjectForLimitInternalQuery() const;
    Str ProjectForLimitQuery() const;

    // The projected attributes in column order. A statement that describes its own columns
    // appends to it directly.
    AttributeList& Attributes() { return attributes_; }
    const AttributeList& Attributes() const { return attributes_; }
    const PositionList& LargeObjectPositions() const { return largeObjects_; }
    const ASDomainList& Domains() const { return domains_; }
    const ASOuterJoinList& OuterJoins() const { return outerJoins_; }
    const ASConditionList& OuterConditions() const { return outerConditions_; }

    // Appends d to the domain list unless it is there already.
    void AddDomain(ASDomain* d);
    // Replaces the outer joins with those of the condition.
    void SetOuterJoins(const ASComparison& c);

  private:
    void AppendSelectItem(const ASSimpleAttribute& a);
    Str TableList(bool parenthesised) const;

    Str projection_;
    Str group_;
    mutable Str prefix_;
    mutable Str suffix_;
    AttributeList attributes_;
    std::list<const ASSimpleAttribute*> owned_;
    ASDomainList domains_;
    PositionList largeObjects_;
    ASOuterJoinList outerJoins_;
    ASConditionList outerConditions_;
};

#endif
