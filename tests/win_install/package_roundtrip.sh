#!/usr/bin/env bash
# package_roundtrip.sh BUILD_DIR SOURCE_DIR: the installer packages under
# Wine, each part in a fresh prefix made from one template:
#  - the machine package: msiexec /i /qn, its keys compared with what
#    regsvr32 writes in another fresh prefix, the stand-in Excel converting
#    the sample workbook with the add-in from where the package put it,
#    msiexec /x /qn leaving the registry and the files as they were, and a
#    newer version installed over an older one leaving one copy and one
#    entry among the installed programs;
#  - the user package the same way, compared with regsvr32 /n /i:user, and
#    refused while the add-in is installed for the machine.
# Prints how long each part took.
set -euo pipefail
build=$(cd "${1:?usage: package_roundtrip.sh BUILD_DIR SOURCE_DIR}" && pwd)
source=$(cd "${2:?}" && pwd)
export WINEDEBUG=-all WINEARCH=win64 LANG=C.UTF-8 LC_ALL=C.UTF-8
export PATH="/usr/lib/wine:$PATH"
unset WINEDLLOVERRIDES

packages=$build/packaging
machine_msi=$packages/ZVR_ExcelAddin-machine.msi
user_msi=$packages/ZVR_ExcelAddin-user.msi
dll=$build/addin/ZVR_ExcelAddin.dll
host=$build/tools/excel-host/excel_host.exe
installer=$build/tools/printer-product/install_printer_product.exe
for built in "$machine_msi" "$user_msi" "$dll" "$host" "$installer"; do
  [ -f "$built" ] || { echo "error: $built was not built" >&2; exit 1; }
done
product="BriskenPDF Creator COM Addin"
progid=ZVR_ExcelAddin.ZvrExcelAddin
class_keys=("$progid" "$progid.1" 'CLSID\{7DC507E4-D97B-41EA-843E-3E7805EE4B41}'
  'TypeLib\{33C73CC1-36D3-4D51-984A-3A2C0824200F}' 'Interface\{2410C603-C2BC-4816-835A-127A8F882866}'
  'Interface\{B9D53468-2D21-4243-96A7-60D231BF22B5}')

work=$build/install-roundtrip
rm -rf "$work"
mkdir -p "$work"
# The template is primed (prime_prefix.sh) while it is made, so it is ready
# only once primed; one made by older runs, primed apart, goes.
template=$build/install-prefixes/primed
rm -rf "$build/install-prefixes/template" "$build/install-prefixes/template.lock"
bash "$source/scripts/wine-prefix.sh" "$template" bash "$source/tests/win_install/prime_prefix.sh" "$source" "$work" ||
  { echo "error: no template prefix at $template (said above why)" >&2; exit 1; }

seconds() { # seconds FROM_NS: the time since FROM_NS (date +%s%N) as "S.T"
  local ms=$((($(date +%s%N) - $1) / 1000000))
  printf '%d.%d' $((ms / 1000)) $((ms % 1000 / 100))
}
started=$(date +%s%N)
step_started=$started
lap() {
  printf '%-58s %6s s\n' "$1" "$(seconds "$step_started")"
  step_started=$(date +%s%N)
}
fail() {
  echo "error: $*" >&2
  exit 1
}

prefix=""
stop_prefix() {
  if [ -n "$prefix" ]; then WINEPREFIX=$prefix wineserver -k 2>/dev/null || true; fi
}
trap stop_prefix EXIT
# A prefix of its own for each part, copied from the template (faster than
# booting one), with its own server.
fresh_prefix() {
  stop_prefix
  prefix=$work/$1
  cp -a "$template" "$prefix"
  export WINEPREFIX=$prefix
  wineserver -p
  # Starts Wine's desktop, which writes the display's devices into the
  # registry anew at each server start; removing a product that is not
  # there changes nothing else.
  wine64 msiexec /x "{00000000-0000-0000-0000-000000000001}" /qn </dev/null >/dev/null 2>&1 || true
}
w() { wine64 "$@" </dev/null >/dev/null 2>&1; }

