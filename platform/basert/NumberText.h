#ifndef BASERT_NUMBERTEXT_H
#define BASERT_NUMBERTEXT_H

#include <string>

// Numbers as text in the one form every locale shares (decimal digits, '.' as the point):
// the runtime reads and writes numbers only through these, so a program that switches
// LC_NUMERIC changes neither what it reads from a server nor what it sends.
namespace NumberText {

// Reads a decimal integer as atoi reads it: leading white space, an optional sign, the digits
// up to the first non-digit; 0 when there are none. Returns false when the number lies
// outside [lowest, highest] (however many digits it has); out is then the nearer end.
bool ReadInteger(const char* text, long long lowest, long long highest, long long& out);

// Reads a floating-point number as atof reads it in the "C" locale: leading white space, then
// the longest prefix that is a number (decimal or exponent form, "inf", "infinity", "nan");
// 0 when there is none. Returns false, out unchanged, when the number is outside the range of
// a double.
bool ReadDouble(const char* text, double& out);

// The shortest of the "%.15g" and "%.17g" forms that reads back to the same double, always
// with '.' as the point; "NaN", "Infinity" and "-Infinity" for the values that are no number.
std::string FormatDouble(double d);

// The double with the given number of decimals, as "%.*f" writes it in the "C" locale.
std::string FormatFixed(double d, int decimals);

}  // namespace NumberText

#endif
