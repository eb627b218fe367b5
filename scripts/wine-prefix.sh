#!/usr/bin/env bash
# wine-prefix.sh PREFIX: creates a Wine prefix for tests once (safe to call
# from many processes at once). With ZVR_LOGPIXELS set (e.g. 120) a new
# prefix gets that display resolution.
set -euo pipefail
prefix="$1"
case "${ZVR_LOGPIXELS:-}" in
  *[!0-9]*) echo "wine-prefix.sh: ZVR_LOGPIXELS must be a number" >&2; exit 1 ;;
esac
export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG="${WINEDEBUG:--all}"
export PATH="/usr/lib/wine:$PATH"
[ -f "$prefix/.zvr-ready" ] && exit 0
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
[ -f "$prefix/.zvr-ready" ] && exit 0
# No Mono/Gecko installers (there is no network), no desktop menu entries.
WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" wineboot --init >/dev/null 2>&1
wine64 reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
wine64 reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d false /f >/dev/null 2>&1
wine64 reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /t REG_SZ /d 1 /f >/dev/null 2>&1
wine64 reg add 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /t REG_SZ /d '' /f >/dev/null 2>&1
# Xvfb has no window manager: with managed windows every top-level window
# that goes away waits two seconds for a manager's answer.
wine64 reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
if [ -n "${ZVR_LOGPIXELS:-}" ]; then
  # Read by programs started after this prefix's wineserver has stopped.
  wine64 reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$ZVR_LOGPIXELS" /f >/dev/null 2>&1
fi
wineserver -w
touch "$prefix/.zvr-ready"
