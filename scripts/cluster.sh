#!/usr/bin/env bash
# A three-node synchronous cluster of MariaDB servers on loopback with HAProxy in front, for
# the cluster tests, the cluster benchmark and trying an application against failover.
#   scripts/cluster.sh start        start every node that is down (one at a time) and the proxy
#   scripts/cluster.sh stop         stop the proxy and every node; nothing is left running
#   scripts/cluster.sh status       each node's state and the proxy's view of it
#   scripts/cluster.sh kill N       kill -9 node N
#   scripts/cluster.sh restart N    stop node N (if it runs) and start it again from its
#                                   recovered position, so that it rejoins incrementally
#   scripts/cluster.sh isolate N [0|1]   cut node N off the group (1, default) or rejoin it (0)
#   scripts/cluster.sh cut          the proxy cuts every connection it carries
#   scripts/cluster.sh dsn          the library's connection string through the proxy
#   scripts/cluster.sh save-logs D  copy each node's error and console log into the folder D
#   scripts/cluster.sh wipe         stop and remove every node's data
# Ports (SQLREL_CLUSTER_PORT, default 34100): the proxy on P, node N's SQL on P+N, its group
# traffic on P+10+N, incremental transfer on P+20+N, full transfer on P+30+N; the proxy's
# statistics page on P+40, a second listener that cuts connections idle for 1 s on P+5.
# Data: SQLREL_CLUSTER_DIR (default build/cluster). The servers run as the mysql user, so their
# data must be where that user can reach it: under SQLREL_CLUSTER_DIR when it can (every folder
# above it open to others), otherwise in a folder made for the cluster under /var/tmp, owned by
# mysql, whose path SQLREL_CLUSTER_DIR/nodes-dir keeps and which wipe removes. Run as root.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${SQLREL_CLUSTER_DIR:-$here/build/cluster}
base=${SQLREL_CLUSTER_PORT:-34100}
password=${SQLREL_TEST_PASSWORD:-sqlrel-test-pw}
db=sqlrel_test
user=sqlrel
monitor=sqlrel_monitor
nodes=(1 2 3)
provider=${SQLREL_GALERA_PROVIDER:-/usr/lib/galera/libgalera_smm.so}
proxy_pid=$dir/haproxy.pid
proxy_sock=$dir/haproxy.sock

# The folder holding the nodes' folders: the one the last start chose, or $dir.
nodes_record=$dir/nodes-dir
nodes_root=$dir
if [ -f "$nodes_record" ]; then nodes_root=$(cat "$nodes_record"); fi

sql_port() { echo $((base + $1)); }
group_port() { echo $((base + 10 + $1)); }
node_dir() { echo "$nodes_root/node$1"; }
node_sock() { echo "$(node_dir "$1")/mysqld.sock"; }
node_pid() { echo "$(node_dir "$1")/mysqld.pid"; }
log() { printf 'cluster: %s\n' "$*" >&2; }
die() { log "$*"; exit 1; }

# Before a start: the nodes' folder where the mysql user can reach it (see the top).
choose_nodes_root() {
    [ "$(id -u)" = 0 ] || die "run as root: the servers run as the mysql user, their data is given to it"
    id mysql >/dev/null 2>&1 || die "no mysql user; run scripts/deps.sh"
    mkdir -p "$dir"
    if [ -f "$nodes_record" ] && [ -d "$nodes_root" ]; then return 0; fi
    rm -f "$nodes_record"
    if runuser -u mysql -- test -x "$dir"; then
        nodes_root=$dir
        return 0
    fi
    nodes_root=$(mktemp -d /var/tmp/sqlrel-cluster.XXXXXX)
    chown mysql:mysql "$nodes_root"
    runuser -u mysql -- test -w "$nodes_root" ||
        die "the mysql user cannot write $nodes_root either; give it a folder with SQLREL_CLUSTER_DIR"
    echo "$nodes_root" >"$nodes_record"
    log "the mysql user cannot reach $dir; the nodes' data goes to $nodes_root"
}

find_tool() {
    local t
    for t in "$@"; do
        if command -v "$t" >/dev/null 2>&1; then command -v "$t"; return 0; fi
        if [ -x "/usr/sbin/$t" ]; then echo "/usr/sbin/$t"; return 0; fi
    done
    die "none of $* found; run scripts/deps.sh"
}

server=$(find_tool mariadbd mysqld)
client_bin=$(find_tool mariadb mysql)

client() {
    local n=$1
    shift
    env -u MYSQL_PWD "$client_bin" --no-defaults -S "$(node_sock "$n")" -uroot --connect-timeout=2 "$@"
}

# One status value of node N, empty when the node does not answer.
status_of() {
    client "$1" -N -B -e "SHOW GLOBAL STATUS LIKE '$2'" 2>/dev/null | cut -f2 || true
}

