// Comparisons between two values: a constant condition with both sides quoted whatever their
// types (a null value is NULL), naming no domain.

#include "basert/Str.h"
#include "sqlrel/expr/ASComparison.h"
#include "sqlrel/expr/Literal.h"
#include "sqlrel/types/ASData.h"

namespace {

ASComparison Compare(const ASData& left, const char* op, const basic_type& right) {
    Str text = QuotedValue(left);
    text << op << QuotedValue(right);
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
