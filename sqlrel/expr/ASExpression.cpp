/*
 * Builds arithmetic SQL expressions as a binary tree. Each node holds a kind naming its operator
 * and, on each side, an owned sub-expression, a referenced attribute, or a value text with a null
 * flag. Each operator copies the left operand into a new node and places the right operand beside
 * it. Query() writes the tree in order, adding no parentheses. Copies duplicate sub-expressions
 * deeply but share attribute pointers, so the attributes must outlive every expression that names
 * them.
 */
#include "sqlrel/expr/ASExpression.h"

#include "basert/Int.h"
#include "sqlrel/expr/Literal.h"
#include "sqlrel/schema/ASAttribute.h"

namespace {

// Leaf and any other unlisted kind map to empty text, so a leaf renders its left operand alone.
const char* OperatorText(int kind) {
    switch (kind) {
        case ASExpression::Addition:
            return " + ";
        case ASExpression::Subtraction:
            return " - ";
        case ASExpression::Multiplication:
            return " * ";
        case ASExpression::Division:
            return " / ";
        default:
            return "";
    }
}

// One operand: a sub-expression, else an attribute, else NULL for a null value, else a value
// text as a quoted literal; a null value text writes nothing.
void AppendOperand(Str& out, const ASExpression* expression, const ASAttribute* attribute, bool nullValue,
                   const Str& text) {
    // The first match wins: a null flag writes NULL even when a text is also stored.
    if (expression) {
        out << expression->Query();
    } else if (attribute) {
        out << attribute->Query();
    } else if (nullValue) {
        out << "NULL";
    } else if (!text.IsNull()) {
        out << QuotedLiteral(text.str());
    }
}

}  // namespace

ASExpression::ASExpression() = default;

// Only a pointer to the attribute is kept; its text is read later, when Query runs.
ASExpression::ASExpression(const ASAttribute& attribute) : leftAttribute_(&attribute), kind_(Leaf) {}

// The value's statement text is stored together with its nullness, so a null value renders as NULL
// rather than as a literal.
ASExpression::ASExpression(const basic_type& value)
    : leftText_(StatementText(value)), leftNull_(IsNullValue(value)), kind_(Leaf) {}

// The text is checked here and quoted by QuotedLiteral only when Query renders it.
ASExpression::ASExpression(const char* text) : kind_(Leaf) {
    RequireText(text, "ASExpression::ASExpression");
    leftText_ = text;
}

// The number is stored as text, so Query writes it through QuotedLiteral like any value text.
ASExpression::ASExpression(int number) : leftText_(Int(number).getstr()), kind_(Leaf) {}

// Each sub-expression is copied recursively, so the copy owns its own tree.
ASExpression::ASExpression(const ASExpression& other)
    : leftExpression_(other.leftExpression_ ? new ASExpression(*other.leftExpression_) : nullptr),
      rightExpression_(other.rightExpression_ ? new ASExpression(*other.rightExpression_) : nullptr),
      leftAttribute_(other.leftAttribute_),
      rightAttribute_(other.rightAttribute_),
      leftText_(other.leftText_),
      rightText_(other.rightText_),
      leftNull_(other.leftNull_),
      rightNull_(other.rightNull_),
      kind_(other.kind_) {}

ASExpression& ASExpression::operator=(const ASExpression& other) {
    if (this != &other) {
        // Copy first: other may be a part of this tree.
        ASExpression copy(other);
        // Moving from the local copy leaves other untouched even when it lies inside this tree.
        leftExpression_ = std::move(copy.leftExpression_);
        rightExpression_ = std::move(copy.rightExpression_);
        leftAttribute_ = copy.leftAttribute_;
        rightAttribute_ = copy.rightAttribute_;
        leftText_ = std::move(copy.leftText_);
        rightText_ = std::move(copy.rightText_);
        leftNull_ = copy.leftNull_;
        rightNull_ = copy.rightNull_;
        kind_ = copy.kind_;
    }
    return *this;
}

ASExpression::~ASExpression() = default;

// This expression is copied whole into the new node's left side and stays unchanged; the caller
// fills in the right side.
ASExpression ASExpression::WithLeft(int kind) const {
    ASExpression node;
    node.leftExpression_.reset(new ASExpression(*this));
    node.kind_ = kind;
    return node;
}

// The left side is the referenced attribute; the caller fills in the right side.
ASExpression ASExpression::AttributeNode(const ASAttribute& left, int kind) {
    ASExpression node;
    node.leftAttribute_ = &left;
    node.kind_ = kind;
    return node;
}

// For each operator this defines four member forms and three free forms for an attribute on the
// left. The int forms convert the number through Int to a typed value: a + 1 stores
// StatementText(Int(1)) as the right text.
#define SQLREL_EXPRESSION_OPERATORS(OP, KIND)                                     \
    ASExpression ASExpression::operator OP(const ASExpression& right) const {     \
        ASExpression node = WithLeft(KIND);                                       \
        node.rightExpression_.reset(new ASExpression(right));                     \
        return node;                                                              \
    }                                                                             \
    ASExpression ASExpression::operator OP(const ASAttribute& right) const {      \
        ASExpression node = WithLeft(KIND);                                       \
        node.rightAttribute_ = &right;                                            \
        return node;                                                              \
    }                                                                             \
    ASExpression ASExpression::operator OP(const basic_type& right) const {       \
        ASExpression node = WithLeft(KIND);                                       \
        node.rightText_ = StatementText(right);                                   \
        node.rightNull_ = IsNullValue(right);                                      \
        return node;                                                              \
    }                                                                             \
    ASExpression ASExpression::operator OP(int right) const {                     \
        return *this OP static_cast<const basic_type&>(Int(right));               \
    }                                                                             \
    ASExpression operator OP(const ASAttribute& left, const ASAttribute& right) { \
        ASExpression node = ASExpression::AttributeNode(left, KIND);              \
        node.rightAttribute_ = &right;                                            \
        return node;                                                              \
    }                                                                             \
    ASExpression operator OP(const ASAttribute& left, const basic_type& right) {  \
        ASExpression node = ASExpression::AttributeNode(left, KIND);              \
        node.rightText_ = StatementText(right);                                   \
        node.rightNull_ = IsNullValue(right);                                      \
        return node;                                                              \
    }                                                                             \
    ASExpression operator OP(const ASAttribute& left, int right) {                \
        return left OP static_cast<const basic_type&>(Int(right));                \
    }

// One expansion each for +, -, * and /, each tied to its node kind.
SQLREL_EXPRESSION_OPERATORS(+, ASExpression::Addition)
SQLREL_EXPRESSION_OPERATORS(-, ASExpression::Subtraction)
SQLREL_EXPRESSION_OPERATORS(*, ASExpression::Multiplication)
SQLREL_EXPRESSION_OPERATORS(/, ASExpression::Division)

#undef SQLREL_EXPRESSION_OPERATORS

Str ASExpression::Query() const {
    // An Empty node renders as empty text. Attributes a * b + c give a node whose left side is the
    // product, written "a * b + c".
    Str out("");
    if (kind_ == Empty) return out;
    AppendOperand(out, leftExpression_.get(), leftAttribute_, leftNull_, leftText_);
    out << OperatorText(kind_);
    AppendOperand(out, rightExpression_.get(), rightAttribute_, rightNull_, rightText_);
    return out;
}