node_running() {
    local pidfile
    pidfile=$(node_pid "$1")
    [ -f "$pidfile" ] || return 1
    local pid
    pid=$(cat "$pidfile" 2>/dev/null) || return 1
    [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null
}

proxy_running() {
    [ -f "$proxy_pid" ] && kill -0 "$(cat "$proxy_pid")" 2>/dev/null
}

any_running() {
    local n
    for n in "${nodes[@]}"; do node_running "$n" && return 0; done
    return 1
}

write_config() {
    local n=$1 d group_list="" m donors=""
    d=$(node_dir "$n")
    for m in "${nodes[@]}"; do group_list+="${group_list:+,}127.0.0.1:$(group_port "$m")"; done
    # The proxy sends writes to the first healthy node; the last nodes give state transfers,
    # so that a rejoin does not pause the node taking writes.
    for m in 3 2 1; do [ "$m" != "$n" ] && donors+="node$m,"; done
    mkdir -p "$d/tmp"
    cat >"$d/my.cnf" <<EOF
[mysqld]
datadir=$d/data
socket=$d/mysqld.sock
pid-file=$d/mysqld.pid
log-error=$d/error.log
tmpdir=$d/tmp
port=$(sql_port "$n")
bind-address=127.0.0.1
user=mysql
skip-name-resolve
character-set-server=utf8mb4
collation-server=utf8mb4_general_ci
innodb_buffer_pool_size=64M
innodb_log_file_size=32M
innodb_flush_log_at_trx_commit=2
innodb_autoinc_lock_mode=2
binlog_format=ROW
default_storage_engine=InnoDB
max_allowed_packet=64M
wsrep_on=ON
wsrep_provider=$provider
wsrep_cluster_name=sqlrel_cluster
wsrep_cluster_address=gcomm://$group_list
wsrep_node_name=node$n
wsrep_node_address=127.0.0.1:$(group_port "$n")
wsrep_node_incoming_address=127.0.0.1:$(sql_port "$n")
wsrep_sst_receive_address=127.0.0.1:$((base + 30 + n))
wsrep_sst_method=rsync
wsrep_sst_donor=$donors
wsrep_mode=REQUIRED_PRIMARY_KEY
wsrep_provider_options="gmcast.listen_addr=tcp://127.0.0.1:$(group_port "$n");ist.recv_addr=127.0.0.1:$((base + 20 + n));gcache.size=128M;evs.suspect_timeout=PT3S;evs.inactive_timeout=PT6S;evs.install_timeout=PT4S"
EOF
}

write_proxy_config() {
    local n servers=""
    for n in "${nodes[@]}"; do
        servers+="    server node$n 127.0.0.1:$(sql_port "$n") check"$'\n'
    done
    cat >"$dir/haproxy.cfg" <<EOF
global
    pidfile $proxy_pid
    stats socket $proxy_sock mode 600 level admin
    external-check
    insecure-fork-wanted
    maxconn 512

defaults
    mode tcp
    timeout connect 2s
    timeout client 8h
    timeout server 8h
    timeout check 10s
    # A connection refused by a node that is not yet marked down goes to another node.
    retries 2
    option redispatch
    option external-check
    external-check path "/usr/bin:/bin:/usr/sbin"
    external-check command $here/scripts/cluster-check.sh
    default-server inter 2s fall 3 rise 2 on-marked-down shutdown-sessions

# Every connection goes to the first healthy node and stays on the node it was moved to.
listen sqlrel_cluster
    bind 127.0.0.1:$base
    balance first
    stick-table type ip size 1 expire 24h
    stick on dst
$servers
# The same nodes behind a proxy that cuts a connection idle for 1 s (the failover tests).
listen sqlrel_cutting
    bind 127.0.0.1:$((base + 5))
    timeout client 1s
    timeout server 1s
    balance first
    stick-table type ip size 1 expire 24h
    stick on dst
$servers
listen stats
    bind 127.0.0.1:$((base + 40))
    mode http
    timeout client 10s
    timeout server 10s
    stats enable
    stats uri /
EOF
}

# The last committed position of node N: uuid:seqno from its state file, or from the
# server's own recovery when the file does not know it (after a crash).
recover_position() {
    local n=$1 d state uuid seqno
    d=$(node_dir "$n")
    state=$d/data/grastate.dat
    [ -f "$state" ] || { echo ""; return 0; }
    uuid=$(sed -n 's/^uuid:[[:space:]]*//p' "$state")
    seqno=$(sed -n 's/^seqno:[[:space:]]*//p' "$state")
    if [ -z "$seqno" ] || [ "$seqno" = -1 ]; then
        rm -f "$d/recover.log"
        "$server" --defaults-file="$d/my.cnf" --wsrep-recover --log-error="$d/recover.log" >/dev/null 2>&1 || true
        local recovered
        recovered=$(sed -n 's/.*WSREP: Recovered position: *//p' "$d/recover.log" | tail -1)
        [ -n "$recovered" ] && { echo "$recovered"; return 0; }
    fi
    echo "$uuid:$seqno"
}

wait_synced() {
    local n=$1 pid=$2 i state
    for i in $(seq 1 1200); do
        kill -0 "$pid" 2>/dev/null || { tail -30 "$(node_dir "$n")/error.log" >&2; die "node $n exited while starting"; }
        state=$(status_of "$n" wsrep_local_state_comment)
        [ "$state" = Synced ] && return 0
        sleep 0.1
    done
    die "node $n did not reach Synced; see $(node_dir "$n")/error.log"
}

# Starts node N; mode is "bootstrap", "join" or "join:<uuid:seqno>".
start_node() {
    local n=$1 mode=$2 d args=()
    d=$(node_dir "$n")
    write_config "$n"
    mkdir -p "$d/data"
    chown -R mysql:mysql "$d"
    case "$mode" in
        bootstrap) args+=(--wsrep-new-cluster) ;;
        join:*) [ "${mode#join:}" != ":" ] && args+=(--wsrep_start_position="${mode#join:}") ;;
    esac
    rm -f "$(node_sock "$n")"
    setsid nohup "$server" --defaults-file="$d/my.cnf" "${args[@]}" </dev/null >>"$d/console.log" 2>&1 &
    wait_synced "$n" $!
}

