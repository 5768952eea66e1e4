// Predicates, functions, aggregates, orderings and the setter of ASAttribute: each renders
// the attribute's text with its operand into a new builder object.

#include "basert/Str.h"
#include "basert/basic_type.h"
#include "sqlrel/expr/ASComparison.h"
#include "sqlrel/expr/ASExpression.h"
#include "sqlrel/expr/ASOrder.h"
#include "sqlrel/expr/ASSetter.h"
#include "sqlrel/expr/Literal.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASGroupAttribute.h"

namespace {

// The " ESCAPE '" clause of a pattern match; the escape character is itself escaped, so a
// quote or a backslash as escape character cannot break the literal.
Str EscapeClause(char esc) {
    // The escape character becomes a one-character C string so that EscapeText treats it like any
    // other text; the clause has no leading blank, so each caller puts one before it.
    Str text("ESCAPE '");
    const char c[2] = {esc, '\0'};
    text << EscapeText(c) << "'";
    return text;
}

// No blanks are added between the parts: attribute text "price", operator "<" and right text "10"
// give "price<10", so operators such as " IS NULL " carry their own spaces.
Str Joined(const ASAttribute& a, const char* op, const Str& right) {
    Str text = a.Query();
    text << op << right;
    return text;
}

// Both attributes' domains are passed; the ASComparison constructor lists the second only when it
// differs from the first, so a comparison within one table names it once.
ASComparison Compare(const ASAttribute& a, const char* op, const ASAttribute& b) {
    return ASComparison(Joined(a, op, b.Query()), a.Domain(), b.Domain());
}

// The text is checked by RequireText under the operation's name before it is quoted; only the
// attribute's domain is named, since a literal belongs to none.
ASComparison Compare(const ASAttribute& a, const char* op, const char* s, const char* operation) {
    RequireText(s, operation);
    return ASComparison(Joined(a, op, QuotedLiteral(s)), a.Domain(), nullptr);
}

// The number is streamed by Str in decimal and written bare, so the server compares it as a
// number.
ASComparison Compare(const ASAttribute& a, const char* op, int n) {
    Str right;
    right << n;
    return ASComparison(Joined(a, op, right), a.Domain(), nullptr);
}

// DoubleText renders the number, bare like the integer form.
ASComparison Compare(const ASAttribute& a, const char* op, double x) {
    return ASComparison(Joined(a, op, DoubleText(x)), a.Domain(), nullptr);
}

// The ordering comparisons with a value: a null value gives a condition that is never true.
ASComparison CompareOrdered(const ASAttribute& a, const char* op, const basic_type& v) {
    // SQL compares nothing with NULL as true, so a null operand is replaced by the always-false "
    // 0 = 1 "; the attribute's domain is still named, keeping its table in the statement.
    if (v.IsNull()) return ASComparison(Str(" 0 = 1 "), a.Domain(), nullptr);
    return ASComparison(Joined(a, op, ValueLiteral(v)), a.Domain(), nullptr);
}

// True when the attribute's key flags include ASAttribute::OuterJoin.
bool OuterJoinMarked(const ASAttribute& a) {
    return a.CheckKey(ASAttribute::OuterJoin) != 0;
}

// The name carries the opening parenthesis and rest closes it: Function(" LOWER(", a) gives "
// LOWER(" + a's text + ")".
Str Function(const char* name, const ASAttribute& a, const Str& rest = Str(")")) {
    Str text(name);
    text << a.Query() << rest;
    return text;
}

// Returns a new object the caller must delete; it keeps the attribute's domain and data so the
// aggregate still refers to the same table.
ASGroupAttribute* Aggregate(const char* name, const ASAttribute& a) {
    Str text(name);
    text << a.Query() << ")";
    return new ASGroupAttribute(text, a.Domain(), a.Data());
}

// rest begins with its own blank, as in " IS NULL"; only this attribute's domain is named, never
// that of an attribute inside rest.
ASComparison Keyword(const ASAttribute& a, const Str& rest) {
    Str text = a.Query();
    text << rest;
    return ASComparison(text, a.Domain(), nullptr);
}

}  // namespace

