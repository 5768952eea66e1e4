#ifndef BASERT_BASIC_TYPE_H
#define BASERT_BASIC_TYPE_H

class Str;

// Common virtual base of every value type. The order of the virtual operations is part
// of the binary interface and must not change.
class basic_type {
public:
    virtual ~basic_type();
    virtual bool IsNull() const = 0;
    virtual bool IsNotNull() const;
    virtual void SetNull() = 0;
    virtual unsigned int GetSize() const = 0;
    virtual unsigned int size() const;
    virtual int GetType() const = 0;
    virtual Str getstr() const = 0;
    virtual void* voidptr() const = 0;
    virtual bool operator==(basic_type const& other) const = 0;
    virtual bool operator<(basic_type const& other) const = 0;
    virtual basic_type& copy(basic_type const& other) = 0;
};

// Empty marker: a value of a numeric type renders as a bare number in SQL.
class numeric {
public:
    virtual ~numeric();
};

#endif
