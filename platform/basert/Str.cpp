/*
 * Keeps a NUL-terminated text in one heap buffer from malloc, calloc or realloc; a null buffer is
 * the null string. Every write goes through assign, append or grow. These functions keep two
 * rules: cap_ counts the terminator, and a fresh buffer starts empty. Text that lies inside the
 * string's own buffer is copied out before anything can realloc it. Searches and slices clamp
 * their indices rather than failing. The basic_type overrides treat only type code 12 as text.
 */
#include "basert/Str.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <typeinfo>
#include <utility>

#include "basert/AException.h"
#include "basert/NumberText.h"

Str::Str() = default;

Str::Str(const char* text) {
    if (text) assign(text, std::strlen(text));
}

Str::Str(const char* text, std::size_t n) {
    if (text) assign(text, n);
}

Str::Str(const Str& other) : basic_type() {
    if (other.buf_) assign(other.buf_, other.length());
}

Str::Str(Str&& other) noexcept : basic_type(), buf_(other.buf_), cap_(other.cap_) {
    other.buf_ = nullptr;
    other.cap_ = 0;
}

// Stops at the first NUL even when the std::string holds more bytes.
Str::Str(const std::string& text) {
    assign(text.data(), std::strlen(text.c_str()));
}

Str::Str(unsigned int n) {
    // calloc zeroes every byte, so the string reads as empty until a field writes into it.
    buf_ = static_cast<char*>(std::calloc(std::size_t(n) + 1, 1));
    if (!buf_) throw std::bad_alloc();
    cap_ = std::size_t(n) + 1;
}

Str::Str(int n) : Str(static_cast<unsigned int>(n < 0 ? 0 : n)) {}

Str::~Str() {
    std::free(buf_);
}

Str& Str::operator=(const Str& other) {
    if (this == &other) return *this;
    if (!other.buf_) {
        SetNull();
    } else {
        assign(other.buf_, other.length());
    }
    return *this;
}

Str& Str::operator=(Str&& other) noexcept {
    if (this != &other) {
        std::free(buf_);
        buf_ = other.buf_;
        cap_ = other.cap_;
        other.buf_ = nullptr;
        other.cap_ = 0;
    }
    return *this;
}

Str& Str::operator=(const char* text) {
    if (!text) {
        SetNull();
    } else if (text >= buf_ && text < buf_ + cap_) {
        Str tmp(text);  // the text lies inside our own buffer
        *this = std::move(tmp);
    } else {
        assign(text, std::strlen(text));
    }
    return *this;
}

Str& Str::operator=(const std::string& text) {
    assign(text.data(), std::strlen(text.c_str()));
    return *this;
}

void Str::assign(const char* text, std::size_t n) {
    grow(n + 1);
    std::memmove(buf_, text, n);
    buf_[n] = '\0';
}

void Str::grow(std::size_t need) {
    // A null string always allocates, even when need is 0.
    if (buf_ && need <= cap_) return;
    // Doubles from the current capacity, or from 16: a need of 40 from null goes 16, 32, 64.
    std::size_t cap = cap_ ? cap_ : 16;
    while (cap < need) cap *= 2;
    char* p = static_cast<char*>(std::realloc(buf_, cap));
    if (!p) throw std::bad_alloc();
    // A fresh buffer starts as the empty string, so appending to a null string makes it non-null.
    if (!buf_) p[0] = '\0';
    buf_ = p;
    cap_ = cap;
}

void Str::reserve(std::size_t n) {
    grow(n + 1);
}

std::size_t Str::length() const {
    return buf_ ? std::strlen(buf_) : 0;
}

void Str::SetNull() {
    std::free(buf_);
    buf_ = nullptr;
    cap_ = 0;
}

bool Str::operator==(const Str& other) const {
    if (!buf_ || !other.buf_) return !buf_ && !other.buf_;
    return std::strcmp(buf_, other.buf_) == 0;
}

bool Str::operator==(const char* text) const {
    if (!buf_ || !text) return !buf_ && !text;
    return std::strcmp(buf_, text) == 0;
}

bool Str::operator<(const Str& other) const {
    if (!buf_) return other.buf_ != nullptr;  // null sorts first
    if (!other.buf_) return false;
    return std::strcmp(buf_, other.buf_) < 0;
}

Str Str::operator+(const Str& other) const {
    Str r(*this);
    r << other;
    return r;
}

Str Str::operator+(const char* text) const {
    Str r(*this);
    r << text;
    return r;
}

Str operator+(const char* text, const Str& s) {
    Str r(text);
    r << s;
    return r;
}

Str& Str::append(const char* bytes, std::size_t n) {
    std::size_t len = length();
    // grow can move the buffer, so bytes from inside it are first copied into tmp and appended
    // from there.
    if (bytes >= buf_ && bytes < buf_ + cap_) {  // appending a part of ourselves
        Str tmp(bytes, n);
        return append(tmp.buf_, n);
    }
    grow(len + n + 1);
    std::memcpy(buf_ + len, bytes, n);
    buf_[len + n] = '\0';
    return *this;
}

