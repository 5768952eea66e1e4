#!/usr/bin/env bash
# The project's test command: dependencies, configure, build, every test (the server tests
# start their own throwaway MariaDB), then a consumer project built against an installed copy;
# then all of it again for 32-bit x86 (scripts/test32.sh).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
build=${SQLREL_BUILD_DIR:-$here/build}
jobs=$(nproc 2>/dev/null || echo 2)

# shellcheck source=scripts/test-lib.sh
. scripts/test-lib.sh
scripts/deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DSQLREL_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$jobs"
status=0
(cd "$build" && ctest --output-on-failure) || status=$?

# The server tests that write and read numbers once more, the test program switched to a
# decimal-comma locale: what reaches the server and what comes back must not change. Each suite
# must still select a test, so that a renamed one cannot drop out of this run unnoticed.
locale_suites=(ServerConversion CursorFetch RecordStatements BuilderStatements UpdaterExecute LegacyRdbms CacheRead
    CacheWrite)
for suite in "${locale_suites[@]}"; do
    # A listing (-N) ignores --no-tests, so its count is read instead.
    (cd "$build" && ctest -N -R "^db\.$suite\." | grep '^Total Tests: [1-9]' >/dev/null) || {
        echo "test.sh: the locale run selects no test of db.$suite: was the suite renamed?" >&2
        status=1
    }
done
locale_tests="^db\.($(IFS='|' && echo "${locale_suites[*]}"))\."
(cd "$build" && SQLREL_TEST_SETLOCALE=1 LC_ALL=de_DE.UTF-8 ctest --output-on-failure --no-tests=error \
    -R "$locale_tests") || status=$?

# Every parser of outside input under the fuzzer for a short time, so that a regression shows.
scripts/fuzz.sh 20 || status=$?

# The installed package must serve a separate project through find_package and through the
# flags pkg-config prints (the .pc file finds the prefix from its own folder).
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
sanitize=-fsanitize=address,undefined
cmake --install "$build" --prefix "$prefix" >/dev/null
# The installed programs and libraries find the project's libraries in the prefix by themselves.
check_name=install
check_installed_libraries "$prefix"
check_summary || status=1
cmake -S tests/consumer -B "$prefix/consumer-build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_EXE_LINKER_FLAGS="$sanitize" >/dev/null
cmake --build "$prefix/consumer-build" >/dev/null
multiarch=$(gcc -print-multiarch 2>/dev/null || true)
consumer_failed=0
# CMake gives the consumer the installed library folder as its RPATH; the one built with the
# flags of pkg-config has none, and is shown its libraries.
"$prefix/consumer-build/consumer" || consumer_failed=$((consumer_failed + 1))
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig:$prefix/lib/$multiarch/pkgconfig"
if build_consumer_pc "$prefix/consumer-pc" "$sanitize"; then
    LD_LIBRARY_PATH="$prefix/lib:$prefix/lib/$multiarch" "$prefix/consumer-pc" ||
        consumer_failed=$((consumer_failed + 1))
else
    echo "consumer: cannot build with the flags of pkg-config: [$(pkg-config --cflags --libs sqlrel 2>&1)]" >&2
    consumer_failed=$((consumer_failed + 1))
fi
unset PKG_CONFIG_PATH
echo "consumer: $((2 - consumer_failed)) passed, $consumer_failed failed"
[ "$consumer_failed" = 0 ] || status=1

# The same tiers built for 32-bit x86 and run under the emulator (the product ships there too).
scripts/test32.sh || status=$?

# The Debian packages, installed on this machine with apt-get and purged again.
SQLREL_TEST_PORT=${SQLREL_TEST_PORT:-33306} scripts/test-package.sh "${SQLREL_PACKAGE_BUILD_DIR:-$here/build-deb}" ||
    status=1
# The same packages for i386 from a 32-bit build, checked in the i386 root (not installed here).
SQLREL_TEST_PORT=${SQLREL_TEST_PORT:-33306} scripts/test-package-i386.sh \
    "${SQLREL_PACKAGE32_BUILD_DIR:-$here/build-deb-i386}" "${SQLREL_PACKAGE_BUILD_DIR:-$here/build-deb}" || status=1

# The cluster tier: a three-node cluster behind a proxy, the example through it and the
# failover table; it stops everything it started, also on failure.
scripts/test-cluster.sh "$build" || status=$?
exit $status
