#ifndef SQLREL_TYPES_ASSTR_H
#define SQLREL_TYPES_ASSTR_H

#include "basert/Str.h"
#include "sqlrel/types/ASData.h"

// Fixed-width text column (database type 5). The room n is bytes, not characters (a text
// arrives in utf8mb4, up to 4 bytes a character: a CHAR(12) needs 48). The buffer has n+1
// bytes; a non-null value holds exactly n bytes, the text padded with blanks, and a NUL at
// index n. The session and the cursors write the buffer directly through voidptr() and
// GetSize(); a fetched value longer than n bytes is refused (ColumnText::RequireRoom), never cut.
class ASStr : public ASData, public Str {
  public:
    // n is the capacity in bytes.
    explicit ASStr(unsigned int n);
    // A copy has its own buffer of the same capacity with the same bytes and null flag, and stays
    // bound to the same attribute.
    ASStr(const ASStr& other);
    ~ASStr() override;

    bool IsNull() const override;
    // Zeroes the whole buffer and sets the null flag.
    void SetNull() override;
    // The capacity n, in bytes.
    unsigned int GetSize() const override;
    // Text comparison without trailing blanks; throws for a source that is not text.
    bool operator==(const basic_type& other) const override;
    bool operator<(const basic_type& other) const override;
    // Takes over a text value's characters and null state; throws for any other value.
    basic_type& copy(const basic_type& other) override;

    int GetDBType() const override;
    // Replaces trailing blanks by NULs; the first character always stays.
    void Trim() override;

    // A null source makes the value null; a longer source is cut to the capacity, at the last
    // whole UTF-8 character within it.
    //@{
    virtual ASStr& operator=(const Str& other);
    virtual ASStr& operator=(const char* text);
    virtual ASStr& operator=(const ASStr& other);
    //@}
    // Nulls sort first; two nulls are equal.
    //@{
    virtual bool operator<(const Str& other) const;
    virtual bool operator==(const Str& other) const;
    virtual bool operator<(const char* text) const;
    virtual bool operator==(const char* text) const;
    //@}

    // The negations of the comparisons above (Str's own would compare the padding).
    //@{
    bool operator!=(const Str& other) const { return !(*this == other); }
    bool operator!=(const char* text) const { return !(*this == text); }
    //@}

    // Clears the null flag after the buffer has been written directly.
    void SetNotNull() { null_ = false; }

    // The text as statements carry it: up to its first NUL, and for a fixed-width value
    // (GetDBType() 5) without its pad blanks. The server pads a CHAR column itself; sent with
    // the pad, a key would match nothing under a NO PAD collation. A variable-length text
    // keeps its trailing blanks, which are part of it.
    Str StatementText() const;

  protected:
    // The n + 1 bytes the value is written in.
    char* Buffer() const { return static_cast<char*>(voidptr()); }
    // The count of bytes before the first NUL (at most n), without trailing blanks.
    std::size_t TrimmedLength() const;
    // strncmp-like comparison of this text with another, both without trailing blanks.
    int CompareText(const char* text) const;

    // The capacity in bytes.
    unsigned int n_;
    // The null flag; a new value is null.
    bool null_ = true;
};

#endif
