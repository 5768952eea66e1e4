/*
 * Stores variable-length text in the buffer ASStr provides. Every assignment goes through Assign,
 * which copies the longest run of whole UTF-8 characters that fits in n_ bytes, terminates it, and
 * then sets or clears null. The ASStr and ASVStr assignments go through the Str one.
 */
#include "sqlrel/types/ASVStr.h"

#include "sqlrel/types/TypeCodes.h"

#include <cstring>

ASVStr::ASVStr(unsigned int n) : ASStr(n) {
    Buffer()[0] = '\0';
}

ASVStr::ASVStr(const ASVStr& other) : basic_type(), ASStr(other) {}

ASVStr::~ASVStr() = default;

int ASVStr::GetDBType() const {
    return ASDBType::VStr;
}

ASVStr& ASVStr::Assign(const char* text, bool isNull) {
    const std::size_t len = text ? Str::WholeCharacterLength(text, n_) : 0;
    char* b = Buffer();
    if (len) std::memmove(b, text, len);  // the text may lie in this very buffer
    b[len] = '\0';
    if (isNull) {
        SetNull();
    } else {
        null_ = false;
    }
    return *this;
}

ASVStr& ASVStr::operator=(const char* text) {
    return Assign(text, text == nullptr);
}

ASVStr& ASVStr::operator=(const Str& other) {
    // A Str whose c_str() is null also counts as null, so Assign stores an empty text for it.
    return Assign(other.c_str(), other.IsNull() || !other.c_str());
}

ASVStr& ASVStr::operator=(const ASStr& other) {
    return ASVStr::operator=(static_cast<const Str&>(other));
}

ASVStr& ASVStr::operator=(const ASVStr& other) {
    return ASVStr::operator=(static_cast<const Str&>(other));
}
