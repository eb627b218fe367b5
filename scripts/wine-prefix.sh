#!/usr/bin/env bash
# wine-prefix.sh PREFIX [SETUP [ARGS...]]: makes a Wine prefix for tests once
# (safe to call from many processes at once). The prefix is built below a
# temporary name beside PREFIX and renamed to PREFIX only when it is ready,
# so a run stopped midway never leaves a half-made PREFIX; what such a run
# left (a temporary prefix, or a PREFIX without the ready marker from an
# older run) is removed, and the prefix made anew. SETUP, when given, runs
# with WINEPREFIX naming the new prefix once it has booted and its server
# has ended, before it is marked ready. With
# ZVR_LOGPIXELS set (e.g. 120) a new prefix gets that display resolution.
# When it cannot make the prefix it says why on standard error and exits 1.
set -euo pipefail
# A command that fails ends the script; it says which.
trap 'echo "wine-prefix.sh: stopped: \"$BASH_COMMAND\" failed with exit code $? (line $LINENO)" >&2' ERR
prefix="${1:?usage: wine-prefix.sh PREFIX [SETUP [ARGS...]]}"
shift
say() { echo "wine-prefix.sh: $*" >&2; }
case "${ZVR_LOGPIXELS:-}" in
  *[!0-9]*) say "ZVR_LOGPIXELS must be a number, not \"$ZVR_LOGPIXELS\""; exit 1 ;;
esac
export WINEARCH=win64 WINEDEBUG="${WINEDEBUG:--all}"
export PATH="/usr/lib/wine:$PATH"
[ -f "$prefix/.zvr-ready" ] && exit 0
mkdir -p "$(dirname "$prefix")" || { say "cannot make the folder $(dirname "$prefix")"; exit 1; }
exec 9>"$prefix.lock"
flock 9
[ -f "$prefix/.zvr-ready" ] && exit 0

# Whoever held the lock before and left no ready prefix was stopped. A
# folder without the marker is removed only inside this repository's build
# folder: elsewhere it may be someone's own prefix.
if [ -e "$prefix" ]; then
  case "$(realpath -m "$prefix")/" in
    "$(realpath "$(dirname "$0")/..")"/build/*) ;;
    *) say "$prefix exists but is no prefix this script made (no ready marker); remove it or name another"; exit 1 ;;
  esac
fi
for stale in "$prefix" "$prefix".making.*; do
  if [ -d "$stale" ]; then
    say "removing $stale: a half-made prefix (no ready marker) that a stopped run left"
    WINEPREFIX=$stale wineserver -k 2>/dev/null || true
  fi
  rm -rf "$stale"
done

making="$prefix.making.$$"
log="$prefix.making.$$.log"
export WINEPREFIX="$making"
done=0
give_up() {
  [ "$done" = 1 ] && return
  wineserver -k 2>/dev/null || true
  rm -rf "$making" "$log"
}
trap give_up EXIT
trap 'say "stopped while making $prefix"; exit 1' INT TERM HUP
# failed WHAT RC: says which step failed, with its output, and gives up.
failed() {
  say "cannot make $prefix: $1 failed (exit $2); its output:"
  sed 's/^/  /' "$log" | tail -n 30 >&2
  exit 1
}
reg_add() { # reg_add KEY NAME TYPE DATA
  wine64 reg add "$1" /v "$2" /t "$3" /d "$4" /f >"$log" 2>&1 </dev/null || failed "reg add $1 /v $2" "$?"
}

# No Mono/Gecko installers (there is no network), no desktop menu entries.
WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" wineboot --init >"$log" 2>&1 </dev/null ||
  failed "wineboot --init" "$?"
reg_add 'HKCU\Software\Wine\WineDbg' ShowCrashDialog REG_DWORD 0
reg_add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' Debugger REG_SZ false
reg_add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' Auto REG_SZ 1
reg_add 'HKCU\Software\Wine\DllOverrides' winemenubuilder.exe REG_SZ ''
# Xvfb has no window manager: with managed windows every top-level window
# that goes away waits two seconds for a manager's answer.
reg_add 'HKCU\Software\Wine\X11 Driver' Managed REG_SZ N
if [ -n "${ZVR_LOGPIXELS:-}" ]; then
  # Read by programs started after this prefix's wineserver has stopped.
  reg_add 'HKCU\Control Panel\Desktop' LogPixels REG_DWORD "$ZVR_LOGPIXELS"
fi
# The registry is written when the server ends.
wineserver -w >"$log" 2>&1 || failed "wineserver -w" "$?"
if [ $# -gt 0 ]; then
  "$@" >"$log" 2>&1 </dev/null || failed "the setup command ($*)" "$?"
  wineserver -w >"$log" 2>&1 || failed "wineserver -w after the setup command" "$?"
fi
touch "$making/.zvr-ready"
mv -T "$making" "$prefix" || { say "cannot rename $making to $prefix"; exit 1; }
done=1
rm -f "$log"
