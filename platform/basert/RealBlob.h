#ifndef BASERT_REALBLOB_H
#define BASERT_REALBLOB_H

#include <cstdint>

#include "basert/basic_type.h"

// The record behind a RealBlob: its size, its bytes and whether it owns them (1).
struct BlobData {
    std::uint32_t size;
    unsigned char* data;
    int owned;
};

// Binary value of any size; null when it has no record. Copies are deep.
class RealBlob : public virtual basic_type {
public:
    enum CpFlag { Reference = 0, Copy = 1 };

    RealBlob() = default;
    // With CpFlag 1 the value owns a copy of the bytes (a zeroed array when bytes is null);
    // with 0 it refers to the caller's bytes, which must outlive it.
    RealBlob(unsigned int size, const void* bytes, int cpflag);
    RealBlob(const RealBlob& o);
    RealBlob(RealBlob&& o) noexcept;
    RealBlob& operator=(const RealBlob& o);
    RealBlob& operator=(RealBlob&& o) noexcept;
    ~RealBlob() override;

    bool operator==(const RealBlob& o) const;
    bool operator!=(const RealBlob& o) const { return !(*this == o); }
    bool operator<(const RealBlob& o) const;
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
