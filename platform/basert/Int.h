#ifndef BASERT_INT_H
#define BASERT_INT_H

#include <climits>

#include "basert/basic_type.h"

// 32-bit signed integer; -2147483648 is the null value. A new Int is null. Arithmetic with a
// null operand gives null; integer division by zero throws AException.
class Int : public virtual basic_type, public virtual numeric {
public:
    static constexpr int null_value = INT_MIN;

    Int() = default;
    Int(int v) : v_(v) {}
    Int(const Int& o) : basic_type(), numeric(), v_(o.v_) {}
    Int& operator=(const Int& o) {
        v_ = o.v_;
        return *this;
    }
    Int& operator=(int v) {
        v_ = v;
        return *this;
    }
    operator int() const { return v_; }

    bool operator==(const Int& o) const { return v_ == o.v_; }
    bool operator<(const Int& o) const { return v_ < o.v_; }

    Int& operator++();
    Int operator++(int);
    Int& operator--();
    Int operator--(int);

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
    Int operator+() const { return *this; }
    Int operator-() const;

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
    int v_ = null_value;
};

#endif
