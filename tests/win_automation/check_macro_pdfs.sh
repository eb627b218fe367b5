#!/usr/bin/env bash
# check_macro_pdfs.sh WINE_RUN DLL HOST INSTALLER SAMPLE OUT_DIR: the
# registered add-in in the stand-in Excel, driven by VBScript macros as a
# VBA user writes them, with the stand-in printer product; the PDFs checked
# outside Wine with qpdf and poppler.
#   1. samples/convert-all.vbs on a folder of twenty workbooks: twenty PDFs
#      that pass qpdf --check, each with its workbook's title and pages (each
#      page its sheet's name and cells, printed from the workbook's file), in
#      an output folder the sample makes; its per-sheet variant, one PDF per
#      sheet;
#   2. one run converting the active workbook, chosen sheets by name in
#      reverse order and a selection, then the ribbon's Create PDF in the
#      same host run.
# No window is created while a macro runs (the host's window record).
set -uo pipefail
wine_run="$1" dll="$2" host="$3" installer="$4" sample="$5" out="$6"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
win() { echo "Z:$1" | tr '/' '\\'; }

rm -rf "$out"
mkdir -p "$out/books"
# The sample makes its output folder, and the one above it, itself.
pdfs="$out/made/pdfs"
install='C:\users\Public\zvr-automation-check'
cleanup() {
  "$wine_run" "$installer" remove "$install" >/dev/null 2>&1 || true
  "$wine_run" regsvr32 /s /u "$(win "$dll")" >/dev/null 2>&1 || true
}
trap cleanup EXIT
"$wine_run" "$installer" remove "$install" >/dev/null 2>&1 || true
"$wine_run" "$installer" install "$install" --profile General.OpenFile=0 >"$out/install.txt" 2>&1 ||
  { cat "$out/install.txt"; echo "FAIL: install"; exit 1; }
"$wine_run" regsvr32 /s "$(win "$dll")" >/dev/null 2>&1 || { echo "FAIL: regsvr32"; exit 1; }

