/*
 * Keeps a fixed-width text column in n bytes plus a NUL, padded with blanks when not null, with a
 * null flag beside it. Assignments pad the source out to the width. Comparisons test the null
 * flags first and then go through CompareText, which drops trailing blanks on both sides. The
 * basic_type overloads accept only type code 12 and throw AException otherwise.
 */
#include "sqlrel/types/ASStr.h"

#include "sqlrel/types/TypeCodes.h"

#include <cstring>

#include "basert/AException.h"

namespace {

// Length of a text without its trailing blanks.
std::size_t WithoutTrailingBlanks(const char* text, std::size_t len) {
    while (len > 0 && text[len - 1] == ' ') --len;
    // Example: "ab  " with len 4 gives 2, and an all-blank text gives 0.
    return len;
}

}  // namespace

ASStr::ASStr(unsigned int n) : Str(n), n_(n) {}

ASStr::ASStr(const ASStr& other)
    : basic_type(), ASData(other), Str(other.n_), n_(other.n_), null_(other.null_) {
    if (other.Buffer()) std::memcpy(Buffer(), other.Buffer(), n_);
}

ASStr::~ASStr() = default;

bool ASStr::IsNull() const {
    return null_;
}

void ASStr::SetNull() {
    std::memset(Buffer(), 0, std::size_t(n_) + 1);
    null_ = true;
}

unsigned int ASStr::GetSize() const {
    return n_;
}

int ASStr::GetDBType() const {
    return ASDBType::Str;
}

void ASStr::Trim() {
    char* b = Buffer();
    // Counts down from index n-1 and stops at the first non-blank or at index 1. So index 0 is
    // never cleared, the unsigned index never wraps, and with n of 0 the loop does not run.
    // Example: n 5 and "ab   " becomes "ab" followed by three NULs.
    for (unsigned int i = n_ ? n_ - 1 : 0; i >= 1 && b[i] == ' '; --i) b[i] = '\0';
}

std::size_t ASStr::TrimmedLength() const {
    const char* b = Buffer();
    return WithoutTrailingBlanks(b, strnlen(b, n_));
}

int ASStr::CompareText(const char* text) const {
    std::size_t i = TrimmedLength();
    std::size_t j = WithoutTrailingBlanks(text, std::strlen(text));
    // Comparing over the longer trimmed length makes padding irrelevant. "ab   " against "ab"
    // compares 2 bytes and is equal; against "abc" the buffer's blank meets 'c' and sorts first.
    return std::strncmp(Buffer(), text, i > j ? i : j);
}

ASStr& ASStr::operator=(const char* text) {
    if (!text) {
        SetNull();
        return *this;
    }
    // memmove: the text may lie in this very buffer.
    const std::size_t len = Str::WholeCharacterLength(text, n_);
    char* b = Buffer();
    std::memmove(b, text, len);
    // Example: n 5 and "ab" give "ab   ", with the NUL at index 5.
    std::memset(b + len, ' ', n_ - len);
    b[n_] = '\0';
    null_ = false;
    return *this;
}

ASStr& ASStr::operator=(const Str& other) {
    if (other.IsNull() || !other.c_str()) {
        SetNull();
        return *this;
    }
    return ASStr::operator=(other.c_str());
}

ASStr& ASStr::operator=(const ASStr& other) {
    return ASStr::operator=(static_cast<const Str&>(other));
}

Str ASStr::StatementText() const {
    const char* b = Buffer();
    const std::size_t length = strnlen(b, n_);
    return Str(b, GetDBType() == ASDBType::Str ? WithoutTrailingBlanks(b, length) : length);
}

bool ASStr::operator==(const char* text) const {
    if (null_ || !text) return null_ && !text;
    return CompareText(text) == 0;
}

bool ASStr::operator<(const char* text) const {
    if (!text) return false;
    if (null_) return true;
    return CompareText(text) < 0;
}

bool ASStr::operator==(const Str& other) const {
    bool otherNull = other.IsNull() || !other.c_str();
    if (null_ || otherNull) return null_ && otherNull;
    return CompareText(other.c_str()) == 0;
}

bool ASStr::operator<(const Str& other) const {
    if (other.IsNull() || !other.c_str()) return false;
    if (null_) return true;
    return CompareText(other.c_str()) < 0;
}

bool ASStr::operator==(const basic_type& other) const {
    if (other.GetType() != 12) throw AException("Incompatible types for ASStr::operator == (). ");
    const char* text = static_cast<const char*>(other.voidptr());
    bool otherNull = other.IsNull() || !text;
    if (null_ || otherNull) return null_ && otherNull;
    return CompareText(text) == 0;
}

bool ASStr::operator<(const basic_type& other) const {
    if (other.GetType() != 12) throw AException("Incompatible types for ASStr::operator < (). ");
    const char* text = static_cast<const char*>(other.voidptr());
    if (other.IsNull() || !text) return false;
    if (null_) return true;
    return CompareText(text) < 0;
}

basic_type& ASStr::copy(const basic_type& other) {
    if (other.GetType() != 12) throw AException("Incompatible types for ASStr::copy(). ");
    // Through the virtual assignment, so that a variable-length text stays unpadded.
    *this = other.getstr();
    // The flag is set from the source after the assignment, so the null state follows the source
    // whatever text getstr gave.
    null_ = other.IsNull();
    return *this;
}
