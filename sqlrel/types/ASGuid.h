#ifndef SQLREL_TYPES_ASGUID_H
#define SQLREL_TYPES_ASGUID_H

#include "basert/Guid.h"
#include "sqlrel/types/ASData.h"

// 16-byte identifier column (database type 86). The bytes always exist; the null state is
// the value's own flag. Nulls are equal to each other and sort first.
class ASGuid : public ASData, public Guid {
  public:
    // Null, 16 zero bytes.
    ASGuid();
    // A copy has the bytes and null flag and stays bound to the same attribute.
    ASGuid(const ASGuid& other) = default;
    ~ASGuid() override;

    bool IsNull() const override;
    // Zeroes the bytes and sets the null flag.
    void SetNull() override;
    // Always 16.
    unsigned int GetSize() const override;
    // These throw for a source that is not an identifier.
    bool operator==(const basic_type& other) const override;
    bool operator<(const basic_type& other) const override;
    basic_type& copy(const basic_type& other) override;

    int GetDBType() const override;
    void Trim() override;

    // A null source sets the null flag and leaves the bytes as they are.
    //@{
    virtual ASGuid& operator=(const Guid& other);
    virtual ASGuid& operator=(const ASGuid& other);
    //@}
    // Compare the bytes, the null flag first: nulls are equal and sort first.
    //@{
    virtual bool operator<(const Guid& other) const;
    virtual bool operator==(const Guid& other) const;
    //@}

    // The negation of operator== (Guid's own would ignore the null flag).
    bool operator!=(const Guid& other) const { return !(*this == other); }

    // Clears the null flag after the bytes have been written directly.
    void SetNotNull() { null_ = false; }

  protected:
    // The null flag; a new value is null.
    bool null_ = true;
};

#endif