initialize() {
    local d
    d=$(node_dir 1)
    write_config 1
    mkdir -p "$d/data"
    chown -R mysql:mysql "$nodes_root"
    "$(find_tool mariadb-install-db mysql_install_db)" --defaults-file="$d/my.cnf" --user=mysql \
        --auth-root-authentication-method=normal --skip-test-db >"$d/install.log" 2>&1 ||
        { cat "$d/install.log" >&2; die "installing node 1 failed"; }
}

create_users() {
    client 1 <<SQL
CREATE DATABASE IF NOT EXISTS $db CHARACTER SET utf8mb4;
CREATE USER IF NOT EXISTS '$user'@'127.0.0.1' IDENTIFIED BY '$password';
CREATE USER IF NOT EXISTS '$user'@'localhost' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO '$user'@'127.0.0.1';
GRANT ALL PRIVILEGES ON *.* TO '$user'@'localhost';
CREATE USER IF NOT EXISTS '$monitor'@'127.0.0.1';
SQL
}

start_proxy() {
    proxy_running && return 0
    write_proxy_config
    haproxy -c -q -f "$dir/haproxy.cfg" || die "the proxy configuration is refused"
    haproxy -D -f "$dir/haproxy.cfg" || die "the proxy did not start"
    local i
    for i in $(seq 1 100); do
        proxy_answers && return 0
        sleep 0.1
    done
    die "the proxy sends no connection to a node"
}

proxy_answers() {
    "$client_bin" --no-defaults --protocol=tcp -h127.0.0.1 -P"$base" -u"$user" -p"$password" \
        --connect-timeout=2 -N -B -e 'SELECT 1' "$db" >/dev/null 2>&1
}

