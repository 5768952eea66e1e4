#!/usr/bin/env bash
# Server tests of sqlrel-gen against the throwaway test server (CTest runs them with its
# environment). Each run works in a fresh database of its own, dropped at the end.
#
#   gen_server_test.sh golden SQLREL_GEN DDL GOLDEN [OPTION...]
#       the class printed (with the options) for the DDL's table (its first CREATE TABLE) equals
#       GOLDEN byte for byte, on standard output and with -o, and --debug 2 shows no password
#   gen_server_test.sh errors SQLREL_GEN
#       unmappable columns, colliding names, a missing table, a refused login and usage
#       errors fail with a clear message and their exit status, never showing the password
set -euo pipefail

# SQLREL_EMULATOR: the command that runs the programs of a cross build (empty: run them directly).
read -r -a emulator <<<"${SQLREL_EMULATOR:-}"
mode=${1:?mode: golden or errors}
gen=${2:?path of sqlrel-gen}
dsn=${SQLREL_TEST_DSN:-}
if [ -z "$dsn" ]; then
    echo "SQLREL_TEST_DSN is not set: start the test server with 'scripts/testdb.sh start' and" \
        "export SQLREL_TEST_DSN=<the connection string it prints>, or run the tests through ctest" >&2
    exit 1
fi

# user:password@database/host:port
user=${dsn%%:*}
rest=${dsn#*:}
password=${rest%%@*}
rest=${rest#*@}
location=${rest#*/}
host=${location%%:*}
port=${location##*:}

client=$(command -v mariadb || command -v mysql || true)
if [ -z "$client" ]; then
    echo "no mariadb client found; run scripts/deps.sh" >&2
    exit 1
fi
# utf8mb4, as the DDL files are written.
sql() { MYSQL_PWD=$password "$client" --no-defaults --default-character-set=utf8mb4 -h "$host" -P "$port" -u "$user" "$@"; }

work=$(mktemp -d)
schema=sqlrel_gen_$$_$RANDOM
cleanup() {
    sql -e "DROP DATABASE IF EXISTS \`$schema\`" || true
    rm -rf "$work"
}
trap cleanup EXIT
sql -e "CREATE DATABASE \`$schema\` CHARACTER SET utf8mb4"
gen_dsn="$user:$password@$schema/$host:$port"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Runs sqlrel-gen; its status in $rc, its output in $work/out and $work/err.
run() {
    set +e
    "${emulator[@]}" "$gen" "$@" >"$work/out" 2>"$work/err"
    rc=$?
    set -e
}

no_password() {
    local what=$1 secret=$2
    if grep -qF -- "$secret" "$work/out" "$work/err"; then fail "$what: the password appears in the output"; fi
}

expect_error() {
    local what=$1 status=$2 text=$3
    if [ "$rc" != "$status" ]; then fail "$what: exit status $rc, expected $status"; fi
    if ! grep -qF -- "$text" "$work/err"; then
        fail "$what: standard error lacks: $text"
        sed 's/^/    /' "$work/err" >&2
    fi
    if [ "$status" = 1 ] && [ -s "$work/out" ]; then fail "$what: a class was printed despite the error"; fi
}

case "$mode" in
golden)
    ddl=${3:?DDL file}
    golden=${4:?golden header}
    shift 4
    table=$(sed -n 's/^CREATE TABLE \([A-Za-z0-9_]*\).*/\1/p' "$ddl" | head -n 1)
    [ -n "$table" ] || { echo "$ddl holds no CREATE TABLE" >&2; exit 1; }
    sql "$schema" <"$ddl"
    run "$@" "$gen_dsn" "$table"
    if [ "$rc" != 0 ]; then
        fail "sqlrel-gen exited with $rc"
        cat "$work/err" >&2
    elif ! cmp -s "$golden" "$work/out"; then
        fail "the generated class differs from $golden (regenerate it with: sqlrel-gen $* <connection> $table)"
        diff -u "$golden" "$work/out" >&2 || true
    fi
    run -o "$work/written.h" --debug 2 "$@" "$gen_dsn" "$table"
    if [ "$rc" != 0 ] || ! cmp -s "$golden" "$work/written.h"; then fail "-o did not write the class"; fi
    if ! grep -q "CONNECTION PARAMETERS" "$work/err"; then fail "--debug 2 showed no session output"; fi
    no_password "--debug 2" "$password"
    ;;
errors)
    sql "$schema" -e "CREATE TABLE bad (id INT PRIMARY KEY, status ENUM('new','done'), born DATE,
        flags BIT(3), took TIME, line LINESTRING, precise DECIMAL(20,2), stamp DATETIME(3),
        \`unit price\` DOUBLE, unit_price DOUBLE, \`2nd\` INT)"
    run --strict "$gen_dsn" bad
    expect_error "unmappable" 1 "cannot generate a class for the table \`bad\`:"
    for text in \
        "column \`status\` has the type enum('new','done'), which sqlrel-gen cannot map" \
        "column \`born\` has the type date, which sqlrel-gen cannot map" \
        "column \`flags\` has the type bit(3), which sqlrel-gen cannot map" \
        "column \`took\` has the type time, which sqlrel-gen cannot map" \
        "column \`line\` has the type linestring, which sqlrel-gen cannot map" \
        "column \`precise\` has the type decimal(20,2), which sqlrel-gen cannot map" \
        "column \`stamp\` has the type datetime(3), which sqlrel-gen cannot map" \
        "columns \`unit price\` and \`unit_price\` both make the member name unit_price" \
        "column \`2nd\` cannot make a C++ identifier: it starts with a digit"; do
        if ! grep -qF -- "$text" "$work/err"; then fail "unmappable: standard error lacks: $text"; fi
    done
    # Without --strict those types are read as text or bytes; only the names stop the class.
    run "$gen_dsn" bad
    expect_error "names without --strict" 1 "both make the member name unit_price"
    if grep -qF "cannot map" "$work/err"; then fail "without --strict a type was refused"; fi
    no_password "unmappable" "$password"

    # Nothing is written to -o when the class cannot be made.
    run --strict -o "$work/Bad.h" "$gen_dsn" bad
    expect_error "unmappable with -o" 1 "which sqlrel-gen cannot map"
    if [ -e "$work/Bad.h" ]; then fail "-o wrote a file despite the error"; fi

    run "$gen_dsn" no_such_table
    expect_error "missing table" 1 "the database \`$schema\` has no table \`no_such_table\`"
    no_password "missing table" "$password"

    # The table name is a literal in the statements: a quote in it cannot change them.
    run "$gen_dsn" "x' OR '1'='1"
    expect_error "quoted table name" 1 "has no table \`x' OR '1'='1\`"

    secret=wrong-secret-pw-$$
    run "$user:$secret@$schema/$host:$port" bad
    expect_error "refused login" 1 "cannot read the table from the server: mysql_real_connect failed"
    no_password "refused login" "$secret"

    run
    expect_error "no arguments" 2 "Usage: sqlrel-gen [options] CONNECTION TABLE"
    run --base ASThing "$gen_dsn" bad
    expect_error "bad base class" 2 "the base class must be ASDomain"
    run "$user:$secret" bad
    expect_error "connection string without database" 2 "the connection string must have the form"
    no_password "connection string without database" "$secret"
    run --help
    if [ "$rc" != 0 ] || ! grep -qF "Usage: sqlrel-gen" "$work/out"; then fail "--help"; fi
    ;;
*)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac

if [ "$failures" != 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all checks passed"
