#ifndef SQLREL_TYPES_ASINT64_H
#define SQLREL_TYPES_ASINT64_H

#include "basert/Int64.h"
#include "sqlrel/types/ASData.h"

// 64-bit integer column (database type 16) with its own null flag.
class ASInt64 : public ASData, public Int64 {
  public:
    ASInt64() = default;
    // A copy has the value and null flag and stays bound to the same attribute.
    ASInt64(const ASInt64& other) = default;
    ~ASInt64() override;

    int GetDBType() const override;
    void Trim() override;

    // Takes over the source's null state first, then writes the number unless it is equal.
    //@{
    virtual Int64& operator=(const Int64& other);
    virtual Int64& operator=(const ASInt64& other);
    //@}
    // Raw 64-bit comparison; the null flags are not looked at.
    //@{
    virtual bool operator==(const Int64& other) const;
    virtual bool operator==(long long other) const;
    //@}
    // As Int64's: plus or minus one, wrapping around; null stays null. The postfix forms return
    // the old value.
    //@{
    virtual Int64& operator++();
    virtual Int64 operator++(int);
    virtual Int64& operator--();
    virtual Int64 operator--(int);
    //@}
    // Compound arithmetic leaves the value untouched for the identity operand (0 or 1).
    //@{
    virtual Int64& operator+=(const Int64& other);
    virtual Int64& operator-=(const Int64& other);
    virtual Int64& operator*=(const Int64& other);
    virtual Int64& operator/=(const Int64& other);
    virtual Int64& operator+=(long long other);
    virtual Int64& operator-=(long long other);
    virtual Int64& operator*=(long long other);
    virtual Int64& operator/=(long long other);
    //@}

    using Int64::operator==;
};

#endif
