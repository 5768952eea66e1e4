#!/usr/bin/env bash
# The benchmarks, each setting the library beside a plain way of doing the same work in one run:
#   cursor load     ASCursor against the plain C API loop and SOCI (rowset, bulk vectors)
#   text load       ASCursor over four TEXT columns of short texts, read into the class
#                   sqlrel-gen writes, against the plain C API loop (100,000 and 1,000,000 rows),
#                   and 20 such cursors open under ulimit -v 3000000 beside a 1 GiB allocation
#   record          ASSession::Insert + Select against mysql_query of the same texts
#   bulk load       ASSession::InsertAll of 50,000 order lines against the plain loop of
#                   multi-row INSERTs, Insert one at a time and LOAD DATA LOCAL INFILE
#   cache hit       ASCache::Get against ASSession::Select and a std::map lookup and copy
#   rendering       ASFilter::Query against the same text built by hand in a std::string
#   corvind start   a detached start to ready against a start on a missing options file
# A Release build, the test server (started here unless one already answers on the port), a
# table of 1,000,000 rows filled once and kept, then every measurement and a closing summary
# of each figure against its goal, also written as a Markdown table (figures.md) and a bar chart
# of each figure against its goal (figures.png) in the build directory.
#   scripts/bench.sh
# The record round trip is measured once more over TLS (SQLREL_BENCH_TLS=0 skips it) and through
# a three-node cluster (SQLREL_BENCH_CLUSTER=0 skips it): figures without goals.
# Settings (environment): SQLREL_BENCH_BUILD_DIR (default build-bench), SQLREL_BENCH_ROWS
# (cursor rows, default 1000000), SQLREL_BENCH_TEXT_ROWS (row counts of the text load, default
# "100000 1000000"), SQLREL_BENCH_REPEAT (cursor rounds, default 7),
# SQLREL_TEST_PORT, SQLREL_TEST_PASSWORD, SQLREL_TESTDB_DIR (data directory of a server
# started here).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
build=${SQLREL_BENCH_BUILD_DIR:-$here/build-bench}
rows=${SQLREL_BENCH_ROWS:-1000000}
repeat=${SQLREL_BENCH_REPEAT:-7}
text_rows=${SQLREL_BENCH_TEXT_ROWS:-100000 1000000}
port=${SQLREL_TEST_PORT:-33306}
password=${SQLREL_TEST_PASSWORD:-sqlrel-test-pw}
jobs=$(nproc 2>/dev/null || echo 2)
targets=(cursor_bench record_bench cache_bench render_bench bulk_bench)

scripts/deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSQLREL_SANITIZE=OFF -DSQLREL_BUILD_TESTS=OFF \
    -DSQLREL_BUILD_DAEMON=ON -DSQLREL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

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
# With two CPUs or more, the server started here keeps to the last CPU and the benchmarks to
# the others. Left to the scheduler, which CPU a connection's server thread shares with the
# benchmark changes every few seconds and moves a side's round trip by up to 80 %, more than
# any difference measured. A server that was already running is left as it is.
pin=()
if [ "$started" = 1 ] && [ "$jobs" -ge 2 ] && command -v taskset >/dev/null; then
    last=$((jobs - 1))
    taskset -a -c -p "$last" "$(scripts/testdb.sh pid)" >/dev/null
    others=0
    [ "$last" -gt 1 ] && others="0-$((last - 1))"
    pin=(taskset -c "$others")
    placement="server on CPU $last, benchmarks on CPU $others"
else
    placement="server and benchmarks placed by the scheduler"
fi
out=$(mktemp)
finish() {
    rm -f "$out"
    if [ "$started" = 1 ]; then scripts/testdb.sh stop; fi
}
trap finish EXIT

