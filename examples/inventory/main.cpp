// The inventory example: a small application written against the installed sqlrel package.
//
//   inventory [--bulk] [connection string]
//
// --bulk adds a step that loads an order of 3,000 lines with ASSession::InsertAll.
// The connection string (user:password@database/host:port) comes from the command line or,
// without an argument, from SQLREL_DSN. SQLREL_DEBUG sets the session's debug level: 2 shows
// every statement the library sends, on standard error.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "basert/AException.h"
#include "basert/Str.h"
#include "Inventory.h"

int main(int argc, char** argv) {
    // Line by line, so that the application's lines and the library's diagnostics on
    // standard error appear in the order they happen, also when both go into one pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    bool bulk = false;
    if (argc > 1 && std::string(argv[1]) == "--bulk") {
        bulk = true;
        --argc;
        ++argv;
    }
    std::string connection;
    if (argc == 2) {
        connection = argv[1];
    } else if (argc == 1 && std::getenv("SQLREL_DSN") != nullptr) {
        connection = std::getenv("SQLREL_DSN");
    }
    if (connection.empty()) {
        std::fprintf(stderr,
                     "usage: inventory [--bulk] [user:password@database/host:port]\n"
                     "  --bulk also loads an order of 3,000 lines with InsertAll;\n"
                     "  without an argument the connection string is taken from SQLREL_DSN;\n"
                     "  SQLREL_DEBUG=2 shows every statement sent to the server\n");
        return 2;
    }
    const char* debug = std::getenv("SQLREL_DEBUG");
    const int debugLevel = debug != nullptr ? std::atoi(debug) : 0;

    try {
        Inventory inventory(connection, debugLevel);
        inventory.Run(bulk);
        return 0;
    } catch (const AException& e) {
        std::fprintf(stderr, "inventory: %s (code %d)\n", e.what(), e.code());
    } catch (const Str& s) {
        std::fprintf(stderr, "inventory: %s\n", s.str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "inventory: %s\n", e.what());
    }
    return 1;
}