// Comparisons with another attribute.

ASComparison ASAttribute::operator==(const ASAttribute& b) const {
    // The right side is parenthesised, giving "a=(b)". An outer-join mark on this attribute makes
    // this domain the one LEFT JOINed from b's; this side is checked first, so it wins when both
    // are marked. An outer-join result has no WHERE text: the equality becomes its ON condition.
    Str text = Joined(*this, "=(", b.Query());
    text << ")";
    if (OuterJoinMarked(*this)) return ASComparison::OuterJoin(b.Domain(), Domain(), text);
    if (OuterJoinMarked(b)) return ASComparison::OuterJoin(Domain(), b.Domain(), text);
    return ASComparison(text, Domain(), b.Domain());
}

// This form writes "!=", while the text, number and typed-value forms write "<>".
ASComparison ASAttribute::operator!=(const ASAttribute& b) const {
    return Compare(*this, "!=", b);
}
ASComparison ASAttribute::operator<(const ASAttribute& b) const {
    return Compare(*this, "<", b);
}
ASComparison ASAttribute::operator>(const ASAttribute& b) const {
    return Compare(*this, ">", b);
}
ASComparison ASAttribute::operator<=(const ASAttribute& b) const {
    return Compare(*this, "<=", b);
}
ASComparison ASAttribute::operator>=(const ASAttribute& b) const {
    return Compare(*this, ">=", b);
}

// Comparisons with a text.

ASComparison ASAttribute::operator==(const char* s) const {
    // The text goes through QuotedLiteral, so a quote inside it cannot end the literal.
    return Compare(*this, "=", s, "ASAttribute::operator ==");
}
ASComparison ASAttribute::operator!=(const char* s) const {
    return Compare(*this, "<>", s, "ASAttribute::operator !=");
}
ASComparison ASAttribute::operator<(const char* s) const {
    return Compare(*this, "<", s, "ASAttribute::operator <");
}
ASComparison ASAttribute::operator>(const char* s) const {
    return Compare(*this, ">", s, "ASAttribute::operator >");
}
ASComparison ASAttribute::operator<=(const char* s) const {
    return Compare(*this, "<=", s, "ASAttribute::operator <=");
}
ASComparison ASAttribute::operator>=(const char* s) const {
    return Compare(*this, ">=", s, "ASAttribute::operator >=");
}

// Comparisons with numbers.

ASComparison ASAttribute::operator==(int n) const {
    // The integer forms differ from the attribute forms only in a bare decimal right side naming
    // no second domain.
    return Compare(*this, "=", n);
}
ASComparison ASAttribute::operator!=(int n) const {
    return Compare(*this, "<>", n);
}
ASComparison ASAttribute::operator<(int n) const {
    return Compare(*this, "<", n);
}
ASComparison ASAttribute::operator>(int n) const {
    return Compare(*this, ">", n);
}
ASComparison ASAttribute::operator<=(int n) const {
    return Compare(*this, "<=", n);
}
ASComparison ASAttribute::operator>=(int n) const {
    return Compare(*this, ">=", n);
}

// The double forms render through DoubleText.
ASComparison ASAttribute::operator==(double x) const {
    return Compare(*this, "=", x);
}
ASComparison ASAttribute::operator!=(double x) const {
    return Compare(*this, "<>", x);
}
ASComparison ASAttribute::operator<(double x) const {
    return Compare(*this, "<", x);
}
ASComparison ASAttribute::operator>(double x) const {
    return Compare(*this, ">", x);
}
ASComparison ASAttribute::operator<=(double x) const {
    return Compare(*this, "<=", x);
}
ASComparison ASAttribute::operator>=(double x) const {
    return Compare(*this, ">=", x);
}

// Comparisons with a typed value.

