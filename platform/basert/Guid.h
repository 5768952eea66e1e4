#ifndef BASERT_GUID_H
#define BASERT_GUID_H

#include <cstdint>

#include "basert/basic_type.h"

// 16-byte identifier; null when it holds no bytes. Text form: 36 lower-case hexadecimal
// characters in groups 8-4-4-4-12; parsing also accepts 32 bare hexadecimal digits.
class Guid : public virtual basic_type {
public:
    Guid() = default;
    // hi gives bytes 0 to 7, lo bytes 8 to 15, most significant byte first.
    Guid(std::uint64_t hi, std::uint64_t lo);
    // Parses the text form; text that is not a valid identifier gives a null Guid.
    //@{
    explicit Guid(const char* text);
    explicit Guid(const Str& text);
    //@}
    // Copies the bytes and the null state.
    //@{
    Guid(const Guid& o);
    Guid& operator=(const Guid& o);
    //@}

    // 16, or 0 when null.
    unsigned int length() const { return has_ ? 16 : 0; }
    // Byte-wise comparison, most significant byte first; null equals null and sorts first.
    //@{
    bool operator==(const Guid& o) const;
    bool operator!=(const Guid& o) const { return !(*this == o); }
    bool operator<(const Guid& o) const;
    //@}
    // The 16 bytes (zeroed when null).
    const unsigned char* bytes() const { return b_; }
    // True when text is a valid identifier; the bytes are stored in out.
    static bool parse(const char* text, unsigned char out[16]);

    bool IsNull() const override { return !has_; }
    void SetNull() override;
    unsigned int GetSize() const override { return length(); }
    int GetType() const override { return 30; }
    Str getstr() const override;
    void* voidptr() const override { return const_cast<unsigned char*>(b_); }
    bool operator==(const basic_type& o) const override;
    bool operator<(const basic_type& o) const override;
    basic_type& copy(const basic_type& o) override;

protected:
    // The identifier's bytes, most significant first.
    unsigned char b_[16] = {};
    // False when null.
    bool has_ = false;
};

#endif
