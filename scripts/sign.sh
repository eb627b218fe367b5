#!/usr/bin/env bash
# sign.sh DIR FILE...: signs each PE file or MSI package in place with an
# Authenticode signature (SHA-256), by osslsigncode.
# sign.sh --identity DIR: writes DIR/identity.txt, what the signatures
# depend on (the signer certificate's SHA-256 fingerprint and subject, the
# timestamp server), rewriting it only when that changed; the build signs
# anew whenever it changes.
#
# The certificate, from the environment:
#  - ZVR_SIGN_PKCS12 names a PKCS#12 file holding the signing key and its
#    certificate chain, ZVR_SIGN_PASSWORD_FILE a file whose first line is
#    that file's password;
#  - or ZVR_SIGN_CERT names a PEM file of certificates (the signer's first,
#    then the chain) and ZVR_SIGN_KEY a PEM file of its private key;
#    ZVR_SIGN_PASSWORD_FILE, when set, holds the key's password.
# Without either, a throwaway self-signed code-signing certificate is made
# once in DIR (the build folder's signing/) and used, so that every build
# signs. Either way DIR/signer.pem ends up holding the certificates that
# verify the signatures (osslsigncode verify -CAfile DIR/signer.pem);
# ZVR_SIGN_CAFILE, when set, is copied there instead (a company's root
# certificate).
# ZVR_SIGN_TIMESTAMP_URL, when set, names an RFC 3161 timestamp server whose
# countersignature every signature gets, so that it stays valid after the
# certificate expires; when the server cannot be reached or refuses, signing
# fails and the file is left as it was.
# Passwords are only ever passed as file names, never on a command line.
set -euo pipefail
identity_only=0
if [ "${1:-}" = --identity ]; then
  identity_only=1
  shift
fi
dir=${1:?usage: sign.sh DIR FILE... | sign.sh --identity DIR}
shift
mkdir -p "$dir"
exec 9>"$dir/.lock"
flock 9

fail() {
  echo "sign.sh: $*" >&2
  exit 1
}
readable() { # readable VARIABLE: the file the variable names can be read
  [ -r "${!1}" ] && [ -f "${!1}" ] || fail "$1: cannot read ${!1}"
}
# The PEM certificates of a text, without the attribute lines around them.
pem_certificates() {
  awk '/^-----BEGIN CERTIFICATE-----/ { p = 1 } p { print } /^-----END CERTIFICATE-----/ { p = 0 }'
}
# The certificates of a PKCS#12 file (openssl pkcs12 arguments after the
# file); files made with older algorithms need the legacy provider.
pkcs12_certificates() {
  local file=$1
  shift
  openssl pkcs12 -in "$file" -passin "file:$password" -nokeys "$@" 2>/dev/null ||
    openssl pkcs12 -legacy -in "$file" -passin "file:$password" -nokeys "$@" 2>/dev/null
}
# Writes CONTENT to FILE only when it differs, so that its time changes
# only with its contents.
write_if_changed() {
  local file=$1 content=$2
  if [ ! -f "$file" ] || [ "$(cat "$file")" != "$content" ]; then
    printf '%s\n' "$content" >"$file.new"
    mv "$file.new" "$file"
  fi
}

pkcs12=${ZVR_SIGN_PKCS12:-}
cert=${ZVR_SIGN_CERT:-}
key=${ZVR_SIGN_KEY:-}
password=${ZVR_SIGN_PASSWORD_FILE:-}
key_args=()
if [ -n "$pkcs12" ] && { [ -n "$cert" ] || [ -n "$key" ]; }; then
  fail "ZVR_SIGN_PKCS12 and ZVR_SIGN_CERT/ZVR_SIGN_KEY are both set: give one certificate"
elif [ -n "$pkcs12" ]; then
  [ -n "$password" ] || fail "ZVR_SIGN_PKCS12 is set, ZVR_SIGN_PASSWORD_FILE is not"
  readable ZVR_SIGN_PKCS12
  readable ZVR_SIGN_PASSWORD_FILE
  chain=$(pkcs12_certificates "$pkcs12" | pem_certificates) ||
    fail "ZVR_SIGN_PKCS12: $pkcs12 cannot be read with the password of ZVR_SIGN_PASSWORD_FILE"
  signer=$(pkcs12_certificates "$pkcs12" -clcerts | pem_certificates)
  [ -n "$signer" ] || fail "ZVR_SIGN_PKCS12: $pkcs12 holds no signer certificate"
  key_args=(-pkcs12 "$pkcs12" -readpass "$password")
