#!/usr/bin/env bash
# The Debian packages as a user gets them: installs them on this machine with apt-get, builds
# tests/consumer against /usr (find_package and pkg-config) and runs it against a throwaway
# server, starts corvind the way its systemd unit does with the installed options file, then
# purges the packages and checks that nothing of them is left in /usr or /etc.
#
#   scripts/test-package.sh [BUILD_DIR]
#
# BUILD_DIR (default build-deb) is where scripts/package.sh builds the packages. Needs root
# (or sudo); the packages must not be installed already from elsewhere.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
build=${1:-build-deb}
packages=(libsqlrel-mysql0 libsqlrel-mysql-dev corvind)
sudo=()
[ "$(id -u)" = 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
apt=("${sudo[@]}" apt-get -y -qq -o DPkg::Lock::Timeout=600)

check_name="package test"
# shellcheck source=scripts/test-lib.sh
. scripts/test-lib.sh

mapfile -t debs < <(scripts/package.sh "$build" | grep '\.deb$' | xargs -r realpath)
[ ${#debs[@]} = 3 ] || { echo "package test: expected 3 packages, got: ${debs[*]}" >&2; exit 1; }
for p in "${packages[@]}"; do
    if dpkg -s "$p" >/dev/null 2>&1; then
        echo "package test: $p is installed already; purge it first (apt-get purge $p)" >&2
        exit 1
    fi
done

work=$(mktemp -d)
export SQLREL_TESTDB_DIR=$work/testdb SQLREL_TEST_PORT=${SQLREL_TEST_PORT:-33306}
corvind_pid=
cleanup() {
    [ -n "$corvind_pid" ] && "${sudo[@]}" kill -TERM "$corvind_pid" 2>/dev/null || true
    scripts/testdb.sh stop || true
    if dpkg -s corvind >/dev/null 2>&1 || dpkg -s libsqlrel-mysql0 >/dev/null 2>&1; then
        "${apt[@]}" purge "${packages[@]}" >/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

"${apt[@]}" install "${debs[@]}" >/dev/null
pass "apt-get install ${debs[*]##*/}"
# Everything the packages put in place, to be checked after the purge.
dpkg -L "${packages[@]}" | sort -u >"$work/files"

# The options file is a configuration file that dpkg keeps on upgrade.
conffiles=$(dpkg-query -W -f '${Conffiles}' corvind)
if grep -q '/etc/corvind/corvind.options' <<<"$conffiles"; then pass "corvind.options is a conffile"; else
    fail "corvind.options is not a conffile: [$conffiles]"
fi

# The consumer, built against /usr both ways, talks to a throwaway server.
dsn=$(scripts/testdb.sh start | tail -1)
cmake -S tests/consumer -B "$work/consumer" >/dev/null && cmake --build "$work/consumer" >/dev/null &&
    "$work/consumer/consumer" "$dsn" && pass "consumer built with find_package(sqlrel)" ||
    fail "consumer built with find_package(sqlrel)"
build_consumer_pc "$work/consumer-pc" && "$work/consumer-pc" "$dsn" && pass "consumer built with pkg-config sqlrel" ||
    fail "consumer built with pkg-config sqlrel"
scripts/testdb.sh stop

# corvind as systemd starts it: the unit's folders, its ExecStart, its PIDFile.
unit=$(dpkg -L corvind | grep '/systemd/system/corvind.service$')
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
pid_file=$(sed -n 's/^PIDFile=//p' "$unit")
for d in $(sed -n 's/^StateDirectory=//p' "$unit"); do "${sudo[@]}" mkdir -p "/var/lib/$d"; done
for d in $(sed -n 's/^LogsDirectory=//p' "$unit"); do "${sudo[@]}" mkdir -p "/var/log/$d"; done
# shellcheck disable=SC2086  # the command line's words
if "${sudo[@]}" $exec_start && [ -s "$pid_file" ]; then
    corvind_pid=$(cat "$pid_file")
    if kill -0 "$corvind_pid" 2>/dev/null; then pass "corvind started by [$exec_start]"; else
        fail "corvind's process $corvind_pid is not running"
    fi
    "${sudo[@]}" kill -TERM "$corvind_pid"
    for _ in $(seq 1 100); do kill -0 "$corvind_pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$corvind_pid" 2>/dev/null || [ -e "$pid_file" ]; then fail "corvind did not stop cleanly"; else
        pass "corvind stopped by SIGTERM"
        corvind_pid=
    fi
else
    fail "corvind did not start from [$exec_start] (pid file $pid_file)"
    "${sudo[@]}" cat /var/log/corvind/corvind.log >&2 || true
fi

if command -v systemd-analyze >/dev/null; then
    if systemd-analyze verify "$unit"; then pass "systemd-analyze verify $unit"; else
        fail "systemd-analyze verify $unit"
    fi
else
    echo "package test: skipped: systemd-analyze verify (no systemd on this machine)"
fi

"${apt[@]}" purge "${packages[@]}" >/dev/null
left=()
while read -r path; do
    case "$path" in /usr/* | /etc/*) ;; *) continue ;; esac
    # Folders the system shares (/usr/lib, /etc) stay; a file or a folder of ours must not.
    if [ -e "$path" ] && ! dpkg -S "$path" >/dev/null 2>&1; then left+=("$path"); fi
done <"$work/files"
if [ ${#left[@]} = 0 ] && [ ! -e /var/lib/corvind ]; then pass "apt-get purge leaves nothing behind"; else
    fail "left after purge: ${left[*]} $(ls -d /var/lib/corvind 2>/dev/null)"
fi

check_summary