# The text of each page of a PDF, one line per page.
pages_of() {
  local pdf="$1" count
  count=$(pdfinfo "$pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
  for ((p = 1; p <= ${count:-0}; p++)); do
    pdftotext -f "$p" -l "$p" "$pdf" - 2>/dev/null | tr -d '\f' | sed '/^$/d' | paste -sd ' '
  done
}

# --- 1. The sample on twenty workbooks.
for i in $(seq 1 20); do
  sheets=$(( (i % 3) + 1 ))
  {
    printf '[workbook]\n'
    for ((s = 1; s <= sheets; s++)); do printf '[sheet]\nName = Part %d\nA1 = Report %d\nA2 = Figures of part %d\n' "$s" "$i" "$s"; done
    printf '[properties]\nTitle = Monthly report %d\n' "$i"
  } >"$out/books/Report-$i.xlsx"
done
printf 'not a workbook\n' >"$out/books/readme.txt"
# The sample's two folder constants set to this run's folders (the
# replacement's backslashes doubled for sed).
sed_path() { win "$1" | sed 's/\\/\\\\/g'; }
sed -e "s|^Const SourceFolder = .*|Const SourceFolder = \"$(sed_path "$out/books")\"|" \
    -e "s|^Const OutputFolder = .*|Const OutputFolder = \"$(sed_path "$pdfs")\"|" \
    "$sample" >"$out/convert-all.vbs"
grep -qF "Const SourceFolder = \"$(win "$out/books")\"" "$out/convert-all.vbs" || fail "sample: folders not set"
"$wine_run" "$host" --addin ZVR_ExcelAddin.ZvrExcelAddin --macro "$(win "$out/convert-all.vbs")" \
  --windows "$(win "$out/windows-sample.txt")" >"$out/host-sample.txt" 2>&1 ||
  fail "sample: host run failed: $(tr -d '\r' <"$out/host-sample.txt" | grep -E 'macro|failure')"
grep -q "ran to its end" "$out/host-sample.txt" || fail "sample: the macro did not run to its end"
[ -s "$out/windows-sample.txt" ] && fail "sample: windows were created: $(cat "$out/windows-sample.txt")"
log=$(tr -d '\r' <"$pdfs/convert-all.log" 2>/dev/null)
grep -q "^Printer: Zarvo BriskenPDF Printer, add-in version 6.0.0.1001$" <<<"$log" || fail "sample log: $log"
grep -q "^20 converted, 0 failed$" <<<"$log" || fail "sample log: $log"
for i in $(seq 1 20); do
  pdf="$pdfs/Report-$i.pdf"
  [ -f "$pdf" ] || { fail "Report-$i: no PDF"; continue; }
  grep -qF "converted Report-$i.xlsx to $(win "$pdf")" <<<"$log" || fail "Report-$i: the path CreatePdf returned"
  qpdf --check "$pdf" >"$pdfs/Report-$i.qpdf.txt" 2>&1 || fail "Report-$i: qpdf --check"
  title=$(pdfinfo -enc UTF-8 "$pdf" | sed -n 's/^Title: *//p')
  [ "$title" = "Monthly report $i" ] || fail "Report-$i: title '$title'"
  # Each page is its sheet, read from the workbook's file.
  want=$(for ((s = 1; s <= (i % 3) + 1; s++)); do echo "Part $s Report $i Figures of part $s"; done)
  [ "$(pages_of "$pdf")" = "$want" ] || fail "Report-$i: pages $(pages_of "$pdf" | tr '\n' ,)"
done
[ "$(ls "$pdfs"/*.pdf 2>/dev/null | wc -l)" = 20 ] || fail "sample: $(ls "$pdfs" | tr '\n' ' ')"

# The sample's per-sheet variant: one PDF per sheet of each workbook.
sheets_out="$out/pdfs-per-sheet"
sed -e "s|^Const SourceFolder = .*|Const SourceFolder = \"$(sed_path "$out/books")\"|" \
    -e "s|^Const OutputFolder = .*|Const OutputFolder = \"$(sed_path "$sheets_out")\"|" \
    -e "s|^Const OnePdfPerSheet = .*|Const OnePdfPerSheet = True|" "$sample" >"$out/convert-all-per-sheet.vbs"
grep -q "^Const OnePdfPerSheet = True" "$out/convert-all-per-sheet.vbs" || fail "per-sheet sample: variant not set"
"$wine_run" "$host" --addin ZVR_ExcelAddin.ZvrExcelAddin --macro "$(win "$out/convert-all-per-sheet.vbs")" \
  >"$out/host-sample-per-sheet.txt" 2>&1 || fail "per-sheet sample: host run failed"
grep -q "^20 converted, 0 failed$" <<<"$(tr -d '\r' <"$sheets_out/convert-all.log" 2>/dev/null)" ||
  fail "per-sheet sample log: $(cat "$sheets_out/convert-all.log" 2>/dev/null)"
total=0
for i in $(seq 1 20); do total=$((total + (i % 3) + 1)); done
[ "$(ls "$sheets_out"/*.pdf 2>/dev/null | wc -l)" = "$total" ] || fail "per-sheet sample: $(ls "$sheets_out" | wc -l) files"
[ "$(pages_of "$sheets_out/Report-5 - Part 3.pdf")" = "Part 3 Report 5 Figures of part 3" ] ||
  fail "per-sheet sample: Report-5 - Part 3.pdf reads $(pages_of "$sheets_out/Report-5 - Part 3.pdf")"

# --- 2. The active workbook, chosen sheets, a selection; then the ribbon.
cat >"$out/book.txt" <<'BOOK'
[workbook]
FullName = C:\data\Figures.xlsx
[sheet]
Name = Summary
UsedRange = $A$1:$B$2
[sheet]
Name = Figures
UsedRange = $A$1:$B$2
[sheet]
Name = Notes
UsedRange = $A$1:$B$2
[properties]
Title = Figures of the year
BOOK
cat >"$out/conversions.vbs" <<EOF2
Set pdf = Application.COMAddIns("ZVR_ExcelAddin.ZvrExcelAddin").Object
Set out = CreateObject("Scripting.FileSystemObject").CreateTextFile("$(win "$out/conversions.txt")", True)
out.WriteLine pdf.CreatePdf("$(win "$out/whole.pdf")")
' Names matched as Excel matches them, ignoring case; the ending in any case.
out.WriteLine pdf.CreatePdf("$(win "$out/reversed.PDF")", "Sheets", Array("notes", "FIGURES", "Summary"), True)
out.WriteLine pdf.CreatePdf("$(win "$out/by-position.pdf")", "sheets", Array(3, 1))
out.WriteLine pdf.CreatePdf("$(win "$out/selection.pdf")", "Selection")
out.Close
EOF2
"$wine_run" "$host" --addin ZVR_ExcelAddin.ZvrExcelAddin --workbook "$(win "$out/book.txt")" \
  --macro "$(win "$out/conversions.vbs")" --windows "$(win "$out/windows-run.txt")" \
  --click ZarvoButton --answer "BriskenPDF Creator|212|click:207" \
  --answer "Zarvo BriskenPDF Printer|1|1148=$(win "$out/ribbon.pdf")" --wait 20 >"$out/host-run.txt" 2>&1 ||
  fail "run: host run failed: $(tr -d '\r' <"$out/host-run.txt" | grep -E 'macro|failure|answer')"
got=$(tr -d '\r' <"$out/conversions.txt" 2>/dev/null)
want="$(win "$out/whole.pdf")
$(win "$out/reversed.PDF")
$(win "$out/by-position.pdf")
$(win "$out/selection.pdf")"
[ "$got" = "$want" ] || fail "run: CreatePdf returned: $got"
check_pages() {
  local pdf="$1" want="$2"
  [ -f "$pdf" ] || { fail "$(basename "$pdf"): no PDF"; return; }
  qpdf --check "$pdf" >/dev/null 2>&1 || fail "$(basename "$pdf"): qpdf --check"
  [ "$(pages_of "$pdf" | tr '\n' ,)" = "$want" ] || fail "$(basename "$pdf"): pages $(pages_of "$pdf" | tr '\n' ,), expected $want"
}
check_pages "$out/whole.pdf" "Sheet 1,Sheet 2,Sheet 3,"
check_pages "$out/reversed.PDF" "Sheet 3,Sheet 2,Sheet 1,"
check_pages "$out/by-position.pdf" "Sheet 3,Sheet 1,"
check_pages "$out/selection.pdf" "selection,"
check_pages "$out/ribbon.pdf" "Sheet 1,Sheet 2,Sheet 3,"
title=$(pdfinfo -enc UTF-8 "$out/reversed.PDF" 2>/dev/null | sed -n 's/^Title: *//p')
[ "$title" = "Figures of the year" ] || fail "reversed.PDF: title '$title'"
# The macro made no window; the ribbon's command afterwards showed its range
# dialog and the Save As dialog, and nothing else.
shown=$(tr -d '\r' <"$out/windows-run.txt" | sed -n 's/^shown [^ ]* //p' | sort -u | tr '\n' '|')
[ "$shown" = '"BriskenPDF Creator"|"Zarvo BriskenPDF Printer"|' ] || fail "run: windows shown: $shown"
first=$(tr -d '\r' <"$out/windows-run.txt" | head -n 2 | tail -n 1)
[ "$first" = 'shown #32770 "BriskenPDF Creator"' ] || fail "run: the first window shown is $first"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s); outputs in $out"
  exit 1
fi
echo "macro PDFs: all checks passed"
