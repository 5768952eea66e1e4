#ifndef SQLREL_EXPR_LITERAL_H
#define SQLREL_EXPR_LITERAL_H

#include "basert/Str.h"

class basic_type;

// Literal text of the query builder. Values are escaped without a connection: the session
// talks utf8mb4, in which no multi-byte character can hide a backslash or a quote, so the
// character-set-independent escaping of the client library is exact.

// The text up to its first NUL, escaped by the client library (newline, carriage return,
// backslash, quotes, NUL and Control-Z become backslash sequences). The work buffer grows to
// 2n+1 bytes for n input bytes, so no text is refused or cut. A null text throws AException.
Str EscapeText(const char* text);

// A single quote, the escaped text and a single quote.
Str QuotedLiteral(const char* text);

// A number bare (its getstr() text) when the value is numeric and not a time; anything else,
// a time included, as the quoted literal of its getstr() text. No null test: callers decide
// what a null value means.
Str ValueLiteral(const basic_type& value);
// Whether ValueLiteral writes the value bare: a numeric value that is not a time.
bool IsNumberValue(const basic_type& value);

// A double's text for a statement. NaN and the infinities have no literal the server reads
// as that value (unquoted they are names, quoted they read as 0), so they throw AException.
Str DoubleText(double x);
// The same with a fixed number of decimals ("%.*f" in the "C" locale).
Str FixedDoubleText(double x, int decimals);

// A value's getstr() text for a statement; a double value (ASDouble, ASDCurrency, Double)
// that is NaN or infinite throws AException as DoubleText does; a text field value gives
// ASStr::StatementText() (a fixed-width text without its pad blanks).
Str StatementText(const basic_type& value);

// Whether a value is written as NULL: a null value, except a null plain text (a Str that is no
// field value), which contributes no text, as a null text does everywhere in the builder.
bool IsNullValue(const basic_type& value);

// The quoted literal of a value's StatementText(), or NULL (unquoted) when IsNullValue():
// quoted, its text ('NULL', or '' for a text value) would read as 0 or as an empty text.
Str QuotedValue(const basic_type& value);

// Throws AException naming the operation when a text argument is a null pointer.
void RequireText(const char* text, const char* operation);

#endif
