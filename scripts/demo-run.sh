#!/usr/bin/env bash
# The demo on an installed sqlrel and a running server: builds examples/inventory against the
# installed package as a separate CMake project and runs it, then starts corvind detached with
# the example options of packaging/, shows that it runs and stops it with SIGTERM.
#
#   scripts/demo-run.sh <prefix> <corvind> <work dir> [CMake arguments for the example...]
#
# SQLREL_DSN is the server's connection string. Sequences connect to the client library's
# default port, so MYSQL_TCP_PORT (and MYSQL_UNIX_PORT) must name the same server.
# SQLREL_DEBUG=2 makes the application show every statement it sends. SQLREL_EMULATOR is the
# command that runs the programs of a cross build (empty: run them directly). Nothing is left
# running.
set -euo pipefail

if [ $# -lt 3 ]; then
    echo "usage: $0 <prefix> <corvind> <work dir> [CMake arguments for the example...]" >&2
    exit 2
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
prefix=$(cd "$1" && pwd)
corvind=$2
work=$3
shift 3
if [ -z "${SQLREL_DSN:-}" ]; then
    echo "demo-run: SQLREL_DSN is not set; start a server with scripts/testdb.sh start" >&2
    exit 2
fi
if [ ! -x "$corvind" ]; then
    echo "demo-run: no corvind executable at $corvind" >&2
    exit 2
fi
mkdir -p "$work"
work=$(cd "$work" && pwd)

read -r -a emulator <<<"${SQLREL_EMULATOR:-}"

section() { printf '\n== %s\n\n' "$*"; }

# Runs a command with its output in a log file; on failure shows the end of the log.
logged() {
    local log=$1
    shift
    if ! "$@" >>"$log" 2>&1; then
        echo "demo-run: failed: $*" >&2
        tail -n 40 "$log" >&2
        exit 1
    fi
}

section "Building examples/inventory against the installed package"
log=$work/inventory-build.log
: >"$log"
logged "$log" cmake -S "$here/examples/inventory" -B "$work/inventory" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_BUILD_TYPE=Release "$@"
logged "$log" cmake --build "$work/inventory" -j "$(nproc 2>/dev/null || echo 2)"
echo "find_package(sqlrel) in $prefix; built $work/inventory/inventory"

section "Running the inventory application"
echo "\$ inventory --bulk \"\$SQLREL_DSN\"    (SQLREL_DEBUG=${SQLREL_DEBUG:-0})"
echo
"${emulator[@]}" "$work/inventory/inventory" --bulk "$SQLREL_DSN"

section "Starting corvind detached (options from packaging/corvind.options)"
instance=$work/corvind
rm -rf "$instance"
mkdir -p "$instance/state" "$instance/log"
# The example options with the instance base and the log file in this scratch folder.
sed -e "s|^base = .*|base = $instance/state|" -e "s|^file = .*|file = $instance/log/corvind.log|" \
    "$here/packaging/corvind.options" >"$instance/corvind.options"
pidfile=$instance/state/qzagend.pid
logfile=$instance/log/corvind.log
daemon=

# Stops the daemon if it still runs, whatever ended this script.
stop_daemon() {
    local pid=$daemon i
    [ -n "$pid" ] || { [ -f "$pidfile" ] && pid=$(cat "$pidfile"); } || true
    [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
    kill -TERM "$pid" 2>/dev/null || true
    for i in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
}
trap stop_daemon EXIT
trap 'exit 1' INT TERM HUP

grep -E '^(service|debug|base|file) =' "$instance/corvind.options" | sed 's/^/  /'
echo "\$ corvind $instance/corvind.options"
if ! "${emulator[@]}" "$corvind" "$instance/corvind.options"; then
    echo "demo-run: corvind did not start; its log:" >&2
    cat "$logfile" >&2 2>/dev/null || true
    exit 1
fi
daemon=$(cat "$pidfile")
echo "corvind started: ready, pid $daemon (from $pidfile)"
# The title replaces the command line and the process name. Under an emulator only the name
# shows: the command line other processes see is the emulator's own.
shown=args
[ ${#emulator[@]} -eq 0 ] || shown=comm
title=$(ps -o "$shown=" -p "$daemon") || { echo "demo-run: corvind (pid $daemon) is not running" >&2; exit 1; }
echo "\$ ps -o pid,ppid,$shown -p $daemon"
ps -o "pid,ppid,$shown" -p "$daemon" | sed 's/^/  /'
case "$title" in
    *"[gend]"*) ;;
    *) echo "demo-run: corvind does not show the [gend] title" >&2; exit 1 ;;
esac
echo "log ($logfile):"
sed 's/^/  /' "$logfile"

section "Stopping corvind with SIGTERM"
lines=$(wc -l <"$logfile")
kill -TERM "$daemon"
for i in $(seq 1 100); do
    if ! kill -0 "$daemon" 2>/dev/null && [ ! -e "$pidfile" ]; then break; fi
    if [ "$i" = 100 ]; then
        echo "demo-run: corvind (pid $daemon) did not stop within 10 s" >&2
        exit 1
    fi
    sleep 0.1
done
echo "corvind stopped: pid $daemon is gone and $(basename "$pidfile") was removed"
echo "log, new lines:"
tail -n +"$((lines + 1))" "$logfile" | sed 's/^/  /'
daemon=
