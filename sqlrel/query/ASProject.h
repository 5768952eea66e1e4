#ifndef SQLREL_QUERY_ASPROJECT_H
#define SQLREL_QUERY_ASPROJECT_H

#include <list>
#include <string>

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
    // The projected attributes, referred to.
    using AttributeList = std::list<const ASSimpleAttribute*>;
    // Zero-based positions in the attribute list.
    using PositionList = std::list<int>;

    ASProject();
    // A projection owns group attributes and a cursor relies on its large-object positions,
    // so it is never copied by construction; assignment copies what the select list needs.
    ASProject(const ASProject&) = delete;
    ~ASProject();

    // Appends a to the select list and to the GROUP BY candidates, notes a large-object column's
    // position and names a's domain. Returns this projection.
    ASProject& operator<<(const ASAttribute& a);
    // Appends g to the select list, not to GROUP BY, and names g's domain; g must outlive the
    // projection. Returns this projection.
    ASProject& operator<<(const ASGroupAttribute& g);
    // Takes ownership of g. Throws AException for a null pointer.
    ASProject& operator<<(const ASGroupAttribute* g);

    // Starts the select list with DISTINCT; call it before adding any attribute.
    void Distinct();
    // Empties the select list, the attribute and domain lists, the large-object positions and
    // the outer joins; the owned group attributes and the keyword marks stay.
    void Clear();
    // Copies the projection and group texts, the attribute list (with its large-object
    // positions) and the domain list; the outer joins, owned group attributes and keyword
    // marks of this projection stay.
    ASProject& operator=(const ASProject& other);

    // Sets the marks written around table names (the session's, a backquote each); they survive
    // Clear() and assignment.
    void setKW(const Str& prefix, const Str& suffix) const;
    // The marks set by setKW(); before, Identifier::kMark (a backquote) each, so that a
    // statement rendered without a session (an updater, a deleter, a sub-query) quotes its
    // table names too.
    //@{
    const Str& KWPrefix() const { return prefix_; }
    const Str& KWSuffix() const { return suffix_; }
    //@}

    // The select list, items separated by ", " (null when nothing is projected).
    const Str& ProjectQuery() const { return projection_; }
    // The select list to append to by hand, for the string-built interface.
    Str& ProjectQueryForUpdate() { return projection_; }
    // The plain attributes of the select list, separated by ", ", for GROUP BY.
    const Str& GroupQuery() const { return group_; }

    // "(" tables ")" and the LEFT JOIN clauses; null when there is nothing to name.
    Str JoinQuery() const;
    // Appends the text of JoinQuery() to a statement assembled in a std::string.
    void AppendJoinQuery(std::string& out) const;
    // The tables separated by ", " and the LEFT JOIN clauses; null when there is nothing.
    Str JoinForDeleteQuery() const;
    // The select list with the items named Q1, Q2, ... ("a AS Q1, b AS Q2"), for an inner query
    // aliased ALIAS, and the outer query's list of them ("ALIAS.Q1, ALIAS.Q2").
    //@{
    Str ProjectForLimitInternalQuery() const;
    Str ProjectForLimitQuery() const;
    //@}

    // The projected attributes in column order. A statement that describes its own columns
    // appends to it directly.
    //@{
    AttributeList& Attributes() { return attributes_; }
    const AttributeList& Attributes() const { return attributes_; }
    //@}
    // Positions of the large-object columns in the attribute list.
    const PositionList& LargeObjectPositions() const { return largeObjects_; }
    // The domains named, in the order first met.
    const ASDomainList& Domains() const { return domains_; }
    // The outer joins and, at the same positions, their ON conditions (see SetOuterJoins()).
    //@{
    const ASOuterJoinList& OuterJoins() const { return outerJoins_; }
    const ASConditionList& OuterConditions() const { return outerConditions_; }
    //@}

    // Appends d to the domain list unless it is there already.
    void AddDomain(ASDomain* d);
    // Marks d as a domain of the statement around this one (ASFilter::Correlate): the FROM
    // texts leave it out, wherever it is named. Clear() forgets the marks; assignment copies them.
    void Correlate(ASDomain* d);
    // Replaces the outer joins with those of the condition.
    void SetOuterJoins(const ASComparison& c);

  private:
    void AppendSelectItem(const ASSimpleAttribute& a);
    // Appends the table list (see JoinQuery() and JoinForDeleteQuery()); false when there was
    // nothing to name.
    bool AppendTableList(std::string& out, bool parenthesised) const;

    Str projection_;
    Str group_;
    mutable Str prefix_;
    mutable Str suffix_;
    AttributeList attributes_;
    std::list<const ASSimpleAttribute*> owned_;
    ASDomainList domains_;
    ASDomainList correlated_;
    PositionList largeObjects_;
    ASOuterJoinList outerJoins_;
    ASConditionList outerConditions_;
};

#endif
