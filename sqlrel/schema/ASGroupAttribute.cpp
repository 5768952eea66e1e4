/*
 * Stores a computed column's SQL text beside the domain and field value that receive its fetched
 * result; assignment runs the base class's assignment first, then copies the text.
 */
#include "sqlrel/schema/ASGroupAttribute.h"

ASGroupAttribute::ASGroupAttribute(Str& text, ASDomain* domain, ASData* value) : text_(text) {
    domain_ = domain;
    value_ = value;
}

ASGroupAttribute& ASGroupAttribute::operator=(const ASGroupAttribute& other) {
    ASSimpleAttribute::operator=(other);
    text_ = other.text_;
    return *this;
}

ASGroupAttribute::~ASGroupAttribute() = default;

void ASGroupAttribute::Register(ASData* value, ASDomain* domain) {
    value_ = value;
    domain_ = domain;
}

Str ASGroupAttribute::Query() const {
    return text_;
}
