/*
 * Defines the virtual destructor, which releases neither the domain nor the field value.
 */
#include "sqlrel/schema/ASSimpleAttribute.h"

ASSimpleAttribute::~ASSimpleAttribute() = default;
