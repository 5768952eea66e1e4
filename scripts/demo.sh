#!/usr/bin/env bash
# The demo: on Debian 12 it installs what is missing, builds sqlrel (Release) and installs it
# into a prefix inside its build folder, starts a throwaway MariaDB on 127.0.0.1, builds and
# runs the inventory example against the installed package, then starts the corvind daemon
# detached, shows it and stops it. Nothing is left running, also when a step fails.
#
#   scripts/demo.sh              build folder build-demo/, server port 33316
#   SQLREL_DEBUG=2 scripts/demo.sh    also every statement the example sends
#
# Settings (environment): SQLREL_DEMO_BUILD_DIR (default build-demo), SQLREL_DEMO_PORT
# (default 33316).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
build=${SQLREL_DEMO_BUILD_DIR:-$here/build-demo}
port=${SQLREL_DEMO_PORT:-33316}
jobs=$(nproc 2>/dev/null || echo 2)

section() { printf '\n== %s\n\n' "$*"; }

# Runs a command with its output in a log file; on failure shows the end of the log.
logged() {
    local log=$1
    shift
    if ! "$@" >>"$log" 2>&1; then
        echo "demo: failed: $*" >&2
        tail -n 40 "$log" >&2
        exit 1
    fi
}

section "Installing missing Debian packages"
scripts/deps.sh
echo "all packages present"

section "Building sqlrel (Release) in $build/sqlrel"
mkdir -p "$build"
log=$build/build.log
: >"$log"
started=$SECONDS
logged "$log" cmake -S . -B "$build/sqlrel" -DCMAKE_BUILD_TYPE=Release -DSQLREL_SANITIZE=OFF \
    -DSQLREL_BUILD_TESTS=OFF -DSQLREL_BUILD_BENCH=OFF
logged "$log" cmake --build "$build/sqlrel" -j "$jobs"
echo "built in $((SECONDS - started)) s (log: $log)"
prefix=$build/prefix
rm -rf "$prefix"
logged "$log" cmake --install "$build/sqlrel" --prefix "$prefix"
config=$(cd "$prefix" && find . -name sqlrelConfig.cmake | sed 's|^\./||')
echo "installed into $prefix (CMake package: $config)"

section "Starting a throwaway MariaDB on 127.0.0.1:$port"
export SQLREL_TESTDB_DIR=$build/testdb
export SQLREL_TEST_PORT=$port
export SQLREL_TEST_SOCKET=/tmp/sqlrel-demo-$port.sock
export SQLREL_TESTDB_PORT_SETTING=SQLREL_DEMO_PORT
trap 'scripts/testdb.sh stop || true' EXIT
trap 'exit 1' INT TERM HUP
SQLREL_DSN=$(scripts/testdb.sh start)
export SQLREL_DSN
# Sequences connect to the client library's default port and socket: this server's.
export MYSQL_TCP_PORT=$port
export MYSQL_UNIX_PORT=$SQLREL_TEST_SOCKET
echo "data in $SQLREL_TESTDB_DIR; connection string: ${SQLREL_DSN/:*@/:********@}"

scripts/demo-run.sh "$prefix" "$build/sqlrel/bin/src/ostragend/corvind" "$build"

section "Stopping the MariaDB server"
scripts/testdb.sh stop
trap - EXIT
echo "demo finished: nothing left running"
