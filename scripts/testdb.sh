#!/usr/bin/env bash
# Throwaway MariaDB for tests and the demo: its own data directory, loopback only.
#   scripts/testdb.sh start|stop|status|dsn|pid
# Settings (environment): SQLREL_TESTDB_DIR (data directory, default build/testdb),
# SQLREL_TEST_PORT (default 33306), SQLREL_TEST_SOCKET, SQLREL_TEST_PASSWORD, and
# SQLREL_TESTDB_ARGS: further server options, separated by blanks, after the defaults (so
# they override them); the tests' second server, configured otherwise, is started this way.
# Users: sqlrel (every privilege) and sqlrel_plain (the test database only: the server runs
# init_connect for it, which it skips for users with SUPER or CONNECTION ADMIN).
# SQLREL_TESTDB_PORT_SETTING: the setting to name when the port or socket is taken, for a
# script that sets both from a port setting of its own (the demo: SQLREL_DEMO_PORT).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${SQLREL_TESTDB_DIR:-$here/build/testdb}
port=${SQLREL_TEST_PORT:-33306}
sock=${SQLREL_TEST_SOCKET:-/tmp/sqlrel-test-$port.sock}
password=${SQLREL_TEST_PASSWORD:-sqlrel-test-pw}
pidfile=$dir/mariadbd.pid
db=sqlrel_test
user=sqlrel
plain_user=sqlrel_plain
read -ra extra_args <<<"${SQLREL_TESTDB_ARGS:-}"
# A time zone with daylight saving time, loaded into the server's time zone tables.
dst_zone=Europe/Berlin

find_tool() {
    local t
    for t in "$@"; do
        if command -v "$t" >/dev/null 2>&1; then command -v "$t"; return 0; fi
        if [ -x "/usr/sbin/$t" ]; then echo "/usr/sbin/$t"; return 0; fi
    done
    echo "testdb: none of $* found; run scripts/deps.sh" >&2
    exit 1
}

