#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need; only those missing.
set -euo pipefail
packages=(
    build-essential cmake pkg-config git g++-multilib
    libmariadb-dev mariadb-server mariadb-client
    libboost-date-time-dev libboost-program-options-dev libboost-filesystem-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libsoci-dev libsoci-mysql4.0
    procps
    # The cluster tier: a three-node synchronous cluster, its state transfer and its proxy.
    galera-4 rsync mariadb-backup haproxy socat
    # The benchmarks' chart (scripts/bench-figures.sh).
    gnuplot-nox
    qemu-user file   # the 32-bit tier (scripts/test32.sh) runs its programs under qemu-i386
    # The Debian packages: dpkg-shlibdeps for their dependencies, lintian to check them.
    dpkg-dev lintian
    # The API reference.
    doxygen
)
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "deps: installing ${missing[*]}"
sudo=()
[ "$(id -u)" = 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