Str& Str::operator<<(const Str& s) {
    if (&s == this) {
        Str tmp(s);
        return *this << tmp;
    }
    if (s.buf_) append(s.buf_, s.length());
    return *this;
}

Str& Str::operator<<(const char* text) {
    if (text) append(text, std::strlen(text));
    return *this;
}

Str& Str::operator<<(char c) {
    return append(&c, 1);
}

// Decimal digits as printf's %d, %u and %lu write them, without printf's format parsing.
template <class N>
static Str& appendDecimal(Str& s, N n) {
    // 24 bytes hold the decimal form of any of these types up to 64 bits, sign included; to_chars
    // writes no terminator, so the length comes from r.ptr.
    char b[24];
    const std::to_chars_result r = std::to_chars(b, b + sizeof b, n);
    return s.append(b, std::size_t(r.ptr - b));
}

Str& Str::operator<<(int n) {
    return appendDecimal(*this, n);
}

Str& Str::operator<<(unsigned int n) {
    return appendDecimal(*this, n);
}

Str& Str::operator<<(unsigned long n) {
    return appendDecimal(*this, n);
}

Str& Str::operator<<(double d) {
    std::string t = formatDouble(d);
    return append(t.data(), t.size());
}

std::string Str::formatDouble(double d) {
    return NumberText::FormatDouble(d);
}

std::size_t Str::WholeCharacterLength(const char* text, std::size_t capacity) {
    // strnlen reads at most capacity bytes; the text fits whole when its NUL comes before that.
    const std::size_t n = strnlen(text, capacity);
    auto continues = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    // Example: capacity 4 with bytes a, b, c, 0xC3, 0xA9 gives n = 4. Byte 4 (0xA9) continues a
    // character and byte 3 (0xC3) leads it, so 3 is returned.
    if (n < capacity || !continues(text[n])) return n;
    // The first byte left out continues a character: drop that character's first bytes too,
    // when they are there (at most three before the cut).
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const unsigned char c = static_cast<unsigned char>(text[n - back]);
        if ((c & 0xC0) == 0xC0) return n - back;
        // A byte that neither leads nor continues ends the search, and the cut stays at n.
        if ((c & 0xC0) != 0x80) break;
    }
    return n;
}

void Str::toLower() {
    if (!buf_) return;
    // std::tolower follows the current C locale; the unsigned char cast keeps bytes above 127
    // within its domain.
    for (char* p = buf_; *p; ++p) *p = char(std::tolower(static_cast<unsigned char>(*p)));
}

int Str::findStr(const char* text, int start) const {
    if (!buf_ || !text) return -1;
    int len = int(length());
    // Example: with length 10, a start of -3 searches from index 7; a start still below 0 searches
    // from 0, and one past the end finds nothing.
    if (start < 0) start += len;
    if (start < 0) start = 0;
    if (start > len) return -1;
    const char* p = std::strstr(buf_ + start, text);
    return p ? int(p - buf_) : -1;
}

Str Str::getUntil(const char* delim, int start) const {
    if (!buf_) return Str();
    int len = int(length());
    if (start < 0) start += len;
    if (start < 0) start = 0;
    // A start past the end gives an empty, non-null string; a missing delimiter gives the rest of
    // the text.
    if (start > len) return Str("");
    int at = delim ? findStr(delim, start) : -1;
    return at < 0 ? Str(buf_ + start) : Str(buf_ + start, std::size_t(at - start));
}

Str Str::getInterval(int from, int to) const {
    if (!buf_) return Str();
    int len = int(length());
    if (from < 0) from = 0;
    // Example: "hello" with 1 and 99 gives "ello", because to is clamped to the last index.
    if (to >= len) to = len - 1;
    if (from > to) return Str("");
    return Str(buf_ + from, std::size_t(to - from + 1));
}

void Str::strReplace(Str& target, const char* what, const char* with) {
    // An empty what would match at every position, so target is left unchanged; a null with
    // removes every occurrence.
    if (target.IsNull() || !what || !*what) return;
    if (!with) with = "";
    std::size_t wl = std::strlen(what);
    // The output starts empty and non-null; the search resumes after each hit, so text inserted
    // from with is never searched again.
    Str out("");
    const char* p = target.buf_;
    for (const char* hit; (hit = std::strstr(p, what)) != nullptr; p = hit + wl) {
        out.append(p, std::size_t(hit - p));
        out << with;
    }
    out << p;
    target = std::move(out);
}

bool Str::operator==(const basic_type& other) const {
    // Only type code 12 counts as text, and its storage is read as a NUL-terminated string.
    if (other.GetType() != 12) return false;
    const char* o = static_cast<const char*>(other.voidptr());
    if (!buf_ || !o) return !buf_ && !o;
    return std::strcmp(buf_, o) == 0;
}

bool Str::operator<(const basic_type& other) const {
    // Values of other types are ordered by type code alone.
    if (other.GetType() != 12) return GetType() < other.GetType();
    const char* o = static_cast<const char*>(other.voidptr());
    if (!buf_) return o != nullptr;
    if (!o) return false;
    return std::strcmp(buf_, o) < 0;
}

basic_type& Str::copy(const basic_type&) {
    return *this;  // a text takes nothing over from another value
}
