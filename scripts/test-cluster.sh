#!/usr/bin/env bash
# The cluster tier: starts the three-node cluster of scripts/cluster.sh from scratch, runs the
# inventory example through its proxy, then the failover table: for each case a writer inserts
# numbered rows through one session while the failure happens, and counts them on every
# surviving node. Prints per case the rows done, exceptions by code, rows missing and rows
# twice, and fails when a case breaks its rule. Stops everything and removes the cluster's data,
# also on failure, keeping the nodes' logs in <build dir>/cluster-logs.
#   scripts/test-cluster.sh [build dir]     (a configured and built tree; default build)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
build=${1:-${SQLREL_BUILD_DIR:-$here/build}}
build=$(cd "$build" && pwd)
export SQLREL_CLUSTER_DIR=${SQLREL_CLUSTER_DIR:-$build/cluster}
export SQLREL_CLUSTER_PORT=${SQLREL_CLUSTER_PORT:-34100}
base=$SQLREL_CLUSTER_PORT
cluster=$here/scripts/cluster.sh
client=$(command -v mariadb || command -v mysql)
tier_started=$SECONDS

cmake --build "$build" -j 2 --target cluster_failover corvind sqlrel >/dev/null
writer=$build/tests/cluster_failover

finish() {
    local status=$?
    "$cluster" stop || true
    rm -rf "$build/cluster-logs"
    "$cluster" save-logs "$build/cluster-logs" || true
    "$cluster" wipe >/dev/null 2>&1 || true
    echo "cluster tier: $((SECONDS - tier_started)) s"
    exit $status
}
trap finish EXIT
trap 'exit 1' INT TERM HUP

