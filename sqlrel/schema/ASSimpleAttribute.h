#ifndef SQLREL_SCHEMA_ASSIMPLEATTRIBUTE_H
#define SQLREL_SCHEMA_ASSIMPLEATTRIBUTE_H

#include "basert/Str.h"

class ASDomain;
class ASData;

// Root of the column family: something that renders as SQL text and delivers its result into
// a field value of a domain. Neither the domain nor the field value is owned.
class ASSimpleAttribute {
  public:
    ASSimpleAttribute() = default;
    ASSimpleAttribute(const ASSimpleAttribute& other) = default;
    virtual ~ASSimpleAttribute();

    virtual Str Query() const = 0;

    ASData* Data() const { return value_; }
    ASDomain* Domain() const { return domain_; }

  protected:
    ASSimpleAttribute& operator=(const ASSimpleAttribute& other) = default;

    ASDomain* domain_ = nullptr;
    ASData* value_ = nullptr;
};

#endif
