#!/usr/bin/env bash
# The root of the 32-bit x86 build and of the emulator that runs it: the i386 Debian packages the
# library, the daemon, the tests and the benchmarks link against, and the runtime libraries the
# programs load, unpacked into a folder. Nothing is installed into the machine; only dpkg learns
# the i386 architecture so that apt can download its packages.
#
#   scripts/sysroot-i386.sh [folder]     (default: build-i386/sysroot)
#
# Quick the second time: packages already unpacked are skipped.
#
# The root also describes the libraries it holds the way a package build tree does: DEBIAN/symbols
# and DEBIAN/shlibs gather the packages' own files, so that dpkg-shlibdeps, finding a library in
# the root, computes the dependency on its i386 package (scripts/package.sh for i386).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
root=${1:-$here/build-i386/sysroot}
mkdir -p "$root"
root=$(cd "$root" && pwd)

# What the build needs; their dependencies are added below.
wanted=(
    libmariadb-dev libmariadb3
    libboost-date-time1.74-dev libboost-program-options1.74-dev libboost-filesystem1.74-dev
    libgtest-dev libgmock-dev
    libsoci-dev                        # the benchmarks' peer
    libc6 libstdc++6 libgcc-s1 libubsan1   # what the programs load under the emulator
)
# Compilers, libc and libstdc++ to link with come from the host's g++-multilib: the i386
# development packages of the toolchain itself stay out (their linker scripts name paths of an
# installed i386 system).
toolchain='^(libc6-dev|libc-dev-bin|linux-libc-dev|libstdc\+\+-[0-9]+-dev|libgcc-[0-9]+-dev|libcrypt-dev|libnsl-dev|libtirpc-dev|rpcsvc-proto|libasan[0-9]*|libtsan[0-9]*|liblsan[0-9]*|libgomp[0-9]*|libitm[0-9]*|libquadmath[0-9]*|libatomic[0-9]*|libcc1-[0-9]+|gcc-[0-9]+-base)$'

stamp=$root/.packages
# Candidate versions change only with apt's package lists (or with this list of packages).
if [ -f "$stamp" ] && [ "$stamp" -nt "${BASH_SOURCE[0]}" ] &&
    [ -z "$(find /var/lib/apt/lists -maxdepth 1 -name '*_Packages*' -newer "$stamp" -print -quit)" ]; then
    echo "sysroot: $root is up to date ($(wc -l <"$stamp") packages)"
    exit 0
fi

sudo=()
[ "$(id -u)" = 0 ] || sudo=(sudo)
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "sysroot: adding the i386 architecture to dpkg"
    "${sudo[@]}" dpkg --add-architecture i386
    "${sudo[@]}" apt-get update -qq
fi

packages=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances "${wanted[@]/%/:i386}" 2>/dev/null |
    sed -n 's/^\([a-z0-9][a-z0-9.+-]*\):i386$/\1/p' | grep -Ev "$toolchain" | sort -u) || true
if [ -z "$packages" ]; then
    echo "sysroot: apt knows no i386 packages; run apt-get update" >&2
    exit 1
fi
mapfile -t names < <(sed 's/$/:i386/' <<<"$packages")
versions=$(apt-cache policy "${names[@]}" |
    awk '/^[^ ]/ {name=$1; sub(/:$/, "", name); sub(/:i386$/, "", name)} /Candidate:/ {print name "=" $2}')

debs=$root/.debs
mkdir -p "$debs"
# apt's download user cannot write into a folder of root's.
as_root=()
[ "$(id -u)" = 0 ] && as_root=(-o APT::Sandbox::User=root)
mapfile -t pinned < <(sed 's/=/:i386=/' <<<"$versions")
(cd "$debs" && apt-get download -qq "${as_root[@]}" "${pinned[@]}") >/dev/null
mkdir -p "$root/DEBIAN"
: >"$root/DEBIAN/symbols"
: >"$root/DEBIAN/shlibs"
control=$debs/control
for deb in "$debs"/*.deb; do
    dpkg -x "$deb" "$root"
    rm -rf "$control"
    dpkg-deb -e "$deb" "$control"
    for info in symbols shlibs; do
        # One entry after another: a file without its last newline must not join the next.
        if [ -f "$control/$info" ]; then sed '$a\' "$control/$info" >>"$root/DEBIAN/$info"; fi
    done
done

# The loader of the root reads its own cache; without it, libraries in the multiarch folders
# (libz, libssl) are not found.
mkdir -p "$root/etc"
echo 'include /etc/ld.so.conf.d/*.conf' >"$root/etc/ld.so.conf"
ldconfig -r "$root"
rm -rf "$debs"
echo "$versions" >"$stamp"
echo "sysroot: $(wc -l <<<"$versions") i386 packages unpacked into $root"
