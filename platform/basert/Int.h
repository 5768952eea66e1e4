#ifndef BASERT_INT_H
#define BASERT_INT_H

#include <climits>

#include "basert/basic_type.h"

// 32-bit signed integer; -2147483648 is the null value. A new Int is null. Arithmetic with a
// null operand gives null; integer division by zero throws AException.
class Int : public virtual basic_type, public virtual numeric {
public:
    // The int that stands for null.
    static constexpr int null_value = INT_MIN;

    Int() = default;
    // Holds v; null_value makes a null Int.
    Int(int v) : v_(v) {}
    // Copies the value, null included.
    //@{
    Int(const Int& o) : basic_type(), numeric(), v_(o.v_) {}
    Int& operator=(const Int& o) {
        v_ = o.v_;
        return *this;
    }
    //@}
    // Assigns v; null_value makes this Int null.
    Int& operator=(int v) {
        v_ = v;
        return *this;
    }
    // The plain int; null_value when null.
    operator int() const { return v_; }

    // Compare the plain ints: null equals null and, being null_value, sorts first.
    //@{
    bool operator==(const Int& o) const { return v_ == o.v_; }
    bool operator<(const Int& o) const { return v_ < o.v_; }
    //@}

    // Add or subtract one, wrapping around at the ends of the range (a result of null_value is
    // null); a null Int stays null. The postfix forms return the old value.
    //@{
    Int& operator++();
    Int operator++(int);
    Int& operator--();
    Int operator--(int);
    //@}

    // Arithmetic wraps around at the ends of the range, and a result that lands on null_value is
    // null. A null operand gives null; dividing by zero throws AException. The compound forms
    // assign the result to this Int and return it.
    //@{
    Int operator+(const Int& o) const;
    Int operator-(const Int& o) const;
    Int operator*(const Int& o) const;
    Int operator/(const Int& o) const;
    Int operator+(int o) const { return *this + Int(o); }
    Int operator-(int o) const { return *this - Int(o); }
    Int operator*(int o) const { return *this * Int(o); }
    Int operator/(int o) const { return *this / Int(o); }
    Int& operator+=(const Int& o) { return *this = *this + o; }
    Int& operator-=(const Int& o) { return *this = *this - o; }
    Int& operator*=(const Int& o) { return *this = *this * o; }
    Int& operator/=(const Int& o) { return *this = *this / o; }
    Int& operator+=(int o) { return *this = *this + Int(o); }
    Int& operator-=(int o) { return *this = *this - Int(o); }
    Int& operator*=(int o) { return *this = *this * Int(o); }
    Int& operator/=(int o) { return *this = *this / Int(o); }
    //@}
    // The value itself and its negation; null stays null.
    //@{
    Int operator+() const { return *this; }
    Int operator-() const;
    //@}

    bool IsNull() const override { return v_ == null_value; }
    void SetNull() override { v_ = null_value; }
    unsigned int GetSize() const override { return 4; }
    int GetType() const override { return 1; }
    Str getstr() const override;
    void* voidptr() const override { return const_cast<int*>(&v_); }
    bool operator==(const basic_type& o) const override;
    bool operator<(const basic_type& o) const override;
    basic_type& copy(const basic_type& o) override;

protected:
    // The value; null_value for null.
    int v_ = null_value;
};

#endif
