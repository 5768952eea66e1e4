#!/usr/bin/env bash
# The i386 Debian packages, checked without installing them on this machine: builds them with
# scripts/package.sh from a Release 32-bit build against the i386 root of scripts/sysroot-i386.sh
# (lintian errors fail it), and checks each package's architecture, that its programs and
# libraries are 32-bit x86, its computed dependencies, the runtime package's name, folder and
# Multi-Arch field. It then unpacks the packages into a copy of the i386 root, as dpkg would
# install them on an i386 system, checks that every program and library finds its libraries
# there, and builds tests/consumer against that root with find_package(sqlrel) and with
# pkg-config and runs both under qemu-i386 against a throwaway server.
#
#   scripts/test-package-i386.sh [BUILD_DIR [AMD64_BUILD_DIR]]
#
# BUILD_DIR (default build-deb-i386) is where the packages are built; the i386 root is the one of
# scripts/test32.sh (SQLREL_BUILD32_DIR, default build-i386, folder sysroot). AMD64_BUILD_DIR
# (default build-deb) is where scripts/package.sh built the machine's own packages: when its
# runtime package is there, every file both runtime packages ship must be the same, so that the
# two install side by side. SQLREL_TEST_PORT chooses the throwaway server's port.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
build=$(realpath -m "${1:-build-deb-i386}")
amd64_build=$(realpath -m "${2:-build-deb}")
root=${SQLREL_BUILD32_DIR:-$here/build-i386}/sysroot
multiarch=i386-linux-gnu
check_name="i386 package test"
# shellcheck source=scripts/test-lib.sh
. scripts/test-lib.sh
SECONDS=0

