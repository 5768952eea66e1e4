#ifndef BASERT_BASIC_TYPE_H
#define BASERT_BASIC_TYPE_H

class Str;

// Common virtual base of every value type. The order of the virtual operations is part
// of the binary interface and must not change.
class basic_type {
public:
    virtual ~basic_type();  // values are deleted through this base
    virtual bool IsNull() const = 0;     // whether the value is null
    virtual bool IsNotNull() const;      // !IsNull()
    virtual void SetNull() = 0;          // makes the value null
    virtual unsigned int GetSize() const = 0;  // bytes of the value's storage (capacity)
    virtual unsigned int size() const;   // bytes in use; GetSize() unless a type says otherwise
    virtual int GetType() const = 0;     // the base type code (ASTypeCode)
    virtual Str getstr() const = 0;      // the value as text, "NULL" when null
    virtual void* voidptr() const = 0;   // the value's storage
    virtual bool operator==(basic_type const& other) const = 0;  // equal values of one type
    virtual bool operator<(basic_type const& other) const = 0;   // order within one type
    virtual basic_type& copy(basic_type const& other) = 0;  // takes over another value of its type
};

// Empty marker: a value of a numeric type renders as a bare number in SQL.
class numeric {
public:
    virtual ~numeric();
};

#endif
