#!/usr/bin/env bash
# The randomized reconnect test for minutes: one session runs random calls while another
# connection kills its connection or its statement at random moments (SessionChaos in
# tests/db/session_chaos_test.cpp). Runs each seed for its share of the time, one after another,
# against the build's throwaway server (started here when it is not running, and stopped again),
# and prints each seed's counts and their sums.
#   scripts/chaos.sh [minutes] [seed...]      # default: 10 minutes, 5 seeds drawn now
# Settings (environment): SQLREL_BUILD_DIR (default build; db_tests must be built there),
# SQLREL_TEST_PORT (default 33306), SQLREL_TEST_PASSWORD, SQLREL_CHAOS_DEBUG (a session debug
# level, with every call of the test on standard error).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SQLREL_BUILD_DIR:-$here/build}
minutes=${1:-10}
shift || true
seeds=("$@")
if [ ${#seeds[@]} -eq 0 ]; then
    for _ in 1 2 3 4 5; do seeds+=("$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')"); done
fi
case "$minutes" in
    '' | *[!0-9]*) echo "chaos.sh: minutes must be a whole number: $minutes" >&2; exit 2 ;;
esac
binary=$build/tests/db_tests
if [ ! -x "$binary" ]; then
    echo "chaos.sh: $binary is not built; cmake --build $build --target db_tests" >&2
    exit 1
fi

# The server and what a test sees of it, as the build's CTest fixture sets them.
port=${SQLREL_TEST_PORT:-33306}
password=${SQLREL_TEST_PASSWORD:-sqlrel-test-pw}
export SQLREL_TESTDB_DIR=$build/testdb SQLREL_TEST_PORT=$port SQLREL_TEST_SOCKET=/tmp/sqlrel-test-$port.sock
export SQLREL_TEST_PASSWORD=$password
export SQLREL_TEST_DSN="sqlrel:$password@sqlrel_test/127.0.0.1:$port"
export MYSQL_TCP_PORT=$port MYSQL_UNIX_PORT=$SQLREL_TEST_SOCKET

started=0
if ! "$here/scripts/testdb.sh" status >/dev/null 2>&1; then
    "$here/scripts/testdb.sh" start >/dev/null
    started=1
fi
out=$(mktemp -d)
cleanup() {
    rm -rf "$out"
    if [ "$started" = 1 ]; then "$here/scripts/testdb.sh" stop || true; fi
}
trap cleanup EXIT

seconds=$((minutes * 60 / ${#seeds[@]}))
[ "$seconds" -gt 0 ] || seconds=1
echo "chaos.sh: ${#seeds[@]} seeds, $seconds s each, server on port $port"
failed=0
for seed in "${seeds[@]}"; do
    log=$out/$seed.log
    if SQLREL_CHAOS_SEED=$seed SQLREL_CHAOS_SECONDS=$seconds "$binary" \
        --gtest_filter=SessionChaos.RandomCallsUnderRandomKillsKeepTheModel >"$log" 2>&1; then
        status=passed
    else
        status=FAILED
        failed=$((failed + 1))
    fi
    grep '^SessionChaos seed=.* seconds=' "$log" | sed "s/^/$status: /" || echo "$status: seed=$seed (no counts)"
    if [ "$status" = FAILED ]; then
        # The disagreement and the calls before it.
        sed -n '/Failure$/,/^\[  FAILED  \]/p' "$log" | head -80
    fi
    cat "$log" >>"$out/all"
done

# The sums over the seeds: every key=value count of the lines above.
grep '^SessionChaos seed=.* seconds=' "$out/all" | awk '
    {
        for (i = 1; i <= NF; ++i) {
            if (split($i, kv, "=") != 2 || kv[1] == "seed") continue
            gsub(/[()]/, "", kv[1]); gsub(/[()]/, "", kv[2])
            if (!(kv[1] in sum)) order[++n] = kv[1]
            sum[kv[1]] += kv[2]
        }
    }
    END {
        line = "chaos.sh: all seeds:"
        for (i = 1; i <= n; ++i) line = line " " order[i] "=" sum[order[i]]
        print line
    }'
if [ "$failed" -gt 0 ]; then
    echo "chaos.sh: $failed of ${#seeds[@]} seeds found a disagreement" >&2
    exit 1
fi
echo "chaos.sh: no disagreement"
