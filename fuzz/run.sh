#!/usr/bin/env bash
# Fuzzes the XML parser, writer and store for a bounded time, starting from
# the seed corpus and the kept regression inputs. Fails when anything is found;
# the finding is left in <build dir>/fuzz-findings/ (copy it to fuzz/regression/
# to keep it as a regression input, replayed by zvcrt_xml_test).
# Usage: bash fuzz/run.sh <native build dir> [seconds, default 60]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: fuzz/run.sh <native build dir> [seconds]}" && pwd)
seconds=${2:-60}

cmake --build "$build" --target zvcrt_xml_fuzz
fuzzer="$build/fuzz/zvcrt_xml_fuzz"
[ -x "$fuzzer" ] || { echo "error: $fuzzer was not built (needs the native clang sanitizer build)" >&2; exit 1; }

# libFuzzer adds what it learns to the corpus folder: work on a copy so the
# repository's seeds stay as they are.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/tmp"
export ZVR_FUZZ_TMPDIR="$work/tmp"
cp "$root"/fuzz/corpus/xml/* "$work/corpus/"
cp "$root"/fuzz/regression/* "$work/corpus/" 2>/dev/null || true
findings="$build/fuzz-findings"
rm -rf "$findings"
mkdir -p "$findings"

echo "== fuzzing XML and store for ${seconds}s"
rc=0
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -dict="$root/fuzz/xml.dict" -artifact_prefix="$findings/" -print_final_stats=1 \
  "$work/corpus" >"$work/log" 2>&1 || rc=$?
tail -n 20 "$work/log"
if [ "$rc" -ne 0 ] || [ -n "$(ls -A "$findings")" ]; then
  echo "fuzzing found a problem (exit $rc); inputs in $findings:" >&2
  ls -l "$findings" >&2
  exit 1
fi
echo "fuzzing: nothing found"
