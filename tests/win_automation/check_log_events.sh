#!/usr/bin/env bash
# check_log_events.sh WINE_RUN DLL HOST INSTALLER OUT_DIR: the support log
# after runs of the registered add-in in the stand-in Excel, each run's own
# lines (by the process id of its start-up line, found by the run's own Excel
# version text) matched against the lines the run must leave, in order:
#   1. the ribbon's Create PDF converting a workbook;
#   2. a workbook with nothing to print (message 5123);
#   3. macros: a conversion and a bad argument; LogPath;
#   4. the administrator's policies: the ribbon document, a macro's
#      SendByEmail refused, DocumentInformation overridden, and Create and
#      email clicked after e-mail was turned off meanwhile (message 5191);
#   5. level 1: the failure only; 6. level 3: the host calls too;
#   7. a Logs folder that cannot be made: the conversion works, no message;
#   8. Excel 2003's toolbar and menu with the policies and without.
set -uo pipefail
wine_run="$1" dll="$2" host="$3" installer="$4" out="$5"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
win() { echo "Z:$1" | tr '/' '\\'; }

rm -rf "$out"
mkdir -p "$out"
install='C:\users\Public\zvr-log-events'
policy_key='Software\Policies\Zarvo Software\BriskenPDF Creator COM Addin'
level_key='HKCU\SOFTWARE\Zarvo Software\Zarvo BriskenPDF 6.0\Addin'
appdata=$("$wine_run" cmd /c "echo %LOCALAPPDATA%" 2>/dev/null | tr -d '\r')
logs_win="$appdata\\Zarvo Software\\Zarvo PDF Creator\\Logs"
logs=$("$wine_run" winepath -u "$logs_win" 2>/dev/null | tr -d '\r')
[ -n "$logs" ] || { echo "FAIL: no Unix path for $logs_win"; exit 1; }
policies_off() {
  "$wine_run" reg delete "HKLM\\$policy_key" /f >/dev/null 2>&1
  "$wine_run" reg delete "HKCU\\$policy_key" /f >/dev/null 2>&1
}
cleanup() {
  policies_off
  "$wine_run" reg delete "$level_key" /v LogLevel /f >/dev/null 2>&1
  [ -f "$logs" ] && rm -f "$logs"
  "$wine_run" "$installer" remove "$install" >/dev/null 2>&1 || true
  "$wine_run" regsvr32 /s /u "$(win "$dll")" >/dev/null 2>&1 || true
}
trap cleanup EXIT
cleanup
level() { "$wine_run" reg add "$level_key" /v LogLevel /t REG_DWORD /d "$1" /f >/dev/null 2>&1; }
level 2
"$wine_run" "$installer" install "$install" --profile General.OpenFile=0 >"$out/install.txt" 2>&1 ||
  { cat "$out/install.txt"; echo "FAIL: install"; exit 1; }
"$wine_run" regsvr32 /s "$(win "$dll")" >/dev/null 2>&1 || { echo "FAIL: regsvr32"; exit 1; }
printf '[workbook]\nFullName = C:\\data\\Log Book.xlsx\n[sheet]\nName = One\n[sheet]\nName = Two\n[sheet]\nName = Three\n' >"$out/book.txt"
printf '[workbook]\nFullName = C:\\data\\Blank.xlsx\n[sheet]\nName = Empty\nPages = 0\n' >"$out/blank.txt"

