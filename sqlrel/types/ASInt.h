#ifndef SQLREL_TYPES_ASINT_H
#define SQLREL_TYPES_ASINT_H

#include "basert/Int.h"
#include "sqlrel/types/ASData.h"

// 32-bit integer column (database type 3). Null is the Int null value -2147483648.
class ASInt : public ASData, public Int {
  public:
    ASInt() = default;
    // A copy has the value and stays bound to the same attribute.
    ASInt(const ASInt& other) = default;
    ~ASInt() override;

    int GetDBType() const override;
    void Trim() override;

    // Assignment writes nothing when the value is already equal.
    //@{
    virtual Int& operator=(const Int& other);
    virtual Int& operator=(const ASInt& other);
    //@}
    // Raw 32-bit comparison: null equals null (and -2147483648).
    //@{
    virtual bool operator==(const Int& other) const;
    virtual bool operator==(int other) const;
    //@}
    // As Int's: plus or minus one, wrapping around; null stays null. The postfix forms return
    // the old value.
    //@{
    virtual Int& operator++();
    virtual Int operator++(int);
    virtual Int& operator--();
    virtual Int operator--(int);
    //@}
    // Compound arithmetic leaves the value untouched for the identity operand (0 or 1).
    //@{
    virtual Int& operator+=(const Int& other);
    virtual Int& operator-=(const Int& other);
    virtual Int& operator*=(const Int& other);
    virtual Int& operator/=(const Int& other);
    virtual Int& operator+=(int other);
    virtual Int& operator-=(int other);
    virtual Int& operator*=(int other);
    virtual Int& operator/=(int other);
    //@}

    // Keeps the comparison with any basic_type visible.
    using Int::operator==;
};

#endif
