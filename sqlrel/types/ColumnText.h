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

// The rule of every fetched text and binary value: it must fit the room of its field value,
// GetSize() bytes (bytes, not characters: a text arrives in utf8mb4, up to 4 bytes a
// character). A longer value is an AException naming the column, the value's length and the
// room; it is never cut, so that a record written back cannot store a cut value.
void RequireRoom(const ASData& field, unsigned long length, unsigned long room);
// The length an ASBlob stores for a present column of `length` bytes, under RequireRoom. An
// empty value is refused as well: an ASBlob of length 0 is null, and the record written back
// would store NULL.
unsigned short BlobLength(const ASData& field, unsigned long length, unsigned int room);
// ASGeometry::StoreWellKnownBinary under RequireRoom: a geometry whose coordinates do not fit
// the capacity is refused instead of cut.
unsigned short StoreGeometry(const ASData& field, void* storage, unsigned int capacity, const unsigned char* wkb,
                             unsigned long length);

// The text shortened to a readable length for a message.
Str Excerpt(const char* text);

}  // namespace ColumnText

#endif