# The lines of the process whose start-up names Excel version $1, without
# time and process id.
run_lines() {
  local all pid
  all=$(cat "$logs/ZVR_ExcelAddin.2.log" "$logs/ZVR_ExcelAddin.1.log" "$logs/ZVR_ExcelAddin.log" 2>/dev/null | tr -d '\r')
  pid=$(grep -F "startup version=6.0.0.1001 excel=\"$1\"" <<<"$all" | tail -n 1 | cut -d' ' -f2)
  [ -n "$pid" ] || return 0
  # From the run's start-up line on: Wine gives process ids out again.
  awk -v pid="$pid" -v mark="excel=\"$1\"" 'index($0, mark) { on = 1 }
    on && $2 == pid { $1 = ""; $2 = ""; sub(/^  /, ""); print }' <<<"$all"
}
# expect NAME VERSION PATTERN...: the run's lines match the patterns (whole
# lines, extended regular expressions), in order, and there are as many.
expect() {
  local name="$1" version="$2"
  shift 2
  local lines
  mapfile -t lines < <(run_lines "$version")
  local i=0 pattern
  for pattern in "$@"; do
    if [ "$i" -ge "${#lines[@]}" ]; then fail "$name: line $i missing, expected: $pattern"; i=$((i + 1)); continue; fi
    grep -qE "^($pattern)\$" <<<"${lines[$i]}" || fail "$name: line $i: ${lines[$i]}
      expected: $pattern"
    i=$((i + 1))
  done
  [ "${#lines[@]}" -gt "$#" ] && fail "$name: more lines than expected: ${lines[*]:$#}"
  return 0
}
host_run() {   # NAME VERSION ARGS...: the stand-in Excel
  local name="$1" version="$2"
  shift 2
  "$wine_run" "$host" --addin ZVR_ExcelAddin.ZvrExcelAddin --version "$version" --windows "$(win "$out/windows-$name.txt")" \
    "$@" >"$out/host-$name.txt" 2>&1 || fail "$name: host failed: $(tr -d '\r' <"$out/host-$name.txt" | grep -iE 'fail|macro' | head -3)"
}
q() { sed 's/[][\.*^$()+?{}|]/\\&/g' <<<"$1"; }   # a literal in a pattern
start='startup version=6\.0\.0\.1001 excel="VERSION" mode=ribbon connect=[a-z-]+ language=[0-9]+ language\.source=(user|installer) language\.file=[^ ]+ language\.loaded=(yes|no) hr=0x00000000 ms=[0-9]+'
startup() { echo "INFO ${start/VERSION/$(q "$1")}"; }
printer='INFO printer found=yes name="Zarvo BriskenPDF Printer" port=[^ ]+ driver="Zarvo BriskenPDF Printer Driver"'
library="$(q "$install")\\\\Plugins\\\\Creator\\\\x64\\\\Convertor_x64\\.dll"
plugin="$(q "$install")\\\\plugins\\\\ZarvoPrinterPlugin_x64\\.dll"
converted=(
  "INFO convertor\.load path=$library version=[^ ]+ result=loaded"
  'INFO convertor\.result printer="Zarvo BriskenPDF Printer" step=Convert code=0'
  "INFO plugin\.load path=$plugin version=[^ ]+ result=loaded"
  'INFO plugin\.result pdf=[^ ]+( [^ ]+)* code=-?[0-9]+'
)
shutdown='INFO shutdown mode=ribbon remove=[a-z-]+'

# --- 1. The ribbon's Create PDF.
pdf1="$out/ribbon one.pdf"
host_run ribbon "16.0 log-1" --workbook "$(win "$out/book.txt")" --click ZarvoButton \
  --answer "BriskenPDF Creator|212|click:207" --answer "Zarvo BriskenPDF Printer|1|1148=$(win "$pdf1")" --wait 20
[ -f "$pdf1" ] || fail "ribbon: no PDF"
expect ribbon "16.0 log-1" "$(startup "16.0 log-1")" "$printer" "${converted[@]}" \
  "INFO command source=ribbon command=create-pdf range=workbook sheets=3 chosen=3 outcome=pdf pdf=\"$(q "$(win "$pdf1")")\" bytes=$(stat -c %s "$pdf1" 2>/dev/null || echo 0) ms=[0-9]+" \
  "$shutdown"

# --- 2. Nothing to print.
host_run blank "16.0 log-2" --workbook "$(win "$out/blank.txt")" --click ZarvoButton \
  --answer "BriskenPDF Creator|212|click:207" --answer "Zarvo BriskenPDF Printer|1" --wait 20
expect blank "16.0 log-2" "$(startup "16.0 log-2")" "$printer" \
  "ERROR message id=5123 text=\"Can't print blank excel document\" to=user answer=1" \
  'ERROR command source=ribbon command=create-pdf range=workbook sheets=1 chosen=1 outcome=message id=5123 ms=[0-9]+' \
  "$shutdown"

