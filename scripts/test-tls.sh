#!/usr/bin/env bash
# The TLS tier: an authority, server and client certificates made with openssl at test time
# into a temporary folder (nothing private is kept), a server that requires TLS and a server
# without TLS on loopback, then the TLS tests of a build against them. Both servers stop at the
# end, also on failure, and the certificates are removed.
#   scripts/test-tls.sh <state folder> <tls_tests binary> [emulator and its arguments]
# The servers' data directories stay in the state folder, so that the next run starts them in
# a second. Ports: SQLREL_TEST_PORT + 2 (TLS required) and + 3 (no TLS); + 1 is the odd server's.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[ $# -ge 2 ] || { echo "usage: $0 <state folder> <tls_tests binary> [emulator ...]" >&2; exit 2; }
mkdir -p "$1"
state=$(cd "$1" && pwd)
binary=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
shift 2
runner=("$@")
base=${SQLREL_TEST_PORT:-33306}
tls_port=$((base + 2))
plain_port=$((base + 3))
password=${SQLREL_TEST_PASSWORD:-sqlrel-test-pw}
tls_socket=/tmp/sqlrel-test-$tls_port.sock
plain_socket=/tmp/sqlrel-test-$plain_port.sock

certs=$(mktemp -d /tmp/sqlrel-tls.XXXXXX)
testdb() {
    local name=$1 port=$2 socket=$3
    shift 3
    SQLREL_TESTDB_DIR=$state/$name SQLREL_TEST_PORT=$port SQLREL_TEST_SOCKET=$socket \
        SQLREL_TEST_PASSWORD=$password "$here/scripts/testdb.sh" "$@"
}
finish() {
    testdb tls-db "$tls_port" "$tls_socket" stop || true
    testdb plain-db "$plain_port" "$plain_socket" stop || true
    rm -rf "$certs"
}
trap finish EXIT
# A server left running by an interrupted run holds that run's certificates, which are gone:
# both start afresh with this run's.
testdb tls-db "$tls_port" "$tls_socket" stop
testdb plain-db "$plain_port" "$plain_socket" stop

# Certificates: the test authority and another one, the server's, one of the other authority,
# the client's, revocation lists (scripts/tls-certs.sh).
"$here/scripts/tls-certs.sh" "$certs"

# IPv6 loopback only where the machine has it (containers often have none).
ipv6=0
if [ -r /proc/net/if_inet6 ] && grep -q '^00000000000000000000000000000001 ' /proc/net/if_inet6; then ipv6=1; fi
binds=127.0.0.1,127.0.0.2
[ "$ipv6" = 1 ] && binds=$binds,::1

small=--innodb-buffer-pool-size=16M
SQLREL_TESTDB_ARGS="$small --bind-address=$binds --require-secure-transport=ON --ssl-ca=$certs/ca.pem \
--ssl-cert=$certs/live-cert.pem --ssl-key=$certs/live-key.pem" \
    testdb tls-db "$tls_port" "$tls_socket" start >/dev/null &
tls_start=$!
SQLREL_TESTDB_ARGS="$small --skip-ssl" testdb plain-db "$plain_port" "$plain_socket" start >/dev/null &
plain_start=$!
wait "$tls_start"
wait "$plain_start"

# The account that must show a certificate of the authority, and the test user from ::1.
mariadb=$(command -v mariadb || command -v mysql)
"$mariadb" --no-defaults -S "$tls_socket" -uroot <<SQL
CREATE USER IF NOT EXISTS 'sqlrel_x509'@'127.0.0.1' IDENTIFIED BY '$password' REQUIRE X509;
GRANT ALL PRIVILEGES ON sqlrel_test.* TO 'sqlrel_x509'@'127.0.0.1';
CREATE USER IF NOT EXISTS 'sqlrel'@'::1' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO 'sqlrel'@'::1';
SQL

# The short form's default socket is the server without TLS; the sequence connection's
# default port is the TLS server's.
fingerprint=$(openssl x509 -noout -fingerprint -sha1 -in "$certs/server.pem" | cut -d= -f2)
SQLREL_TLS_CERTS=$certs SQLREL_TLS_SERVER_FINGERPRINT=$fingerprint SQLREL_TLS_PORT=$tls_port SQLREL_TLS_SOCKET=$tls_socket \
    SQLREL_PLAIN_PORT=$plain_port SQLREL_PLAIN_SOCKET=$plain_socket SQLREL_TLS_IPV6=$ipv6 \
    SQLREL_TEST_PASSWORD=$password MYSQL_TCP_PORT=$tls_port MYSQL_UNIX_PORT=$plain_socket \
    "${runner[@]}" "$binary"
