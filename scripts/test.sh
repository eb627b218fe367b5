#!/usr/bin/env bash
# Runs every test: that the scripts run only programs of packages the setup
# installs, the portable core natively under ASan/UBSan (with the fuzz
# run), then the Windows build under Wine and Xvfb, once as g++ builds it
# and once as clang does.
set -euo pipefail
cd "$(dirname "$0")/.."
# Wine maps file names through the Unix locale: without a UTF-8 one, names
# outside ASCII cannot be created. A minimal system sets none.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
root=$(pwd)
jobs=$(nproc)

bash scripts/setup.sh

echo "== programs the scripts run come from the setup's packages"
bash scripts/check-programs.sh
bash scripts/check-programs-test.sh

echo "== native build (sanitizers)"
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
ctest --preset native -j "$jobs"

echo "== fuzzing (native, bounded)"
bash fuzz/run.sh build/native "${ZVR_FUZZ_SECONDS:-60}"

echo "== windows build (mingw-w64)"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"

# The Windows suite of one build (preset), under Wine in that build's prefix.
windows_tests() {
  export WINEPREFIX="$root/build/$1/wineprefix"
  bash scripts/wine-prefix.sh "$WINEPREFIX"
  wineserver -p || true   # a server already running for the prefix is used
  # Start Wine's background services now, away from ctest's pipes.
  wine64 cmd /c exit >/dev/null 2>&1 </dev/null || true
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset "$1" -j "$jobs"
  wineserver -k 2>/dev/null || true
}
export WINEDEBUG=-all WINEARCH=win64
export PATH="/usr/lib/wine:$PATH"
trap 'wineserver -k 2>/dev/null || true' EXIT

echo "== windows tests (Wine, Xvfb)"
windows_tests windows

echo "== windows build with the second compiler (clang, lld) and its tests"
cmake --preset windows-clang >/dev/null
cmake --build --preset windows-clang -j "$jobs"
windows_tests windows-clang

echo "== main job (scripts/demo.sh) and its PDF"
bash scripts/demo.sh >build/demo-run.txt 2>&1 || { cat build/demo-run.txt; echo "error: the main job failed" >&2; exit 1; }
pdf=out/Sales-Q3.pdf
field() { pdfinfo "$pdf" | sed -n "s/^$1: *//p"; }
check() { [ "$2" = "$3" ] || { echo "error: $pdf: $1 is \"$2\", expected \"$3\"" >&2; exit 1; }; }
check Title "$(field Title)" "Sales report Q3, Zürich office"
check Author "$(field Author)" "Zarvo Sample"
check Pages "$(field Pages)" 2
check "the pages' texts" "$(pdftotext -layout "$pdf" - | tr -s ' \n\f' ' ' | sed 's/^ //; s/ $//')" "Sheet 2 Sheet 1"
qpdf --check "$pdf" >/dev/null
echo "$pdf: title, author, two pages (Figures, then Summary), qpdf --check passed"
