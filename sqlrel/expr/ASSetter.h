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
    ASSetter(ASAttribute* attribute, ASExpression* expression);

    // The attribute's text, " = ", the expression's text.
    Str Query() const;
    // The name of the attribute's table. Throws AException when the attribute has no domain.
    Str UpdateQuery() const;

    const ASAttribute* Attribute() const { return attribute_; }
    const ASExpression* Expression() const { return expression_.get(); }

  private:
    const ASAttribute* attribute_;
    std::shared_ptr<const ASExpression> expression_;
};

#endif
