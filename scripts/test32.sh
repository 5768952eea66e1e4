#!/usr/bin/env bash
# The test command for 32-bit x86: builds the library, corvind, sqlrel-gen, the tests, the
# benchmarks and the example for i386 in build-i386 (SQLREL_BUILD32_DIR) from the packages of
# scripts/sysroot-i386.sh, and runs every tier under qemu-i386 (UndefinedBehaviorSanitizer on;
# AddressSanitizer cannot run under the emulator):
#   unit, server tests (db.*), generator (gen.*) and example: ctest in build-i386;
#   daemon: a harness built for the host (build-i386/host-harness) starts the 32-bit corvind
#           under the emulator, since it watches its children from the host's side;
#   consumer: a separate project built against the installed 32-bit package.
# The benchmarks are built but not run: figures under emulation mean nothing.
# SQLREL_TEST_PORT chooses the throwaway server's port, as for scripts/test.sh.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
build=${SQLREL_BUILD32_DIR:-$here/build-i386}
root=$build/sysroot
jobs=$(nproc 2>/dev/null || echo 2)
toolchain=$here/cmake/toolchain-i386.cmake
emulator=("$(command -v qemu-i386)" -L "$root")
# shellcheck source=scripts/test-lib.sh
. scripts/test-lib.sh

SECONDS=0
step_start=0
step() {
    echo "test32: $1 took $((SECONDS - step_start)) s"
    step_start=$SECONDS
}

scripts/deps.sh
scripts/sysroot-i386.sh "$root"
step "i386 root"

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DSQLREL_I386_SYSROOT="$root" \
    -DCMAKE_BUILD_TYPE=Debug -DSQLREL_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$jobs"
step "configure and build"

status=0
(cd "$build" && ctest --output-on-failure) || status=$?
step "unit, server, generator and example tests"

corvind=$(find "$build/bin" -name corvind -type f -perm -u+x | head -n 1)
harness=$build/host-harness
cmake -S . -B "$harness" -DCMAKE_BUILD_TYPE=Debug -DSQLREL_BUILD_BENCH=OFF \
    -DSQLREL_CORVIND_UNDER_TEST="$corvind" -DSQLREL_CORVIND_EMULATOR="$(IFS=';'; echo "${emulator[*]}")" \
    >/dev/null
cmake --build "$harness" --target daemon_tests -j "$jobs" >/dev/null
(cd "$harness" && ctest --output-on-failure --no-tests=error -R '^daemon\.') || status=$?
step "daemon tests"

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
LDFLAGS=-fsanitize=undefined build_consumer_i386 "$root" "$prefix/consumer-build" -DCMAKE_PREFIX_PATH="$prefix" \
    -Dsqlrel_DIR="$(dirname "$(find "$prefix" -name sqlrelConfig.cmake | head -n 1)")"
LD_LIBRARY_PATH="$prefix/lib:$prefix/lib/i386-linux-gnu" "${emulator[@]}" "$prefix/consumer-build/consumer"
echo "consumer: 1 passed, 0 failed"
step "consumer"

library=$(find "$build/sqlrel" -name 'libsqlrel.mysql.so.*.*' -type f | head -n 1)
file -L "$library"
file -L "$library" | grep -q 'ELF 32-bit LSB shared object, Intel 80386' ||
    { echo "test32: $library is not a 32-bit x86 library" >&2; status=1; }
echo "test32: $SECONDS s in all"
exit $status
