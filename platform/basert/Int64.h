#ifndef BASERT_INT64_H
#define BASERT_INT64_H

#include "basert/basic_type.h"

// 64-bit signed integer with its own null flag. A new Int64 is null (value 0). Arithmetic
// with a null operand gives null; division by zero throws AException.
class Int64 : public virtual basic_type, public virtual numeric {
public:
    Int64() = default;
    // A non-null value.
    Int64(long long v) : v_(v), null_(false) {}
    // Copies the value and the null flag.
    //@{
    Int64(const Int64& o) : basic_type(), numeric(), v_(o.v_), null_(o.null_) {}
    Int64& operator=(const Int64& o) {
        v_ = o.v_;
        null_ = o.null_;
        return *this;
    }
    //@}
    // Assigns v and clears the null flag.
    Int64& operator=(long long v) {
        v_ = v;
        null_ = false;
        return *this;
    }
    // The plain value, whatever the null flag: 0 for a new Int64 or a null result, the last
    // value after SetNull().
    operator long long() const { return v_; }

    // Equality and order look at the null flag too: null equals null and sorts first.
    //@{
    bool operator==(const Int64& o) const { return null_ == o.null_ && (null_ || v_ == o.v_); }
    bool operator<(const Int64& o) const { return null_ ? !o.null_ : (!o.null_ && v_ < o.v_); }
    //@}

    // Add or subtract one, wrapping around at the ends of the range; a null Int64 stays null.
    // The postfix forms return the old value.
    //@{
    Int64& operator++();
    Int64 operator++(int);
    Int64& operator--();
    Int64 operator--(int);
    //@}

    // Arithmetic wraps around at the ends of the range (the lowest value divided by -1 gives
    // itself). A null operand gives null; dividing by zero throws AException. The compound forms
    // assign the result to this Int64 and return it.
    //@{
    Int64 operator+(const Int64& o) const;
    Int64 operator-(const Int64& o) const;
    Int64 operator*(const Int64& o) const;
    Int64 operator/(const Int64& o) const;
    Int64 operator+(long long o) const { return *this + Int64(o); }
    Int64 operator-(long long o) const { return *this - Int64(o); }
    Int64 operator*(long long o) const { return *this * Int64(o); }
    Int64 operator/(long long o) const { return *this / Int64(o); }
    Int64& operator+=(const Int64& o) { return *this = *this + o; }
    Int64& operator-=(const Int64& o) { return *this = *this - o; }
    Int64& operator*=(const Int64& o) { return *this = *this * o; }
    Int64& operator/=(const Int64& o) { return *this = *this / o; }
    Int64& operator+=(long long o) { return *this = *this + Int64(o); }
    Int64& operator-=(long long o) { return *this = *this - Int64(o); }
    Int64& operator*=(long long o) { return *this = *this * Int64(o); }
    Int64& operator/=(long long o) { return *this = *this / Int64(o); }
    //@}
    // The value itself and its negation (wrapping for the lowest value); null stays null.
    //@{
    Int64 operator+() const { return *this; }
    Int64 operator-() const;
    //@}

    // Clears the null flag and keeps the value there is.
    void SetNotNull() { null_ = false; }
    // Reads a decimal number as strtoll does (leading blanks, sign, digits); 0 for no number.
    static long long atoint64_t(const char* text);

    bool IsNull() const override { return null_; }
    void SetNull() override { null_ = true; }
    unsigned int GetSize() const override { return 8; }
    int GetType() const override { return 16; }
    Str getstr() const override;
    void* voidptr() const override { return const_cast<long long*>(&v_); }
    bool operator==(const basic_type& o) const override;
    bool operator<(const basic_type& o) const override;
    basic_type& copy(const basic_type& o) override;

protected:
    // The value; kept but meaningless while null_ is set.
    long long v_ = 0;
    // The null flag.
    bool null_ = true;
};

#endif
