#ifndef SQLREL_TESTS_FUZZ_FUZZCHECK_H
#define SQLREL_TESTS_FUZZ_FUZZCHECK_H

// The invariant checks of the fuzz targets: a broken one names itself and aborts, which
// libFuzzer reports as a crash and keeps the input of.

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void fuzzCheckFailed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
    std::abort();
}

#define FUZZ_REQUIRE(condition) ((condition) ? (void)0 : fuzzCheckFailed(#condition, __FILE__, __LINE__))

#endif
