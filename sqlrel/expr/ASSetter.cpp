/*
 * Renders one UPDATE assignment and the name of the table it updates, from an attribute pointer
 * and a shared copy of the expression.
 */
#include "sqlrel/expr/ASSetter.h"

#include "basert/AException.h"
#include "sqlrel/expr/ASExpression.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"

// The expression is copied before the null check, so a null attribute still throws. Copies of a
// setter share the one expression copy.
ASSetter::ASSetter(ASAttribute* attribute, ASExpression* expression)
    : attribute_(attribute), expression_(expression ? std::make_shared<const ASExpression>(*expression) : nullptr) {
    if (!attribute_ || !expression_) throw AException("Null attribute or expression in ASSetter::ASSetter(). ");
}

Str ASSetter::Query() const {
    Str text("");
    text << attribute_->Query() << " = " << expression_->Query();
    return text;
}

// Returns only the domain's name, not a whole statement.
Str ASSetter::UpdateQuery() const {
    if (!attribute_->Domain())
        throw AException("The attribute of a setter has no domain in ASSetter::UpdateQuery(). ");
    return attribute_->Domain()->Name();
}
