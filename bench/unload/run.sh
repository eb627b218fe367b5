#!/usr/bin/env bash
# Builds the add-in, the empty add-in and the stand-in printer product's two
# libraries, and loads and frees each many times in one process under Wine
# (a prefix of its own): prints per load how much the process's private
# memory and its heaps grew. The add-in goes through a start-up each time
# too. Extra arguments go to the benchmark (e.g. --loads 3000).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export LANG=C.UTF-8 LC_ALL=C.UTF-8
bash "$root/scripts/setup.sh" >/dev/null
cmake --preset windows -S "$root" >/dev/null
cmake --build "$root/build/windows" --target zvr_unload_bench -j 8 >/dev/null
bin="$root/build/windows/bench/unload"
export WINEPREFIX="$bin/wineprefix" WINEDEBUG=-all WINEARCH=win64 PATH="/usr/lib/wine:$PATH"
bash "$root/scripts/wine-prefix.sh" "$WINEPREFIX"
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
wine64 cmd /c exit </dev/null >/dev/null 2>&1 || true
win() { echo "Z:$(echo "$1" | sed 's|/|\\|g')"; }
build="$root/build/windows"
product="$build/tools/printer-product"
wine64 "$bin/zvr_unload_bench.exe" "$@" \
  --plain "add-in=$(win "$build/addin/ZVR_ExcelAddin.dll")" \
  --startup "add-in=$(win "$build/addin/ZVR_ExcelAddin.dll")" \
  --plain "empty add-in=$(win "$build/bench/startup/EmptyAddin.dll")" \
  --plain "Convertor_x64.dll=$(win "$product/Convertor_x64.dll")" \
  --plain "ZarvoPrinterPlugin_x64.dll=$(win "$product/ZarvoPrinterPlugin_x64.dll")" \
  </dev/null 2>&1 | tr -d '\r'
