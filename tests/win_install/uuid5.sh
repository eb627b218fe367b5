#!/usr/bin/env bash
# uuid5.sh NAMESPACE NAME: prints the name-based GUID (RFC 4122 version 5,
# SHA-1) of NAME in the namespace NAMESPACE, in braces and upper case, as
# Windows Installer writes codes.
set -euo pipefail
ns=$(tr -d '{}-' <<<"${1:?usage: uuid5.sh NAMESPACE NAME}" | tr 'A-F' 'a-f')
[[ "$ns" =~ ^[0-9a-f]{32}$ ]] || { echo "uuid5.sh: $1 is not a GUID" >&2; exit 2; }
hex=$({
  printf "$(sed 's/../\\x&/g' <<<"$ns")"
  printf '%s' "${2?}"
} | openssl dgst -sha1 -binary | od -An -tx1 -v | tr -d ' \n')
v=$(((0x${hex:12:2} & 0x0f) | 0x50))
r=$(((0x${hex:16:2} & 0x3f) | 0x80))
hex=${hex:0:12}$(printf '%02x' "$v")${hex:14:2}$(printf '%02x' "$r")${hex:18:14}
printf '{%s-%s-%s-%s-%s}\n' "${hex:0:8}" "${hex:8:4}" "${hex:12:4}" "${hex:16:4}" "${hex:20:12}" | tr 'a-f' 'A-F'
