#!/usr/bin/env bash
# Builds the XML benchmark optimised (-O2, no sanitizers) in build/bench and
# runs it: throughput of this parser, pugixml and expat on the same documents,
# the ratios, and the peak memory of a stream parse of the large document.
# Extra arguments go to the benchmark (e.g. --benchmark_filter=language).
set -euo pipefail
# A command that fails ends the script; it says which.
trap 'echo "bench/run.sh: stopped: \"$BASH_COMMAND\" failed with exit code $? (line $LINENO)" >&2' ERR
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZVR_BENCH_BUILD:-$root/build/bench}
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZVR_SANITIZE=OFF >/dev/null
cmake --build "$build" --target zvcrt_xml_bench
# Repetitions run in random order across the parsers and the best of each
# counts, so a burst of load on a shared machine does not fall on one only.
"$build/bench/zvcrt_xml_bench" --benchmark_min_time=0.3 --benchmark_repetitions=5 \
  --benchmark_enable_random_interleaving=true "$@"
