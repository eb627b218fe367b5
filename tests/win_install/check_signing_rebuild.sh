#!/usr/bin/env bash
# check_signing_rebuild.sh SOURCE_DIR TOOLCHAIN_FILE WORK_DIR: the signing
# step follows the certificate asked for. A build folder of its own is
# configured and built (the DLL and both packages) with the throwaway
# certificate; then, in the same folder, with a company certificate as
# PKCS#12, with another as PEM certificate and key, and each time every
# signed file names the new signer and verifies against it. A timestamp
# server that cannot be reached fails the build; the command line that
# signs carries the server and no password; certificates that do not fit
# are refused with a message.
set -euo pipefail
source=$(cd "${1:?usage: check_signing_rebuild.sh SOURCE_DIR TOOLCHAIN_FILE WORK_DIR}" && pwd)
toolchain=${2:?}
work=${3:?}
rm -rf "$work"
mkdir -p "$work/certs"
tree=$work/tree
certs=$work/certs
unset ZVR_SIGN_PKCS12 ZVR_SIGN_PASSWORD_FILE ZVR_SIGN_CERT ZVR_SIGN_KEY ZVR_SIGN_CAFILE ZVR_SIGN_TIMESTAMP_URL
fail() {
  echo "error: $*" >&2
  exit 1
}

# Two companies' code-signing certificates: A as PKCS#12 with a password
# file, B as a PEM certificate and an encrypted PEM key with a password file.
make_certificate() { # NAME: NAME.pem (certificate), NAME.key (key, unencrypted), NAME.pass
  openssl rand -hex 16 >"$certs/$1.pass"
  openssl req -x509 -newkey rsa:2048 -sha256 -days 30 -nodes -subj "/CN=$1 code signing/O=$1" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=critical,codeSigning" \
    -keyout "$certs/$1.key" -out "$certs/$1.pem" 2>/dev/null
}
make_certificate CompanyA
openssl pkcs12 -export -inkey "$certs/CompanyA.key" -in "$certs/CompanyA.pem" -out "$certs/CompanyA.p12" \
  -passout "file:$certs/CompanyA.pass"
make_certificate CompanyB
openssl pkey -in "$certs/CompanyB.key" -aes256 -passout "file:$certs/CompanyB.pass" -out "$certs/CompanyB-encrypted.key"

signed=("$tree/addin/ZVR_ExcelAddin.dll" "$tree/packaging/ZVR_ExcelAddin-machine.msi"
  "$tree/packaging/ZVR_ExcelAddin-user.msi")
