/*
 * Implements the older session calls over old_cursor. Opening, fetching and counting delegate to
 * the cursor. Field values are found by comparing the simplified names of the cursor's projected
 * attributes.
 */
#include "sqlrel/legacy/Rdbms.h"

#include <cstddef>

#include "sqlrel/schema/ASSimpleAttribute.h"
#include "sqlrel/types/ASData.h"

namespace ORDBMS {

namespace {

// Name characters beyond this count are ignored when names are compared.
const std::size_t kSignificantName = 32;

// The field value of the first projected column whose name matches, or nullptr.
ASData* FindColumn(old_cursor& c, const Str& name) {
    const Str wanted = Rdbms::Simplify(name);
    // Null attributes and attributes without a field value are skipped. The first match in
    // projection order wins.
    for (const ASSimpleAttribute* a : c.Project().Attributes()) {
        ASData* v = a ? a->Data() : nullptr;
        if (v && Rdbms::Simplify(v->GetName()) == wanted) return v;
    }
    return nullptr;
}

// Throws a Str, not an AException, so callers must catch that type.
[[noreturn]] void NotFound(const Str& name) {
    Str text("There is no column ");
    text << name << " in the cursor. ";
    throw text;
}

}  // namespace

int Rdbms::OpenCursor(old_cursor& c) {
    c.Open(this);
    return 1;
}

int Rdbms::Fetch(old_cursor& c) {
    return c.Fetch();
}

int Rdbms::CloseCursor(old_cursor&) {
    return 1;
}

int Rdbms::CursorBulk(old_cursor& c) {
    // Opened through the string-built cursor's own Open, so that its domain is projected.
    if (!c.IsOpen()) c.Open(this);
    return c.GetAmount();
}

Str Rdbms::Simplify(const Str& name) {
    const char* s = name.str();
    // One byte more than the significant length, for the terminating NUL.
    char simple[kSignificantName + 1];
    std::size_t n = 0;
    // Copying stops at the first blank, NUL or 32 characters: "price total" and "PRICE" both
    // simplify to "PRICE".
    for (; n < kSignificantName && s[n] != '\0' && s[n] != ' '; ++n) {
        const char ch = s[n];
        simple[n] = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
    }
    simple[n] = '\0';
    return Str(simple, n);
}

int Rdbms::GetField(old_cursor& c, basic_type& out, Str name) {
    ASData* v = FindColumn(c, name);
    if (!v) NotFound(name);
    // Trims the cursor's own field value before the copy, so that column stays trimmed for later
    // reads.
    v->Trim();
    out.copy(*v);
    return 1;
}

int Rdbms::GetField(old_cursor& c, ASData& out) {
    const Str name = out.GetName();
    ASData* v = FindColumn(c, name);
    if (!v) NotFound(name);
    // Here the copy is trimmed after copying, and the cursor's value is left as it was.
    out.copy(*v);
    out.Trim();
    return 1;
}

}  // namespace ORDBMS
