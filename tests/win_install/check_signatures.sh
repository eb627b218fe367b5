#!/usr/bin/env bash
# check_signatures.sh CAFILE FILE...: each signed file passes
# "osslsigncode verify" against CAFILE, and a copy with one byte changed
# (in the middle of the signed content) fails it.
set -euo pipefail
ca=${1:?usage: check_signatures.sh CAFILE FILE...}
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for file in "$@"; do
  osslsigncode verify -CAfile "$ca" -in "$file" >"$work/verify.txt" 2>&1 ||
    { cat "$work/verify.txt"; echo "error: $file: the signature does not verify" >&2; exit 1; }
  grep -q '^Signature verification: ok' "$work/verify.txt" ||
    { cat "$work/verify.txt"; echo "error: $file: no verified signature" >&2; exit 1; }
  copy="$work/changed-$(basename "$file")"
  cp "$file" "$copy"
  size=$(stat -c %s "$copy")
  offset=$((size / 3))
  old=$(od -An -tu1 -j "$offset" -N1 "$copy" | tr -d ' ')
  printf "$(printf '\\%03o' $(((old + 1) % 256)))" | dd of="$copy" bs=1 seek="$offset" conv=notrunc status=none
  cmp -s "$file" "$copy" && { echo "error: the copy of $file did not change" >&2; exit 1; }
  if osslsigncode verify -CAfile "$ca" -in "$copy" >"$work/verify.txt" 2>&1; then
    cat "$work/verify.txt"
    echo "error: $file with byte $offset changed still verifies" >&2
    exit 1
  fi
  echo "$file: signature verified; with byte $offset changed ($old -> $(((old + 1) % 256))) refused"
done