# One key's tree as reg export writes it (UTF-8, without the header line);
# empty when the key is missing.
# A refused export is tried again while the key is there: under load a
# starting reg process now and then fails before it reads anything.
export_key() {
  local out=$work/export.reg try
  for try in 1 2 3 4 5; do
    rm -f "$out"
    if wine64 reg export "$1" "$(winepath -w "$out")" /y </dev/null >/dev/null 2>&1; then
      iconv -f UTF-16 -t UTF-8 "$out" | tr -d '\r' | tail -n +2
      return
    fi
    wine64 reg query "$1" </dev/null >/dev/null 2>&1 || return 0
  done
  fail "reg export $1 failed five times"
}
# The add-in's trees below ROOT (HKLM or HKCU), with the classes root named
# CLASSES.
export_addin_trees() {
  local root=$1 key
  for key in "${class_keys[@]}"; do
    export_key "$root\\Software\\Classes\\$key"
  done
  export_key "$root\\Software\\Microsoft\\Office"
}
# Everything Wine keeps: both registry hives and the C: drive's files.
snapshot() {
  export_key HKLM >"$work/$1-hklm.reg"
  export_key HKCU >"$work/$1-hkcu.reg"
  (cd "$prefix/drive_c" && find . -path ./windows/Installer -prune -o -printf '%y %s %p\n' | sort) >"$work/$1-files.txt"
  # The installer's cache: which files are there (their sizes vary).
  if [ -d "$prefix/drive_c/windows/Installer" ]; then
    (cd "$prefix/drive_c" && find ./windows/Installer -printf '%y %p\n' | sort) >>"$work/$1-files.txt"
  fi
}
same_snapshot() {
  local part
  for part in hklm.reg hkcu.reg files.txt; do
    diff -u "$work/$1-$part" "$work/$2-$part" >"$work/diff-$1-$2-$part.txt" ||
      { head -40 "$work/diff-$1-$2-$part.txt"; fail "$3: $part differs from before"; }
  done
}
# MSI folder properties end in a backslash; the registration writes the
# library's help folder without one.
helpdir_without_backslash() {
  awk '/^\[.*\\HELPDIR\]$/ { help = 1; print; next } /^\[/ { help = 0 } help { sub(/\\\\"$/, "\"") } { print }'
}
installed_entries() {
  wine64 reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s </dev/null 2>/dev/null |
    tr -d '\r' | grep -c "DisplayName    REG_SZ    $1\$" || true
}

# The stand-in printer product, and the sample workbook converted in the
# stand-in Excel through the ribbon's "Create PDF", as the main job does.
convert_sample() {
  local label=$1 pdf="$work/$1.pdf" log=$work/$1-host.txt
  w "$installer" install 'C:\users\Public\zvr-product' --profile General.OpenFile=0 ||
    fail "$label: the stand-in printer product did not install"
  wine64 "$host" --workbook "$(winepath -w "$source/samples/workbook.txt")" --version 16.0 \
    --addin "$progid" --click ZarvoButton \
    --answer "BriskenPDF Creator|212|click:209|select:210=Summary|click:204" \
    --answer "Zarvo BriskenPDF Printer|1|1148=$(winepath -w "$pdf")" \
    </dev/null >"$log" 2>&1 || { tr -d '\r' <"$log"; fail "$label: the host run failed"; }
  grep -q "addin $progid: ribbon shown" "$log" || { tr -d '\r' <"$log"; fail "$label: no ribbon shown"; }
  [ -s "$pdf" ] || { tr -d '\r' <"$log"; fail "$label: no PDF"; }
  qpdf --check "$pdf" >/dev/null || fail "$label: $pdf does not pass qpdf --check"
  w "$installer" remove 'C:\users\Public\zvr-product' || fail "$label: the stand-in printer product did not go"
  tr -d '\r' <"$log" >"$work/$label-host-clean.txt"
}

machine_folder="C:\\Program Files\\$product"

