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
    // Copies refer to the same domain and field value.
    ASSimpleAttribute(const ASSimpleAttribute& other) = default;
    virtual ~ASSimpleAttribute();

    // The SQL text this column stands for in a statement.
    virtual Str Query() const = 0;

    // The field value the result is fetched into, or nullptr before registration.
    ASData* Data() const { return value_; }
    // The domain the column belongs to, or nullptr before registration.
    ASDomain* Domain() const { return domain_; }

  protected:
    // Takes over the other's domain and field value.
    ASSimpleAttribute& operator=(const ASSimpleAttribute& other) = default;

    // The domain the column is registered with; not owned.
    ASDomain* domain_ = nullptr;
    // The field value the column is fetched into; not owned.
    ASData* value_ = nullptr;
};

#endif
