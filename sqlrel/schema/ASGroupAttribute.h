#ifndef SQLREL_SCHEMA_ASGROUPATTRIBUTE_H
#define SQLREL_SCHEMA_ASGROUPATTRIBUTE_H

#include "basert/Str.h"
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

  protected:
    Str text_;
};

#endif
