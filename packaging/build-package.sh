#!/usr/bin/env bash
# build-package.sh WXS OUTPUT VERSION SIGNING_DIR: builds one installer
# package with wixl, completes the tables wixl cannot fill (msibuild): the
# file's version, the upgrade's inclusive maximum, the uninstall entry's
# install location and the _Validation table; and signs it
# (scripts/sign.sh). Run in the folder that holds WXS, its includes and the
# module it names.
set -euo pipefail
wxs=${1:?usage: build-package.sh WXS OUTPUT VERSION SIGNING_DIR}
output=${2:?}
version=${3:?}
signing=${4:?}
here=$(cd "$(dirname "$0")" && pwd)
partial="$output.partial"
rm -f "$partial"
wixl -a x64 -I . -o "$partial" "$wxs" 2> >(grep -v -e 'GLib-GObject-WARNING' -e '^$' >&2)
# The file's version, which Windows Installer compares before it replaces an
# installed file; wixl leaves the column empty.
msibuild "$partial" -q "UPDATE \`File\` SET \`Version\` = '$version' WHERE \`File\` = 'ZVR_ExcelAddin.dll'"
# A package that differs from the installed one only in the version's
# fourth field (which Windows Installer does not compare) replaces it
# instead of installing beside it. The Upgrade table's columns are all keys, which SQL cannot update: the
# table goes out and comes back with the upgrade row's maximum version
# inclusive (attribute 0x200 added to 0x1).
msiinfo export "$partial" Upgrade |
  awk 'BEGIN { FS = OFS = "\t"; ORS = "\r\n" } { sub(/\r$/, "") } NR > 3 && $7 == "WIX_UPGRADE_DETECTED" { $5 = 513 } { print }' \
    >"$partial.Upgrade.idt"
msibuild "$partial" -i "$partial.Upgrade.idt"
rm -f "$partial.Upgrade.idt"
# The uninstall entry's InstallLocation: ARPINSTALLLOCATION set to the
# install folder once the folders are resolved (an immediate custom action,
# type 51, which wixl cannot sequence).
msibuild "$partial" \
  -q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('SetInstallLocation', 51, 'ARPINSTALLLOCATION', '[INSTALLFOLDER]')" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('SetInstallLocation', 1001)"
# The _Validation table, which validation tools check every column against:
# the rows of packaging/validation.txt for the tables the package has. A
# column it does not list stops the build.
{
  printf 'Table\tColumn\tNullable\tMinValue\tMaxValue\tKeyTable\tKeyColumn\tCategory\tSet\tDescription\r\n'
  printf 's32\ts32\ts4\tI4\tI4\tS255\tI2\tS32\tS255\tS255\r\n'
  printf '_Validation\tTable\tColumn\r\n'
  tables=$(msiinfo tables "$partial" | tr -d '\r' | grep -v '^_' | sort)
  for table in _Validation $tables; do
    if [ "$table" = _Validation ]; then
      columns="Table Column Nullable MinValue MaxValue KeyTable KeyColumn Category Set Description"
    else
      columns=$(msiinfo export "$partial" "$table" | awk 'NR == 1' | tr -d '\r')
    fi
    for column in $columns; do
      row=$(awk -v t="$table" -v c="$column" '!/^#/ && $1 == t && $2 == c' "$here/validation.txt")
      [ -n "$row" ] || { echo "build-package.sh: $table.$column is not in validation.txt" >&2; exit 1; }
      awk 'BEGIN { OFS = "\t"; ORS = "\r\n" } { for (i = 1; i <= NF; i++) if ($i == "-") $i = ""; $10 = ""; print }' <<<"$row"
    done
  done
} >"$partial._Validation.idt"
msibuild "$partial" -i "$partial._Validation.idt"
rm -f "$partial._Validation.idt"
bash "$here/../scripts/sign.sh" "$signing" "$partial"
mv "$partial" "$output"
