#ifndef BASERT_STR_H
#define BASERT_STR_H

#include <cstddef>
#include <string>

#include "basert/basic_type.h"

// NUL-terminated character string that may be null (no characters at all). A string made
// with a size owns that many writable bytes plus one for the terminator; field values write
// into that buffer directly, so the length is always the position of the first NUL.
class Str : public virtual basic_type {
public:
    Str();
    // A copy of text; a null pointer gives a null string.
    Str(const char* text);
    // A copy of the first n bytes of text, which must have that many; a null pointer gives a null
    // string.
    Str(const char* text, std::size_t n);
    // Copies have their own buffer, sized to the text; a copy of a null string is null.
    Str(const Str& other);
    // Takes over the other's buffer and leaves it null.
    Str(Str&& other) noexcept;
    // A copy of text up to its first NUL.
    Str(const std::string& text);
    // An empty, non-null string owning n zeroed writable bytes plus the terminator, for field
    // values that write into it directly; a negative n counts as 0.
    //@{
    explicit Str(unsigned int n);
    explicit Str(int n);
    //@}
    ~Str() override;

    // Assigns a copy of the text; a null source makes this string null. Text taken from this
    // string's own buffer is copied safely.
    //@{
    Str& operator=(const Str& other);
    // Takes over the other's buffer and leaves it null.
    Str& operator=(Str&& other) noexcept;
    Str& operator=(const char* text);
    //@}
    // Assigns a copy of text up to its first NUL.
    Str& operator=(const std::string& text);

    // "" when null.
    const char* str() const { return buf_ ? buf_ : ""; }
    // The characters, or nullptr when null.
    const char* c_str() const { return buf_; }
    // Characters up to the first NUL; 0 when null.
    std::size_t length() const;
    // True for a null and for an empty string.
    bool IsEmpty() const { return !buf_ || !*buf_; }

    // Byte-wise comparison (strcmp); a null string equals only a null one and sorts before every
    // other string, the empty one included.
    //@{
    bool operator==(const Str& other) const;
    bool operator==(const char* text) const;
    bool operator!=(const Str& other) const { return !(*this == other); }
    bool operator!=(const char* text) const { return !(*this == text); }
    bool operator<(const Str& other) const;
    bool operator>(const Str& other) const { return other < *this; }
    bool operator<=(const Str& other) const { return !(other < *this); }
    //@}

    // A new string of both texts; a null operand adds nothing.
    //@{
    Str operator+(const Str& other) const;
    Str operator+(const char* text) const;
    friend Str operator+(const char* text, const Str& s);
    //@}

    // Appends the text, a character or a number in decimal (a double as the shortest text that
    // reads back to it, see formatDouble()); a null string or pointer appends nothing, while
    // appending to a null string makes it non-null. Appending a string to itself is safe.
    // Returns this string.
    //@{
    Str& operator<<(const Str& s);
    Str& operator<<(const char* text);
    Str& operator<<(char c);
    Str& operator<<(int n);
    Str& operator<<(unsigned int n);
    Str& operator<<(unsigned long n);
    Str& operator<<(double d);
    //@}
    // Appends exactly n bytes (which may hold NULs only if the caller never reads past one).
    Str& append(const char* bytes, std::size_t n);
    // Makes room for at least n characters without changing the text.
    void reserve(std::size_t n);

    // Lowers the letters in place, byte by byte with std::tolower; a null string stays null.
    void toLower();
    // Index of the first occurrence of text at or after start (a negative start counts from
    // the end), or -1.
    int findStr(const char* text, int start = 0) const;
    // The text from start up to the delimiter, or up to the end when there is none.
    Str getUntil(const char* delim, int start = 0) const;
    // Characters from index from to index to, both included.
    Str getInterval(int from, int to) const;
    // Replaces every occurrence of what in target by with.
    static void strReplace(Str& target, const char* what, const char* with);

    // basic_type
    bool IsNull() const override { return buf_ == nullptr; }
    void SetNull() override;
    unsigned int GetSize() const override { return static_cast<unsigned int>(length()); }
    int GetType() const override { return 12; }
    Str getstr() const override { return *this; }
    void* voidptr() const override { return buf_; }
    bool operator==(const basic_type& other) const override;
    bool operator<(const basic_type& other) const override;
    basic_type& copy(const basic_type& other) override;

    // Formats a double as the shortest text that reads back to the same value.
    static std::string formatDouble(double d);
    // The length of text kept by a buffer of capacity bytes: all of it when it fits, else the
    // longest prefix that ends on a whole UTF-8 character (text the server refuses otherwise).
    static std::size_t WholeCharacterLength(const char* text, std::size_t capacity);

private:
    void assign(const char* text, std::size_t n);
    void grow(std::size_t need);

    char* buf_ = nullptr;
    std::size_t cap_ = 0;  // writable bytes, terminator included
};

#endif
