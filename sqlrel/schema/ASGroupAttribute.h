#ifndef SQLREL_SCHEMA_ASGROUPATTRIBUTE_H
#define SQLREL_SCHEMA_ASGROUPATTRIBUTE_H

#include "basert/Str.h"
#include "sqlrel/expr/ASGroupComparison.h"
#include "sqlrel/expr/ASOrder.h"
#include "sqlrel/schema/ASSimpleAttribute.h"

// A computed column: an aggregate or a free SQL expression standing for a column, whose
// fetched result goes into the field value it carries.
class ASGroupAttribute : public ASSimpleAttribute {
  public:
    // A computed column rendering as text, fetched into value of domain; either may be nullptr
    // and be given later by Register().
    ASGroupAttribute(Str& text, ASDomain* domain, ASData* value);
    // Copies share the domain and field value; the text is copied.
    //@{
    ASGroupAttribute(const ASGroupAttribute& other) = default;
    ASGroupAttribute& operator=(const ASGroupAttribute& other);
    //@}
    ~ASGroupAttribute() override;

    // Gives the computed column its field value and domain; the last registration wins.
    void Register(ASData* value, ASDomain* domain);

    // The SQL text as given.
    Str Query() const override;

    // Conditions on the aggregate, for HAVING; "!=" is written "<>". A null text throws
    // AException.
    //@{
    ASGroupComparison operator==(const ASSimpleAttribute& x);
    ASGroupComparison operator!=(const ASSimpleAttribute& x);
    ASGroupComparison operator<(const ASSimpleAttribute& x);
    ASGroupComparison operator>(const ASSimpleAttribute& x);
    ASGroupComparison operator<=(const ASSimpleAttribute& x);
    ASGroupComparison operator>=(const ASSimpleAttribute& x);
    ASGroupComparison operator==(int n);
    ASGroupComparison operator!=(int n);
    ASGroupComparison operator<(int n);
    ASGroupComparison operator>(int n);
    ASGroupComparison operator<=(int n);
    ASGroupComparison operator>=(int n);
    ASGroupComparison operator==(double x);
    ASGroupComparison operator!=(double x);
    ASGroupComparison operator<(double x);
    ASGroupComparison operator>(double x);
    ASGroupComparison operator<=(double x);
    ASGroupComparison operator>=(double x);
    ASGroupComparison operator==(const char* s);
    ASGroupComparison operator!=(const char* s);
    //@}
    // Membership and null tests on the aggregate's value; In and NotIn take x's text as the list
    // or subquery.
    //@{
    ASGroupComparison In(const ASSimpleAttribute& x);
    ASGroupComparison NotIn(const ASSimpleAttribute& x);
    ASGroupComparison IsNull();
    ASGroupComparison IsNotNull();
    //@}
    // True when the text occurs in the aggregate's value.
    ASGroupComparison InStr(const char* s);
    // Values matching the pattern; an escape character of 0 adds no ESCAPE clause. A null pattern
    // throws AException.
    ASGroupComparison Like(const char* pattern, char esc);

    // Descending order on the aggregate.
    ASOrder operator-();

  protected:
    // The SQL text of the aggregate or expression, rendered as given.
    Str text_;
};

#endif
