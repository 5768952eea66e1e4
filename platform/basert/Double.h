#ifndef BASERT_DOUBLE_H
#define BASERT_DOUBLE_H

#include <cfloat>

#include "basert/basic_type.h"

// Double-precision number; null is marked in its own bytes by the lowest finite double.
// A new Double is null. Arithmetic with a null operand gives null.
class Double : public virtual basic_type, public virtual numeric {
public:
    // The double that stands for null.
    static constexpr double null_value = -DBL_MAX;

    Double() = default;
    // Holds v; null_value makes a null Double.
    Double(double v) : v_(v) {}
    // Copies the value, null included.
    //@{
    Double(const Double& o) : basic_type(), numeric(), v_(o.v_) {}
    Double& operator=(const Double& o) {
        v_ = o.v_;
        return *this;
    }
    //@}
    // Assigns v; null_value makes this Double null.
    Double& operator=(double v) {
        v_ = v;
        return *this;
    }
    // The plain double; null_value when null.
    operator double() const { return v_; }

    // A total order: NaN equals NaN and sorts after every number.
    //@{
    bool operator==(const Double& o) const;
    bool operator<(const Double& o) const;
    //@}

    // Floating-point arithmetic: a null operand gives null, and a result that lands on
    // null_value is null. Division by zero gives an infinity or NaN, no exception. The compound
    // forms assign the result to this Double and return it.
    //@{
    Double operator+(const Double& o) const;
    Double operator-(const Double& o) const;
    Double operator*(const Double& o) const;
    Double operator/(const Double& o) const;
    Double operator+(double o) const { return *this + Double(o); }
    Double operator-(double o) const { return *this - Double(o); }
    Double operator*(double o) const { return *this * Double(o); }
    Double operator/(double o) const { return *this / Double(o); }
    Double& operator+=(const Double& o) { return *this = *this + o; }
    Double& operator-=(const Double& o) { return *this = *this - o; }
    Double& operator*=(const Double& o) { return *this = *this * o; }
    Double& operator/=(const Double& o) { return *this = *this / o; }
    Double& operator+=(double o) { return *this = *this + Double(o); }
    Double& operator-=(double o) { return *this = *this - Double(o); }
    Double& operator*=(double o) { return *this = *this * Double(o); }
    Double& operator/=(double o) { return *this = *this / Double(o); }
    //@}
    // The value itself and its negation; null stays null.
    //@{
    Double operator+() const { return *this; }
    Double operator-() const;
    //@}

    bool IsNull() const override { return v_ == null_value; }
    void SetNull() override { v_ = null_value; }
    unsigned int GetSize() const override { return 8; }
    int GetType() const override { return 2; }
    Str getstr() const override;
    void* voidptr() const override { return const_cast<double*>(&v_); }
    bool operator==(const basic_type& o) const override;
    bool operator<(const basic_type& o) const override;
    basic_type& copy(const basic_type& o) override;

protected:
    // The value; null_value for null.
    double v_ = null_value;
};

#endif