ASComparison ASAttribute::operator==(const basic_type& v) const {
    // In SQL, "= NULL" is never true, so a null value becomes " IS NULL ". With an outer-join
    // mark, the condition joins this domain with no domain to join from.
    Str text = v.IsNull() ? Joined(*this, " IS NULL ", Str("")) : Joined(*this, "=", ValueLiteral(v));
    if (OuterJoinMarked(*this)) return ASComparison::OuterJoin(nullptr, Domain(), text);
    return ASComparison(text, Domain(), nullptr);
}

ASComparison ASAttribute::operator!=(const basic_type& v) const {
    // A null value becomes " IS NOT NULL ". This form checks no outer-join mark.
    if (v.IsNull()) return ASComparison(Joined(*this, " IS NOT NULL ", Str("")), Domain(), nullptr);
    return ASComparison(Joined(*this, "<>", ValueLiteral(v)), Domain(), nullptr);
}
// See CompareOrdered: for example, a < null gives " 0 = 1 ".
ASComparison ASAttribute::operator<(const basic_type& v) const {
    return CompareOrdered(*this, "<", v);
}
ASComparison ASAttribute::operator>(const basic_type& v) const {
    return CompareOrdered(*this, ">", v);
}
ASComparison ASAttribute::operator<=(const basic_type& v) const {
    return CompareOrdered(*this, "<=", v);
}
ASComparison ASAttribute::operator>=(const basic_type& v) const {
    return CompareOrdered(*this, ">=", v);
}

// Keyword predicates.

ASComparison ASAttribute::Between(const ASAttribute& lo, const ASAttribute& hi) const {
    // The bounds' texts are inserted as they are, and their domains are not recorded; only this
    // attribute's domain is named.
    Str rest(" BETWEEN ");
    rest << lo.Query() << " AND " << hi.Query();
    return Keyword(*this, rest);
}

// Both bounds are checked before anything is rendered, then escaped inside quotes that this code
// adds itself.
ASComparison ASAttribute::Between(const char* lo, const char* hi) const {
    RequireText(lo, "ASAttribute::Between");
    RequireText(hi, "ASAttribute::Between");
    Str rest(" BETWEEN '");
    rest << EscapeText(lo) << "' AND '" << EscapeText(hi) << "'";
    return Keyword(*this, rest);
}

ASComparison ASAttribute::Between(const basic_type& lo, const basic_type& hi) const {
    // A number bound is written bare, as in the other comparisons with a typed value: quoted,
    // the server compares the attribute with it as a double wherever it does not turn the text
    // back into an integer (beside a NULL bound, on a function's result), which merges the
    // integers above 2^53 with their neighbours.
    Str rest(" BETWEEN ");
    // A null bound is written NULL. Under SQL's three-valued logic the predicate is then never
    // true.
    rest << (IsNullValue(lo) ? Str("NULL") : ValueLiteral(lo)) << " AND "
         << (IsNullValue(hi) ? Str("NULL") : ValueLiteral(hi));
    return Keyword(*this, rest);
}

// Integer bounds are written bare in decimal.
ASComparison ASAttribute::Between(int lo, int hi) const {
    Str rest(" BETWEEN ");
    rest << lo << " AND " << hi;
    return Keyword(*this, rest);
}

// Double bounds are rendered through DoubleText.
ASComparison ASAttribute::Between(const double& lo, const double& hi) const {
    Str rest(" BETWEEN ");
    rest << DoubleText(lo) << " AND " << DoubleText(hi);
    return Keyword(*this, rest);
}

// b's text is wrapped in parentheses; b's domain is not recorded.
ASComparison ASAttribute::In(const ASAttribute& b) const {
    Str rest(" IN (");
    rest << b.Query() << ")";
    return Keyword(*this, rest);
}

ASComparison ASAttribute::NotIn(const ASAttribute& b) const {
    Str rest(" NOT IN (");
    rest << b.Query() << ")";
    return Keyword(*this, rest);
}

ASComparison ASAttribute::IsNull() const {
    return Keyword(*this, Str(" IS NULL"));
}

