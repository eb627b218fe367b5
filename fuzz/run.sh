#!/usr/bin/env bash
# Fuzzes for a bounded time, starting from the seed corpus and the kept
# regression inputs: zvcrt_xml_fuzz (parser and writer) and zvcrt_store_fuzz
# (the store, its files held in memory) run side by side, each for the whole
# time, so the run takes that time once. Fails when either finds anything;
# findings are left in <build dir>/fuzz-findings/<target>/ (copy them to
# fuzz/regression/ to keep them as regression inputs, replayed by zvcrt_xml_test).
# Usage: bash fuzz/run.sh <native build dir> [seconds, default 60]
set -euo pipefail
# A command that fails ends the script; it says which.
trap 'echo "run.sh: stopped: \"$BASH_COMMAND\" failed with exit code $? (line $LINENO)" >&2' ERR
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: fuzz/run.sh <native build dir> [seconds]}" && pwd)
seconds=${2:-60}
targets=(xml store)

cmake --build "$build" --target zvcrt_xml_fuzz zvcrt_store_fuzz
for target in "${targets[@]}"; do
  [ -x "$build/fuzz/zvcrt_${target}_fuzz" ] ||
    { echo "error: $build/fuzz/zvcrt_${target}_fuzz was not built (needs the native clang sanitizer build)" >&2; exit 1; }
done

# libFuzzer adds what it learns to the corpus folder: each target works on a
# copy so the repository's seeds stay as they are.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
findings="$build/fuzz-findings"
rm -rf "$findings"
declare -A pids
for target in "${targets[@]}"; do
  mkdir -p "$work/$target" "$findings/$target"
  cp "$root"/fuzz/corpus/xml/* "$work/$target/"
  cp "$root"/fuzz/regression/* "$work/$target/" 2>/dev/null || true
  rm -f "$work/$target/README.md"
  echo "== fuzzing ${target} for ${seconds}s"
  "$build/fuzz/zvcrt_${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -dict="$root/fuzz/xml.dict" -artifact_prefix="$findings/$target/" -print_final_stats=1 \
    "$work/$target" >"$work/$target.log" 2>&1 &
  pids[$target]=$!
done

failed=0
for target in "${targets[@]}"; do
  rc=0
  wait "${pids[$target]}" || rc=$?
  echo "-- ${target}:"
  grep -E '^(Done|stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb))' \
    "$work/$target.log" || tail -n 20 "$work/$target.log"
  if [ "$rc" -ne 0 ] || [ -n "$(ls -A "$findings/$target")" ]; then
    tail -n 30 "$work/$target.log" >&2
    echo "fuzzing ${target} found a problem (exit $rc); inputs in $findings/$target:" >&2
    ls -l "$findings/$target" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1
echo "fuzzing: nothing found"
