#ifndef SQLREL_SESSION_BULKPACKET_H
#define SQLREL_SESSION_BULKPACKET_H

#include <cstddef>
#include <cstdint>

// The size of the client library's bulk execution request (one prepared statement, many rows
// of parameters), counted the way the server counts it against max_allowed_packet. Sizes are
// 64-bit whatever the width of size_t, so that no sum wraps on a 32-bit build.
namespace BulkPacket {

// The command, the statement id, the flags and each parameter's type.
std::uint64_t HeaderBytes(std::size_t parameters);
// A value of length bytes in a row: its indicator, its length as a length-encoded integer and
// its bytes.
std::uint64_t ValueBytes(std::uint64_t length);
// A NULL in a row: its indicator alone.
constexpr std::uint64_t kNullBytes = 1;

}  // namespace BulkPacket

#endif
