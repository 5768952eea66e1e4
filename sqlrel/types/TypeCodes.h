#ifndef SQLREL_TYPES_TYPECODES_H
#define SQLREL_TYPES_TYPECODES_H

// The two type codes every field value reports. The session, the cursors and the domain copy
// dispatch on them, and stored rows and rendered statements depend on them, so their values
// never change.

// GetType(): the code of the base value type a field value is built on.
namespace ASTypeCode {
constexpr int Int = 1;  // ASInt, ASTime
constexpr int Double = 2;
constexpr int Blob = 3;   // ASBlob, ASGeometry
constexpr int Text = 12;  // ASStr, ASVStr
constexpr int RealBlob = 14;
constexpr int Int64 = 16;
constexpr int Currency = 29;  // ASDCurrency's own code
constexpr int Guid = 30;
}  // namespace ASTypeCode

// GetDBType(): the column kind of a field value.
namespace ASDBType {
constexpr int VStr = 1;
constexpr int Int = 3;
constexpr int Double = 4;  // ASDouble, ASDCurrency
constexpr int Str = 5;
constexpr int Blob = 15;
constexpr int Int64 = 16;
constexpr int Geometry = 85;
constexpr int Guid = 86;
constexpr int RealBlob = 95;
constexpr int Time = 100;
}  // namespace ASDBType

#endif
