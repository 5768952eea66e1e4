/*
 * Reads the cell's first 32-bit word as an int, whatever kind the cell holds.
 */
#include "sqlrel/query/UU.h"

UU::operator int() const {
    return word;
}