# --- the machine package ------------------------------------------------
fresh_prefix machine-msi
lap "fresh prefix (machine package)"
snapshot before
w msiexec /i "$(winepath -w "$machine_msi")" /qn || fail "msiexec /i of the machine package failed"
lap "msiexec /i machine package"
export_addin_trees HKLM | helpdir_without_backslash >"$work/machine-msi.reg"
[ -f "$prefix/drive_c/Program Files/$product/ZVR_ExcelAddin.dll" ] || fail "the machine package put no DLL below Program Files"
cmp -s "$dll" "$prefix/drive_c/Program Files/$product/ZVR_ExcelAddin.dll" || fail "the installed DLL is not the built one"
for policy_file in ZvrExcelAddin.admx en-US/ZvrExcelAddin.adml de-DE/ZvrExcelAddin.adml; do
  cmp -s "$source/packaging/policy/$policy_file" "$prefix/drive_c/Program Files/$product/policy/$policy_file" ||
    fail "the machine package did not install policy/$policy_file as it is in the source"
done
[ "$(installed_entries "$product")" = 1 ] || fail "the machine package is not listed once among the installed programs"
w msiexec /x "$(winepath -w "$machine_msi")" /qn || fail "msiexec /x of the machine package failed"
lap "msiexec /x machine package"
snapshot after
same_snapshot before after "removing the machine package"
lap "registry and files compared with before"

# Installed, used for a conversion, removed.
w msiexec /i "$(winepath -w "$machine_msi")" /qn || fail "msiexec /i of the machine package failed"
convert_sample machine
w msiexec /x "$(winepath -w "$machine_msi")" /qn || fail "msiexec /x of the machine package failed"
[ ! -e "$prefix/drive_c/Program Files/$product" ] || fail "the machine package left its folder behind"
[ -z "$(export_addin_trees HKLM)" ] || fail "the machine package left keys behind"
lap "machine package: ribbon, conversion, removal"

# A newer version over an older one: one copy, one entry.
older_version=$(($(sed -n 's/^#define ZVR_VERSION_MAJOR \([0-9]*\).*/\1/p' "$source/resources/version.h") - 1)).0.0.1001
mkdir -p "$work/older"
sed "s/ Version=\"[0-9.]*\"/ Version=\"$older_version\"/" "$packages/ZVR_ExcelAddin-machine.wxs" >"$work/older/ZVR_ExcelAddin-machine.wxs"
cp "$packages/ZVR_ExcelAddin-machine.wxi" "$work/older/"
mkdir -p "$work/addin"
cp "$dll" "$work/addin/ZVR_ExcelAddin.dll"
rm -rf "$work/policy" && cp -r "$source/packaging/policy" "$work/policy"
(cd "$work/older" && sed -i -e "s|Source=\"[^\"]*ZVR_ExcelAddin.dll\"|Source=\"../addin/ZVR_ExcelAddin.dll\"|" \
                            -e "s|Source=\"[^\"]*/policy/|Source=\"../policy/|" ZVR_ExcelAddin-machine.wxs &&
  bash "$source/packaging/build-package.sh" ZVR_ExcelAddin-machine.wxs older.msi "$older_version" "$build/signing")
snapshot before-upgrade
w msiexec /i "$(winepath -w "$work/older/older.msi")" /qn || fail "msiexec /i of the older package failed"
w msiexec /i "$(winepath -w "$machine_msi")" /qn || fail "msiexec /i of the newer package over the older failed"
[ "$(installed_entries "$product")" = 1 ] || fail "after the upgrade the product is not listed once"
copies=$(find "$prefix/drive_c" -name ZVR_ExcelAddin.dll | wc -l)
[ "$copies" = 1 ] || fail "after the upgrade there are $copies copies of the DLL"
version=$(wine64 reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s </dev/null 2>/dev/null |
  tr -d '\r' | sed -n 's/^ *DisplayVersion *REG_SZ *//p' | sort -u)
[ "$version" = "$(msiinfo export "$machine_msi" Property | tr -d '\r' | sed -n 's/^ProductVersion\t//p')" ] ||
  fail "after the upgrade the installed version is $version"
w msiexec /x "$(winepath -w "$machine_msi")" /qn || fail "msiexec /x after the upgrade failed"
snapshot after-upgrade
same_snapshot before-upgrade after-upgrade "removing the upgraded package"
lap "upgrade $older_version -> installed $version, removed"

