#ifndef BASERT_BLOB_H
#define BASERT_BLOB_H

#include "basert/basic_type.h"

// Binary value of bounded size: a buffer holding a 16-bit length word followed by room for
// the capacity's bytes. Null when it has no buffer.
class Blob : public virtual basic_type {
public:
    Blob() = default;
    // A buffer of the given capacity; with bytes, the capacity's bytes are copied and the
    // length word is the capacity, otherwise the buffer is zeroed (length 0).
    explicit Blob(unsigned short capacity, const void* bytes = nullptr);
    // Copies have their own buffer of the same capacity with the same length word and bytes; a
    // copy of null is null.
    //@{
    Blob(const Blob& o);
    Blob& operator=(const Blob& o);
    //@}
    ~Blob() override;

    // The room for bytes after the length word.
    unsigned short capacity() const { return cap_; }
    // The length word; 0 when null.
    unsigned short length() const;
    // The bytes after the length word.
    unsigned char* data() const { return buf_ ? buf_ + 2 : nullptr; }

    // Byte-wise comparison of the stored bytes (length() of them): equal with the same length and
    // bytes; otherwise the order of the first differing byte, a prefix before the longer value.
    // Null equals null and sorts first.
    //@{
    bool operator==(const Blob& o) const;
    bool operator!=(const Blob& o) const { return !(*this == o); }
    bool operator<(const Blob& o) const;
    //@}

    bool IsNull() const override { return buf_ == nullptr; }
    void SetNull() override;
    unsigned int GetSize() const override { return length(); }
    int GetType() const override { return 3; }
    Str getstr() const override;
    // The length word, followed by the bytes.
    void* voidptr() const override { return buf_; }
    bool operator==(const basic_type& o) const override;
    bool operator<(const basic_type& o) const override;
    basic_type& copy(const basic_type& o) override;

protected:
    unsigned char* buf_ = nullptr;  // 2 + cap_ bytes
    // See capacity().
    unsigned short cap_ = 0;
};

#endif
