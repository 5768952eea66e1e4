#!/usr/bin/env bash
# shellcheck disable=SC2016  # backquotes in the patterns are quoted table names
# The demo as a test: installs a build into a scratch prefix, runs scripts/demo-run.sh with it
# on the test server (SQLREL_TEST_DSN) and checks the line that proves each step, then runs
# the example once more with SQLREL_DEBUG=2 and checks that the statements are shown. With
# SQLREL_GEN naming sqlrel-gen, it also checks that the example's record classes are the
# generator's output.
#
#   examples/demo_test.sh <build dir> <corvind> <work dir> [CMake arguments for the example...]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$1
corvind=$2
work=$3
shift 3
if [ -z "${SQLREL_TEST_DSN:-}" ]; then
    echo "demo_test: SQLREL_TEST_DSN is not set; start the test server with scripts/testdb.sh start" \
        "(or run the test through ctest, whose testdb fixture starts it)" >&2
    exit 1
fi
rm -rf "$work"
mkdir -p "$work"
# SQLREL_EMULATOR: the command that runs the programs of a cross build (empty: run them directly).
read -r -a emulator <<<"${SQLREL_EMULATOR:-}"

# The example leaves its tables behind, as an application does; the test drops them again
# with the DROP statements of schema.sql.
drop_tables() {
    local user=${SQLREL_TEST_DSN%%:*} rest=${SQLREL_TEST_DSN#*:}
    local password=${rest%%@*} location=${rest#*@}
    local database=${location%%/*} address=${location#*/}
    local host=${address%%:*} port=${address#*:}
    grep '^DROP TABLE' "$here/examples/inventory/schema.sql" |
        MYSQL_PWD=$password "$(command -v mariadb || command -v mysql)" --no-defaults --protocol=tcp \
            -h "$host" -P "${port%%/*}" -u "$user" "$database" ||
        echo "demo_test: could not drop the example's tables" >&2
}
trap drop_tables EXIT
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log"
export SQLREL_DSN=$SQLREL_TEST_DSN
unset SQLREL_DEBUG

status=0
"$here/scripts/demo-run.sh" "$work/prefix" "$corvind" "$work" "$@" >"$work/demo.out" 2>&1 || status=$?
cat "$work/demo.out"
if [ "$status" != 0 ]; then
    echo "demo_test: demo-run.sh failed with status $status" >&2
    exit 1
fi

failed=0
# Every pattern must match a whole line of the output.
expect() {
    local file=$1 pattern=$2
    if ! grep -Eq -- "^$pattern\$" "$file"; then
        echo "demo_test: missing in $(basename "$file"): $pattern" >&2
        failed=1
    fi
}

out=$work/demo.out
# Keys from AUTO_INCREMENT are not assumed consecutive: a cluster steps them by its size.
expect "$out" 'schema +7 tables created from schema\.sql \([0-9]+ statements\)'
expect "$out" 'insert +5 categories, 3 suppliers, 10 items; item keys [0-9]+\.\.[0-9]+ from AUTO_INCREMENT'
expect "$out" 'select +item [0-9]+ by key: TL-0003 Cordless drill, 89\.00, 8 in stock'
expect "$out" 'update +item [0-9]+ restocked: 8 -> 20 in stock \(1 row\)'
expect "$out" 'delete +category Lighting deleted \(1 row\); category Garden refused, still referenced by items \(code 100\)'
expect "$out" ' +[0-9]+ +TL-0003 +Cordless drill +Tools +Nordic Tools +89\.00 +20'
expect "$out" ' +[0-9]+ +GD-0002 +Pruning shears +Garden +- +15\.50 +28'
expect "$out" 'list +10 items read through one cursor joining inv_item and inv_category'
expect "$out" 'cache +8 supplier look-ups ran 3 statements for 3 suppliers; looking up Nordic Tools again ran 0'
expect "$out" ' +Tools +Nordic Tools +3 +85'
expect "$out" ' +Garden +Baltic Garden +1 +30'
expect "$out" ' +Garden +\(none\) +1 +28'
expect "$out" 'report +3 groups from one statement: join, LEFT JOIN, GROUP BY, HAVING, ORDER BY, LIMIT'
expect "$out" 'prices +Tools \+10%: 3 items updated by one statement; Claw hammer now 13\.75'
expect "$out" 'cleanup +2 discontinued items without stock deleted by one statement'
expect "$out" ' +1001 +Ada Lovelace +3 +170\.40'
expect "$out" 'orders +3 orders numbered 1001\.\.1003 from the sequence inv_order_seq; stock reduced'
expect "$out" 'bulk +3000 lines of order 1004 inserted by InsertAll in [0-9]+ statement\(s\) and committed; the table holds 3000 of them'
expect "$out" 'archive +Baltic Garden re-rated 4\.1 -> 4\.4 -> 4\.6 through the cache; inv_supplierArc keeps 1 copy: Baltic Garden rated 4\.1'
expect "$out" ' +2 +Chef.s knife +1 +45\.00 +45\.00'
expect "$out" 'legacy +order 1001 read back through ORDBMS::old_cursor: 3 lines, total 170\.40'
expect "$out" 'done +every step committed'
expect "$out" 'corvind started: ready, pid [0-9]+ \(from .*/qzagend\.pid\)'
expect "$out" ' +[0-9]+ +1 \[gend\]'
expect "$out" '  .* director "gend" initialised: 0'
expect "$out" 'corvind stopped: pid [0-9]+ is gone and qzagend\.pid was removed'
expect "$out" '  .* corvind\[[0-9]+\] <2> main \(main\.cpp:[0-9]+\): Exiting'

# Again with the statements shown: the run starts from scratch (the schema is re-created),
# and every kind of statement appears on standard error.
debug=$work/debug.out
status=0
SQLREL_DEBUG=2 "${emulator[@]}" "$work/inventory/inventory" "$SQLREL_DSN" >"$work/debug.stdout" 2>"$debug" || status=$?
if [ "$status" != 0 ]; then
    cat "$work/debug.stdout" "$debug"
    echo "demo_test: the example failed with SQLREL_DEBUG=2 (status $status)" >&2
    exit 1
fi
expect "$work/debug.stdout" 'sqlrel inventory example: .* \(debug level 2\)'
expect "$work/debug.stdout" 'done +every step committed'
expect "$debug" 'SESSION [0-9]+ EXECUTE CREATE TABLE inv_item \('
expect "$debug" 'SESSION [0-9]+ EXECUTE INSERT INTO `inv_item` \(`sku`, .*'
expect "$debug" 'SESSION [0-9]+ EXECUTE SELECT .* LEFT JOIN `inv_supplier` .* HAVING .* ORDER BY .* LIMIT 3'
expect "$debug" 'SESSION [0-9]+ EXECUTE-> UPDATE `inv_item` .* SET .*'
expect "$debug" 'SESSION [0-9]+ EXECUTE-> DELETE FROM .* USING `inv_item` .*'
expect "$debug" 'SESSION [0-9]+ EXECUTE UPDATE inv_order_seq SET Val=LAST_INSERT_ID\(Val\+1\)'
expect "$debug" 'SESSION [0-9]+ EXECUTE INSERT INTO `inv_supplierArc` .*'
expect "$debug" 'SESSION [0-9]+ EXECUTE \(SELECT P1\.line_no, P2\.name, P1\.qty, P1\.price FROM .*'
expect "$debug" '  Password=\*+'
password=${SQLREL_TEST_DSN#*:}
password=${password%%@*}
if [ -n "$password" ] && grep -qF -- "$password" "$debug" "$work/debug.stdout"; then
    echo "demo_test: the password appears in the output" >&2
    failed=1
fi

# The record classes are the generator's output for the tables the example just created.
if [ -n "${SQLREL_GEN:-}" ]; then
    if "$here/examples/inventory/generate.sh" --check "$SQLREL_GEN" "$SQLREL_DSN"; then
        echo "demo_test: the record classes in examples/inventory/generated are sqlrel-gen's output"
    else
        failed=1
    fi
fi

if grep -Eq 'runtime error:|AddressSanitizer|LeakSanitizer' "$out" "$debug"; then
    echo "demo_test: sanitizer reports in the output" >&2
    failed=1
fi
if [ "$failed" != 0 ]; then
    exit 1
fi
echo "demo_test: every step reported success"
