#ifndef SQLREL_SQLREL_H
#define SQLREL_SQLREL_H

// Umbrella header: every public header of the library.
#include "basert/AException.h"
#include "basert/Str.h"

#endif
