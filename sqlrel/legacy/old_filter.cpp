/*
 * Builds a SELECT statement of the older interface as text, from three parts. The projection lives
 * in project_, and the table list in from_ with aliases P1, P2 and so on from AddTable. The
 * condition lives in where_, which Set starts with " WHERE " and And or Or extend. Each condition
 * helper first maps its enumeration through a fixed table, throwing AException for a value outside
 * it, then appends keyword, field, operator and operand. Query joins the parts; field_name writes
 * names that match the aliases.
 */
#include "sqlrel/legacy/old_filter.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

#include "basert/AException.h"
#include "sqlrel/expr/Literal.h"

namespace ORDBMS {

// Indexed by comparison from eq to ge, the range Operator checks.
const char* const comp_string[6] = {"=", "<>", "<", ">", "<=", ">="};
const char* const null_comp_string[2] = {" IS NULL", " IS NOT NULL"};
// Indexed by sort_order; old_cursor appends these to its ORDER BY items.
const char* const order_string[2] = {" ASC", " DESC"};

namespace {

// Indexed by Keyword: Set uses the first, And the second, Or the third.
const char* const kKeyword[3] = {" WHERE ", " AND ", " OR "};
// The same keywords, each followed by a whole BETWEEN condition for Format, with the field as %s
// and the bounds as %d.
const char* const kIntBetween[3] = {" WHERE %s BETWEEN %d AND %d", " AND %s BETWEEN %d AND %d",
                                    " OR %s BETWEEN %d AND %d"};

// The enumerations index fixed tables: a value outside them is refused, not read past the end.
const char* Operator(comparison c) {
    if (c < eq || c > ge) throw AException("Invalid comparison operator in ORDBMS::old_filter. ");
    return comp_string[c];
}

const char* NullTest(null_comparison n) {
    if (n != is_null && n != is_not_null) throw AException("Invalid null comparison in ORDBMS::old_filter. ");
    return null_comp_string[n];
}

// printf-style formatting of a whole BETWEEN condition, however long the field text is.
Str Format(const char* format, const Str& field, int lo, int hi) {
    // The first call, given no buffer, only measures the length, so the second call never cuts the
    // text.
    const int n = std::snprintf(nullptr, 0, format, field.str(), lo, hi);
    if (n < 0) throw AException("Cannot format a condition in ORDBMS::old_filter. ");
    std::vector<char> text(static_cast<std::size_t>(n) + 1);
    std::snprintf(text.data(), text.size(), format, field.str(), lo, hi);
    // Example: kIntBetween[1], "P1.x", 1 and 5 give " AND P1.x BETWEEN 1 AND 5".
    return Str(text.data(), static_cast<std::size_t>(n));
}

}  // namespace

old_filter::old_filter() = default;

old_filter::old_filter(const Str& tables) : from_(tables) {}

old_filter::~old_filter() = default;

Str old_filter::Query() const {
    Str q("SELECT ");
    // With no projection set, all columns are selected, as in "SELECT * FROM t P1".
    if (project_.ProjectQuery().IsEmpty()) {
        q << "*";
    } else {
        q << project_.ProjectQuery();
    }
    // where_ carries its own leading keyword, so no separator is added here. An empty where_ gives
    // no WHERE clause.
    q << " FROM " << from_ << where_;
    return q;
}

// Zero leaves the projection as it is; any other value turns DISTINCT on.
void old_filter::Distinct(int on) {
    if (on != 0) project_.Distinct();
}

Str& old_filter::Project(Str column) {
    Str& projection = project_.ProjectQueryForUpdate();
    // The separator is skipped when the projection is empty or is exactly "DISTINCT ", so the
    // first column follows DISTINCT directly.
    if (!projection.IsEmpty() && projection != "DISTINCT ") projection << ", ";
    projection << column;
    return projection;
}

int old_filter::AddTable(const char* table) {
    if (!table) throw AException("There is no table name for ORDBMS::old_filter::Join(). ");
    // Checking before the increment keeps the tag from overflowing int.
    if (lastTag_ == INT_MAX) throw AException("Too many tables joined in ORDBMS::old_filter::Join(). ");
    const int tag = ++lastTag_;
    if (!from_.IsEmpty()) from_ << ", ";
    // Example: on an empty from_, AddTable("orders") writes "orders P1" and returns 1. A second
    // table then appends ", items P2".
    from_ << table << " P" << tag;
    return tag;
}

int old_filter::Join(const char* table) {
    return AddTable(table);
}

int old_filter::Join(const Str& table) {
    return AddTable(table.c_str());
}

// The comparison is checked before anything is written, so an invalid one leaves where_ unchanged.
// The value is written as given, without quoting or escaping.
void old_filter::AddText(Keyword k, const Str& field, const Str& value, comparison c) {
    const char* op = Operator(c);
    where_ << kKeyword[k] << field << op << value;
}

void old_filter::AddValue(Keyword k, const Str& field, const basic_type* v, comparison c) {
    // The operator is checked even for a null value, so an invalid comparison throws either way.
    const char* op = Operator(c);
    // A null pointer counts as a null value. Equality becomes IS NULL and inequality IS NOT NULL.
    // Any ordering comparison becomes the always-false "0 = 1", since no value orders against
    // NULL.
    if (!v || v->IsNull()) {
        if (c == eq) {
            where_ << kKeyword[k] << field << " IS NULL ";
        } else if (c == ne) {
            where_ << kKeyword[k] << field << " IS NOT NULL ";
        } else {
            where_ << kKeyword[k] << "0 = 1 ";
        }
        return;
    }
    // Numbers are quoted as well: the server converts the text for the comparison.
    Str literal = QuotedLiteral(StatementText(*v).str());
    // StatementText throws for a NaN or infinite double before where_ is touched.
    where_ << kKeyword[k] << field << op << literal;
}

void old_filter::AddNullTest(Keyword k, const Str& field, null_comparison n) {
    const char* test = NullTest(n);
    where_ << kKeyword[k] << field << test;
}

void old_filter::AddBetween(Keyword k, const Str& field, int lo, int hi) {
    // Format writes the int bounds and the keyword in one piece.
    where_ << Format(kIntBetween[k], field, lo, hi);
}

void old_filter::AddBetween(Keyword k, const Str& field, double lo, double hi) {
    // NaN and the infinities have no SQL literal.
    if (!std::isfinite(lo) || !std::isfinite(hi))
        throw AException("A BETWEEN bound of ORDBMS::old_filter is not a finite number. ");
    // Each bound is written with six decimals, so 1.5 becomes "1.500000".
    where_ << kKeyword[k] << field << " BETWEEN " << FixedDoubleText(lo, 6) << " AND " << FixedDoubleText(hi, 6);
}

// Set starts the condition with " WHERE "; And and Or extend it with " AND " or " OR ".
void old_filter::Set(Str field, Str value, comparison c) {
    AddText(kWhere, field, value, c);
}
void old_filter::And(Str field, Str value, comparison c) {
    AddText(kAnd, field, value, c);
}
void old_filter::Or(Str field, Str value, comparison c) {
    AddText(kOr, field, value, c);
}

void old_filter::Set(Str field, const basic_type* v, comparison c) {
    AddValue(kWhere, field, v, c);
}
void old_filter::And(Str field, const basic_type* v, comparison c) {
    AddValue(kAnd, field, v, c);
}
void old_filter::Or(Str field, const basic_type* v, comparison c) {
    AddValue(kOr, field, v, c);
}

void old_filter::Set(Str field, null_comparison n) {
    AddNullTest(kWhere, field, n);
}
void old_filter::And(Str field, null_comparison n) {
    AddNullTest(kAnd, field, n);
}
void old_filter::Or(Str field, null_comparison n) {
    AddNullTest(kOr, field, n);
}

void old_filter::Set(Str field, int lo, int hi) {
    AddBetween(kWhere, field, lo, hi);
}
void old_filter::And(Str field, int lo, int hi) {
    AddBetween(kAnd, field, lo, hi);
}
void old_filter::Or(Str field, int lo, int hi) {
    AddBetween(kOr, field, lo, hi);
}

void old_filter::Set(Str field, double lo, double hi) {
    AddBetween(kWhere, field, lo, hi);
}
void old_filter::And(Str field, double lo, double hi) {
    AddBetween(kAnd, field, lo, hi);
}
void old_filter::Or(Str field, double lo, double hi) {
    AddBetween(kOr, field, lo, hi);
}

// Self-assignment is skipped. The ASFilter part is copied first, then the table list and the last
// tag, so tables joined later continue the other filter's numbering.
old_filter& old_filter::operator=(old_filter& other) {
    if (this != &other) {
        ASFilter::operator=(other);
        from_ = other.from_;
        lastTag_ = other.lastTag_;
    }
    return *this;
}

// Builds the alias-qualified name that AddTable's aliases match: tag 2 and "x" give "P2.x". A
// negative tag is written by its magnitude, so -2 also gives "P2.x".
field_name::field_name(int tag, Str name) {
    // The magnitude as unsigned: -2147483648 has no positive int.
    const unsigned int magnitude =
        tag < 0 ? 0u - static_cast<unsigned int>(tag) : static_cast<unsigned int>(tag);
    *this << "P" << magnitude << "." << name;
}

}  // namespace ORDBMS
