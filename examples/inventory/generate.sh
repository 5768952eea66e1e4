#!/usr/bin/env bash
# Regenerates the record classes in generated/ with sqlrel-gen: creates the tables of
# schema.sql on a throwaway MariaDB and writes one header per table, exactly as the tool
# prints it.
#
#   examples/inventory/generate.sh [sqlrel-gen executable]
#   examples/inventory/generate.sh --check <sqlrel-gen executable> <connection string>
#
# Without an executable sqlrel-gen is built from this repository in build-gen/
# (SQLREL_GEN_BUILD_DIR). The server listens on 127.0.0.1:33326 (SQLREL_GEN_PORT), keeps its
# data in the build folder and is stopped again at the end.
#
# --check compares what sqlrel-gen prints for the tables on the given server (where the
# example has created them) with the committed headers, and fails on any difference.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)

# SQLREL_EMULATOR: the command that runs the programs of a cross build (empty: run them directly).
read -r -a emulator <<<"${SQLREL_EMULATOR:-}"

# Table, class and base class of every record class the example uses.
classes() {
    cat <<'TABLES'
inv_category Category ASDomain
inv_supplier Supplier ASCache
inv_item Item ASDomain
inv_order Order ASDomain
inv_order_line OrderLine ASDomain
TABLES
}

if [ "${1:-}" = "--check" ]; then
    if [ $# -ne 3 ]; then
        echo "usage: $0 --check <sqlrel-gen executable> <connection string>" >&2
        exit 2
    fi
    gen=$2
    dsn=$3
    differ=0
    while read -r table class base; do
        if ! "${emulator[@]}" "$gen" --class "$class" --base "$base" "$dsn" "$table" | diff -u "$here/generated/$class.h" -; then
            echo "generate: generated/$class.h is not what sqlrel-gen prints for $table; run $0" >&2
            differ=1
        fi
    done < <(classes)
    exit $differ
fi

build=${SQLREL_GEN_BUILD_DIR:-$root/build-gen}
port=${SQLREL_GEN_PORT:-33326}
if [ $# -ge 1 ]; then
    gen=$1
else
    "$root/scripts/deps.sh"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSQLREL_BUILD_TESTS=OFF \
        -DSQLREL_BUILD_BENCH=OFF -DSQLREL_BUILD_DAEMON=OFF >/dev/null
    cmake --build "$build" --target sqlrel-gen -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
    gen=$build/tools/sqlrel-gen
fi
if [ ! -x "$gen" ]; then
    echo "generate: no sqlrel-gen executable at $gen" >&2
    exit 2
fi
client=$(command -v mariadb || command -v mysql) || {
    echo "generate: no mariadb client; run scripts/deps.sh" >&2
    exit 1
}

export SQLREL_TESTDB_DIR=$build/testdb
export SQLREL_TEST_PORT=$port
export SQLREL_TEST_SOCKET=/tmp/sqlrel-gen-$port.sock
export SQLREL_TESTDB_PORT_SETTING=SQLREL_GEN_PORT
# The library's sequence connection uses the client library's default port and socket.
export MYSQL_TCP_PORT=$port
export MYSQL_UNIX_PORT=$SQLREL_TEST_SOCKET
mkdir -p "$build"
trap '"$root/scripts/testdb.sh" stop || true' EXIT
trap 'exit 1' INT TERM HUP
dsn=$("$root/scripts/testdb.sh" start)
"$client" --no-defaults -S "$SQLREL_TEST_SOCKET" -uroot sqlrel_test <"$here/schema.sql"

while read -r table class base; do
    "${emulator[@]}" "$gen" --class "$class" --base "$base" -o "$here/generated/$class.h" "$dsn" "$table"
    echo "generated/$class.h from $table ($base)"
done < <(classes)
