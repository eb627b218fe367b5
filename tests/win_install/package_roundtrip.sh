#!/usr/bin/env bash
# package_roundtrip.sh BUILD_DIR SOURCE_DIR: the installer packages under
# Wine, each part in a fresh prefix made from one template:
#  - the machine package: msiexec /i /qn, its keys in both registry views
#    compared with what regsvr32 writes in another fresh prefix, its entry
#    among the installed programs (named by the product code, with its
#    install location), the stand-in Excel converting the sample workbook
#    with the add-in from where the package put it, msiexec /x /qn leaving
#    the registry and the files as they were, and a newer version (another
#    product code) installed over an older one leaving one copy and one
#    entry among the installed programs;
#  - the user package the same way, compared with regsvr32 /n /i:user, and
#    refused while the add-in is installed for the machine;
#  - both packages, the user's first: the user's classes win for him, and
#    both are removed in either order, by file and by product code, leaving
#    the registry and the files as they were;
#  - each package repaired (REINSTALL=ALL REINSTALLMODE=amus) after its file
#    and keys were deleted.
# Prints how long each part took.
set -euo pipefail
build=$(cd "${1:?usage: package_roundtrip.sh BUILD_DIR SOURCE_DIR}" && pwd)
source=$(cd "${2:?}" && pwd)
uuid5() { bash "$source/tests/win_install/uuid5.sh" "$@"; }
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
  # Windows keeps the system's interfaces in the 32-bit view too, where a
  # fresh prefix has an empty Interface key that removing a package's last
  # 32-bit interface would take away: IDispatch's key, as on Windows.
  wine64 reg add 'HKLM\Software\Classes\Wow6432Node\Interface\{00020400-0000-0000-C000-000000000046}' /ve /d IDispatch /f \
    </dev/null >/dev/null 2>&1 || fail "the 32-bit view's IDispatch key could not be written"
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
# The add-in's trees below ROOT (HKLM or HKCU), in the 64-bit view of the
# registry and then in the 32-bit one (where the type library's
# registration also writes the interfaces).
export_addin_trees() {
  local root=$1 key classes32=Software\\Wow6432Node\\Classes
  [ "$root" = HKLM ] || classes32=Software\\Classes\\Wow6432Node
  for key in "${class_keys[@]}"; do
    export_key "$root\\Software\\Classes\\$key"
  done
  export_key "$root\\Software\\Microsoft\\Office"
  for key in "${class_keys[@]}"; do
    export_key "$root\\$classes32\\$key"
  done
  export_key "$root\\Software\\Wow6432Node\\Microsoft\\Office"
}
# Everything Wine keeps: both registry hives and the C: drive's files. The
# display's keys below Control\Video are left out: Wine's display driver
# adds one whenever it sets up a new desktop, at times no package decides.
drop_display_keys() {
  awk '/^\[/ { skip = ($0 ~ /^\[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Video\\/) } !skip'
}
snapshot() {
  export_key HKLM | drop_display_keys >"$work/$1-hklm.reg"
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
# A value of the product's entry among the installed programs (named by its
# product code); Wine keeps the per-user package's entry below HKLM too.
uninstall_value() {
  wine64 reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$1" /v "$2" </dev/null 2>/dev/null |
    tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
property() { msiinfo export "$1" Property | tr -d '\r' | awk -F '\t' -v p="$2" '$1 == p { print $2 }'; }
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
machine_code=$(property "$machine_msi" ProductCode)
user_code=$(property "$user_msi" ProductCode)
version=$(property "$machine_msi" ProductVersion)
# The product code is the same for every build of this version.
[ "$machine_code" = "$(uuid5 "$(property "$machine_msi" UpgradeCode)" "$version")" ] ||
  fail "the machine package's product code $machine_code is not derived from its upgrade code and version"
[ "$user_code" = "$(uuid5 "$(property "$user_msi" UpgradeCode)" "$version")" ] ||
  fail "the user package's product code $user_code is not derived from its upgrade code and version"
# The entry among the installed programs: named by the product code, with
# the version and where the package put the add-in.
check_entry() { # LABEL CODE FOLDER
  [ "$(uninstall_value "$2" DisplayVersion)" = "$version" ] || fail "$1: no entry $2 of version $version among the installed programs"
  [ "$(uninstall_value "$2" InstallLocation)" = "$3\\" ] ||
    fail "$1: the entry's InstallLocation is \"$(uninstall_value "$2" InstallLocation)\", not \"$3\\\""
}

# --- the machine package ------------------------------------------------
fresh_prefix machine-msi
lap "fresh prefix (machine package)"
snapshot before
w msiexec /i "$(winepath -w "$machine_msi")" /qn || fail "msiexec /i of the machine package failed (exit $?)"
lap "msiexec /i machine package"
export_addin_trees HKLM | helpdir_without_backslash >"$work/machine-msi.reg"
[ -f "$prefix/drive_c/Program Files/$product/ZVR_ExcelAddin.dll" ] || fail "the machine package put no DLL below Program Files"
cmp -s "$dll" "$prefix/drive_c/Program Files/$product/ZVR_ExcelAddin.dll" || fail "the installed DLL is not the built one"
for policy_file in ZvrExcelAddin.admx en-US/ZvrExcelAddin.adml de-DE/ZvrExcelAddin.adml; do
  cmp -s "$source/packaging/policy/$policy_file" "$prefix/drive_c/Program Files/$product/policy/$policy_file" ||
    fail "the machine package did not install policy/$policy_file as it is in the source"
done
[ "$(installed_entries "$product")" = 1 ] || fail "the machine package is not listed once among the installed programs"
check_entry "machine package" "$machine_code" "$machine_folder"
# The same package again is the installed product, not a second one.
w msiexec /i "$(winepath -w "$machine_msi")" /qn || fail "msiexec /i of the installed machine package again failed (exit $?)"
[ "$(installed_entries "$product")" = 1 ] || fail "the machine package installed again is not listed once"
w msiexec /x "$(winepath -w "$machine_msi")" /qn || fail "msiexec /x of the machine package failed (exit $?)"
lap "msiexec /x machine package"
snapshot after
same_snapshot before after "removing the machine package"
lap "registry and files compared with before"

# Installed, used for a conversion, removed.
w msiexec /i "$(winepath -w "$machine_msi")" /qn || fail "msiexec /i of the machine package failed (exit $?)"
convert_sample machine
w msiexec /x "$(winepath -w "$machine_msi")" /qn || fail "msiexec /x of the machine package failed (exit $?)"
[ ! -e "$prefix/drive_c/Program Files/$product" ] || fail "the machine package left its folder behind"
[ -z "$(export_addin_trees HKLM)" ] || fail "the machine package left keys behind"
lap "machine package: ribbon, conversion, removal"

# A newer version over an older one: one copy, one entry. The older
# version's package has the product code of that version.
older_version=$(($(sed -n 's/^#define ZVR_VERSION_MAJOR \([0-9]*\).*/\1/p' "$source/resources/version.h") - 1)).0.0.1001
older_code=$(uuid5 "$(property "$machine_msi" UpgradeCode)" "$older_version")
[ "$older_code" != "$machine_code" ] || fail "two versions have the same product code $older_code"
mkdir -p "$work/older"
sed -e "s/ Version=\"[0-9.]*\"/ Version=\"$older_version\"/" -e "s/<Product Id=\"[^\"]*\"/<Product Id=\"$older_code\"/" \
  "$packages/ZVR_ExcelAddin-machine.wxs" >"$work/older/ZVR_ExcelAddin-machine.wxs"
cp "$packages/ZVR_ExcelAddin-machine.wxi" "$packages/ZVR_ExcelAddin-machine32.wxi" "$work/older/"
mkdir -p "$work/addin"
cp "$dll" "$work/addin/ZVR_ExcelAddin.dll"
rm -rf "$work/policy" && cp -r "$source/packaging/policy" "$work/policy"
(cd "$work/older" && sed -i -e "s|Source=\"[^\"]*ZVR_ExcelAddin.dll\"|Source=\"../addin/ZVR_ExcelAddin.dll\"|" \
                            -e "s|Source=\"[^\"]*/policy/|Source=\"../policy/|" ZVR_ExcelAddin-machine.wxs &&
  bash "$source/packaging/build-package.sh" ZVR_ExcelAddin-machine.wxs older.msi "$older_version" "$build/signing")
snapshot before-upgrade
w msiexec /i "$(winepath -w "$work/older/older.msi")" /qn || fail "msiexec /i of the older package failed (exit $?)"
w msiexec /i "$(winepath -w "$machine_msi")" /qn || fail "msiexec /i of the newer package over the older failed (exit $?)"
[ "$(installed_entries "$product")" = 1 ] || fail "after the upgrade the product is not listed once"
[ -z "$(uninstall_value "$older_code" DisplayVersion)" ] || fail "after the upgrade the older version's entry $older_code is left"
copies=$(find "$prefix/drive_c" -name ZVR_ExcelAddin.dll | wc -l)
[ "$copies" = 1 ] || fail "after the upgrade there are $copies copies of the DLL"
installed_version=$(wine64 reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s </dev/null 2>/dev/null |
  tr -d '\r' | sed -n 's/^ *DisplayVersion *REG_SZ *//p' | sort -u)
[ "$installed_version" = "$version" ] || fail "after the upgrade the installed version is $installed_version"
w msiexec /x "$(winepath -w "$machine_msi")" /qn || fail "msiexec /x after the upgrade failed (exit $?)"
snapshot after-upgrade
same_snapshot before-upgrade after-upgrade "removing the upgraded package"
lap "upgrade $older_version -> installed $installed_version, removed"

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
w msiexec /i "$(winepath -w "$user_msi")" /qn || fail "msiexec /i of the user package failed (exit $?)"
lap "fresh prefix, msiexec /i user package"
export_addin_trees HKCU | helpdir_without_backslash >"$work/user-msi.reg"
diff -u "$work/user-regsvr32.reg" "$work/user-msi.reg" ||
  fail "the user package's keys differ from what regsvr32 /n /i:user writes"
[ "$(grep -c '^\[' "$work/user-msi.reg")" -gt 10 ] || fail "the user trees compared are nearly empty"
[ -z "$(export_addin_trees HKLM)" ] || fail "the user package wrote the add-in's keys below HKLM"
[ -f "$(winepath -u "$user_folder")/ZVR_ExcelAddin.dll" ] || fail "the user package put no DLL in $user_folder"
check_entry "user package" "$user_code" "$user_folder"
w msiexec /x "$(winepath -w "$user_msi")" /qn || fail "msiexec /x of the user package failed (exit $?)"
snapshot after
same_snapshot before after "removing the user package"
lap "user package: compared, removed, registry and files as before"

w msiexec /i "$(winepath -w "$user_msi")" /qn || fail "msiexec /i of the user package failed (exit $?)"
convert_sample user
grep -qF "addin $progid: per-user class, server $user_folder\\ZVR_ExcelAddin.dll" "$work/user-host-clean.txt" ||
  { cat "$work/user-host-clean.txt"; fail "the host did not load the per-user class from $user_folder"; }
w msiexec /x "$(winepath -w "$user_msi")" /qn || fail "msiexec /x of the user package failed (exit $?)"
[ -z "$(export_addin_trees HKCU)" ] || fail "the user package left keys behind"
lap "user package: ribbon, conversion, removal"

# The user package is refused while the machine has the add-in.
w msiexec /i "$(winepath -w "$machine_msi")" /qn || fail "msiexec /i of the machine package failed (exit $?)"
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
w msiexec /x "$(winepath -w "$machine_msi")" /qn || fail "msiexec /x of the machine package failed (exit $?)"
lap "user package refused beside a machine installation"

# --- both packages, the user's first, removed in either order --------------
fresh_prefix lifecycle
snapshot before
for order in user-first machine-first; do
  w msiexec /i "$(winepath -w "$user_msi")" /qn || fail "$order: msiexec /i of the user package failed"
  w msiexec /i "$(winepath -w "$machine_msi")" /qn ||
    fail "$order: msiexec /i of the machine package over the user's failed"
  [ "$(installed_entries "$product")" = 1 ] && [ "$(installed_entries "$product (current user)")" = 1 ] ||
    fail "$order: the two packages are not listed once each"
  if [ "$order" = user-first ]; then
    # Each installation names its own copy; Windows reads the user's classes
    # before the machine's, so the user's copy is the one his Excel loads
    # (Wine's COM, and so the stand-in host, would create the machine's).
    clsid='{7DC507E4-D97B-41EA-843E-3E7805EE4B41}'
    for root in HKCU HKLM; do
      expected=$([ $root = HKCU ] && echo "$user_folder" || echo "$machine_folder")\\ZVR_ExcelAddin.dll
      server=$(wine64 reg query "$root\\Software\\Classes\\CLSID\\$clsid\\InprocServer32" /ve </dev/null 2>/dev/null |
        tr -d '\r' | sed -n 's/^ *(Default) *REG_SZ *//p')
      [ "$server" = "$expected" ] || fail "$order: the $root class names \"$server\", not \"$expected\""
    done
    # Repairing and removing the user's package is possible with the
    # machine's installed.
    w msiexec /i "$user_code" REINSTALL=ALL REINSTALLMODE=amus /qn ||
      fail "$order: repairing the user package beside the machine package failed"
    w msiexec /x "$(winepath -w "$user_msi")" /qn ||
      fail "$order: msiexec /x of the user package beside the machine package failed"
    [ -z "$(export_addin_trees HKCU)" ] || fail "$order: the user package left keys behind"
    export_addin_trees HKLM | helpdir_without_backslash >"$work/lifecycle-machine.reg"
    diff -u "$work/machine-msi.reg" "$work/lifecycle-machine.reg" ||
      fail "$order: removing the user package changed the machine's keys"
    w msiexec /x "$machine_code" /qn || fail "$order: msiexec /x $machine_code (the machine package) failed"
  else
    w msiexec /x "$(winepath -w "$machine_msi")" /qn || fail "$order: msiexec /x of the machine package failed"
    [ -z "$(export_addin_trees HKLM)" ] || fail "$order: the machine package left keys behind"
    export_addin_trees HKCU | helpdir_without_backslash >"$work/lifecycle-user.reg"
    diff -u "$work/user-msi.reg" "$work/lifecycle-user.reg" || fail "$order: removing the machine package changed the user's keys"
    w msiexec /x "$user_code" /qn || fail "$order: msiexec /x $user_code (the user package) failed"
  fi
  snapshot "after-$order"
  same_snapshot before "after-$order" "removing both packages ($order)"
  lap "user package, then machine package, removed $([ $order = user-first ] && echo "user's first" || echo "machine's first")"
done

# --- repair -----------------------------------------------------------------
# Each package installed, its DLL and some of its keys deleted (in both
# registry views), put back by a repair; then removed.
# The machine package is repaired from its file, the user's by its product
# code (from the package Windows Installer keeps).
repair() { # LABEL MSI TARGET ROOT FOLDER EXPECTED_TREES KEY...
  local label=$1 msi=$2 target=$3 root=$4 folder=$5 expected=$6 key
  shift 6
  w msiexec /i "$(winepath -w "$msi")" /qn || fail "$label: msiexec /i failed"
  rm "$(winepath -u "$folder")/ZVR_ExcelAddin.dll"
  for key in "$@"; do
    w reg delete "$key" /f || fail "$label: reg delete $key failed"
  done
  w msiexec /i "$target" REINSTALL=ALL REINSTALLMODE=amus /qn || fail "$label: the repair (msiexec /i $target) failed"
  cmp -s "$dll" "$(winepath -u "$folder")/ZVR_ExcelAddin.dll" || fail "$label: the repair did not put the DLL back"
  export_addin_trees "$root" | helpdir_without_backslash >"$work/repaired.reg"
  diff -u "$expected" "$work/repaired.reg" || fail "$label: the repair did not put the keys back"
  w msiexec /x "$(winepath -w "$msi")" /qn || fail "$label: msiexec /x after the repair failed"
}
repair "machine package" "$machine_msi" "$(winepath -w "$machine_msi")" HKLM "$machine_folder" "$work/machine-msi.reg" \
  "HKLM\\Software\\Microsoft\\Office\\Excel\\Addins\\$progid" \
  'HKLM\Software\Wow6432Node\Classes\Interface\{2410C603-C2BC-4816-835A-127A8F882866}'
repair "user package" "$user_msi" "$user_code" HKCU "$user_folder" "$work/user-msi.reg" \
  "HKCU\\Software\\Microsoft\\Office\\Excel\\Addins\\$progid" "HKCU\\Software\\Classes\\CLSID\\{7DC507E4-D97B-41EA-843E-3E7805EE4B41}"
snapshot after-repair
same_snapshot before after-repair "repairing and removing both packages"
lap "both packages repaired after their DLL and keys were deleted"

printf 'package sizes: machine %s bytes, user %s bytes\n' "$(stat -c %s "$machine_msi")" "$(stat -c %s "$user_msi")"
echo "packages: all steps passed in $(seconds "$started") s"
