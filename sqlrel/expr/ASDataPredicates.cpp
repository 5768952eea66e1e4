// Comparisons between two values: a constant condition naming no domain. Two numbers are
// written bare, so that the server compares them as numbers ('10' < '9' holds as texts);
// otherwise both sides are quoted. A null value is NULL.

#include "basert/Str.h"
#include "sqlrel/expr/ASComparison.h"
#include "sqlrel/expr/Literal.h"
#include "sqlrel/types/ASData.h"

namespace {

Str Side(const basic_type& value, bool numbers) {
    if (numbers && !IsNullValue(value)) return ValueLiteral(value);
    return QuotedValue(value);
}

ASComparison Compare(const ASData& left, const char* op, const basic_type& right) {
    const bool numbers = IsNumberValue(left) && IsNumberValue(right);
    Str text = Side(left, numbers);
    text << op << Side(right, numbers);
    return ASComparison(text, nullptr, nullptr);
}

}  // namespace

ASComparison ASData::EQ(const basic_type& v) const {
    return Compare(*this, "=", v);
}
ASComparison ASData::NE(const basic_type& v) const {
    return Compare(*this, "<>", v);
}
ASComparison ASData::LT(const basic_type& v) const {
    return Compare(*this, "<", v);
}
ASComparison ASData::GT(const basic_type& v) const {
    return Compare(*this, ">", v);
}
ASComparison ASData::LE(const basic_type& v) const {
    return Compare(*this, "<=", v);
}
ASComparison ASData::GE(const basic_type& v) const {
    return Compare(*this, ">=", v);
}
