/*
 * Turns texts, numbers and field values into SQL literal text. Escaping goes through the client
 * library's mysql_escape_string, and quoting wraps escaped text in single quotes. The value
 * helpers choose NULL, bare or quoted forms from the value's type and class.
 */
#include "sqlrel/expr/Literal.h"

#include <mysql.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "basert/AException.h"
#include "basert/NumberText.h"
#include "basert/basic_type.h"
#include "sqlrel/types/ASData.h"
#include "sqlrel/types/ASStr.h"
#include "sqlrel/types/ASTime.h"

void RequireText(const char* text, const char* operation) {
    if (!text) throw AException(Str("Null text argument to ") + operation + "(). ");
}

Str EscapeText(const char* text) {
    RequireText(text, "EscapeText");
    std::size_t n = std::strlen(text);
    // Escaping may double every byte and adds a terminating NUL, hence 2n+1 bytes. The returned
    // count excludes the NUL.
    std::vector<char> buffer(2 * n + 1);
    unsigned long written = mysql_escape_string(buffer.data(), text, static_cast<unsigned long>(n));
    return Str(buffer.data(), static_cast<std::size_t>(written));
}

Str QuotedLiteral(const char* text) {
    Str r("'");
    r << EscapeText(text) << "'";
    return r;
}

namespace {

void RequireFinite(double x) {
    if (!std::isfinite(x))
        throw AException(Str("The number ") << x << " cannot be written into a statement. ");
}

}  // namespace

Str DoubleText(double x) {
    RequireFinite(x);
    return Str(NumberText::FormatDouble(x));
}

Str FixedDoubleText(double x, int decimals) {
    RequireFinite(x);
    return Str(NumberText::FormatFixed(x, decimals));
}

Str StatementText(const basic_type& value) {
    const int type = value.GetType();
    // A non-null value of type 2 or 29 is read through voidptr() as a double, so its text passes
    // DoubleText's finite check. Null values fall through to getstr().
    if ((type == 2 || type == 29) && !value.IsNull()) return DoubleText(*static_cast<const double*>(value.voidptr()));
    // Only a non-null type 12 value that is an ASStr uses its own StatementText. Any other type 12
    // value uses getstr().
    if (type == 12 && !value.IsNull())
        if (const ASStr* text = dynamic_cast<const ASStr*>(&value)) return text->StatementText();
    return value.getstr();
}

bool IsNullValue(const basic_type& value) {
    // Example: a null ASData of type 12 counts as null. A null type 12 value that is no ASData
    // does not count as null, so QuotedValue quotes its text.
    return value.IsNull() && !(value.GetType() == 12 && !dynamic_cast<const ASData*>(&value));
}

Str QuotedValue(const basic_type& value) {
    if (IsNullValue(value)) return Str("NULL");
    return QuotedLiteral(StatementText(value).str());
}

bool IsNumberValue(const basic_type& value) {
    // A numeric value that is also an ASTime counts as no number, so ValueLiteral quotes it.
    return dynamic_cast<const numeric*>(&value) && !dynamic_cast<const ASTime*>(&value);
}

Str ValueLiteral(const basic_type& value) {
    Str text = StatementText(value);
    if (IsNumberValue(value)) return text;
    return QuotedLiteral(text.str());
}
