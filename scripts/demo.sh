#!/usr/bin/env bash
# The main job: builds the add-in, registers it in a private Wine prefix,
# installs the stand-in printer product there, and converts the sample
# workbook in the stand-in Excel the way a user does: the "Create PDF" ribbon
# button, "Sheet(s)" in the range dialog with "Figures" (the active sheet)
# and then "Summary", "Convert to PDF", the PDF's name typed into the Save As
# dialog. Leaves out/<name>.pdf and a picture of its first page,
# out/<name>-1.png, and prints what pdfinfo reads in the PDF. Exits non-zero
# when any step fails.
set -euo pipefail
# A command that fails ends the script; it says which.
trap 'echo "demo.sh: stopped: \"$BASH_COMMAND\" failed with exit code $? (line $LINENO)" >&2' ERR
cd "$(dirname "$0")/.."
# Wine maps file names through the Unix locale: without a UTF-8 one, names
# outside ASCII cannot be created. A minimal system sets none.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
root=$(pwd)
name=Sales-Q3   # the PDF's name: the sample workbook's, without its extension
if [ "${1:-}" != --on-display ]; then
  bash scripts/setup.sh
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "$(nproc)" --target ZVR_ExcelAddin excel_host install_printer_product \
    Convertor_x64 ZarvoPrinterPlugin_x64 ZarvoBriskenPrinterUI_x64 pdf_open_recorder
  # Every Wine program from here on shares one X display: Wine's desktop
  # process starts with the first of them, and a desktop started without a
  # display lets no later window be created.
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --on-display
fi

dll=build/windows/addin/ZVR_ExcelAddin.dll
host=build/windows/tools/excel-host/excel_host.exe
installer=build/windows/tools/printer-product/install_printer_product.exe
for built in "$dll" "$host" "$installer"; do
  [ -f "$built" ] || { echo "error: $built was not built" >&2; exit 1; }
done

export WINEPREFIX="$root/build/demo-prefix" WINEDEBUG=-all WINEARCH=win64
export PATH="/usr/lib/wine:$PATH"
bash scripts/wine-prefix.sh "$WINEPREFIX"
wineserver -p || true   # a server already running for the prefix is used
install='C:\users\Public\zvr-demo'
cleanup() {
  wine64 "$installer" remove "$install" </dev/null >/dev/null 2>&1 || true
  wine64 regsvr32 /s /u "$(winepath -w "$dll")" </dev/null >/dev/null 2>&1 || true
  wineserver -k 2>/dev/null || true
}
trap cleanup EXIT
wine64 cmd /c exit >/dev/null 2>&1 </dev/null || true

mkdir -p out
pdf="out/$name.pdf"
png="out/$name-1.png"
rm -f "$pdf" "$png"
echo "== registering $dll"
wine64 regsvr32 /s "$(winepath -w "$dll")" </dev/null >/dev/null 2>&1
wine64 reg query 'HKLM\Software\Microsoft\Office\Excel\Addins\ZVR_ExcelAddin.ZvrExcelAddin' </dev/null 2>/dev/null | tr -d '\r' | sed '/^$/d'

echo "== installing the stand-in printer product in $install"
# An install left by an interrupted run goes first.
wine64 "$installer" remove "$install" </dev/null >/dev/null 2>&1 || true
wine64 "$installer" install "$install" --profile General.OpenFile=0 </dev/null 2>&1 | tr -d '\r'

# The workbook's file is where its full name says: the stand-in Excel opens
# it from there, and the stand-in printer product prints its sheets from it.
book='C:\users\Public\Documents\Sales-Q3.xlsx'
mkdir -p "$(winepath -u 'C:\users\Public\Documents')"
cp samples/workbook.txt "$(winepath -u "$book")"
echo "== converting samples/workbook.txt (as $book) in the stand-in Excel"
# The range dialog is answered as a person would: "Sheet(s)", a click on
# "Summary" in "Sheets in Excel", "Add >", "Convert to PDF"; then the PDF's
# path is typed into the Save As dialog (file name box 1148) and Save pressed.
wine64 "$host" \
  --workbook "$book" --version 16.0 \
  --click ZarvoButton \
  --answer "BriskenPDF Creator|212|click:209|select:210=Summary|click:204" \
  --answer "Zarvo BriskenPDF Printer|1|1148=$(winepath -w "$pdf")" \
  --dump-ribbon "$(winepath -w out/ribbon.xml)" --log "$(winepath -w out/host-calls.txt)" \
  </dev/null >out/host-run.txt 2>&1 || { tr -d '\r' <out/host-run.txt; echo "error: the host run failed" >&2; exit 1; }
# The host's steps, without the ribbon's many get callbacks. Where a line
# would be misread it is explained: the host names each dialog control by
# its number, here followed by its caption, and reports every call's
# HRESULT, also the "not implemented" of the two connection events the
# add-in does not use.
range_dialog='s/ 203\b/ 203 "Sheets in PDF"/g; s/ 204\b/ 204 "Add >"/g; s/ 205\b/ 205 "< Remove"/g;
  s/ 206\b/ 206 "Add All >>"/g; s/ 207\b/ 207 "Entire Workbook"/g; s/ 208\b/ 208 "Selection"/g;
  s/ 209\b/ 209 "Sheet(s)"/g; s/ 210\b/ 210 "Sheets in Excel"/g; s/ 211\b/ 211 "Cancel"/g;
  s/ 212\b/ 212 "Convert to PDF"/g'
grep -v -e ': loadImage ' -e ': getImage ' -e ': getLabel ' -e ': getScreentip ' -e ': getPressed ' \
  -e ': getEnabled ' -e ': getVisible ' out/host-run.txt | tr -d '\r' |
  sed -e '/^answer BriskenPDF Creator:/{'"$range_dialog"'}' \
    -e '/^answer Zarvo BriskenPDF Printer:/{s/ 1148\b/ 1148 (the Save As file name box)/; s/ pressed 1$/ pressed 1 "Save"/}' \
    -e 's/^click ZarvoButton:/click ZarvoButton ("Create PDF"):/' \
    -e 's/\(OnStartupComplete\|OnBeginShutdown\) -> 0x80004001$/& (E_NOTIMPL, expected: the add-in does nothing on this event)/'

[ -s "$pdf" ] || { echo "error: no PDF at $pdf" >&2; exit 1; }
echo
echo "== the PDF"
qpdf --check "$pdf"
echo
pdfinfo "$pdf"
echo
pages=$(pdfinfo "$pdf" | sed -n 's/^Pages: *//p')
for ((page = 1; page <= pages; page++)); do
  echo "page $page: $(pdftotext -f "$page" -l "$page" -layout "$pdf" - | tr -s ' \n\f' ' ' | sed 's/^ //; s/ $//')"
done
pdftoppm -png -r 60 -f 1 -l 1 -singlefile "$pdf" "out/$name-1"
[ -s "$png" ] || { echo "error: no picture at $png" >&2; exit 1; }

echo
echo "Outputs:"
echo "  PDF:              $root/$pdf"
echo "  first page:       $root/$png"
echo "  add-in DLL:       $root/$dll"
echo "  ribbon document:  $root/out/ribbon.xml ($(wc -c <out/ribbon.xml) bytes)"
echo "  host call log:    $root/out/host-calls.txt"
