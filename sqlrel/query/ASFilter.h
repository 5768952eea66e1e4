#ifndef SQLREL_QUERY_ASFILTER_H
#define SQLREL_QUERY_ASFILTER_H

#include "basert/Str.h"
#include "sqlrel/expr/ASComparison.h"
#include "sqlrel/expr/ASGroupComparison.h"
#include "sqlrel/query/ASProject.h"
#include "sqlrel/schema/ASAttribute.h"

// A SELECT statement under construction: the select projection, an explicit GROUP BY
// projection, the WHERE text, the HAVING text and an optimizer hint. Conditions handed to it
// bring their tables into the select projection. Cursors, updaters and deleters derive
// from it.
class ASFilter {
  public:
    ASFilter();
    ASFilter(const ASFilter&) = delete;
    virtual ~ASFilter();
    // The full SELECT text, without ORDER BY.
    virtual Str Query() const;

    // The select projection: what the statement shows and the tables it reads.
    //@{
    ASProject& Project() { return project_; }
    const ASProject& Project() const { return project_; }
    //@}
    // The explicit GROUP BY projection; when it is empty, GROUP BY lists the plain attributes of
    // the select projection, and only when aggregates stand beside them or a HAVING is given.
    //@{
    ASProject& GroupBy() { return groupBy_; }
    const ASProject& GroupBy() const { return groupBy_; }
    //@}
    // Makes the select list start with "DISTINCT "; call it before adding attributes.
    ASProject& DistinctProject();

    // Takes c as the WHERE condition: its domains join the select projection, its outer joins
    // replace the earlier ones, and a non-empty text replaces the where text.
    //@{
    ASFilter& Set(const ASComparison& c);
    ASFilter& Where(const ASComparison& c);
    //@}
    // Appends " HAVING " and the condition; returns the having text.
    Str& Having(const ASGroupComparison& g);
    // Appends " START WITH " (only when start names a domain) and " CONNECT BY PRIOR " parts
    // to the where text; returns the where text.
    Str& ConnectBy(const ASComparison& connect, const ASComparison& start);

    // Names a domain of the statement this filter is a sub-query of: the filter does not list it
    // in its FROM, so that its conditions on that domain refer to the current row of the
    // statement around it (a correlated sub-query). Without it, a domain the conditions name is
    // listed here too, under the same alias, and hides the outer one.
    ASFilter& Correlate(const ASDomain& outer);

    // This filter as a sub-query: " EXISTS (" Query() ")" naming no domains, and so on.
    // Any() and Select() give attributes without domain or value whose text is " ANY ("
    // Query() ")" and Query() itself, for comparisons and IN lists.
    //@{
    ASComparison Exists();
    ASComparison NotExists();
    ASAttribute Any();
    ASAttribute Select();
    //@}

    // Copies the select projection (as ASProject assignment does), the where and having
    // texts; this filter's hint and GROUP BY projection stay.
    ASFilter& operator=(ASFilter& other);

    // The optimizer hint, written as "/*+ " hint " */" right after SELECT. A hint holding "*/"
    // would end the comment early and is refused with an AException.
    void SetHint(const Str& hint);
    // The optimizer hint as set; empty when none.
    const Str& Hint() const { return hint_; }
    // The WHERE part with its keyword (" WHERE " ...), empty when none.
    const Str& WhereQuery() const { return where_; }
    // The HAVING part with its keyword, empty when none.
    const Str& HavingQuery() const { return having_; }

  protected:
    // See WhereQuery().
    Str where_;
    // See HavingQuery().
    Str having_;
    // See Hint().
    Str hint_;
    // See Project().
    ASProject project_;
    // See GroupBy().
    ASProject groupBy_;

  private:
    void AddDomains(const ASDomainList& domains);
};

#endif
