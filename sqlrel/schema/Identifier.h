#ifndef SQLREL_SCHEMA_IDENTIFIER_H
#define SQLREL_SCHEMA_IDENTIFIER_H

#include <cstddef>
#include <string>

#include "basert/Str.h"

// Table and column names in statement text. Every statement the library renders writes its
// names through these, so that a name that is a keyword, or holds blanks, signs or quotes
// ("order", "unit price", "a-b", "it's"), reaches the server as that name.
namespace Identifier {

// The mark written before and after a name: a backquote, as every session sets its keyword
// prefix and suffix. Attributes render their names without a session and use it too.
extern const Str kMark;

// Appends the name (length bytes, or a whole Str) between prefix and suffix. A suffix inside
// the name is doubled, which the server reads inside a quoted name as the mark itself. Empty
// marks append the name bare.
//@{
void AppendQuoted(Str& out, const char* name, std::size_t length, const Str& prefix, const Str& suffix);
void AppendQuoted(Str& out, const Str& name, const Str& prefix, const Str& suffix);
//@}
// The same into a std::string, for statements assembled there before they become a Str: a Str
// finds its end by counting up to the NUL at every append.
//@{
void AppendQuoted(std::string& out, const char* name, std::size_t length, const Str& prefix, const Str& suffix);
void AppendQuoted(std::string& out, const Str& name, const Str& prefix, const Str& suffix);
//@}
// The name quoted with kMark.
Str Quoted(const Str& name);

// Appends a table name that may be qualified by its database ("shop.item"): each part
// between the dots quoted on its own, `shop`.`item`, as the server reads a qualified name.
// tail is appended to the last part inside its marks ("Arc" names an archive table).
void AppendTable(Str& out, const Str& name, const Str& prefix, const Str& suffix, const char* tail = "");
// The same into a std::string.
void AppendTable(std::string& out, const Str& name, const Str& prefix, const Str& suffix, const char* tail = "");

}  // namespace Identifier

#endif