scripts/sysroot-i386.sh "$root"
root=$(realpath "$root")
list=$(scripts/package.sh "$build" i386 -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-i386.cmake" \
    -DSQLREL_I386_SYSROOT="$root") || { fail "scripts/package.sh (its errors above)"; check_summary; exit 1; }
mapfile -t debs < <(grep '\.deb$' <<<"$list" | xargs -r realpath)
[ ${#debs[@]} = 3 ] || { fail "expected 3 packages, got: ${debs[*]}"; check_summary; exit 1; }
pass "built ${debs[*]##*/}; lintian reports no errors"

# The unpacked packages (one folder each) and the i386 root with all of them installed; in the
# build folder, so that the root's copy can share the root's files.
work=$(mktemp -d "$build/test.XXXXXX")
export SQLREL_TESTDB_DIR=$work/testdb SQLREL_TEST_PORT=${SQLREL_TEST_PORT:-33306}
cleanup() {
    scripts/testdb.sh stop >/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# What each package must depend on (extended regular expressions for package names). Names of
# the machine's 32-bit compatibility packages (lib32stdc++6, libc6-i386) or of another
# architecture would mean dpkg-shlibdeps used the machine's libraries instead of the root's.
declare -A wanted=(
    [libsqlrel-mysql0]='libc6 libstdc\+\+6 libmariadb3'
    [libsqlrel-mysql-dev]='libsqlrel-mysql0 libc6 libstdc\+\+6 libmariadb-dev'
    [corvind]='libsqlrel-mysql0 libc6 libstdc\+\+6 libboost-program-options[0-9.]+ libboost-filesystem[0-9.]+'
)
foreign='^(lib32|libx32|lib64).*|.*-i386$|.*:.*'
runtime_deb=
for deb in "${debs[@]}"; do
    package=$(dpkg-deb --field "$deb" Package)
    tree=$work/$package
    dpkg-deb -x "$deb" "$tree"

    architecture=$(dpkg-deb --field "$deb" Architecture)
    if [ "$architecture" = i386 ]; then pass "$package: Architecture: i386"; else
        fail "$package: Architecture: $architecture"
    fi

    elves=0 wrong=()
    while IFS= read -r -d '' path; do
        kind=$(file -b "$path")
        case "$kind" in ELF*) ;; *) continue ;; esac
        elves=$((elves + 1))
        case "$kind" in "ELF 32-bit LSB "*", Intel 80386,"*) ;; *) wrong+=("${path#"$tree"}: $kind") ;; esac
    done < <(find "$tree" -type f -print0)
    if [ "$elves" -gt 0 ] && [ ${#wrong[@]} = 0 ]; then pass "$package: $elves ELF files, all 32-bit x86"; else
        fail "$package: $elves ELF files; not 32-bit x86: ${wrong[*]}"
    fi

    depends=$(dpkg-deb --field "$deb" Depends)
    names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/[[:space:]]//g' | grep -v '^$' || true)
    missing=()
    for name in ${wanted[$package]:-}; do grep -Eqx "$name" <<<"$names" || missing+=("$name"); done
    strays=$(grep -Ex "$foreign" <<<"$names" | tr '\n' ' ' || true)
    if [ -n "${wanted[$package]:-}" ] && [ ${#missing[@]} = 0 ] && [ -z "$strays" ]; then
        pass "$package: Depends: $depends"
    else
        fail "$package: Depends: [$depends]; missing: ${missing[*]}; not i386 packages: $strays"
    fi

    case "$package" in libsqlrel-mysql*-dev) ;; libsqlrel-mysql*) runtime_deb=$deb ;; esac
done

# The runtime package: named after the soname, its libraries in the multiarch folder and nothing
# else but its documents, Multi-Arch: same.
runtime=$(dpkg-deb --field "$runtime_deb" Package)
tree=$work/$runtime
library=$(find "$tree/usr/lib/$multiarch" -name 'libsqlrel.mysql.so.*' -type f | head -n 1)
soname=$(objdump -p "$library" | awk '$1 == "SONAME" {print $2}')
# libsqlrel.mysql.so.0 is libsqlrel-mysql0: the version follows the name, dots become hyphens.
from_soname=$(sed -E 's/\.so\.([0-9]+)$/\1/; s/[._]/-/g' <<<"$soname" | tr '[:upper:]' '[:lower:]')
if [ "$runtime" = "$from_soname" ]; then pass "$runtime: named after $soname"; else
    fail "$runtime: the soname $soname asks for the name $from_soname"
fi
elsewhere=$(cd "$tree" && find . ! -type d ! -path "./usr/lib/$multiarch/*" ! -path "./usr/share/doc/$runtime/*")
if [ -z "$elsewhere" ]; then pass "$runtime: libraries in /usr/lib/$multiarch"; else
    fail "$runtime: files outside /usr/lib/$multiarch and its documents: $elsewhere"
fi
multi_arch=$(dpkg-deb --field "$runtime_deb" Multi-Arch)
if [ "$multi_arch" = same ]; then pass "$runtime: Multi-Arch: same"; else fail "$runtime: Multi-Arch: [$multi_arch]"; fi
amd64_deb=$(find "$amd64_build" -maxdepth 1 -name "${runtime}_*_amd64.deb" 2>/dev/null | head -n 1)
if [ -n "$amd64_deb" ]; then
    dpkg-deb -x "$amd64_deb" "$work/amd64"
    clashes=()
    while IFS= read -r path; do
        if [ -e "$work/amd64/$path" ] && ! cmp -s "$tree/$path" "$work/amd64/$path"; then clashes+=("$path"); fi
    done < <(cd "$tree" && find . ! -type d)
    if [ ${#clashes[@]} = 0 ]; then pass "$runtime: installs beside ${amd64_deb##*/}"; else
        fail "$runtime: files that differ from ${amd64_deb##*/}: ${clashes[*]}"
    fi
else
    echo "$check_name: skipped: the comparison with the amd64 runtime package (none in $amd64_build)"
fi

# The i386 root with the packages installed: the root's files shared, not copied; the linker
# cache refreshed as the runtime package's trigger does.
installed=$work/root
cp -al "$root" "$installed" 2>/dev/null || cp -a "$root" "$installed"
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$installed"; done
ldconfig -r "$installed"
emulator=("$(command -v qemu-i386)" -L "$installed")

unresolved=()
for deb in "${debs[@]}"; do
    while IFS= read -r path; do
        if [ ! -f "$installed$path" ] || [ -L "$installed$path" ]; then continue; fi
        case "$(file -b "$installed$path")" in ELF*) ;; *) continue ;; esac
        if ! listing=$("${emulator[@]}" "$installed/lib/ld-linux.so.2" --list "$installed$path" 2>&1) ||
            grep -q 'not found' <<<"$listing"; then
            unresolved+=("$path: $(grep 'not found' <<<"$listing" | tr -s '\t\n' ' ')")
        fi
    done < <(dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's/^\.//')
done
if [ ${#unresolved[@]} = 0 ]; then pass "every program and library finds its libraries in the i386 root"; else
    fail "libraries not found: ${unresolved[*]}"
fi

dsn=$(scripts/testdb.sh start | tail -1)
build_consumer_i386 "$installed" "$work/consumer" && "${emulator[@]}" "$work/consumer/consumer" "$dsn" &&
    pass "consumer for i386 built with find_package(sqlrel), run under qemu-i386" ||
    fail "consumer for i386 built with find_package(sqlrel)"
PKG_CONFIG_LIBDIR="$installed/usr/lib/$multiarch/pkgconfig:$installed/usr/share/pkgconfig" \
    PKG_CONFIG_SYSROOT_DIR="$installed" PKG_CONFIG_PATH='' \
    build_consumer_pc "$work/consumer-pc" -m32 \
    "-Wl,-rpath-link,$installed/lib/$multiarch:$installed/usr/lib/$multiarch" &&
    "${emulator[@]}" "$work/consumer-pc" "$dsn" &&
    pass "consumer for i386 built with pkg-config sqlrel, run under qemu-i386" ||
    fail "consumer for i386 built with pkg-config sqlrel"
scripts/testdb.sh stop >/dev/null

echo "$check_name: $SECONDS s"
check_summary
