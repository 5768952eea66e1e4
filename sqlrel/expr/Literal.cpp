#include "sqlrel/expr/Literal.h"

#include <mysql.h>

#include <cstring>
#include <vector>

#include "basert/AException.h"
#include "basert/basic_type.h"
#include "sqlrel/types/ASTime.h"

void RequireText(const char* text, const char* operation) {
    if (!text) throw AException(Str("Null text argument to ") + operation + "(). ");
}

Str EscapeText(const char* text) {
    RequireText(text, "EscapeText");
    std::size_t n = std::strlen(text);
    std::vector<char> buffer(2 * n + 1);
    unsigned long written = mysql_escape_string(buffer.data(), text, static_cast<unsigned long>(n));
    return Str(buffer.data(), static_cast<std::size_t>(written));
}

Str QuotedLiteral(const char* text) {
    Str r("'");
    r << EscapeText(text) << "'";
    return r;
}

Str ValueLiteral(const basic_type& value) {
    Str text = value.getstr();
    if (dynamic_cast<const numeric*>(&value) && !dynamic_cast<const ASTime*>(&value)) return text;
    return QuotedLiteral(text.str());
}
