#!/usr/bin/env bash
# Builds the add-in, the stand-in printer product and the automation
# benchmark, and runs it under Wine in a prefix of its own: 200 conversions
# asked for by VBScript macros through the add-in's automation object, in
# batches of 20, printing the host process's handles and private bytes after
# each batch, then what loading and freeing the
# product's two libraries as often costs by itself. Extra arguments go to
# the benchmark (e.g. --batches 20); ZVR_BENCH_INSTALL adds installer
# options (e.g. "--plugin none").
set -euo pipefail
# A command that fails ends the script; it says which.
trap 'echo "bench/automation/run.sh: stopped: \"$BASH_COMMAND\" failed with exit code $? (line $LINENO)" >&2' ERR
root=$(cd "$(dirname "$0")/../.." && pwd)
export LANG=C.UTF-8 LC_ALL=C.UTF-8
bash "$root/scripts/setup.sh" >/dev/null
cmake --preset windows -S "$root" >/dev/null
cmake --build "$root/build/windows" --target zvr_automation_bench -j 8 >/dev/null
bin="$root/build/windows/bench/automation"
if [ "${1:-}" != --on-display ]; then
  exec xvfb-run -a bash "$0" --on-display "$@"
fi
shift
export WINEPREFIX="$bin/wineprefix" WINEDEBUG=-all WINEARCH=win64 PATH="/usr/lib/wine:$PATH"
bash "$root/scripts/wine-prefix.sh" "$WINEPREFIX"
wineserver -p
win() { echo "Z:$(echo "$1" | sed 's|/|\\|g')"; }
dll="$root/build/windows/addin/ZVR_ExcelAddin.dll"
installer="$root/build/windows/tools/printer-product/install_printer_product.exe"
install='C:\users\Public\zvr-automation-bench'
cleanup() {
  wine64 "$installer" remove "$install" </dev/null >/dev/null 2>&1 || true
  wine64 regsvr32 /s /u "$(win "$dll")" </dev/null >/dev/null 2>&1 || true
  wineserver -k 2>/dev/null || true
}
trap cleanup EXIT
wine64 cmd /c exit </dev/null >/dev/null 2>&1 || true
wine64 "$installer" remove "$install" </dev/null >/dev/null 2>&1 || true
wine64 "$installer" install "$install" --profile General.OpenFile=0 ${ZVR_BENCH_INSTALL:-} </dev/null >/dev/null
wine64 regsvr32 /s "$(win "$dll")" </dev/null >/dev/null 2>&1
out="$bin/out"
mkdir -p "$out"
cat >"$out/workbook.txt" <<'BOOK'
[workbook]
FullName = C:\data\Bench.xlsx
[sheet]
Name = Summary
[sheet]
Name = Figures
[properties]
Title = Benchmark
BOOK
wine64 "$bin/zvr_automation_bench.exe" --workbook "$(win "$out/workbook.txt")" --out "$(win "$out")" \
  --library "$install\Plugins\Creator\x64\Convertor_x64.dll" --library "$install\plugins\ZarvoPrinterPlugin_x64.dll" "$@" \
  </dev/null 2>&1 | tr -d '\r'
