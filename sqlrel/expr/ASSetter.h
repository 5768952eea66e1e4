#ifndef SQLREL_EXPR_ASSETTER_H
#define SQLREL_EXPR_ASSETTER_H

#include <memory>

#include "basert/Str.h"

class ASAttribute;
class ASExpression;

// One assignment of an UPDATE statement: an attribute (referred to) and the expression it
// receives. The setter keeps its own copy of the expression, so that a setter made from a
// temporary expression (a.Set(b + 1)) can still be rendered after that statement.
class ASSetter {
  public:
    // Refers to the attribute and keeps a copy of the expression; a null pointer for either
    // throws AException.
    ASSetter(ASAttribute* attribute, ASExpression* expression);

    // The attribute's text, " = ", the expression's text.
    Str Query() const;
    // The name of the attribute's table. Throws AException when the attribute has no domain.
    Str UpdateQuery() const;

    // The attribute assigned to.
    const ASAttribute* Attribute() const { return attribute_; }
    // The setter's copy of the expression.
    const ASExpression* Expression() const { return expression_.get(); }

  private:
    const ASAttribute* attribute_;
    std::shared_ptr<const ASExpression> expression_;
};

#endif
