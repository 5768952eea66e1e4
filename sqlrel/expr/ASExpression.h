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
    enum Kind { Empty = 0, Leaf = 2, Addition = 3, Subtraction = 4, Multiplication = 6, Division = 7 };

    ASExpression();
    ASExpression(const ASAttribute& attribute);
    ASExpression(const basic_type& value);
    // Throws AException for a null text.
    ASExpression(const char* text);
    ASExpression(int number);
    ASExpression(const ASExpression& other);
    ASExpression& operator=(const ASExpression& other);
    ~ASExpression();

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

    Str Query() const;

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
    int kind_ = Empty;
};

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

#endif
