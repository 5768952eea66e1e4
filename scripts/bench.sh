#!/usr/bin/env bash
# Cursor benchmark: a Release build, the test server (started here unless one already answers
# on the port), a table of 1,000,000 rows filled once and kept, then the measurement.
#   scripts/bench.sh
# Settings (environment): SQLREL_BENCH_BUILD_DIR (default build-bench), SQLREL_BENCH_ROWS
# (default 1000000), SQLREL_BENCH_REPEAT (runs per side, default 5), SQLREL_TEST_PORT,
# SQLREL_TEST_PASSWORD, SQLREL_TESTDB_DIR (data directory of a server started here).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
build=${SQLREL_BENCH_BUILD_DIR:-$here/build-bench}
rows=${SQLREL_BENCH_ROWS:-1000000}
repeat=${SQLREL_BENCH_REPEAT:-5}
port=${SQLREL_TEST_PORT:-33306}
password=${SQLREL_TEST_PASSWORD:-sqlrel-test-pw}
jobs=$(nproc 2>/dev/null || echo 2)

scripts/deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSQLREL_SANITIZE=OFF -DSQLREL_BUILD_TESTS=OFF \
    -DSQLREL_BUILD_DAEMON=OFF -DSQLREL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs" --target cursor_bench

export SQLREL_TESTDB_DIR=${SQLREL_TESTDB_DIR:-$build/testdb}
export SQLREL_TEST_PORT=$port SQLREL_TEST_PASSWORD=$password
export SQLREL_TEST_SOCKET=${SQLREL_TEST_SOCKET:-/tmp/sqlrel-test-$port.sock}

client=$(command -v mariadb || command -v mysql || true)
answers() {
    [ -n "$client" ] && "$client" --no-defaults -h127.0.0.1 -P"$port" -usqlrel -p"$password" \
        -e 'SELECT 1' sqlrel_test >/dev/null 2>&1
}
# A server that already answers on the port is used as it is (and left running); starting a
# second one there would fail.
started=0
if ! answers; then
    scripts/testdb.sh start >/dev/null
    started=1
fi
stop() { if [ "$started" = 1 ]; then scripts/testdb.sh stop; fi; }
trap stop EXIT

export SQLREL_TEST_DSN="sqlrel:$password@sqlrel_test/127.0.0.1:$port"
export MYSQL_TCP_PORT=$port MYSQL_UNIX_PORT=$SQLREL_TEST_SOCKET
"$build/bench/cursor_bench" --rows "$rows" --repeat "$repeat" --table sqlrel_bench_rows