# --- 3. Macros: a conversion, a bad argument, LogPath.
pdf3="$out/macro.pdf"
cat >"$out/macro.vbs" <<EOF2
Set pdf = Application.COMAddIns("ZVR_ExcelAddin.ZvrExcelAddin").Object
Set out = CreateObject("Scripting.FileSystemObject").CreateTextFile("$(win "$out/macro.txt")", True)
pdf.CreatePdf "$(win "$pdf3")"
On Error Resume Next
pdf.CreatePdf "relative.pdf"
out.WriteLine Hex(Err.Number)
Err.Clear
out.WriteLine pdf.LogPath
out.Close
EOF2
host_run macro "16.0 log-3" --workbook "$(win "$out/book.txt")" --macro "$(win "$out/macro.vbs")"
expect macro "16.0 log-3" "$(startup "16.0 log-3")" "$printer" "${converted[@]}" \
  "INFO command source=script command=create-pdf range=workbook sheets=3 chosen=3 outcome=pdf pdf=$(q "$(win "$pdf3")") bytes=[0-9]+ ms=[0-9]+" \
  'ERROR command source=script command=create-pdf range=workbook sheets=0 chosen=0 outcome=error hr=0x80040207 id=5167 ms=[0-9]+' \
  "$shutdown"
got=$(tr -d '\r' <"$out/macro.txt" 2>/dev/null)
[ "$got" = "80040207
$logs_win\\ZVR_ExcelAddin.log" ] || fail "macro: wrote $got"

# --- 4. Policies.
"$wine_run" reg add "HKLM\\$policy_key" /v DocInfo /t REG_DWORD /d 0 /f >/dev/null 2>&1
"$wine_run" reg add "HKCU\\$policy_key" /v DisableEmail /t REG_DWORD /d 1 /f >/dev/null 2>&1
cat >"$out/policy.vbs" <<EOF2
Set pdf = Application.COMAddIns("ZVR_ExcelAddin.ZvrExcelAddin").Object
Set out = CreateObject("Scripting.FileSystemObject").CreateTextFile("$(win "$out/policy.txt")", True)
On Error Resume Next
pdf.CreatePdf "$(win "$out/mailed.pdf")", SendByEmail:=True
out.WriteLine Hex(Err.Number) & "|" & Err.Description
Err.Clear
pdf.CreatePdf "$(win "$out/docinfo.pdf")", "Workbook", Empty, True
out.WriteLine Hex(Err.Number)
out.Close
EOF2
sed -i 's/, SendByEmail:=True/, "Workbook", Empty, Empty, True/' "$out/policy.vbs"
host_run policy "16.0 log-4" --workbook "$(win "$out/book.txt")" --macro "$(win "$out/policy.vbs")" \
  --dump-ribbon "$(win "$out/ribbon-policy.xml")"
got=$(tr -d '\r' <"$out/policy.txt" 2>/dev/null)
[ "$got" = "8004020D|E-mail from the add-in is turned off by your administrator; SendByEmail cannot be True.
0" ] || fail "policy: the macro wrote $got"
[ -f "$out/mailed.pdf" ] && fail "policy: a PDF was written for the refused call"
ribbon=$(tr -d '\r' <"$out/ribbon-policy.xml" 2>/dev/null)
grep -qF 'image="IDB_BITMAP5" visible="false"' <<<"$ribbon" || fail "policy: Create and email not hidden: $ribbon"
grep -qF 'onAction="OnClickCheckBoxDocinfo" enabled="false"' <<<"$ribbon" || fail "policy: the check box not disabled"
xmllint --noout "$out/ribbon-policy.xml" 2>/dev/null || fail "policy: the ribbon document is not well-formed"
title=$(pdfinfo -enc UTF-8 "$out/docinfo.pdf" 2>/dev/null | sed -n 's/^Title: *//p')
expect policy "16.0 log-4" "$(startup "16.0 log-4")" \
  'ERROR command source=script command=create-and-email range=workbook sheets=0 chosen=0 outcome=error hr=0x8004020D id=5190 ms=[0-9]+' \
  "$printer" 'INFO policy\.override policy=DocInfo argument=DocumentInformation given=yes used=no' \
  "${converted[@]}" \
  "INFO command source=script command=create-pdf range=workbook sheets=3 chosen=3 outcome=pdf pdf=$(q "$(win "$out/docinfo.pdf")") bytes=[0-9]+ ms=[0-9]+" \
  "$shutdown"
# Turned off after the ribbon was shown: the click says so and sends nothing.
policies_off
cat >"$out/later.vbs" <<EOF2
CreateObject("WScript.Shell").RegWrite "HKCU\\$policy_key\\DisableEmail", 1, "REG_DWORD"
EOF2
host_run later "16.0 log-5" --workbook "$(win "$out/book.txt")" --macro "$(win "$out/later.vbs")" --click ZarvoEmail \
  --answer "Zarvo BriskenPDF Printer|1" --wait 20
shown=$(tr -d '\r' <"$out/windows-later.txt" | sed -n 's/^shown [^ ]* //p' | sort -u | tr '\n' '|')
[ "$shown" = '"Zarvo BriskenPDF Printer"|' ] || fail "later: windows shown: $shown"
expect later "16.0 log-5" "$(startup "16.0 log-5")" \
  'ERROR message id=5191 text="Create and email is turned off by your administrator\. Nothing was converted or sent; use Create PDF instead\." to=user answer=1' \
  'ERROR command source=ribbon command=create-and-email outcome=refused policy=DisableEmail id=5191' "$shutdown"
policies_off

# --- 5. Level 1: the failure only.
level 1
host_run errors "16.0 log-6" --workbook "$(win "$out/blank.txt")" --click ZarvoButton \
  --answer "BriskenPDF Creator|212|click:207" --answer "Zarvo BriskenPDF Printer|1" --wait 20
all=$(tr -d '\r' <"$logs/ZVR_ExcelAddin.log")
grep -qF 'excel="16.0 log-6"' <<<"$all" && fail "errors: the start-up line was written at level 1"
grep -qE 'ERROR command source=ribbon command=create-pdf range=workbook sheets=1 chosen=1 outcome=message id=5123' <<<"$all" ||
  fail "errors: the failure is not in the log"

# --- 6. Level 3: each host call too.
level 3
sed -e 's/macro\.pdf/calls.pdf/' -e 's/macro\.txt/calls.txt/' "$out/macro.vbs" >"$out/calls.vbs"
host_run calls "16.0 log-7" --workbook "$(win "$out/book.txt")" --macro "$(win "$out/calls.vbs")"
mapfile -t calls < <(run_lines "16.0 log-7" | grep '^HOST ')
[ "${#calls[@]}" -gt 10 ] || fail "calls: ${#calls[@]} host-call lines"
run_lines "16.0 log-7" | grep -qE '^HOST host\.call interface=_Application member=ActiveWorkbook kind=get hr=0x00000000$' ||
  fail "calls: no ActiveWorkbook call"
level 2

# --- 7. A Logs folder that cannot be made: converted all the same, no message.
rm -rf "$logs.saved" && mv "$logs" "$logs.saved"
printf 'not a folder' >"$logs"
pdf8="$out/hostile.pdf"
host_run hostile "16.0 log-8" --workbook "$(win "$out/book.txt")" --click ZarvoButton \
  --answer "BriskenPDF Creator|212|click:207" --answer "Zarvo BriskenPDF Printer|1|1148=$(win "$pdf8")" --wait 20
[ -f "$pdf8" ] || fail "hostile: no PDF"
qpdf --check "$pdf8" >/dev/null 2>&1 || fail "hostile: qpdf --check"
shown=$(tr -d '\r' <"$out/windows-hostile.txt" | sed -n 's/^shown [^ ]* //p' | sort -u | tr '\n' '|')
[ "$shown" = '"BriskenPDF Creator"|"Zarvo BriskenPDF Printer"|' ] || fail "hostile: windows shown: $shown"
[ "$(cat "$logs")" = "not a folder" ] || fail "hostile: the file in the folder's place changed"
rm -f "$logs" && mv "$logs.saved" "$logs"

# --- 8. Excel 2003's toolbar and menu under the policies, and without.
"$wine_run" reg add "HKLM\\$policy_key" /v DocInfo /t REG_DWORD /d 0 /f >/dev/null 2>&1
"$wine_run" reg add "HKCU\\$policy_key" /v DisableEmail /t REG_DWORD /d 1 /f >/dev/null 2>&1
host_run toolbar "11.0" --log "$(win "$out/toolbar-calls.txt")"
calls=$(tr -d '\r' <"$out/toolbar-calls.txt" 2>/dev/null)
[ "$(grep -cF 'CommandBarControl[Create and email].Visible put(BOOL:0)' <<<"$calls")" = 2 ] ||
  fail "toolbar: Create and email not hidden on the bar and in the menu"
grep -qF 'CommandBarControl[Convert document information].Enabled put(BOOL:0)' <<<"$calls" ||
  fail "toolbar: the document information item not disabled"
policies_off
host_run toolbar-free "11.0" --log "$(win "$out/toolbar-free-calls.txt")"
calls=$(tr -d '\r' <"$out/toolbar-free-calls.txt" 2>/dev/null)
grep -qE 'put\(BOOL:0\)' <<<"$calls" && fail "toolbar without policies: something hidden or disabled"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s); outputs in $out"
  exit 1
fi
echo "log events: all runs as expected"
