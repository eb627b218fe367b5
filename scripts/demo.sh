#!/usr/bin/env bash
# The main job: builds the add-in, registers it in a private Wine prefix, and
# loads it in the stand-in Excel on the sample workbook the way Excel does:
# from the Addins key, OnConnection, the ribbon document, its pictures, the
# "Create PDF" button and the document-information check box. The ribbon
# document and the host's call log are left in out/.
set -euo pipefail
cd "$(dirname "$0")/.."
# Wine maps file names through the Unix locale: without a UTF-8 one, names
# outside ASCII cannot be created. A minimal system sets none.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
root=$(pwd)
bash scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)" --target ZVR_ExcelAddin excel_host

dll=$(find build/windows/addin -maxdepth 1 -name ZVR_ExcelAddin.dll | head -n 1)
host=$(find build/windows/tools -name excel_host.exe | head -n 1)
[ -n "$dll" ] && [ -n "$host" ] || { echo "error: build outputs missing" >&2; exit 1; }

export WINEPREFIX="$root/build/demo-prefix" WINEDEBUG=-all WINEARCH=win64
export PATH="/usr/lib/wine:$PATH"
bash scripts/wine-prefix.sh "$WINEPREFIX"
wineserver -p
trap 'wine64 regsvr32 /s /u "$(winepath -w "$dll")" >/dev/null 2>&1 || true; wineserver -k 2>/dev/null || true' EXIT
wine64 cmd /c exit >/dev/null 2>&1 </dev/null || true

mkdir -p out
echo "== registering $dll"
wine64 regsvr32 /s "$(winepath -w "$dll")" </dev/null >/dev/null 2>&1
wine64 reg query 'HKLM\Software\Microsoft\Office\Excel\Addins\ZVR_ExcelAddin.ZvrExcelAddin' </dev/null 2>/dev/null | tr -d '\r' | sed '/^$/d'

echo "== loading it in the stand-in Excel on samples/workbook.txt"
# Windows of the add-in (none yet for these commands) need a display.
xvfb-run -a -s "-screen 0 1280x1024x24" wine64 "$host" \
  --workbook "$(winepath -w samples/workbook.txt)" --version 16.0 \
  --pressed CheckBox3 --toggle CheckBox3 --pressed CheckBox3 --click ZarvoButton \
  --dump-ribbon "$(winepath -w out/ribbon.xml)" --log "$(winepath -w out/host-calls.txt)" \
  </dev/null >out/host-run.txt 2>&1 || { cat out/host-run.txt; echo "error: the host run failed" >&2; exit 1; }
tr -d '\r' <out/host-run.txt

echo
echo "Outputs:"
echo "  add-in DLL:       $root/$dll"
echo "  ribbon document:  $root/out/ribbon.xml ($(wc -c <out/ribbon.xml) bytes)"
echo "  host call log:    $root/out/host-calls.txt"
