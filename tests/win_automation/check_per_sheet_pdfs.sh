#!/usr/bin/env bash
# check_per_sheet_pdfs.sh WINE_RUN DLL HOST INSTALLER OUT_DIR: one PDF per
# sheet through the registered add-in in the stand-in Excel, as a user and a
# macro make them: a VBScript macro's CreatePdfPerSheet, the ribbon's range
# dialog with "One PDF per sheet" and the folder picker answered as a person
# would, and the same from the Excel 2003 toolbar. Each folder holds the PDFs
# named after the workbook and the sheets (names made safe, equal ones
# numbered, Unicode kept), and each PDF's text (pdftotext) is its sheet's.
set -uo pipefail
wine_run="$1" dll="$2" host="$3" installer="$4" out="$5"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
win() { echo "Z:$1" | tr '/' '\\'; }

rm -rf "$out"
mkdir -p "$out/script" "$out/ribbon" "$out/toolbar"
install='C:\users\Public\zvr-per-sheet-check'
# The add-in's settings file, where "One PDF per sheet" is kept: put aside
# for the run (the dialog then opens with the box off) and back afterwards.
appdata=$("$wine_run" cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
settings="$(winepath -u "$appdata\Zarvo Software\Zarvo PDF Creator" 2>/dev/null)/ZarvoBriskenAddinSetting.xml"
[ -f "$settings" ] && mv "$settings" "$out/settings-before.xml"
cleanup() {
  "$wine_run" "$installer" remove "$install" >/dev/null 2>&1 || true
  "$wine_run" regsvr32 /s /u "$(win "$dll")" >/dev/null 2>&1 || true
  rm -f "$settings"
  [ -f "$out/settings-before.xml" ] && mv "$out/settings-before.xml" "$settings"
}
trap cleanup EXIT
"$wine_run" "$installer" remove "$install" >/dev/null 2>&1 || true
"$wine_run" "$installer" install "$install" --profile General.OpenFile=0 >"$out/install.txt" 2>&1 ||
  { cat "$out/install.txt"; echo "FAIL: install"; exit 1; }
"$wine_run" regsvr32 /s "$(win "$dll")" >/dev/null 2>&1 || { echo "FAIL: regsvr32"; exit 1; }

# The workbook is a file the printer prints from (its full name is its path):
# names that collide ignoring case, a forbidden character, a device name,
# Unicode; a chart and a hidden sheet that no run takes.
book="$out/Regions.xlsx"
cat >"$book" <<BOOK
[workbook]
FullName = $(win "$book")
[sheet]
Name = Data
A1 = Data figures
[sheet]
Name = DATA
A1 = Second data
[sheet]
Name = a:b
A1 = Forbidden colon
[sheet]
Name = Plot
Kind = chart
[sheet]
Name = CON
A1 = Device name
[sheet]
Name = Old
Visible = hidden
[sheet]
Name = Zürich
A1 = Zürich office
B2 = 4.2%
[sheet]
Name = 東京
A1 = 東京 office
[sheet]
Name = 📈 Growth
A1 = Growth 📈
BOOK

# The text of a one-page PDF, blanks squeezed.
text_of() { pdftotext -layout "$1" - 2>/dev/null | tr -s ' \n\f' ' ' | sed 's/^ //; s/ $//'; }
pages_of() { pdfinfo "$1" 2>/dev/null | sed -n 's/^Pages: *//p'; }
# check_folder DIR "NAME|TEXT"...: exactly these PDFs, each one page with its text.
check_folder() {
  local dir="$1"; shift
  local want=() line name text
  for line in "$@"; do want+=("${line%%|*}"); done
  local got
  got=$(cd "$dir" && ls -1 | LC_ALL=C sort | paste -sd '/')
  local expected
  expected=$(printf '%s\n' "${want[@]}" | LC_ALL=C sort | paste -sd '/')
  [ "$got" = "$expected" ] || fail "$(basename "$dir"): files '$got', expected '$expected'"
  for line in "$@"; do
    name="${line%%|*}" text="${line#*|}"
    [ -f "$dir/$name" ] || continue
    qpdf --check "$dir/$name" >/dev/null 2>&1 || fail "$name: qpdf --check"
    [ "$(pages_of "$dir/$name")" = 1 ] || fail "$name: $(pages_of "$dir/$name") pages"
    [ "$(text_of "$dir/$name")" = "$text" ] || fail "$name: text '$(text_of "$dir/$name")', expected '$text'"
  done
}

# --- a macro: every visible worksheet, in tab order; then again without
# Overwrite (the first existing file named), then given sheets with it.
cat >"$out/per-sheet.vbs" <<EOF2
Set pdf = Application.COMAddIns("ZVR_ExcelAddin.ZvrExcelAddin").Object
Set out = CreateObject("Scripting.FileSystemObject").CreateTextFile("$(win "$out/script.txt")", True, True)
paths = pdf.CreatePdfPerSheet("$(win "$out/script")")
For Each p In paths
    out.WriteLine p
Next
On Error Resume Next
again = pdf.CreatePdfPerSheet("$(win "$out/script")")
out.WriteLine Hex(Err.Number) & "|" & Err.Description
Err.Clear
On Error GoTo 0
two = pdf.CreatePdfPerSheet("$(win "$out/script")", Array("東京", 1), , , True)
out.WriteLine UBound(two) & "|" & two(0) & "|" & two(1)
out.Close
EOF2
"$wine_run" "$host" --addin ZVR_ExcelAddin.ZvrExcelAddin --workbook "$(win "$book")" \
  --macro "$(win "$out/per-sheet.vbs")" --windows "$(win "$out/windows-script.txt")" >"$out/host-script.txt" 2>&1 ||
  fail "script: host run failed: $(tr -d '\r' <"$out/host-script.txt" | grep -E 'macro|failure')"
[ -s "$out/windows-script.txt" ] && fail "script: windows were created: $(cat "$out/windows-script.txt")"
s="$(win "$out/script")"
got=$(iconv -f UTF-16 -t UTF-8 "$out/script.txt" 2>/dev/null | tr -d '\r')
want="$s\\Regions - Data.pdf
$s\\Regions - DATA (2).pdf
$s\\Regions - a_b.pdf
$s\\Regions - CON.pdf
$s\\Regions - Zürich.pdf
$s\\Regions - 東京.pdf
$s\\Regions - 📈 Growth.pdf
80040208|The PDF file $s\\Regions - Data.pdf exists already. Pass Overwrite:=True to replace it.
1|$s\\Regions - 東京.pdf|$s\\Regions - Data.pdf"
[ "$got" = "$want" ] || fail "script: the macro wrote:
$got
expected:
$want"
check_folder "$out/script" "Regions - Data.pdf|Data Data figures" "Regions - DATA (2).pdf|DATA Second data" \
  "Regions - a_b.pdf|a:b Forbidden colon" "Regions - CON.pdf|CON Device name" \
  "Regions - Zürich.pdf|Zürich Zürich office 4.2%" "Regions - 東京.pdf|東京 東京 office" \
  "Regions - 📈 Growth.pdf|📈 Growth Growth 📈"

# --- the ribbon: "Sheet(s)", "One PDF per sheet", Zürich and 東京 added after
# the active sheet, "Convert to PDF", the folder typed into the picker.
"$wine_run" "$host" --addin ZVR_ExcelAddin.ZvrExcelAddin --workbook "$(win "$book")" --click ZarvoButton \
  --answer "BriskenPDF Creator|212|click:209|click:213|select:210=Zürich|select:210=東京|click:204" \
  --answer "Zarvo BriskenPDF Printer|1|1152=$(win "$out/ribbon")" --windows "$(win "$out/windows-ribbon.txt")" \
  --wait 30 >"$out/host-ribbon.txt" 2>&1 ||
  fail "ribbon: host run failed: $(tr -d '\r' <"$out/host-ribbon.txt" | grep -E 'answer|failure')"
check_folder "$out/ribbon" "Regions - Data.pdf|Data Data figures" "Regions - Zürich.pdf|Zürich Zürich office 4.2%" \
  "Regions - 東京.pdf|東京 東京 office"
# The progress window showed (three sheets), owned by the host's window.
grep -q '^shown #32770 "BriskenPDF Creator"$' <(tr -d '\r' <"$out/windows-ribbon.txt") ||
  fail "ribbon: windows shown: $(cat "$out/windows-ribbon.txt")"

grep -q 'OnePdfPerSheet="1"' "$settings" 2>/dev/null || fail "ribbon: the check box was not kept: $(cat "$settings" 2>/dev/null)"

# --- the Excel 2003 toolbar's Create PDF: the same dialog, "One PDF per
# sheet" checked as the ribbon's run left it.
"$wine_run" "$host" --addin ZVR_ExcelAddin.ZvrExcelAddin --workbook "$(win "$book")" --version 11.0 \
  --click "Zarvo BriskenPDF Printer/1" \
  --answer "BriskenPDF Creator|212|click:209|select:210=CON|click:204" \
  --answer "Zarvo BriskenPDF Printer|1|1152=$(win "$out/toolbar")" --wait 30 >"$out/host-toolbar.txt" 2>&1 ||
  fail "toolbar: host run failed: $(tr -d '\r' <"$out/host-toolbar.txt" | grep -E 'answer|failure')"
check_folder "$out/toolbar" "Regions - Data.pdf|Data Data figures" "Regions - CON.pdf|CON Device name"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s); outputs in $out"
  exit 1
fi
echo "per-sheet PDFs: all checks passed"