# --- the machine registration by regsvr32, in a fresh prefix -------------
fresh_prefix regsvr32
mkdir -p "$prefix/drive_c/Program Files/$product"
cp "$dll" "$prefix/drive_c/Program Files/$product/"
w regsvr32 /s "$machine_folder\\ZVR_ExcelAddin.dll" || fail "regsvr32 failed"
export_addin_trees HKLM >"$work/machine-regsvr32.reg"
diff -u "$work/machine-regsvr32.reg" "$work/machine-msi.reg" ||
  fail "the machine package's keys differ from what regsvr32 writes"
[ "$(grep -c '^\[' "$work/machine-msi.reg")" -gt 10 ] || fail "the machine trees compared are nearly empty"
w regsvr32 /s /u "$machine_folder\\ZVR_ExcelAddin.dll" || fail "regsvr32 /u failed"
user_folder="$(wine64 cmd /c 'echo %LOCALAPPDATA%' </dev/null 2>/dev/null | tr -d '\r')\\Programs\\$product"
mkdir -p "$(winepath -u "$user_folder")"
cp "$dll" "$(winepath -u "$user_folder")/"
w regsvr32 /s /n /i:user "$user_folder\\ZVR_ExcelAddin.dll" || fail "regsvr32 /n /i:user failed"
export_addin_trees HKCU >"$work/user-regsvr32.reg"
lap "regsvr32 and regsvr32 /n /i:user in a fresh prefix"

# --- the user package ------------------------------------------------------
fresh_prefix user-msi
snapshot before
w msiexec /i "$(winepath -w "$user_msi")" /qn || fail "msiexec /i of the user package failed"
lap "fresh prefix, msiexec /i user package"
export_addin_trees HKCU | helpdir_without_backslash >"$work/user-msi.reg"
diff -u "$work/user-regsvr32.reg" "$work/user-msi.reg" ||
  fail "the user package's keys differ from what regsvr32 /n /i:user writes"
[ "$(grep -c '^\[' "$work/user-msi.reg")" -gt 10 ] || fail "the user trees compared are nearly empty"
[ -z "$(export_addin_trees HKLM)" ] || fail "the user package wrote the add-in's keys below HKLM"
[ -f "$(winepath -u "$user_folder")/ZVR_ExcelAddin.dll" ] || fail "the user package put no DLL in $user_folder"
w msiexec /x "$(winepath -w "$user_msi")" /qn || fail "msiexec /x of the user package failed"
snapshot after
same_snapshot before after "removing the user package"
lap "user package: compared, removed, registry and files as before"

w msiexec /i "$(winepath -w "$user_msi")" /qn || fail "msiexec /i of the user package failed"
convert_sample user
grep -qF "addin $progid: per-user class, server $user_folder\\ZVR_ExcelAddin.dll" "$work/user-host-clean.txt" ||
  { cat "$work/user-host-clean.txt"; fail "the host did not load the per-user class from $user_folder"; }
w msiexec /x "$(winepath -w "$user_msi")" /qn || fail "msiexec /x of the user package failed"
[ -z "$(export_addin_trees HKCU)" ] || fail "the user package left keys behind"
lap "user package: ribbon, conversion, removal"

# The user package is refused while the machine has the add-in.
w msiexec /i "$(winepath -w "$machine_msi")" /qn || fail "msiexec /i of the machine package failed"
before_user=$(export_addin_trees HKCU)
rc=0
w msiexec /i "$(winepath -w "$user_msi")" /qn /l "$(winepath -w "$work/refused.log")" || rc=$?
# 1603, the installation failed; a Unix exit code keeps its low byte, 67.
[ "$rc" = 67 ] || fail "the user package beside a machine installation ended with $rc, not 1603"
# The package's search found the machine's add-in key (its LoadBehavior).
grep -qF "Property(S): MACHINEADDIN = #3" "$work/refused.log" ||
  fail "the refused user package did not find the machine installation"
[ "$(export_addin_trees HKCU)" = "$before_user" ] || fail "the refused user package wrote keys"
[ "$(installed_entries "$product (current user)")" = 0 ] || fail "the refused user package is listed as installed"
w msiexec /x "$(winepath -w "$machine_msi")" /qn || fail "msiexec /x of the machine package failed"
lap "user package refused beside a machine installation"

printf 'package sizes: machine %s bytes, user %s bytes\n' "$(stat -c %s "$machine_msi")" "$(stat -c %s "$user_msi")"
echo "packages: all steps passed in $(seconds "$started") s"