running() {
    [ -f "$pidfile" ] || return 1
    local pid
    pid=$(cat "$pidfile" 2>/dev/null) || return 1
    [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null
}

client() {
    "$(find_tool mariadb mysql)" --no-defaults -S "$sock" -uroot "$@"
}

dsn() {
    echo "$user:$password@$db/127.0.0.1:$port"
}

# Starts the server and waits until it answers. Status 2: it could not bind its port.
launch() {
    rm -f "$sock"
    # What this start writes to the log: the part after its present end.
    local logged
    logged=$(stat -c %s "$dir/error.log" 2>/dev/null || echo 0)
    # Temporary files in a folder of this server's own: a server that starts removes the temporary
    # tables it finds in its folder, also those of another server's bootstrap running beside it.
    mkdir -p "$dir/tmp"
    TMPDIR="$dir/tmp" "$(find_tool mariadbd mysqld)" --no-defaults --datadir="$dir/data" --port="$port" \
        --bind-address=127.0.0.1 --socket="$sock" --pid-file="$pidfile" \
        --log-error="$dir/error.log" --skip-name-resolve --character-set-server=utf8mb4 \
        --collation-server=utf8mb4_general_ci --innodb-buffer-pool-size=256M \
        --max-allowed-packet=64M "${extra_args[@]}" "${asroot[@]}" >/dev/null 2>&1 &
    local server=$! i
    for i in $(seq 1 300); do
        if ! kill -0 "$server" 2>/dev/null; then
            if tail -c +"$((logged + 1))" "$dir/error.log" | grep -q 'Bind on TCP/IP port'; then return 2; fi
            echo "testdb: server exited at start; see $dir/error.log" >&2
            tail -20 "$dir/error.log" >&2 || true
            return 1
        fi
        if running && client -e 'SELECT 1' >/dev/null 2>&1; then break; fi
        if [ "$i" = 300 ]; then
            echo "testdb: server did not start; see $dir/error.log" >&2
            tail -20 "$dir/error.log" >&2 || true
            return 1
        fi
        sleep 0.1
    done
}

start() {
    if running; then
        dsn
        return 0
    fi
    mkdir -p "$dir"
    local asroot=()
    [ "$(id -u)" = 0 ] && asroot=(--user=root)
    if [ ! -d "$dir/data/mysql" ]; then
        rm -rf "$dir/data"
        mkdir -p "$dir/tmp"
        TMPDIR="$dir/tmp" "$(find_tool mariadb-install-db mysql_install_db)" --no-defaults --datadir="$dir/data" \
            --auth-root-authentication-method=normal --skip-test-db "${asroot[@]}" \
            >"$dir/install.log" 2>&1 || { cat "$dir/install.log" >&2; exit 1; }
    fi
    # Another server on our port or socket (one started from another directory) is not ours to
    # replace: refuse instead of removing its socket.
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
        echo "testdb: port $port is in use by another server; stop it or set" \
            "${SQLREL_TESTDB_PORT_SETTING:-SQLREL_TEST_PORT} to another port" >&2
        exit 1
    fi
    if [ -S "$sock" ] && client -e 'SELECT 1' >/dev/null 2>&1; then
        echo "testdb: socket $sock belongs to a running server; stop it or set" \
            "${SQLREL_TESTDB_PORT_SETTING:-SQLREL_TEST_SOCKET} to another one" >&2
        exit 1
    fi
    # A test port lies in the kernel's range for outgoing connections: a client socket of this
    # machine may hold it for a moment, and the server then cannot bind it. Such a start is tried
    # again a few times before it counts as failed.
    local attempt launched
    for attempt in 1 2 3 4 5; do
        launch && launched=0 || launched=$?
        [ "$launched" = 0 ] && break
        [ "$launched" = 2 ] || exit 1
        echo "testdb: port $port is held by another socket (start $attempt of 5):" >&2
        (command -v ss >/dev/null && ss -tanp | grep -F ":$port " >&2) || true
        [ "$attempt" -lt 5 ] || { tail -20 "$dir/error.log" >&2; exit 1; }
        sleep 2
    done
    client <<SQL
CREATE DATABASE IF NOT EXISTS $db CHARACTER SET utf8mb4;
CREATE USER IF NOT EXISTS '$user'@'127.0.0.1' IDENTIFIED BY '$password';
CREATE USER IF NOT EXISTS '$user'@'localhost' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO '$user'@'127.0.0.1';
GRANT ALL PRIVILEGES ON *.* TO '$user'@'localhost';
CREATE USER IF NOT EXISTS '$plain_user'@'127.0.0.1' IDENTIFIED BY '$password';
CREATE USER IF NOT EXISTS '$plain_user'@'localhost' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON $db.* TO '$plain_user'@'127.0.0.1';
GRANT ALL PRIVILEGES ON $db.* TO '$plain_user'@'localhost';
FLUSH PRIVILEGES;
SQL
    load_dst_zone
    dsn
}

# Loads the daylight saving zone once per data directory (when the system has its zone file).
load_dst_zone() {
    local file=/usr/share/zoneinfo/$dst_zone
    [ -f "$file" ] || return 0
    [ "$(client -N -e "SELECT COUNT(*) FROM mysql.time_zone_name WHERE Name = '$dst_zone'")" = 0 ] || return 0
    "$(find_tool mariadb-tzinfo-to-sql mysql_tzinfo_to_sql)" "$file" "$dst_zone" 2>/dev/null | client mysql
}

stop() {
    running || return 0
    local pid
    pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null || true
    local i
    for i in $(seq 1 300); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
}

case "${1:-}" in
    start) start ;;
    stop) stop ;;
    status)
        if running; then echo "running (pid $(cat "$pidfile")): $(dsn)"; else echo "stopped"; exit 1; fi ;;
    dsn) dsn ;;
    pid)
        if running; then cat "$pidfile"; else echo "stopped" >&2; exit 1; fi ;;
    *) echo "usage: $0 start|stop|status|dsn|pid" >&2; exit 2 ;;
esac
