#ifndef SQLREL_EXPR_ASEXPRESSION_H
#define SQLREL_EXPR_ASEXPRESSION_H

#include <memory>

#include "basert/Str.h"

class ASAttribute;
class basic_type;

// An arithmetic expression over attributes and values, the right-hand side of an update
// assignment. A node has a left and a right operand, each a sub-expression (owned, copied
// deeply), an attribute (referred to, never owned) or a value text. The tree renders flat,
// without parentheses, so the server applies SQL's own precedence; values are always written
// as quoted literals.
class ASExpression {
  public:
    // What a node is: nothing, a single operand, or an operation on its two operands.
    enum Kind { Empty = 0, Leaf = 2, Addition = 3, Subtraction = 4, Multiplication = 6, Division = 7 };

    ASExpression();
    // A single operand: the attribute (which must outlive the expression) or the value's text
    // as a quoted literal (NULL for a null value).
    //@{
    ASExpression(const ASAttribute& attribute);
    ASExpression(const basic_type& value);
    //@}
    // A single operand: the text as a quoted literal.
    // Throws AException for a null text.
    ASExpression(const char* text);
    // The number's decimal text as a quoted literal.
    ASExpression(int number);
    // Deep copies: sub-expressions are copied, attributes stay referred to. Assigning a part of
    // this expression's own tree is safe.
    //@{
    ASExpression(const ASExpression& other);
    ASExpression& operator=(const ASExpression& other);
    //@}
    ~ASExpression();

    // A new node: a copy of this expression, the operator and right (a copy of an expression, a
    // reference to an attribute, or a value's or number's text as a quoted literal). Chained
    // operators render flat, so the server's precedence decides: (a + b) * c renders a + b * c.
    //@{
    ASExpression operator+(const ASExpression& right) const;
    ASExpression operator-(const ASExpression& right) const;
    ASExpression operator*(const ASExpression& right) const;
    ASExpression operator/(const ASExpression& right) const;
    ASExpression operator+(const ASAttribute& right) const;
    ASExpression operator-(const ASAttribute& right) const;
    ASExpression operator*(const ASAttribute& right) const;
    ASExpression operator/(const ASAttribute& right) const;
    ASExpression operator+(const basic_type& right) const;
    ASExpression operator-(const basic_type& right) const;
    ASExpression operator*(const basic_type& right) const;
    ASExpression operator/(const basic_type& right) const;
    ASExpression operator+(int right) const;
    ASExpression operator-(int right) const;
    ASExpression operator*(int right) const;
    ASExpression operator/(int right) const;
    //@}

    // The SQL text: left operand, operator, right operand; "" for an empty expression.
    Str Query() const;

    // The node's Kind.
    int GetKind() const { return kind_; }

  private:
    friend ASExpression operator+(const ASAttribute&, const ASAttribute&);
    friend ASExpression operator-(const ASAttribute&, const ASAttribute&);
    friend ASExpression operator*(const ASAttribute&, const ASAttribute&);
    friend ASExpression operator/(const ASAttribute&, const ASAttribute&);
    friend ASExpression operator+(const ASAttribute&, const basic_type&);
    friend ASExpression operator-(const ASAttribute&, const basic_type&);
    friend ASExpression operator*(const ASAttribute&, const basic_type&);
    friend ASExpression operator/(const ASAttribute&, const basic_type&);

    // A node of the given kind whose left operand is a copy of this expression.
    ASExpression WithLeft(int kind) const;
    static ASExpression AttributeNode(const ASAttribute& left, int kind);

    std::unique_ptr<ASExpression> leftExpression_;
    std::unique_ptr<ASExpression> rightExpression_;
    const ASAttribute* leftAttribute_ = nullptr;
    const ASAttribute* rightAttribute_ = nullptr;
    Str leftText_;
    Str rightText_;
    // Whether an operand is a null value, written as NULL.
    //@{
    bool leftNull_ = false;
    bool rightNull_ = false;
    //@}
    int kind_ = Empty;
};

// Expressions starting with an attribute: left operator right, right being an attribute
// (referred to) or a value's or number's text as a quoted literal.
//@{
ASExpression operator+(const ASAttribute& left, const ASAttribute& right);
ASExpression operator-(const ASAttribute& left, const ASAttribute& right);
ASExpression operator*(const ASAttribute& left, const ASAttribute& right);
ASExpression operator/(const ASAttribute& left, const ASAttribute& right);
ASExpression operator+(const ASAttribute& left, const basic_type& right);
ASExpression operator-(const ASAttribute& left, const basic_type& right);
ASExpression operator*(const ASAttribute& left, const basic_type& right);
ASExpression operator/(const ASAttribute& left, const basic_type& right);
ASExpression operator+(const ASAttribute& left, int right);
ASExpression operator-(const ASAttribute& left, int right);
ASExpression operator*(const ASAttribute& left, int right);
ASExpression operator/(const ASAttribute& left, int right);
//@}

#endif
