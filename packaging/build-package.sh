#!/usr/bin/env bash
# build-package.sh WXS OUTPUT VERSION SIGNING_DIR: builds one installer
# package with wixl, completes the tables wixl cannot fill (msibuild), and
# signs it (scripts/sign.sh). Run in the folder that holds WXS, its include
# and the module it names.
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
# A package of the same version replaces the installed one (a rebuilt
# package gets a new product code) instead of installing beside it.
# The Upgrade table's columns are all keys, which SQL cannot update: the
# table goes out and comes back with the upgrade row's maximum version
# inclusive (attribute 0x200 added to 0x1).
msiinfo export "$partial" Upgrade |
  awk 'BEGIN { FS = OFS = "\t"; ORS = "\r\n" } { sub(/\r$/, "") } NR > 3 && $7 == "WIX_UPGRADE_DETECTED" { $5 = 513 } { print }' \
    >"$partial.Upgrade.idt"
msibuild "$partial" -i "$partial.Upgrade.idt"
rm -f "$partial.Upgrade.idt"
bash "$here/../scripts/sign.sh" "$signing" "$partial"
mv "$partial" "$output"
