/*
 * Defaults of the value base: IsNotNull() negates IsNull(); size() forwards to GetSize().
 */
#include "basert/basic_type.h"

basic_type::~basic_type() = default;

bool basic_type::IsNotNull() const {
    return !IsNull();
}

unsigned int basic_type::size() const {
    return GetSize();
}

numeric::~numeric() = default;
