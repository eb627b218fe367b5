#!/usr/bin/env bash
# check_package_tables.sh BUILD_DIR: what validation tools check in the two
# packages' tables, read with msitools:
#  - the _Validation table describes every column of every table, and each
#    value keeps to it (nullable, range, set);
#  - every component in the user's profile has a key path below
#    HKEY_CURRENT_USER, and every folder of the package in the profile is
#    removed at uninstall (a RemoveFile row for the folder);
#  - the packages' Manufacturer and author are the DLL's CompanyName;
#  - the product code is the name-based GUID of the upgrade code and the
#    product version, and a package built again keeps it.
set -euo pipefail
build=$(cd "${1:?usage: check_package_tables.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
packages=$build/packaging
dll=$build/addin/ZVR_ExcelAddin.dll
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
export_table() { msiinfo export "$1" "$2" | tr -d '\r'; }

uuid5() { bash "$here/uuid5.sh" "$@"; }
[ "$(uuid5 6ba7b810-9dad-11d1-80b4-00c04fd430c8 python.org)" = "{886313E1-3B8A-5372-9B90-0C9AEE199E5D}" ] ||
  fail "uuid5 of the RFC's DNS namespace and python.org is $(uuid5 6ba7b810-9dad-11d1-80b4-00c04fd430c8 python.org)"

company=$(x86_64-w64-mingw32-strings -el "$dll" | awk 'prev == "CompanyName" { print; exit } { prev = $0 }')
[ -n "$company" ] || fail "the DLL has no CompanyName"

for scope in machine user; do
  msi=$packages/ZVR_ExcelAddin-$scope.msi
  tables=$(msiinfo tables "$msi" | tr -d '\r' | grep -v '^_Summary\|^_ForceCodepage' | sort)
  if grep -qx _Validation <<<"$tables"; then
    export_table "$msi" _Validation | tail -n +4 >"$work/validation.txt"
  else
    fail "$scope: no _Validation table"
    : >"$work/validation.txt"
    tables=""
  fi

  # Every column described, every value within its description.
  for table in $tables; do
    export_table "$msi" "$table" >"$work/table.txt"
    awk -F '\t' -v table="$table" -v scope="$scope" '
      FNR == NR { key = $1 SUBSEP $2; nullable[key] = $3; min[key] = $4; max[key] = $5; set[key] = $9; known[key] = 1; next }
      FNR == 1 { for (i = 1; i <= NF; i++) name[i] = $i; n = NF; next }
      FNR == 2 {
        for (i = 1; i <= n; i++) {
          key = table SUBSEP name[i]; type[i] = substr($i, 1, 1)
          if (!known[key]) { print scope ": " table "." name[i] " is not in _Validation"; continue }
          if ((type[i] ~ /[A-Z]/) != (nullable[key] == "Y"))
            print scope ": " table "." name[i] " is of type " $i " but _Validation says nullable " nullable[key]
        }
        next
      }
      FNR == 3 { next }
      {
        for (i = 1; i <= n; i++) {
          key = table SUBSEP name[i]; v = $i
          if (!known[key]) continue
          if (v == "") { if (nullable[key] == "N") print scope ": " table "." name[i] " is empty in row " FNR - 3; continue }
          if (type[i] ~ /[iI]/ && ((min[key] != "" && v + 0 < min[key] + 0) || (max[key] != "" && v + 0 > max[key] + 0)))
            print scope ": " table "." name[i] " = " v " lies outside " min[key] ".." max[key]
          if (set[key] != "" && index(";" set[key] ";", ";" v ";") == 0)
            print scope ": " table "." name[i] " = " v " is not one of " set[key]
        }
      }' "$work/validation.txt" "$work/table.txt" >"$work/problems.txt"
    while IFS= read -r problem; do fail "$problem"; done <"$work/problems.txt"
  done

  # The user's profile: components keyed below HKEY_CURRENT_USER, folders
  # removed.
  export_table "$msi" Directory | tail -n +4 >"$work/directory.txt"
  export_table "$msi" Component | tail -n +4 >"$work/component.txt"
  export_table "$msi" Registry | tail -n +4 >"$work/registry.txt"
  export_table "$msi" RemoveFile | tail -n +4 >"$work/removefile.txt"
  profile_dirs=$(awk -F '\t' '
    { parent[$1] = $2 }
    END {
      for (d in parent) {
        for (p = parent[d]; p != ""; p = parent[p])
          if (p ~ /^(LocalAppDataFolder|AppDataFolder|PersonalFolder|DesktopFolder|StartMenuFolder|ProgramMenuFolder|StartupFolder|FavoritesFolder|SendToFolder|TemplateFolder)$/) { print d; break }
      }
    }' "$work/directory.txt" | sort)
  if [ "$scope" = user ] && [ -z "$profile_dirs" ]; then fail "user: no folder in the profile found"; fi
  for dir in $profile_dirs; do
    awk -F '\t' -v d="$dir" '$4 == d && $3 == ""' "$work/removefile.txt" | grep -q . ||
      fail "$scope: the profile folder $dir is not removed at uninstall (no RemoveFile row)"
    awk -F '\t' -v d="$dir" -v scope="$scope" '
      FNR == NR { root[$1] = $2; next }
      $3 == d && root[$6] != 1 { print scope ": component " $1 " in the profile has key path \x27" $6 "\x27, not a value below HKEY_CURRENT_USER" }
    ' "$work/registry.txt" "$work/component.txt" >"$work/problems.txt"
    while IFS= read -r problem; do fail "$problem"; done <"$work/problems.txt"
  done

  # One maker's name.
  manufacturer=$(export_table "$msi" Property | awk -F '\t' '$1 == "Manufacturer" { print $2 }')
  author=$(msiinfo suminfo "$msi" | sed -n 's/^Author: //p')
  [ "$manufacturer" = "$company" ] || fail "$scope: Manufacturer \"$manufacturer\", the DLL's CompanyName \"$company\""
  [ "$author" = "$company" ] || fail "$scope: author \"$author\", the DLL's CompanyName \"$company\""

  # The product code of this version, again in a package built again.
  property() { export_table "$1" Property | awk -F '\t' -v p="$2" '$1 == p { print $2 }'; }
  code=$(property "$msi" ProductCode)
  expected=$(uuid5 "$(property "$msi" UpgradeCode)" "$(property "$msi" ProductVersion)")
  [ "$code" = "$expected" ] || fail "$scope: ProductCode $code, not the name-based $expected"
  (cd "$packages" && bash "$here/../../packaging/build-package.sh" "ZVR_ExcelAddin-$scope.wxs" "$work/again.msi" \
    "$(property "$msi" ProductVersion)" "$work/signing") >/dev/null
  [ "$(property "$work/again.msi" ProductCode)" = "$code" ] || fail "$scope: a package built again has another ProductCode"
  echo "$scope: $(wc -l <"$work/validation.txt") _Validation rows; ProductCode $code; Manufacturer $manufacturer; profile folders: $(echo $profile_dirs)"
done

[ "$failures" -eq 0 ] || exit 1
echo "package tables: validation, profile components and folders, maker's name, product codes as expected"
