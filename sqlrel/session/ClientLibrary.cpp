#include <mysql.h>

namespace {
// Initialises the client library once when libsqlrel.mysql is loaded, before any session
// exists; it is never ended by a session, since other sessions may still be open.
struct ClientLibrary {
    ClientLibrary() { mysql_library_init(0, nullptr, nullptr); }
};
const ClientLibrary clientLibrary;
}  // namespace
