#!/usr/bin/env bash
# check_install.sh WINE_RUN DLL HOST INSTALLER SAMPLE OUT_DIR: samples/check-install.vbs
# in the stand-in Excel and under Wine's cscript, its report compared line
# by line:
#   1. registered for the machine, LoadBehavior 3, connected, the printer
#      product installed, no policy;
#   2. LoadBehavior 2 (not connected), two policies set, one for the
#      machine and one for the user, the conversion library removed, a
#      user's log level;
#   3. not registered, run on its own by cscript with no Excel running.
set -uo pipefail
wine_run="$1" dll="$2" host="$3" installer="$4" sample="$5" out="$6"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
win() { echo "Z:$1" | tr '/' '\\'; }

rm -rf "$out"
mkdir -p "$out"
install='C:\users\Public\zvr-check-install'
addin_key='Software\Microsoft\Office\Excel\Addins\ZVR_ExcelAddin.ZvrExcelAddin'
policy_key='Software\Policies\Zarvo Software\BriskenPDF Creator COM Addin'
level_key='HKCU\SOFTWARE\Zarvo Software\Zarvo BriskenPDF 6.0\Addin'
cleanup() {
  "$wine_run" reg delete "HKLM\\$policy_key" /f >/dev/null 2>&1
  "$wine_run" reg delete "HKCU\\$policy_key" /f >/dev/null 2>&1
  "$wine_run" reg delete "$level_key" /v LogLevel /f >/dev/null 2>&1
  "$wine_run" "$installer" remove "$install" >/dev/null 2>&1 || true
  "$wine_run" regsvr32 /s /u "$(win "$dll")" >/dev/null 2>&1 || true
}
trap cleanup EXIT
cleanup
"$wine_run" "$installer" install "$install" --profile General.OpenFile=0 >"$out/install.txt" 2>&1 ||
  { cat "$out/install.txt"; echo "FAIL: install"; exit 1; }
"$wine_run" regsvr32 /s "$(win "$dll")" >/dev/null 2>&1 || { echo "FAIL: regsvr32"; exit 1; }

# The sample with its report written to a file of this run.
script="$out/check-install.vbs"
report="$out/report.txt"
sed "s|^Const ReportFile = .*|Const ReportFile = \"$(win "$report" | sed 's/\\/\\\\/g')\"|" "$sample" >"$script"
grep -qF "Const ReportFile = \"$(win "$report")\"" "$script" || fail "ReportFile not set"

# The report as UTF-8 lines without CR.
read_report() { iconv -f UTF-16 -t UTF-8 "$report" 2>/dev/null | tr -d '\r'; }
appdata=$("$wine_run" cmd /c "echo %LOCALAPPDATA%" 2>/dev/null | tr -d '\r')
log_line="The add-in's log is $appdata\\Zarvo Software\\Zarvo PDF Creator\\Logs\\ZVR_ExcelAddin.log (...)."
dll_win=$(win "$dll")
library="$install\\Plugins\\Creator\\x64\\Convertor_x64.dll"

compare() {   # NAME EXPECTED
  local got
  got=$(read_report)
  # Whether the log exists, and its size, depend on what ran before in
  # this prefix.
  got=$(sed -E 's/ZVR_ExcelAddin\.log \(([0-9]+ bytes|not written yet)\)\.$/ZVR_ExcelAddin.log (...)./' <<<"$got")
  if [ "$got" != "$2" ]; then
    fail "$1: the report differs"
    diff <(echo "$2") <(echo "$got") | sed 's/^/  /'
  fi
}

# --- 1. Registered for the machine and connected.
rm -f "$report"
"$wine_run" "$host" --addin ZVR_ExcelAddin.ZvrExcelAddin --macro "$(win "$script")" \
  --windows "$(win "$out/windows-1.txt")" >"$out/host-1.txt" 2>&1 || fail "run 1: host failed: $(tr -d '\r' <"$out/host-1.txt" | grep -E 'macro|failure')"
grep -q "ran to its end" "$out/host-1.txt" || fail "run 1: the macro did not run to its end"
[ -s "$out/windows-1.txt" ] && fail "run 1: windows were created: $(cat "$out/windows-1.txt")"
compare "run 1" "The add-in is registered for all users of this machine (HKEY_LOCAL_MACHINE\\$addin_key).
Its LoadBehavior is 3: Excel loads it when it starts.
Its file is $dll_win, version 6.0.0.1001.
Excel 16.0 is running and the add-in is connected; it reports version 6.0.0.1001.
The PDF printer it uses is Zarvo BriskenPDF Printer.
The conversion library $library is present.
No policy of the add-in is set.
$log_line
The log level is not set: 2, errors and one line per command."

# --- 2. Not connected, policies, no conversion library, a level.
"$wine_run" reg add "HKLM\\$addin_key" /v LoadBehavior /t REG_DWORD /d 2 /f >/dev/null 2>&1
"$wine_run" reg add "HKLM\\$policy_key" /v DocInfo /t REG_DWORD /d 0 /f >/dev/null 2>&1
"$wine_run" reg add "HKCU\\$policy_key" /v DocInfo /t REG_DWORD /d 1 /f >/dev/null 2>&1
"$wine_run" reg add "HKCU\\$policy_key" /v DisableEmail /t REG_DWORD /d 1 /f >/dev/null 2>&1
"$wine_run" reg add "$level_key" /v LogLevel /t REG_DWORD /d 3 /f >/dev/null 2>&1
"$wine_run" cmd /c del "$library" >/dev/null 2>&1
rm -f "$report"
"$wine_run" "$host" --macro "$(win "$script")" --windows "$(win "$out/windows-2.txt")" >"$out/host-2.txt" 2>&1 ||
  fail "run 2: host failed: $(tr -d '\r' <"$out/host-2.txt" | grep -E 'macro|failure')"
[ -s "$out/windows-2.txt" ] && fail "run 2: windows were created: $(cat "$out/windows-2.txt")"
compare "run 2" "The add-in is registered for all users of this machine (HKEY_LOCAL_MACHINE\\$addin_key).
Its LoadBehavior is 2: Excel does not load it when it starts. Tick it in File > Options > Add-ins > COM Add-ins (or set LoadBehavior to 3).
Its file is $dll_win, version 6.0.0.1001.
Excel 16.0 is running, but the add-in is not connected. Tick it in File > Options > Add-ins > COM Add-ins; if it is listed under Disabled Items, enable it there first.
The conversion library $library is missing: repair the printer product's installation.
The policy DocInfo is set to 0 for the machine.
The policy DisableEmail is set to 1 for this user.
$log_line
The log level set for this user is 3."

# --- 3. Not registered, run on its own with no Excel.
"$wine_run" regsvr32 /s /u "$dll_win" >/dev/null 2>&1
rm -f "$report"
"$wine_run" cscript //nologo "$(win "$script")" >"$out/cscript-3.txt" 2>&1 || fail "run 3: cscript failed: $(tr -d '\r' <"$out/cscript-3.txt")"
compare "run 3" "The add-in is not registered: Excel does not know it. Install it again (see the README).
Excel is not running: start it and run this check again to see whether the add-in connects.
The conversion library $library is missing: repair the printer product's installation.
The policy DocInfo is set to 0 for the machine.
The policy DisableEmail is set to 1 for this user.
$log_line
The log level set for this user is 3."

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s); outputs in $out"
  exit 1
fi
echo "check-install: all reports as expected"
