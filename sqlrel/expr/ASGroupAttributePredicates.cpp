// Conditions on aggregates (for HAVING) and the descending order of ASGroupAttribute.

#include "basert/Str.h"
#include "sqlrel/expr/ASGroupComparison.h"
#include "sqlrel/expr/ASOrder.h"
#include "sqlrel/expr/Literal.h"
#include "sqlrel/schema/ASGroupAttribute.h"

namespace {

// Every condition is the aggregate's own text followed directly by rest, with no blank unless rest
// brings one: Query() text T and rest "=3" give "T=3". The aggregate's domain is always named;
// second is added only when it is not nullptr.
ASGroupComparison Condition(const ASGroupAttribute& g, const Str& rest, ASDomain* second = nullptr) {
    Str text = g.Query();
    text << rest;
    return ASGroupComparison(text, g.Domain(), second);
}

// The compared attribute's domain joins the condition's domains, so the condition records both.
ASGroupComparison Compare(const ASGroupAttribute& g, const char* op, const ASSimpleAttribute& x) {
    Str rest(op);
    rest << x.Query();
    return Condition(g, rest, x.Domain());
}

// The number is written bare, as its decimal text, and only the aggregate's domain is named.
ASGroupComparison Compare(const ASGroupAttribute& g, const char* op, int n) {
    Str rest(op);
    rest << n;
    return Condition(g, rest);
}

// DoubleText throws AException for NaN or an infinity before any condition is built.
ASGroupComparison Compare(const ASGroupAttribute& g, const char* op, double x) {
    Str rest(op);
    rest << DoubleText(x);
    return Condition(g, rest);
}

// The escape character goes through EscapeText like any literal, so a quote or backslash given as
// escape character gets a backslash before it inside ' ESCAPE '...''.
Str EscapeClause(char esc) {
    Str text(" ESCAPE '");
    const char c[2] = {esc, '\0'};
    text << EscapeText(c) << "'";
    return text;
}

}  // namespace

ASGroupComparison ASGroupAttribute::operator==(const ASSimpleAttribute& x) {
    return Compare(*this, "=", x);
}
ASGroupComparison ASGroupAttribute::operator!=(const ASSimpleAttribute& x) {
    return Compare(*this, "<>", x);
}
ASGroupComparison ASGroupAttribute::operator<(const ASSimpleAttribute& x) {
    return Compare(*this, "<", x);
}
ASGroupComparison ASGroupAttribute::operator>(const ASSimpleAttribute& x) {
    return Compare(*this, ">", x);
}
ASGroupComparison ASGroupAttribute::operator<=(const ASSimpleAttribute& x) {
    return Compare(*this, "<=", x);
}
ASGroupComparison ASGroupAttribute::operator>=(const ASSimpleAttribute& x) {
    return Compare(*this, ">=", x);
}

ASGroupComparison ASGroupAttribute::operator==(int n) {
    return Compare(*this, "=", n);
}
ASGroupComparison ASGroupAttribute::operator!=(int n) {
    return Compare(*this, "<>", n);
}
ASGroupComparison ASGroupAttribute::operator<(int n) {
    return Compare(*this, "<", n);
}
ASGroupComparison ASGroupAttribute::operator>(int n) {
    return Compare(*this, ">", n);
}
ASGroupComparison ASGroupAttribute::operator<=(int n) {
    return Compare(*this, "<=", n);
}
ASGroupComparison ASGroupAttribute::operator>=(int n) {
    return Compare(*this, ">=", n);
}

ASGroupComparison ASGroupAttribute::operator==(double x) {
    return Compare(*this, "=", x);
}
ASGroupComparison ASGroupAttribute::operator!=(double x) {
    return Compare(*this, "<>", x);
}
ASGroupComparison ASGroupAttribute::operator<(double x) {
    return Compare(*this, "<", x);
}
ASGroupComparison ASGroupAttribute::operator>(double x) {
    return Compare(*this, ">", x);
}
ASGroupComparison ASGroupAttribute::operator<=(double x) {
    return Compare(*this, "<=", x);
}
ASGroupComparison ASGroupAttribute::operator>=(double x) {
    return Compare(*this, ">=", x);
}

// A null text throws AException before anything is built. Otherwise the text follows "=" as an
// escaped, single-quoted literal.
ASGroupComparison ASGroupAttribute::operator==(const char* s) {
    RequireText(s, "ASGroupAttribute::operator ==");
    Str rest("=");
    rest << QuotedLiteral(s);
    return Condition(*this, rest);
}

ASGroupComparison ASGroupAttribute::operator!=(const char* s) {
    RequireText(s, "ASGroupAttribute::operator !=");
    Str rest("<>");
    rest << QuotedLiteral(s);
    return Condition(*this, rest);
}

// The attribute's text goes inside the parentheses. Unlike Compare, its domain is not added to the
// condition's domains.
ASGroupComparison ASGroupAttribute::In(const ASSimpleAttribute& x) {
    Str rest(" IN (");
    rest << x.Query() << ")";
    return Condition(*this, rest);
}

ASGroupComparison ASGroupAttribute::NotIn(const ASSimpleAttribute& x) {
    Str rest(" NOT IN (");
    rest << x.Query() << ")";
    return Condition(*this, rest);
}

// There is no operand, so only the aggregate's domain is named.
ASGroupComparison ASGroupAttribute::IsNull() {
    return Condition(*this, Str(" IS NULL"));
}

ASGroupComparison ASGroupAttribute::IsNotNull() {
    return Condition(*this, Str(" IS NOT NULL"));
}

// Unlike the other predicates, the text does not start with the aggregate's text. It is " INSTR
// (", the aggregate, ", ", the quoted text and ")".
ASGroupComparison ASGroupAttribute::InStr(const char* s) {
    RequireText(s, "ASGroupAttribute::InStr");
    Str text(" INSTR (");
    text << Query() << ", " << QuotedLiteral(s) << ")";
    return ASGroupComparison(text, Domain(), nullptr);
}

// An esc of '\0' adds no ESCAPE clause. Any other character appends one after the quoted pattern.
ASGroupComparison ASGroupAttribute::Like(const char* pattern, char esc) {
    RequireText(pattern, "ASGroupAttribute::Like");
    Str rest(" LIKE ");
    rest << QuotedLiteral(pattern);
    if (esc) rest << EscapeClause(esc);
    return Condition(*this, rest);
}

// Unary minus gives a descending order item: the aggregate's text followed by " DESC".
ASOrder ASGroupAttribute::operator-() {
    Str text = Query();
    text << " DESC";
    return ASOrder(text);
}