ASComparison ASAttribute::IsNotNull() const {
    return Keyword(*this, Str(" IS NOT NULL"));
}

// An esc of zero means no ESCAPE clause; any other value appends one after a separating blank.
ASComparison ASAttribute::Like(const char* pattern, char esc) const {
    RequireText(pattern, "ASAttribute::Like");
    Str rest(" LIKE ");
    rest << QuotedLiteral(pattern);
    if (esc) rest << " " << EscapeClause(esc);
    return Keyword(*this, rest);
}

ASComparison ASAttribute::NotLike(const char* pattern, char esc) const {
    RequireText(pattern, "ASAttribute::NotLike");
    Str rest(" NOT LIKE ");
    rest << QuotedLiteral(pattern);
    if (esc) rest << " " << EscapeClause(esc);
    return Keyword(*this, rest);
}

// This is a prefix match: a LIKE CONCAT(b, '%') holds when a starts with b's value. The rendered
// text ends in a blank, so the escape clause follows directly.
ASComparison ASAttribute::Like(const ASAttribute& b, char esc) const {
    Str rest(" LIKE CONCAT(");
    rest << b.Query() << ", '%') ";
    if (esc) rest << EscapeClause(esc) << " ";
    return Keyword(*this, rest);
}

// The ring text is escaped and placed inside POLYGON((...)) in a quoted literal; only this
// attribute's domain is named.
ASComparison ASAttribute::IntersectGeo(const Str& ring) const {
    Str text(" Intersects(");
    text << Query() << ",GeomFromText('POLYGON((" << EscapeText(ring.str()) << "))'))";
    return ASComparison(text, Domain(), nullptr);
}

// Scalar functions: attributes without domain or value, named by the call.

ASAttribute ASAttribute::Lower() const {
    return ASAttribute(Function(" LOWER(", *this));
}

ASAttribute ASAttribute::Upper() const {
    return ASAttribute(Function(" UPPER(", *this));
}

ASAttribute ASAttribute::Abs() const {
    return ASAttribute(Function(" ABS(", *this));
}

// b's trailing blanks are stripped by RTRIM before the search, giving " INSTR(a, RTRIM(b))".
ASAttribute ASAttribute::InStr(const ASAttribute& b) const {
    Str rest(", RTRIM(");
    rest << b.Query() << "))";
    return ASAttribute(Function(" INSTR(", *this, rest));
}

// The searched text is checked, then quoted as the second argument of INSTR.
ASAttribute ASAttribute::InStr(const char* s) const {
    RequireText(s, "ASAttribute::InStr");
    Str rest(", ");
    rest << QuotedLiteral(s) << ")";
    return ASAttribute(Function(" INSTR(", *this, rest));
}

// Aggregates, owned by the caller.

ASGroupAttribute* ASAttribute::CountDistinct() const {
    // This renders as "COUNT( DISTINCT " + text + ")"; the other aggregates differ only in the
    // function name.
    return Aggregate("COUNT( DISTINCT ", *this);
}

ASGroupAttribute* ASAttribute::Count() const {
    return Aggregate("COUNT(", *this);
}

ASGroupAttribute* ASAttribute::Min() const {
    return Aggregate("MIN(", *this);
}

ASGroupAttribute* ASAttribute::Max() const {
    return Aggregate("MAX(", *this);
}

ASGroupAttribute* ASAttribute::Average() const {
    return Aggregate("AVG(", *this);
}

ASGroupAttribute* ASAttribute::Sum() const {
    return Aggregate("SUM(", *this);
}

// Ordering and assignment.

ASOrder ASAttribute::operator-() const {
    // For example, -price orders by "price DESC".
    Str text = Query();
    text << " DESC";
    return ASOrder(text);
}

// The setter holds pointers to this attribute and to e, so both must outlive it.
ASSetter ASAttribute::Set(const ASExpression& e) const {
    // The setter only reads both; it keeps plain references.
    return ASSetter(const_cast<ASAttribute*>(this), const_cast<ASExpression*>(&e));
}
