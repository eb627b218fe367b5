#!/usr/bin/env bash
# Profiles the XML parser with callgrind on the optimised build (build/bench):
# for each document named (default: all five of the benchmark), the
# instructions per input byte of a buffer parse and of freeing its tree, and
# the functions that take the most of the parse's instructions.
# Usage: bash bench/profile.sh [--top N] [--parses N] [DOCUMENT...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZVR_BENCH_BUILD:-$root/build/bench}
top=12
parses=3
docs=()
while [ $# -gt 0 ]; do
  case "$1" in
    --top) top=$2; shift 2 ;;
    --parses) parses=$2; shift 2 ;;
    *) docs+=("$1"); shift ;;
  esac
done
[ ${#docs[@]} -gt 0 ] || docs=(language-1MiB language-16MiB attributes-1MiB attributes-16MiB one-tag-100k-attrs)
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZVR_SANITIZE=OFF >/dev/null
cmake --build "$build" --target zvcrt_xml_profile >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Inclusive instructions of one of the driver's two functions. Every filter
# here reads its input to the end, so that no stage dies of a closed pipe.
inclusive() {
  callgrind_annotate --inclusive=yes --threshold=100 "$1" 2>/dev/null |
    awk -v fn="$2" '!found && index($0, fn) { gsub(",", "", $1); print $1; found = 1 }'
}

printf '%-20s %10s %14s %14s\n' document bytes "parse Ir/byte" "free Ir/byte"
for doc in "${docs[@]}"; do
  for part in Parse Free; do
    valgrind --tool=callgrind --callgrind-out-file="$work/$doc.$part" \
      --toggle-collect="*Profiled$part*" "$build/bench/zvcrt_xml_profile" "$doc" "$parses" \
      >"$work/$doc.out" 2>"$work/$doc.$part.log"
  done
  bytes=$(awk '{print $2}' "$work/$doc.out")
  parse=$(inclusive "$work/$doc.Parse" ProfiledParse)
  free=$(inclusive "$work/$doc.Free" ProfiledFree)
  awk -v d="$doc" -v b="$bytes" -v p="$parse" -v f="$free" -v n="$parses" \
    'BEGIN { printf "%-20s %10d %14.2f %14.2f\n", d, b, p / (b * n), f / (b * n) }'
done
for doc in "${docs[@]}"; do
  echo
  echo "== $doc: the parse's top functions (instructions spent in the function itself)"
  callgrind_annotate --threshold=99 "$work/$doc.Parse" 2>/dev/null |
    awk '/^-+$/ { rule++; next } rule >= 4 && $1 ~ /^[0-9][0-9,]*$/ { print }' |
    sed -E 's/ \[[^]]*\]$//; s/\?\?\?://; s/\(anonymous namespace\):://g; s/^( *[0-9,]+ +\([ 0-9.%]+\) +)[^ ]*\/([^/: ]+):/\1\2:/' |
    awk -v n="$top" 'NR <= n'   # reads to the end: no broken pipe
done