"$cluster" wipe >/dev/null 2>&1 || true
started=$SECONDS
dsn=$("$cluster" start)
echo "cluster started in $((SECONDS - started)) s: three nodes on ports $((base + 1))-$((base + 3)), proxy on $base"
password=${dsn#*:}
password=${password%%@*}

sql() {
    local port=$1
    shift
    MYSQL_PWD=$password "$client" --no-defaults --protocol=tcp -h127.0.0.1 -P"$port" -usqlrel -N -B sqlrel_test -e "$*"
}
wait_cluster_size() {
    local want=$1 node=$2 i
    for i in $(seq 1 300); do
        [ "$(sql $((base + node)) "SHOW STATUS LIKE 'wsrep_cluster_size'" 2>/dev/null | cut -f2)" = "$want" ] &&
            return 0
        sleep 0.2
    done
    echo "cluster size $want not reached on node $node" >&2
    return 1
}
# The node the proxy sends connections to.
node_in_use() {
    sql "$base" "SELECT @@wsrep_node_name" | sed 's/node//'
}

echo
echo "== The inventory example through the proxy"
sanitize=$(sed -n 's/^SQLREL_SANITIZE:BOOL=//p' "$build/CMakeCache.txt")
example_args=("-DCMAKE_BUILD_TYPE=Debug")
if [ "$sanitize" = ON ]; then
    example_args+=("-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
        "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined")
fi
# The sequence connection uses the client library's default port: the proxy's.
SQLREL_TEST_DSN=$dsn MYSQL_TCP_PORT=$base \
    examples/demo_test.sh "$build" "$build/bin/src/ostragend/corvind" "$build/cluster-example" "${example_args[@]}" \
    >"$build/cluster-example.log" 2>&1 || { tail -40 "$build/cluster-example.log"; exit 1; }
tail -1 "$build/cluster-example.log"

failures=0
# Runs the writer for one case; the remaining arguments go to the writer after the table.
case_no=0
run_case() {
    local title=$1
    shift
    case_no=$((case_no + 1))
    table=sqlrel_failover_$case_no
    sql "$base" "DROP TABLE IF EXISTS $table; CREATE TABLE $table (id BIGINT AUTO_INCREMENT PRIMARY KEY, n INT NOT NULL)"
    echo
    echo "== Case $case_no: $title"
    out=$build/cluster-case-$case_no.out
    "$writer" "$dsn" "$table" "$@" >"$out" 2>"$build/cluster-case-$case_no.err" || true
    cat "$out"
}
value() { sed -n "s/^$1: //p" "$out"; }
check() {
    if eval "$1"; then echo "  ok: $2"; else echo "  FAILED: $2"; failures=$((failures + 1)); fi
}
live_ports() {
    local n ports=""
    for n in 1 2 3; do
        [ "$n" = "${1:-0}" ] && continue
        ports+="${ports:+,}$((base + n))"
    done
    echo "$ports"
}

# 1. kill -9 of the node in use, autocommit.
victim=$(node_in_use)
(sleep 2; "$cluster" kill "$victim") &
run_case "kill -9 of the node in use (node $victim), autocommit on" 300 20 on 1 "$(live_ports "$victim")"
wait
# A statement in flight when the node dies may have run: it gives code 102 and is not sent
# again. Every other statement rides through.
check '[[ "$(value "exceptions by code")" =~ ^(none|102\ x1)$ ]]' "no exception but for a statement in flight"
check '[ "$(value "rows missing")" = 0 ] && [ "$(value "rows twice")" = 0 ]' "every row present exactly once on every node"
killed=$victim

# 2. kill -9 of the node in use, transactions of 10 rows.
"$cluster" restart "$killed" >/dev/null 2>&1
wait_cluster_size 3 "$killed"
victim=$(node_in_use)
(sleep 2; "$cluster" kill "$victim") &
run_case "kill -9 of the node in use (node $victim), autocommit off, commit every 10" 300 20 off 10 "$(live_ports "$victim")"
wait
check '[ "$(value "exceptions by code")" = "102 x1" ]' "one code 102"
check '[ "$(value "rows missing")" = 0 ] && [ "$(value "rows twice")" = 0 ]' "every committed row present exactly once"
check '[ "$(value "abandoned present")" = 0 ]' "the abandoned batch absent"
killed=$victim

# 3. the node in use cut off the group.
"$cluster" restart "$killed" >/dev/null 2>&1
wait_cluster_size 3 "$killed"
victim=$(node_in_use)
(sleep 2; "$cluster" isolate "$victim") &
run_case "the node in use (node $victim) isolated, autocommit on" 400 20 on 1 "$(live_ports "$victim")"
wait
check '[ "$(value "rows missing")" = 0 ]' "every row counted as done is present"
check '[ "$(value "rows twice")" = 0 ]' "none twice"
check '[ "$(value "rows done")" -gt 0 ]' "the session moved to a healthy node"
"$cluster" isolate "$victim" 0
wait_cluster_size 3 "$victim"

# 4. a long insert whose connection the proxy cuts mid-statement.
(sleep 0.8; "$cluster" cut) &
run_case "a 2 s insert whose connection the proxy cuts after 0.8 s, autocommit on" 1 0 on 1 "$(live_ports)" \
    "INSERT INTO sqlrel_failover_4 (n) SELECT 1 FROM DUAL WHERE SLEEP(2) = 0"
wait
check '[ "$(value "exceptions by code")" = "102 x1" ]' "code 102"
check '[ "$(value "rows twice")" = 0 ] && [ "$(value "rows present")" -le 1 ]' "the row present at most once"

# 5. a proxy that cuts every connection idle for 1 s, a 2 s insert.
cutting_dsn=${dsn%:*}:$((base + 5))
dsn_saved=$dsn
dsn=$cutting_dsn
run_case "a proxy that cuts connections after 1 s, a 2 s insert, autocommit on" 1 0 on 1 "$(live_ports)" \
    "INSERT INTO sqlrel_failover_5 (n) SELECT 1 FROM DUAL WHERE SLEEP(2) = 0"
dsn=$dsn_saved
check '[ "$(value "exceptions by code")" = "102 x1" ]' "the lost-connection error"
check 'awk "{ exit !(\$3 < 5) }" <<<"$(grep "^calls took" "$out")"' "the call returned within a few seconds"
check '[ "$(value "rows present")" -le 2 ]' "at most 2 rows"

# 6. the killed node restarted: incremental transfer, the same rows everywhere.
echo
echo "== Case 6: the killed node (node $killed) restarted"
restart_log=$("$cluster" restart "$killed" 2>&1 | tail -1)
echo "$restart_log"
wait_cluster_size 3 "$killed"
sums=()
for n in 1 2 3; do
    sum=$(sql $((base + n)) "SET SESSION wsrep_sync_wait = 1; CHECKSUM TABLE sqlrel_failover_1, sqlrel_failover_2, sqlrel_failover_3" |
        cut -f2 | tr '\n' ' ')
    echo "node $n checksums: $sum"
    sums+=("$sum")
done
check '[[ "$restart_log" == *"incremental transfer"* ]]' "it rejoins by incremental transfer"
check '[ "${sums[0]}" = "${sums[1]}" ] && [ "${sums[1]}" = "${sums[2]}" ]' "all nodes hold the same rows"

echo
if [ "$failures" != 0 ]; then
    echo "cluster tier: $failures checks failed"
    exit 1
fi
echo "cluster tier: every case kept its rule"
