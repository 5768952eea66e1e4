#!/usr/bin/env bash
# Builds the Debian packages (libsqlrel-mysql0, libsqlrel-mysql-dev, corvind) from a Release
# build of its own and checks them with lintian.
#
#   scripts/package.sh [BUILD_DIR [ARCHITECTURE [CMake arguments...]]]
#
# BUILD_DIR defaults to build-deb; ARCHITECTURE to the machine's (dpkg --print-architecture).
# A 32-bit package is made from a 32-bit build: give i386 and the arguments that make one,
#   scripts/package.sh build-deb-i386 i386 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i386.cmake \
#       -DSQLREL_I386_SYSROOT=build-i386/sysroot
# (the root made by scripts/sysroot-i386.sh; scripts/test-package-i386.sh does this).
# The libraries go to the architecture's multiarch folder (/usr/lib/i386-linux-gnu).
# The packages are left in BUILD_DIR; their paths are printed, one a line, at the end.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
build=${1:-build-deb}
arch=${2:-$(dpkg --print-architecture)}
shift $(($# < 2 ? $# : 2))
jobs=$(nproc 2>/dev/null || echo 2)
multiarch=$(dpkg-architecture -a "$arch" -q DEB_HOST_MULTIARCH 2>/dev/null)

# Debian's hardening: fortified functions, stack protector, read-only relocations bound at start.
# Through the environment, so that a toolchain file's own flags (-m32) stay.
CXXFLAGS="${CXXFLAGS:-} -D_FORTIFY_SOURCE=2 -fstack-protector-strong" LDFLAGS="${LDFLAGS:-} -Wl,-z,relro,-z,now" \
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DSQLREL_DEBIAN_PACKAGE=ON -DSQLREL_DEBIAN_ARCHITECTURE="$arch" -DCMAKE_INSTALL_LIBDIR="lib/$multiarch" \
    -DSQLREL_BUILD_TESTS=OFF -DSQLREL_BUILD_BENCH=OFF "$@" >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >cpack.log) || { cat "$build/cpack.log" >&2; exit 1; }

status=0
for deb in "$build"/*.deb; do
    # lintian's warnings are listed in the README (Debian packages); errors fail the build.
    lintian --tag-display-limit 0 "$deb" >&2 || status=1
done
[ "$status" = 0 ] || { echo "package: lintian reports errors" >&2; exit 1; }
ls "$build"/*.deb
