#!/usr/bin/env bash
# sign.sh DIR FILE...: signs each PE file or MSI package in place with an
# Authenticode signature (SHA-256), by osslsigncode.
#
# The certificate: ZVR_SIGN_PKCS12 names a PKCS#12 file holding the signing
# key and its certificate chain, ZVR_SIGN_PASSWORD_FILE a file whose first
# line is that file's password. Without them, a throwaway self-signed
# code-signing certificate is made once in DIR (the build folder's signing/)
# and used, so that every build signs. Either way DIR/signer.pem ends up
# holding the certificates that verify the signatures (osslsigncode verify
# -CAfile DIR/signer.pem); ZVR_SIGN_CAFILE, when set, is copied there instead
# (a company's root certificate).
set -euo pipefail
dir=${1:?usage: sign.sh DIR FILE...}
shift
mkdir -p "$dir"
exec 9>"$dir/.lock"
flock 9

if [ -n "${ZVR_SIGN_PKCS12:-}" ] || [ -n "${ZVR_SIGN_PASSWORD_FILE:-}" ]; then
  pkcs12=${ZVR_SIGN_PKCS12:?ZVR_SIGN_PASSWORD_FILE is set, ZVR_SIGN_PKCS12 is not}
  password=${ZVR_SIGN_PASSWORD_FILE:?ZVR_SIGN_PKCS12 is set, ZVR_SIGN_PASSWORD_FILE is not}
  [ -r "$pkcs12" ] || { echo "sign.sh: cannot read $pkcs12" >&2; exit 1; }
  [ -r "$password" ] || { echo "sign.sh: cannot read $password" >&2; exit 1; }
  if [ -n "${ZVR_SIGN_CAFILE:-}" ]; then
    cp "$ZVR_SIGN_CAFILE" "$dir/signer.pem"
  else
    openssl pkcs12 -in "$pkcs12" -passin "file:$password" -nokeys -out "$dir/signer.pem" 2>/dev/null
  fi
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
      -keyout "$dir/throwaway-key.pem" -out "$dir/signer.pem" 2>/dev/null
    openssl pkcs12 -export -inkey "$dir/throwaway-key.pem" -in "$dir/signer.pem" -out "$pkcs12.new" \
      -passout "file:$password"
    rm -f "$dir/throwaway-key.pem"
    mv "$pkcs12.new" "$pkcs12"
    )
  fi
fi

for file in "$@"; do
  # osslsigncode writes a new file; the old one is replaced only when it
  # succeeded.
  rm -f "$file.signed"
  osslsigncode sign -pkcs12 "$pkcs12" -readpass "$password" -h sha256 \
    -n "BriskenPDF Creator COM Addin" -in "$file" -out "$file.signed" >/dev/null
  mv "$file.signed" "$file"
done
