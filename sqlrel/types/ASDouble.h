#ifndef SQLREL_TYPES_ASDOUBLE_H
#define SQLREL_TYPES_ASDOUBLE_H

#include "basert/Double.h"
#include "sqlrel/types/ASData.h"

// Floating-point column (database type 4). Null is the Double null value.
class ASDouble : public ASData, public Double {
  public:
    ASDouble() = default;
    // A copy has the value and stays bound to the same attribute.
    ASDouble(const ASDouble& other) = default;
    ~ASDouble() override;

    int GetDBType() const override;
    void Trim() override;

    // Assignment writes nothing when the value is already equal (Double's equality).
    //@{
    virtual Double& operator=(const Double& other);
    virtual Double& operator=(const ASDouble& other);
    //@}
    // Compound arithmetic leaves the value untouched for the identity operand (0 or 1).
    //@{
    virtual Double& operator+=(const Double& other);
    virtual Double& operator-=(const Double& other);
    virtual Double& operator*=(const Double& other);
    virtual Double& operator/=(const Double& other);
    virtual Double& operator+=(double other);
    virtual Double& operator-=(double other);
    virtual Double& operator*=(double other);
    virtual Double& operator/=(double other);
    //@}
};

// Currency column: a double that reports its own base type code 29 (database type 4).
class ASDCurrency : public ASDouble {
  public:
    ASDCurrency() = default;
    // A copy has the value and stays bound to the same attribute.
    ASDCurrency(const ASDCurrency& other) = default;
    ~ASDCurrency() override;

    int GetType() const override;
    void Trim() override;
    Double& operator=(const Double& other) override;
    Double& operator=(const ASDouble& other) override;
    // Assignment writes nothing when the value is already equal (Double's equality).
    virtual Double& operator=(const ASDCurrency& other);
};

#endif