start() {
    local started=$SECONDS n
    choose_nodes_root
    if ! any_running; then
        if [ ! -d "$(node_dir 1)/data/mysql" ]; then
            initialize
            start_node 1 bootstrap
            create_users
        else
            # After every node went down: bootstrap the one that committed most.
            local best="" best_seqno=-2 pos seqno
            for n in "${nodes[@]}"; do
                [ -f "$(node_dir "$n")/data/grastate.dat" ] || continue
                write_config "$n"
                pos=$(recover_position "$n")
                seqno=${pos##*:}
                [ -n "$seqno" ] || seqno=-1
                if [ "$seqno" -gt "$best_seqno" ]; then best=$n; best_seqno=$seqno; fi
            done
            [ -n "$best" ] || die "no node has a state to start from; run: $0 wipe"
            sed -i 's/^safe_to_bootstrap:.*/safe_to_bootstrap: 1/' "$(node_dir "$best")/data/grastate.dat"
            log "bootstrapping node $best (position $best_seqno)"
            start_node "$best" bootstrap
        fi
    fi
    for n in "${nodes[@]}"; do
        node_running "$n" && continue
        if [ -f "$(node_dir "$n")/data/grastate.dat" ]; then
            write_config "$n"
            start_node "$n" "join:$(recover_position "$n")"
        else
            start_node "$n" join
        fi
    done
    start_proxy
    log "started in $((SECONDS - started)) s"
    dsn
}

stop_node() {
    local n=$1 pid i
    node_running "$n" || return 0
    pid=$(cat "$(node_pid "$n")")
    kill "$pid" 2>/dev/null || true
    for i in $(seq 1 600); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
}

# Ends a state-transfer helper that a node left behind, by the pid file it writes: of the nodes
# given, or of every node.
stop_helpers() {
    local n pidfile which=("$@")
    [ ${#which[@]} -gt 0 ] || which=("${nodes[@]}")
    for n in "${which[@]}"; do
        for pidfile in "$(node_dir "$n")"/data/rsync_sst.pid "$(node_dir "$n")"/data/stunnel.pid; do
            [ -f "$pidfile" ] || continue
            kill -9 "$(cat "$pidfile")" 2>/dev/null || true
            rm -f "$pidfile"
        done
    done
}

stop() {
    local started=$SECONDS n
    if proxy_running; then
        local pid
        pid=$(cat "$proxy_pid")
        kill "$pid" 2>/dev/null || true
        while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
    fi
    # The nodes leave the group together; the next start bootstraps the most advanced one.
    for n in "${nodes[@]}"; do stop_node "$n" & done
    wait
    stop_helpers
    log "stopped in $((SECONDS - started)) s"
}

status() {
    local n up=0
    for n in "${nodes[@]}"; do
        if node_running "$n"; then
            up=$((up + 1))
            printf 'node%s port %s: %s, %s, ready %s, cluster size %s\n' "$n" "$(sql_port "$n")" \
                "$(status_of "$n" wsrep_local_state_comment)" "$(status_of "$n" wsrep_cluster_status)" \
                "$(status_of "$n" wsrep_ready)" "$(status_of "$n" wsrep_cluster_size)"
        else
            printf 'node%s port %s: down\n' "$n" "$(sql_port "$n")"
        fi
    done
    if proxy_running; then
        echo "proxy port $base: $(echo 'show servers state sqlrel_cluster' | socat - "UNIX-CONNECT:$proxy_sock" |
            awk 'NR > 2 && NF { printf "%s%s=%s", sep, $4, ($6 == 2 ? "up" : "down"); sep=" " }')"
    else
        echo "proxy port $base: down"
    fi
    [ "$up" -gt 0 ]
}

node_arg() {
    case "${1:-}" in
        1 | 2 | 3) echo "$1" ;;
        *) die "node number 1, 2 or 3 expected" ;;
    esac
}

dsn() { echo "$user:$password@$db/127.0.0.1:$base"; }

case "${1:-}" in
    start) start ;;
    stop) stop ;;
    status) status ;;
    kill)
        n=$(node_arg "${2:-}")
        node_running "$n" && kill -9 "$(cat "$(node_pid "$n")")"
        ;;
    restart)
        n=$(node_arg "${2:-}")
        stop_node "$n"
        stop_helpers "$n"
        write_config "$n"
        logged=$(wc -l <"$(node_dir "$n")/error.log" 2>/dev/null || echo 0)
        # The joiner's transfer helper (an rsync daemon on a port in the kernel's range for
        # outgoing connections) can fail to start when another socket holds that port for a
        # moment; the node then exits. Such a rejoin is tried once more.
        if ! (start_node "$n" "join:$(recover_position "$n")"); then
            log "node $n did not rejoin; trying once more"
            stop_node "$n"
            stop_helpers "$n"
            sleep 3
            start_node "$n" "join:$(recover_position "$n")"
        fi
        if tail -n +"$((logged + 1))" "$(node_dir "$n")/error.log" | grep -q 'IST received'; then
            log "node $n rejoined by incremental transfer"
        else
            log "node $n rejoined by full state transfer"
        fi
        ;;
    isolate)
        n=$(node_arg "${2:-}")
        client "$n" -e "SET GLOBAL wsrep_provider_options='gmcast.isolate=${3:-1}'"
        ;;
    cut)
        for n in "${nodes[@]}"; do
            for p in sqlrel_cluster sqlrel_cutting; do
                echo "shutdown sessions server $p/node$n" | socat - "UNIX-CONNECT:$proxy_sock" >/dev/null
            done
        done
        ;;
    dsn) dsn ;;
    save-logs)
        to=${2:?usage: $0 save-logs FOLDER}
        mkdir -p "$to"
        for n in "${nodes[@]}"; do
            for f in error.log console.log; do
                if [ -f "$(node_dir "$n")/$f" ]; then cp "$(node_dir "$n")/$f" "$to/node$n-$f"; fi
            done
        done
        ;;
    wipe)
        stop
        # The nodes' folder made under /var/tmp goes too (only such a folder, whatever the record says).
        case "$nodes_root" in
            /var/tmp/sqlrel-cluster.*) rm -rf "$nodes_root" ;;
        esac
        rm -rf "$dir"
        ;;
    *) echo "usage: $0 start|stop|status|kill N|restart N|isolate N [0|1]|cut|dsn|save-logs DIR|wipe" >&2; exit 2 ;;
esac
