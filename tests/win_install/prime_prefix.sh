#!/usr/bin/env bash
# prime_prefix.sh SOURCE_DIR WORK_DIR: run by scripts/wine-prefix.sh inside
# the new template prefix of the package round trip (WINEPREFIX set):
# installs and removes a package of no product for each scope, so that the
# prefixes made from the template start with Windows Installer's own
# bookkeeping in place. WORK_DIR takes the primer package.
set -euo pipefail
# A command that fails ends the script; it says which.
trap 'echo "prime_prefix.sh: stopped: \"$BASH_COMMAND\" failed with exit code $? (line $LINENO)" >&2' ERR
source=${1:?usage: prime_prefix.sh SOURCE_DIR WORK_DIR}
work=${2:?}
mkdir -p "$work"
wineserver -p
for scope in perMachine perUser; do
  case $scope in
    perMachine) component=0B5E38A4-64D8-4C69-9D0B-8E0A3F7E2C01 ;;
    *) component=6E9F1C22-47B3-4F0A-B1D5-2C7A9E4D8B02 ;;
  esac
  wixl -a x64 -D Scope=$scope -D Component=$component -o "$work/primer.msi" \
    "$source/tests/win_install/primer.wxs" 2> >(grep -v -e 'GLib-GObject-WARNING' -e '^$' >&2)
  for action in /i /x; do
    rc=0
    wine64 msiexec $action "$(winepath -w "$work/primer.msi")" /qn </dev/null >/dev/null 2>&1 || rc=$?
    [ "$rc" -eq 0 ] || { echo "prime_prefix.sh: msiexec $action of the $scope primer ended with $rc" >&2; exit 1; }
  done
done
wineserver -k
sleep 1