build() { # build LABEL: builds the DLL and the packages, output in WORK/LABEL.log
  cmake --build "$tree" --target ZVR_ExcelAddin zvr_packages -j 4 >"$work/$1.log" 2>&1
}
# The subject of FILE's signer, verified against CAFILE.
signer_of() {
  local out
  out=$(osslsigncode verify -CAfile "$2" -in "$1" 2>&1) || { echo "$out" >&2; fail "$1 does not verify against $2"; }
  grep -q '^Signature verification: ok' <<<"$out" || { echo "$out" >&2; fail "$1: no verified signature"; }
  awk '/Signer #0:/ { s = 1 } s && /Subject:/ { sub(/^[ \t]*Subject: /, ""); print; exit }' <<<"$out"
}
expect_signer() { # LABEL CAFILE SUBJECT
  local file subject
  for file in "${signed[@]}"; do
    subject=$(signer_of "$file" "$2")
    [ "$subject" = "$3" ] || fail "$1: $(basename "$file") is signed by \"$subject\", not \"$3\""
  done
  cmp -s "$2" "$tree/signing/signer.pem" || [ "$2" = "$tree/signing/signer.pem" ] ||
    fail "$1: signing/signer.pem is not the signer's certificate"
  echo "$1: the DLL and both packages signed by $3"
}
no_secrets_in() { # LOG: no password of the test's appears in it
  local pass
  for pass in "$certs"/*.pass "$tree/signing/throwaway-password.txt"; do
    [ -f "$pass" ] || continue
    ! grep -qF "$(cat "$pass")" "$1" || fail "$1 shows the password of $(basename "$pass")"
  done
}

cmake -S "$source" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configuring $tree failed"; }
build throwaway || { cat "$work/throwaway.log"; fail "the first build failed"; }
expect_signer "built" "$tree/signing/signer.pem" "/CN=BriskenPDF Creator build signing"
no_secrets_in "$work/throwaway.log"

# The company's PKCS#12 certificate set on the built folder: everything is
# signed anew.
export ZVR_SIGN_PKCS12=$certs/CompanyA.p12 ZVR_SIGN_PASSWORD_FILE=$certs/CompanyA.pass
build pkcs12 || { cat "$work/pkcs12.log"; fail "the build with a PKCS#12 certificate failed"; }
! grep -q 'no work to do' "$work/pkcs12.log" || fail "the build with a PKCS#12 certificate did nothing"
expect_signer "PKCS#12 on the built folder" "$certs/CompanyA.pem" "/CN=CompanyA code signing/O=CompanyA"
no_secrets_in "$work/pkcs12.log"
# The same certificate again: nothing is linked or signed.
before=$(stat -c %Y.%s "${signed[@]}")
build again || { cat "$work/again.log"; fail "the second build with the same certificate failed"; }
[ "$(stat -c %Y.%s "${signed[@]}")" = "$before" ] || { cat "$work/again.log"; fail "the same certificate signed again"; }

# Another company's PEM certificate and encrypted key.
unset ZVR_SIGN_PKCS12
export ZVR_SIGN_CERT=$certs/CompanyB.pem ZVR_SIGN_KEY=$certs/CompanyB-encrypted.key
export ZVR_SIGN_PASSWORD_FILE=$certs/CompanyB.pass
build pem || { cat "$work/pem.log"; fail "the build with a PEM certificate and key failed"; }
expect_signer "PEM certificate and key" "$certs/CompanyB.pem" "/CN=CompanyB code signing/O=CompanyB"
no_secrets_in "$work/pem.log"

# A timestamp server nobody answers at (a loopback port just closed): the
# build fails and says why.
port=$( (for p in $(seq 47100 47199); do (exec 4<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; break; }; done))
[ -n "$port" ] || fail "no closed loopback port found"
export ZVR_SIGN_TIMESTAMP_URL=http://127.0.0.1:$port/
if build unreachable; then
  cat "$work/unreachable.log"
  fail "the build with an unreachable timestamp server succeeded"
fi
grep -q "the timestamp server http://127.0.0.1:$port/ may be unreachable" "$work/unreachable.log" ||
  { cat "$work/unreachable.log"; fail "the failed build does not name the timestamp server"; }
no_secrets_in "$work/unreachable.log"
echo "unreachable timestamp server: the build fails and names it"

# The command line that signs with a timestamp server: recorded by a
# stand-in osslsigncode that runs the real one.
real=$(command -v osslsigncode)
mkdir -p "$work/bin"
printf '#!/usr/bin/env bash\nprintf "%%s\\n" "$@" >>"%s"\nexec "%s" "$@"\n' "$work/osslsigncode-args.txt" "$real" \
  >"$work/bin/osslsigncode"
chmod +x "$work/bin/osslsigncode"
cp "$tree/addin/ZVR_ExcelAddin.dll" "$work/copy.dll"
cp "$work/copy.dll" "$work/copy-before.dll"
if PATH="$work/bin:$PATH" bash "$source/scripts/sign.sh" "$work/signing" "$work/copy.dll" 2>"$work/sign.err"; then
  fail "sign.sh succeeded with an unreachable timestamp server"
fi
cmp -s "$work/copy.dll" "$work/copy-before.dll" || fail "the failed signing changed the file"
[ ! -e "$work/copy.dll.signed" ] || fail "the failed signing left its output behind"
args=$(tr '\n' ' ' <"$work/osslsigncode-args.txt")
for expected in "sign " "-ts http://127.0.0.1:$port/ " "-certs $certs/CompanyB.pem " \
  "-key $certs/CompanyB-encrypted.key " "-readpass $certs/CompanyB.pass " "-h sha256 "; do
  [[ " $args" == *" $expected"* ]] || fail "the signing command line lacks \"$expected\": $args"
done
no_secrets_in "$work/osslsigncode-args.txt"
echo "timestamp command line: $args"
unset ZVR_SIGN_TIMESTAMP_URL

# Certificates that do not fit, refused before anything is signed.
refused() { # LABEL MESSAGE: sign.sh --identity fails and says MESSAGE
  if bash "$source/scripts/sign.sh" --identity "$work/refused" 2>"$work/refused.err"; then
    fail "$1: accepted"
  fi
  grep -qF "$2" "$work/refused.err" || fail "$1: the message is \"$(cat "$work/refused.err")\""
}
(unset ZVR_SIGN_PASSWORD_FILE; export ZVR_SIGN_KEY=$certs/CompanyA.key
  refused "another certificate's key" "is not the key of the first certificate")
(unset ZVR_SIGN_PASSWORD_FILE
  refused "an encrypted key without its password" "is not a PEM private key that can be read")
(export ZVR_SIGN_PKCS12=$certs/CompanyA.p12
  refused "both kinds of certificate" "are both set")
(unset ZVR_SIGN_CERT ZVR_SIGN_KEY; export ZVR_SIGN_PKCS12=$certs/CompanyA.p12 ZVR_SIGN_PASSWORD_FILE=$certs/CompanyB.pass
  refused "a PKCS#12 file with a wrong password" "cannot be read with the password")
(unset ZVR_SIGN_CERT ZVR_SIGN_KEY
  refused "a password file without a certificate" "without a certificate")
(export ZVR_SIGN_TIMESTAMP_URL=timestamp.example
  refused "a timestamp server that is no address" "is not an http:// or https:// address")
echo "unfitting certificates refused"

# Back to the company's PEM certificate without a timestamp server: signed
# again (the failed build left nothing counted as done).
build after || { cat "$work/after.log"; fail "the build after the failed one failed"; }
expect_signer "after the failed build" "$certs/CompanyB.pem" "/CN=CompanyB code signing/O=CompanyB"
rm -rf "$tree"
