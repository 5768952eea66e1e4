#ifndef SQLREL_TYPES_ASDATA_H
#define SQLREL_TYPES_ASDATA_H

#include "basert/Str.h"
#include "basert/basic_type.h"

class ASAttribute;
class ASComparison;

// Common base of every field value: the program variable holding one column of the current
// record. It knows the attribute it is bound to (not owned) and reports the database type
// code the session, cursors and domain copies dispatch on.
class ASData : public virtual basic_type {
  public:
    ASData() = default;
    // A copy stays bound to the same attribute.
    ASData(const ASData& other) : basic_type(), attribute_(other.attribute_) {}
    ~ASData() override;

    // Stores the attribute this value belongs to and returns it.
    ASAttribute* Bind(ASAttribute* attribute);
    // The bound attribute's type tag, 0 when unbound.
    int GetACType() const;
    // The bound attribute's column name, "EMPTY" when unbound.
    Str GetName() const;

    // Constant conditions comparing this value with another (defined with the query builder):
    // two numbers written bare, any other pair as quoted literals; a null value as NULL.
    //@{
    ASComparison EQ(const basic_type& v) const;
    ASComparison NE(const basic_type& v) const;
    ASComparison LT(const basic_type& v) const;
    ASComparison GT(const basic_type& v) const;
    ASComparison LE(const basic_type& v) const;
    ASComparison GE(const basic_type& v) const;
    //@}

    // The database type code (see ASDBType) the session, cursors and domain copies dispatch on.
    virtual int GetDBType() const = 0;
    // Removes trailing blanks from a fixed-width text value; does nothing for other values.
    virtual void Trim() = 0;

  protected:
    // Assigning a value never changes its binding.
    ASData& operator=(const ASData&) { return *this; }

  private:
    ASAttribute* attribute_ = nullptr;
};

#endif
