#!/usr/bin/env bash
# The project's test command: dependencies, configure, build, every test (the server tests
# start their own throwaway MariaDB), then a consumer project built against an installed copy.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
build=${SQLREL_BUILD_DIR:-$here/build}
jobs=$(nproc 2>/dev/null || echo 2)

scripts/deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DSQLREL_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$jobs"
status=0
(cd "$build" && ctest --output-on-failure) || status=$?

# The installed package must serve a separate project through find_package and pkg-config.
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
cmake -S tests/consumer -B "$prefix/consumer-build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$prefix/consumer-build" >/dev/null
LD_LIBRARY_PATH="$prefix/lib:$prefix/lib/$(gcc -print-multiarch 2>/dev/null || true)" \
    "$prefix/consumer-build/consumer"
PKG_CONFIG_PATH="$prefix/lib/pkgconfig:$prefix/lib/$(gcc -print-multiarch 2>/dev/null || true)/pkgconfig" \
    pkg-config --exists sqlrel || { echo "consumer: pkg-config cannot find sqlrel" >&2; exit 1; }
echo "consumer: 1 passed, 0 failed"

# The cluster tier: a three-node cluster behind a proxy, the example through it and the
# failover table; it stops everything it started, also on failure.
scripts/test-cluster.sh "$build" || status=$?
exit $status