elif [ -n "$cert" ] || [ -n "$key" ]; then
  [ -n "$cert" ] || fail "ZVR_SIGN_KEY is set, ZVR_SIGN_CERT is not"
  [ -n "$key" ] || fail "ZVR_SIGN_CERT is set, ZVR_SIGN_KEY is not"
  readable ZVR_SIGN_CERT
  readable ZVR_SIGN_KEY
  chain=$(pem_certificates <"$cert")
  signer=$(openssl x509 -in "$cert" 2>/dev/null) || fail "ZVR_SIGN_CERT: $cert holds no PEM certificate"
  # An encrypted key without a password file fails instead of asking.
  passin=(-passin pass:)
  if [ -n "$password" ]; then
    readable ZVR_SIGN_PASSWORD_FILE
    passin=(-passin "file:$password")
  fi
  key_public=$(openssl pkey -in "$key" "${passin[@]}" -pubout 2>/dev/null) ||
    fail "ZVR_SIGN_KEY: $key is not a PEM private key that can be read$([ -n "$password" ] && echo " with the password of ZVR_SIGN_PASSWORD_FILE")"
  [ "$key_public" = "$(openssl x509 -in "$cert" -noout -pubkey)" ] ||
    fail "ZVR_SIGN_KEY: $key is not the key of the first certificate in $cert"
  key_args=(-certs "$cert" -key "$key")
  [ -z "$password" ] || key_args+=(-readpass "$password")
elif [ -n "$password" ] || [ -n "${ZVR_SIGN_CAFILE:-}" ]; then
  fail "ZVR_SIGN_PASSWORD_FILE or ZVR_SIGN_CAFILE is set without a certificate (ZVR_SIGN_PKCS12, or ZVR_SIGN_CERT and ZVR_SIGN_KEY)"
else
  pkcs12=$dir/throwaway.p12
  password=$dir/throwaway-password.txt
  if [ ! -s "$pkcs12" ]; then
    # A fresh key each time the build folder is new; it never leaves it.
    (
    umask 077
    openssl rand -hex 24 >"$password"
    openssl req -x509 -newkey rsa:3072 -sha256 -days 3650 -nodes -subj "/CN=BriskenPDF Creator build signing" \
      -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=critical,codeSigning" \
      -addext "basicConstraints=critical,CA:FALSE" \
      -keyout "$dir/throwaway-key.pem" -out "$dir/throwaway-cert.pem" 2>/dev/null
    openssl pkcs12 -export -inkey "$dir/throwaway-key.pem" -in "$dir/throwaway-cert.pem" -out "$pkcs12.new" \
      -passout "file:$password"
    rm -f "$dir/throwaway-key.pem" "$dir/throwaway-cert.pem"
    mv "$pkcs12.new" "$pkcs12"
    )
  fi
  chain=$(pkcs12_certificates "$pkcs12" | pem_certificates)
  signer=$chain
  key_args=(-pkcs12 "$pkcs12" -readpass "$password")
fi

if [ -n "${ZVR_SIGN_CAFILE:-}" ]; then
  readable ZVR_SIGN_CAFILE
  write_if_changed "$dir/signer.pem" "$(cat "$ZVR_SIGN_CAFILE")"
else
  write_if_changed "$dir/signer.pem" "$chain"
fi

timestamp=${ZVR_SIGN_TIMESTAMP_URL:-}
case $timestamp in
  '' | http://* | https://*) ;;
  *) fail "ZVR_SIGN_TIMESTAMP_URL: $timestamp is not an http:// or https:// address" ;;
esac

if [ "$identity_only" = 1 ]; then
  fingerprint=$(openssl x509 -noout -fingerprint -sha256 <<<"$signer")
  subject=$(openssl x509 -noout -subject -nameopt RFC2253 <<<"$signer")
  write_if_changed "$dir/identity.txt" "$(printf '%s\n%s\ntimestamp=%s' "$fingerprint" "$subject" "$timestamp")"
  exit 0
fi

stamp_args=()
[ -z "$timestamp" ] || stamp_args=(-ts "$timestamp")
for file in "$@"; do
  # osslsigncode writes a new file; the old one is replaced only when it
  # succeeded.
  rm -f "$file.signed"
  if ! osslsigncode sign "${key_args[@]}" -h sha256 "${stamp_args[@]}" \
    -n "BriskenPDF Creator COM Addin" -in "$file" -out "$file.signed" >"$dir/osslsigncode.log" 2>&1; then
    rm -f "$file.signed"
    cat "$dir/osslsigncode.log" >&2
    if [ -n "$timestamp" ]; then
      fail "signing $file failed; the timestamp server $timestamp may be unreachable (ZVR_SIGN_TIMESTAMP_URL). Nothing was signed without a timestamp."
    fi
    fail "signing $file failed"
  fi
  mv "$file.signed" "$file"
done
