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
    # The time zone with summer time that scripts/testdb.sh loads into the test servers.
    tzdata
    # The cluster tier: a three-node synchronous cluster, its state transfer and its proxy.
    galera-4 rsync mariadb-backup haproxy socat
    # de_DE.UTF-8, a decimal-comma locale the number tests run under.
    locales
    # The fuzz targets of scripts/fuzz.sh: clang (14 on Debian 12) with its libFuzzer and
    # sanitizer runtimes.
    clang libclang-rt-14-dev
    # The benchmarks' chart (scripts/bench-figures.sh).
    gnuplot-nox
    # The 32-bit tier (scripts/test32.sh) runs its programs under qemu-i386.
    qemu-user file
    # The Debian packages: dpkg-shlibdeps for their dependencies, lintian to check them.
    dpkg-dev lintian
    # The API reference.
    doxygen
    # The TLS tier and benchmark make their certificates (scripts/tls-certs.sh).
    openssl
)
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
sudo=()
[ "$(id -u)" = 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
    echo "deps: installing ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The locale the number tests switch to, generated once.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    echo "deps: generating de_DE.UTF-8"
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null ||
        echo 'de_DE.UTF-8 UTF-8' | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
    "${sudo[@]}" locale-gen >/dev/null
fi
