#ifndef SQLREL_TYPES_COLUMNTEXT_H
#define SQLREL_TYPES_COLUMNTEXT_H

#include "basert/Str.h"

class ASData;

// The text of a result column as the server sends it, turned into a field value's stored
// form. The session's row fetch and the cursor both convert through these, so a column gives
// the same value whichever of them reads it. An absent text (SQL NULL) gives the null form;
// a value the field value cannot hold throws AException naming the column (the field value's
// attribute) and the text, never a silent null or another number.
namespace ColumnText {

// An ASInt's number: the number at the start of the text (blanks, a sign, digits, a fraction
// and an exponent as strtod reads them; anything after it ignored; 0 for text without one),
// read whole. It must be a whole number (2.5e16 and 3.0 are, 2.5 is not) within -2147483647
// to 2147483647 (-2147483648 is the null value); any other is an error, never its first digits.
int ToInt(const char* text, const ASData& field);
// An ASTime's count, as ASTime::YYMMDDtoInt reads the text (a DATE as its midnight); null for
// NULL, the zero date and a day the calendar lacks. Throws AException naming the column for a
// time outside the range and for text that is no date (a TIME column's duration).
int ToTime(const char* text, const ASData& field);
// An ASDouble's or ASDCurrency's number, read as atof reads it in the "C" locale; the Double
// null value for an absent text. The lowest double (-1.7976931348623157e308) is the null value
// and is refused as out of range, as -2147483648 is for an ASInt.
double ToDouble(const char* text, const ASData& field);
// An ASInt64's number, read as ToInt reads it, within the 64-bit range; false for an absent
// text (out then 0).
bool ToInt64(const char* text, const ASData& field, long long& out);
// An identifier's 16 bytes: a column of exactly 16 bytes is the bytes of a binary identifier,
// any other the text form Guid parses. False (out zeroed) for an absent or invalid text.
bool ToGuid(const char* text, unsigned long length, unsigned char out[16]);

// The text shortened to a readable length for a message.
Str Excerpt(const char* text);

}  // namespace ColumnText

#endif
