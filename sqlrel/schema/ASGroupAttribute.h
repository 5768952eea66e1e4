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
    ASGroupAttribute(Str& text, ASDomain* domain, ASData* value);
    ASGroupAttribute(const ASGroupAttribute& other) = default;
    ASGroupAttribute& operator=(const ASGroupAttribute& other);
    ~ASGroupAttribute() override;

    void Register(ASData* value, ASDomain* domain);

    // The SQL text as given.
    Str Query() const override;

    // Conditions on the aggregate, for HAVING; "!=" is written "<>". A null text throws
    // AException.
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
    ASGroupComparison In(const ASSimpleAttribute& x);
    ASGroupComparison NotIn(const ASSimpleAttribute& x);
    ASGroupComparison IsNull();
    ASGroupComparison IsNotNull();
    // True when the text occurs in the aggregate's value.
    ASGroupComparison InStr(const char* s);
    ASGroupComparison Like(const char* pattern, char esc);

    // Descending order on the aggregate.
    ASOrder operator-();

  protected:
    Str text_;
};

#endif
