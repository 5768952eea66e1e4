// Built against the installed package: proves that the headers, the libraries and the
// CMake package are complete.
#include <cstdio>

#include "sqlrel/sqlrel.h"

int main() {
    Str s("consumer");
    s << ' ' << 1;
    if (s != "consumer 1") {
        std::fprintf(stderr, "unexpected text: %s\n", s.str());
        return 1;
    }
    std::printf("consumer: %s\n", s.str());
    return 0;
}