export SQLREL_TEST_DSN="sqlrel:$password@sqlrel_test/127.0.0.1:$port"
export MYSQL_TCP_PORT=$port MYSQL_UNIX_PORT=$SQLREL_TEST_SOCKET

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
ram=$(awk '/^MemTotal:/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)
heading="sqlrel benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $jobs CPUs ($cpu), $ram RAM, $placement"
echo "$heading"
echo
# Waits (up to 30 s) until the server has finished the work an earlier benchmark left it
# (purging and flushing after a large load): while it is busy, a benchmark's round trips wait
# for it by chance, on one side or the other. Idle is about 5 % of a CPU or less over half a second.
server_pid=$(scripts/testdb.sh pid 2>/dev/null || true)
# The text loads print the server's CPU time per load beside their times.
export SQLREL_BENCH_SERVER_PID=$server_pid
server_ticks() {
    awk '{ print $14 + $15 }' "/proc/$server_pid/stat" 2>/dev/null || echo 0
}
settle() {
    [ -n "$server_pid" ] && [ -r "/proc/$server_pid/stat" ] || return 0
    local hz before after i
    hz=$(getconf CLK_TCK)
    for ((i = 0; i < 60; ++i)); do
        before=$(server_ticks)
        sleep 0.5
        after=$(server_ticks)
        [ $((after - before)) -lt $((hz / 40 + 1)) ] && return 0
    done
    echo "(the server was still busy after 30 s; measuring anyway)"
}
run() {
    settle
    "${pin[@]}" "$@" | tee -a "$out"
    echo
}
# The tables are filled before anything is measured: a fill leaves the server purging and
# flushing for a while, which settle then waits out.
"$build/bench/cursor_bench" --fill --rows "$rows" --table sqlrel_bench_rows
for n in $text_rows; do
    "$build/bench/cursor_bench" --fill --texts --rows "$n" --table "sqlrel_bench_texts_$n"
done
echo
run "$build/bench/cursor_bench" --rows "$rows" --repeat "$repeat" --table sqlrel_bench_rows
# The first text load also keeps 20 cursors of 2,000 of its rows open under ulimit -v 3000000
# and allocates 1 GiB beside them.
open=(--open 20)
for n in $text_rows; do
    # A short load is at the mercy of the machine's slow spells: more rounds for its median.
    rounds=$repeat
    [ "$n" -lt 1000000 ] && rounds=$((repeat * 3))
    run "$build/bench/cursor_bench" --texts --rows "$n" --repeat "$rounds" --table "sqlrel_bench_texts_$n" \
        "${open[@]}"
    open=()
done
run "$build/bench/record_bench"
run "$build/bench/bulk_bench"
# The record round trip once more over TLS, both sides encrypted, against a server that requires
# it (certificates of scripts/tls-certs.sh, made here and removed): a figure beside the plain
# one, not held to a goal. Skipped with SQLREL_BENCH_TLS=0.
if [ "${SQLREL_BENCH_TLS:-1}" != 0 ]; then
    echo "Over TLS, both sides encrypted (a figure, no goal):"
    tls_port=$((port + 1))
    tls_certs=$(mktemp -d /tmp/sqlrel-bench-tls.XXXXXX)
    tls_server() {
        SQLREL_TESTDB_DIR=$build/testdb-tls SQLREL_TEST_PORT=$tls_port \
            SQLREL_TEST_SOCKET=/tmp/sqlrel-test-$tls_port.sock scripts/testdb.sh "$@"
    }
    tls_finish() {
        tls_server stop || true
        rm -rf "$tls_certs"
        finish
    }
    trap tls_finish EXIT
    scripts/tls-certs.sh "$tls_certs"
    SQLREL_TESTDB_ARGS="--innodb-buffer-pool-size=256M --require-secure-transport=ON \
--ssl-ca=$tls_certs/ca.pem --ssl-cert=$tls_certs/server.pem --ssl-key=$tls_certs/server-key.pem" \
        tls_server start >/dev/null
    [ "${#pin[@]}" -gt 0 ] && taskset -a -c -p "$last" "$(tls_server pid)" >/dev/null
    SQLREL_BENCH_TLS=1 SQLREL_TEST_DSN="sqlrel:$password@sqlrel_test/127.0.0.1:$tls_port" \
        "${pin[@]}" "$build/bench/record_bench" | sed 's/ *(goal.*//'
    tls_server stop
    rm -rf "$tls_certs"
    trap finish EXIT
    echo
fi
run "$build/bench/cache_bench"
run "$build/bench/render_bench"

# corvind: the daemon and its start benchmark (no server needed).
cmake --build "$build" -j "$jobs" --target corvind corvind_start_bench >/dev/null
run "$build/bench/corvind_start_bench" --corvind "$build/bin/src/ostragend/corvind" --starts 20

# The record round trip once more through the proxy to the three-node cluster of
# scripts/cluster.sh: a figure beside the standalone one, not held to a goal. Skipped with
# SQLREL_BENCH_CLUSTER=0. When the cluster does not start, or the run through it fails, the
# figure is reported as not measured with the reason, and the summary still follows.
if [ "${SQLREL_BENCH_CLUSTER:-1}" != 0 ]; then
    echo "Through the proxy to a three-node cluster (a figure, no goal):"
    export SQLREL_CLUSTER_DIR=${SQLREL_CLUSTER_DIR:-$build/cluster}
    # Stopped and its data removed at the end, also after a start that failed half-way (a
    # folder under /var/tmp when the mysql user cannot reach the build folder).
    cluster_finish() {
        scripts/cluster.sh wipe >/dev/null 2>&1 || true
        finish
    }
    trap cluster_finish EXIT
    cluster_log=$(mktemp)
    not_measured=""
    cluster_status=0
    cluster_dsn=$(scripts/cluster.sh start 2>"$cluster_log") || cluster_status=$?
    if [ "$cluster_status" = 0 ]; then
        cluster_port=${cluster_dsn##*:}
        if ! SQLREL_TEST_DSN=$cluster_dsn MYSQL_TCP_PORT=$cluster_port "$build/bench/record_bench" >"$cluster_log.out" \
             2>"$cluster_log"; then
            reason=$(tail -1 "$cluster_log")
            not_measured="the run through the cluster failed: ${reason:-record_bench ended with an error}"
        fi
        sed 's/ *(goal.*//' "$cluster_log.out"
    else
        reason=$(tail -1 "$cluster_log")
        not_measured="the cluster did not start: ${reason:-scripts/cluster.sh start ended with status $cluster_status}"
    fi
    if [ -n "$not_measured" ]; then
        echo "record round trip through the cluster: not measured ($not_measured)" | tee -a "$out"
    fi
    rm -f "$cluster_log" "$cluster_log.out"
    scripts/cluster.sh wipe >/dev/null 2>&1 || true
    trap finish EXIT
    echo
fi

echo "Summary (every figure against its goal):"
grep -F '(goal' "$out" | sed 's/^/  /'
grep -F ': not measured (' "$out" | sed 's/^/  /' || true
missed=$(grep -cF ': missed)' "$out" || true)
echo "  goals missed: $missed"
grep -F '(goal' "$out" | scripts/bench-figures.sh "$build" "$heading"
echo "  table: $build/figures.md; chart: $build/figures.png"
