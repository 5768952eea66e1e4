#ifndef SQLREL_LEGACY_OLD_FILTER_H
#define SQLREL_LEGACY_OLD_FILTER_H

#include "basert/Str.h"
#include "basert/basic_type.h"
#include "sqlrel/query/ASFilter.h"

// The older query interface, in which the application writes table and column names as text.
namespace ORDBMS {

// Operators of a condition; the enumerators index comp_string.
enum comparison { eq = 0, ne = 1, lt = 2, gt = 3, le = 4, ge = 5 };
// Null tests; the enumerators index null_comp_string.
enum null_comparison { is_null = 0, is_not_null = 1 };
// Directions of an ORDER BY item; the enumerators index order_string.
enum sort_order { asc = 0, desc = 1 };

// "=", "<>", "<", ">", "<=", ">=".
extern const char* const comp_string[6];
// " IS NULL", " IS NOT NULL".
extern const char* const null_comp_string[2];
// " ASC", " DESC".
extern const char* const order_string[2];

// A SELECT assembled from texts: the select list (the select projection's projection text),
// a from list of "table P<tag>" items and the where text, written by Set, And and Or in call
// order without parentheses. The projection's domains, outer joins, GROUP BY, HAVING and hint
// play no part.
//
// Table tags: every Join gives its table a new tag from a counter the filter keeps, 1, 2, 3
// and so on, and writes the alias "P" and the tag; field_name builds the same prefix from the
// tag. A tag therefore names one table of this filter for the filter's whole life, however
// the application stores its table names (temporaries whose memory is reused, the same name
// joined twice for a self-join) and whatever the width of a pointer. Assignment carries the
// counter along with the from list, so a table joined to the copy gets a tag of its own too.
// Tags are per filter: the aliases of another filter's text embedded as a sub-query may repeat
// these, and there the inner alias hides the outer one.
class old_filter : public virtual ASFilter {
  public:
    // An empty filter with a null from list.
    old_filter();
    // A filter whose from list is the given text.
    old_filter(const Str& tables);
    old_filter(const old_filter&) = delete;
    ~old_filter() override;

    // "SELECT ", the projection text (or "*"), " FROM ", the from list and the where text.
    Str Query() const override;

    // The operator-syntax forms stay available beside the text forms below.
    using ASFilter::Project;
    using ASFilter::Set;

    // With on not 0, the select list starts with "DISTINCT ".
    void Distinct(int on);
    // Appends a column text to the select list (", " first unless the list is empty or is just
    // "DISTINCT "); returns the projection text.
    Str& Project(Str column);

    // Appends the table and its alias " P<tag>" to the from list (", " first unless it is
    // empty) and returns the tag. A null name throws AException.
    //@{
    int Join(const char* table);
    int Join(const Str& table);
    //@}

    // Conditions: Set writes " WHERE " (for the first condition), And " AND ", Or " OR ";
    // each appends to the where text. An operator outside its enumeration throws AException.
    //
    // field, the operator and value as SQL text, written unchanged: value is a column
    // reference, a number or a sub-query of the application's own, never outside input.
    //@{
    void Set(Str field, Str value, comparison c);
    void And(Str field, Str value, comparison c);
    void Or(Str field, Str value, comparison c);
    //@}
    // field, the operator and v as a quoted, escaped literal. A null value (or a null pointer)
    // gives " IS NULL " for "=", " IS NOT NULL " for "<>" and the never-true "0 = 1 " for the
    // other operators.
    //@{
    void Set(Str field, const basic_type* v, comparison c);
    void And(Str field, const basic_type* v, comparison c);
    void Or(Str field, const basic_type* v, comparison c);
    //@}
    // field and " IS NULL" or " IS NOT NULL".
    //@{
    void Set(Str field, null_comparison n);
    void And(Str field, null_comparison n);
    void Or(Str field, null_comparison n);
    //@}
    // field " BETWEEN " lo " AND " hi, the bounds as printf's %d writes them.
    //@{
    void Set(Str field, int lo, int hi);
    void And(Str field, int lo, int hi);
    void Or(Str field, int lo, int hi);
    //@}
    // The same with the bounds as printf's %lf writes them (six decimals); a bound that is
    // NaN or infinite throws AException.
    //@{
    void Set(Str field, double lo, double hi);
    void And(Str field, double lo, double hi);
    void Or(Str field, double lo, double hi);
    //@}

    // The filter parts as ASFilter assignment copies them (select projection, where and having
    // texts), then the from list and the tag counter.
    old_filter& operator=(old_filter& other);

    // The from list: the text given at construction and the joined tables with their aliases.
    const Str& FromQuery() const { return from_; }

  private:
    // Index of the keyword a condition starts with: " WHERE ", " AND ", " OR ".
    enum Keyword { kWhere = 0, kAnd = 1, kOr = 2 };

    void AddText(Keyword k, const Str& field, const Str& value, comparison c);
    void AddValue(Keyword k, const Str& field, const basic_type* v, comparison c);
    void AddNullTest(Keyword k, const Str& field, null_comparison n);
    void AddBetween(Keyword k, const Str& field, int lo, int hi);
    void AddBetween(Keyword k, const Str& field, double lo, double hi);
    int AddTable(const char* table);

    Str from_;
    int lastTag_ = 0;
};

// A column of a joined table: "P", the decimal digits of the tag's absolute value, ".", name.
class field_name : public Str {
  public:
    // "P<tag>.<name>" for the table Join() gave the tag.
    field_name(int tag, Str name);
};

}  // namespace ORDBMS

#endif
