#ifndef BASERT_REALBLOB_H
#define BASERT_REALBLOB_H

#include <cstdint>

#include "basert/basic_type.h"

// The record behind a RealBlob: its size, its bytes and whether it owns them (1).
struct BlobData {
    // Length of the bytes.
    std::uint32_t size;
    // The bytes (at least one allocated byte when owned).
    unsigned char* data;
    // 1 when the record frees data, 0 when it refers to the caller's bytes.
    int owned;
};

// Binary value of any size; null when it has no record. Copies are deep.
class RealBlob : public virtual basic_type {
public:
    // How the constructor takes its bytes: refer to them or copy them.
    enum CpFlag { Reference = 0, Copy = 1 };

    RealBlob() = default;
    // With CpFlag 1 the value owns a copy of the bytes (a zeroed array when bytes is null);
    // with 0 it refers to the caller's bytes, which must outlive it.
    RealBlob(unsigned int size, const void* bytes, int cpflag);
    // A copy always owns its bytes, also of a value that refers to the caller's; a copy of null
    // is null.
    RealBlob(const RealBlob& o);
    // Takes over the record and leaves the source null.
    RealBlob(RealBlob&& o) noexcept;
    // Assigns a copy as the copy constructor makes it; the old record is released.
    RealBlob& operator=(const RealBlob& o);
    // Exchanges the records: the source takes this value's old one and frees it when it goes.
    RealBlob& operator=(RealBlob&& o) noexcept;
    ~RealBlob() override;

    // Byte-wise comparison: equal with the same size and bytes; otherwise the order of the first
    // differing byte, a prefix before the longer value. Null equals null and sorts first.
    //@{
    bool operator==(const RealBlob& o) const;
    bool operator!=(const RealBlob& o) const { return !(*this == o); }
    bool operator<(const RealBlob& o) const;
    //@}
    // The record behind the value, or nullptr when null.
    const BlobData* record() const { return rec_; }

    bool IsNull() const override { return rec_ == nullptr; }
    void SetNull() override;
    unsigned int GetSize() const override { return rec_ ? rec_->size : 0; }
    int GetType() const override { return 14; }
    // The bytes up to the first NUL as text; null when null.
    Str getstr() const override;
    void* voidptr() const override { return rec_ ? rec_->data : nullptr; }
    bool operator==(const basic_type& o) const override;
    bool operator<(const basic_type& o) const override;
    basic_type& copy(const basic_type& o) override;

private:
    void release();
    BlobData* rec_ = nullptr;
};

#endif
