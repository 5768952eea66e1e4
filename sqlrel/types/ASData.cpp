/*
 * Reads the type tag and column name through the bound attribute, which is not owned. An unbound
 * value answers 0 and EMPTY.
 */
#include "sqlrel/types/ASData.h"

#include "sqlrel/schema/ASAttribute.h"

ASData::~ASData() = default;

ASAttribute* ASData::Bind(ASAttribute* attribute) {
    attribute_ = attribute;
    return attribute;
}

int ASData::GetACType() const {
    return attribute_ ? attribute_->ACType() : 0;
}

Str ASData::GetName() const {
    return attribute_ ? attribute_->SimpleQuery() : Str("EMPTY");
}
