#ifndef SQLREL_TYPES_TYPECODES_H
#define SQLREL_TYPES_TYPECODES_H

// The two type codes every field value reports. The session, the cursors and the domain copy
// dispatch on them, and stored rows and rendered statements depend on them, so their values
// never change.

// GetType(): the code of the base value type a field value is built on.
namespace ASTypeCode {
constexpr int Int = 1;  // ASInt, ASTime
// ASDouble.
constexpr int Double = 2;
constexpr int Blob = 3;   // ASBlob, ASGeometry
constexpr int Text = 12;  // ASStr, ASVStr
// ASRealBlob.
constexpr int RealBlob = 14;
// ASInt64.
constexpr int Int64 = 16;
constexpr int Currency = 29;  // ASDCurrency's own code
// ASGuid.
constexpr int Guid = 30;
}  // namespace ASTypeCode

// GetDBType(): the column kind of a field value.
namespace ASDBType {
// ASVStr: text of variable length.
constexpr int VStr = 1;
// ASInt.
constexpr int Int = 3;
constexpr int Double = 4;  // ASDouble, ASDCurrency
// ASStr: text of fixed width.
constexpr int Str = 5;
// ASBlob: bytes in a fixed buffer.
constexpr int Blob = 15;
// ASInt64.
constexpr int Int64 = 16;
// ASGeometry.
constexpr int Geometry = 85;
// ASGuid.
constexpr int Guid = 86;
// ASRealBlob: a large object.
constexpr int RealBlob = 95;
// ASTime.
constexpr int Time = 100;
}  // namespace ASDBType

#endif
