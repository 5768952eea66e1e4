#!/usr/bin/env bash
# Certificates for tests and benchmarks, made with openssl into a folder (keys included: the
# folder is the caller's to remove):
#   ca.pem, other-ca.pem         two authorities (with their keys)
#   server.pem, server-key.pem   the server's, from ca, naming 127.0.0.1, ::1 and localhost (not
#                                127.0.0.2); live-cert.pem and live-key.pem are copies for the
#                                server to read, which a test may replace for a while
#   untrusted.pem (and key)      a server certificate from other-ca
#   name-only.pem (and key)      a server certificate from ca naming localhost alone
#   address-only.pem (and key)   a server certificate from ca naming 127.0.0.1 alone
#   expired.pem (and key)        a server certificate from ca, valid in 2020 only
#   future.pem (and key)         a server certificate from ca, valid from 2040 only
#   client.pem, client-key.pem   a client certificate from ca
#   stranger.pem (and key)       a client certificate from other-ca
#   capath/                      ca by hashed name, as a folder of authorities is read
#   crl-none.pem                 ca's revocation list, revoking nothing
#   crl-server-revoked.pem       ca's revocation list, revoking server.pem (also in crlpath/)
# Valid for two days.
#   scripts/tls-certs.sh <folder>
set -euo pipefail
[ $# = 1 ] || { echo "usage: $0 <folder>" >&2; exit 2; }
mkdir -p "$1"
dir=$(cd "$1" && pwd)
cd "$dir"
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$1" 2>/dev/null; }
authority() {
    key "$1-key.pem"
    openssl req -x509 -new -key "$1-key.pem" -days 2 -subj "/CN=$2" -out "$1.pem"
}
issue() {  # name authority extensions
    key "$1-key.pem"
    openssl req -new -key "$1-key.pem" -subj "/CN=sqlrel test $1" -out "$1.csr"
    openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2-key.pem" -CAcreateserial -days 2 \
        -extfile extensions.cnf -extensions "$3" -out "$1.pem" 2>/dev/null
}
cat >extensions.cnf <<'EOF'
[server]
basicConstraints = CA:FALSE
keyUsage = digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, IP:::1, DNS:localhost
[name-only]
basicConstraints = CA:FALSE
keyUsage = digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost
[address-only]
basicConstraints = CA:FALSE
keyUsage = digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1
[client]
basicConstraints = CA:FALSE
keyUsage = digitalSignature, keyEncipherment
extendedKeyUsage = clientAuth
EOF
authority ca "sqlrel test authority"
authority other-ca "sqlrel other authority"
issue server ca server
issue untrusted other-ca server
issue name-only ca name-only
issue address-only ca address-only
issue client ca client
issue stranger other-ca client
cp server.pem live-cert.pem
cp server-key.pem live-key.pem
# The authority by hashed name, as TlsCaPath reads a folder.
mkdir -p capath
ln -sf ../ca.pem "capath/$(openssl x509 -hash -noout -in ca.pem).0"
# Revocation lists of the authority: one revoking nothing, one revoking the server's
# certificate (also in a folder by hashed name, as TlsCrlPath reads it).
cat >authority.cnf <<'EOF'
[ca]
default_ca = test
[test]
database = index.txt
crlnumber = crlnumber
default_md = sha256
default_crl_days = 2
certificate = ca.pem
private_key = ca-key.pem
new_certs_dir = issued
serial = ca.srl
policy = any
[any]
commonName = supplied
EOF
: >index.txt
mkdir -p issued
echo 01 >crlnumber
openssl ca -config authority.cnf -gencrl -out crl-none.pem 2>/dev/null
openssl ca -config authority.cnf -revoke server.pem 2>/dev/null
openssl ca -config authority.cnf -gencrl -out crl-server-revoked.pem 2>/dev/null
mkdir -p crlpath
ln -sf ../crl-server-revoked.pem "crlpath/$(openssl crl -hash -noout -in crl-server-revoked.pem).r0"
# Server certificates of the authority outside their validity, dated explicitly.
dated() {  # name start end
    key "$1-key.pem"
    openssl req -new -key "$1-key.pem" -subj "/CN=sqlrel test $1" -out "$1.csr"
    openssl ca -batch -notext -config authority.cnf -startdate "$2" -enddate "$3" -extfile extensions.cnf \
        -extensions server -in "$1.csr" -out "$1.pem" 2>/dev/null
}
dated expired 20200101000000Z 20200102000000Z
dated future 20400101000000Z 20400102000000Z
rm -f ./*.csr
