#ifndef SQLREL_TYPES_ASBLOB_H
#define SQLREL_TYPES_ASBLOB_H

#include "basert/Blob.h"
#include "sqlrel/types/ASData.h"

// Binary column of bounded size (database type 15): a 16-bit length word followed by room
// for n bytes. Null when the length word is 0, so an empty value cannot be held: a fetched
// empty value is refused, as is one longer than n bytes. The session writes the buffer directly.
class ASBlob : public ASData, public Blob {
  public:
    // A null value with room for n bytes, all zeroed.
    explicit ASBlob(unsigned short n);
    // A copy has its own buffer of the same capacity, length and bytes, and stays bound to the
    // same attribute.
    ASBlob(const ASBlob& other);
    ~ASBlob() override;

    bool IsNull() const override;
    // Zeroes the length word and all n bytes.
    void SetNull() override;
    // The capacity n.
    unsigned int GetSize() const override;
    // The length word.
    unsigned int size() const override;
    int GetType() const override;

    int GetDBType() const override;
    void Trim() override;

    // Takes at most n bytes of any value's storage (of a Blob, its stored bytes).
    ASBlob& operator=(const basic_type& other);
    // Takes the source's length and bytes, cut to this capacity.
    ASBlob& operator=(const ASBlob& other);

  protected:
    // The capacity in bytes.
    unsigned short n_;
};

#endif
