#!/usr/bin/env bash
# Builds the Windows build's add-in DLL, the stand-ins and the large-workbook
# benchmark, installs the stand-in printer product into a prefix of its own
# and runs the benchmark under Wine and Xvfb, once per DLL: by default this
# build's DLL; with --addin LABEL=PATH (repeatable) the DLLs named, e.g. an
# older build beside this one, each in a process of its own. Other arguments
# go to the benchmark (--runs N, --sizes 10,100,1000,5000, --per-sheet for one
# PDF per sheet with the folder picker answered).
set -euo pipefail
# A command that fails ends the script; it says which.
trap 'echo "bench/dialog/run.sh: stopped: \"$BASH_COMMAND\" failed with exit code $? (line $LINENO)" >&2' ERR
root=$(cd "$(dirname "$0")/../.." && pwd)
export LANG=C.UTF-8 LC_ALL=C.UTF-8
if [ "${1:-}" != "--on-display" ]; then
  bash "$root/scripts/setup.sh" >/dev/null
  cmake --preset windows -S "$root" >/dev/null
  cmake --build "$root/build/windows" --target zvr_dialog_bench -j 8 >/dev/null
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --on-display "$@"
fi
shift
addins=()
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --addin) addins+=("$2"); shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
[ ${#addins[@]} -gt 0 ] || addins=("this build=$root/build/windows/addin/ZVR_ExcelAddin.dll")
bin="$root/build/windows/bench/dialog"
installer="$root/build/windows/tools/printer-product/install_printer_product.exe"
export WINEPREFIX="$bin/wineprefix" WINEDEBUG=-all WINEARCH=win64 PATH="/usr/lib/wine:$PATH"
bash "$root/scripts/wine-prefix.sh" "$WINEPREFIX"
wineserver -p
install='C:\users\Public\zvr-dialog-bench'
cleanup() {
  wine64 "$installer" remove "$install" </dev/null >/dev/null 2>&1 || true
  wineserver -k 2>/dev/null || true
}
trap cleanup EXIT
wine64 cmd /c exit </dev/null >/dev/null 2>&1 || true
wine64 "$installer" remove "$install" </dev/null >/dev/null 2>&1 || true
wine64 "$installer" install "$install" --profile General.OpenFile=0 </dev/null >/dev/null 2>&1
rc=0
for addin in "${addins[@]}"; do
  label=${addin%%=*}
  dll=${addin#*=}
  [ -f "$dll" ] || { echo "error: $dll not found" >&2; rc=1; continue; }
  wine64 "$bin/zvr_dialog_bench.exe" --addin "$(winepath -w "$dll")" --label "$label" \
    --folder "$install\\pdf" "${args[@]}" </dev/null 2>&1 | tr -d '\r' || rc=1
  echo
done
exit $rc
