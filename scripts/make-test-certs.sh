#!/usr/bin/env bash
# Makes the certificates the loopback test servers use: a test authority with a leaf for the
# production host names and loopback, a leaf for a wrong host, and a second authority (one the
# program does not carry) with its own leaf for the service host. Usage: make-test-certs.sh OUTDIR
set -euo pipefail
out=${1:?usage: make-test-certs.sh OUTDIR}
mkdir -p "$out"
cd "$out"

if [ -s ca.pem ] && [ -s leaf.pem ] && [ -s wrong.pem ] && [ -s other-ca.pem ] && [ -s other.pem ]; then
  exit 0
fi

key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }

# make_ca NAME SUBJECT
make_ca() {
  key "$1.key"
  openssl req -new -x509 -key "$1.key" -out "$1.pem" -days 30 -subj "/CN=$2" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -addext "subjectKeyIdentifier=hash" 2>/dev/null
}

# make_leaf NAME CA SAN
make_leaf() {
  key "$1.key"
  openssl req -new -key "$1.key" -out "$1.csr" -subj "/CN=$1" 2>/dev/null
  cat > "$1.ext" <<X
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
subjectAltName = $3
X
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -out "$1.pem" \
    -days 30 -extfile "$1.ext" 2>/dev/null
  rm -f "$1.csr" "$1.ext"
}

make_ca ca "Velqor Test Authority"
make_leaf leaf ca "DNS:youtube.com,DNS:www.youtube.com,DNS:m.youtube.com,DNS:youtu.be,DNS:consent.youtube.com,DNS:api.velqor.app,DNS:localhost,IP:127.0.0.1,IP:::1"
make_leaf wrong ca "DNS:wrong.example"
make_ca other-ca "Velqor Unknown Test Authority"
make_leaf other other-ca "DNS:api.velqor.app"
rm -f ./*.srl
