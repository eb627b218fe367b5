#!/usr/bin/env bash
# Builds the Windows build's add-in DLL, the empty add-in and the start-up
# benchmark, and runs it under Wine in a prefix of its own: prints the
# medians of both add-ins, without a language file and with a 600-entry one
# (the start-up's texts first, and last), the ratios to the empty add-in and
# to the floor, the phases and the steps inside create. Extra arguments go
# to the benchmark (e.g. --runs 301).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export LANG=C.UTF-8 LC_ALL=C.UTF-8
bash "$root/scripts/setup.sh" >/dev/null
cmake --preset windows -S "$root" >/dev/null
cmake --build "$root/build/windows" --target zvr_startup_bench -j 8 >/dev/null
bin="$root/build/windows/bench/startup"
export WINEPREFIX="$bin/wineprefix" WINEDEBUG=-all WINEARCH=win64 PATH="/usr/lib/wine:$PATH"
bash "$root/scripts/wine-prefix.sh" "$WINEPREFIX"
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
wine64 cmd /c exit </dev/null >/dev/null 2>&1 || true
win() { echo "Z:$(echo "$1" | sed 's|/|\\|g')"; }
out=$(mktemp)
hold="$bin/hold"
rm -f "$hold.loaded" "$hold.done"
wine64 "$bin/zvr_startup_bench.exe" --addin "$(win "$root/build/windows/addin/ZVR_ExcelAddin.dll")" \
  --empty "$(win "$bin/EmptyAddin.dll")" --install "$(win "$bin/install")" --hold "$(win "$hold")" "$@" \
  </dev/null >"$out" 2>&1 &
pid=$!
# While the benchmark holds the DLL loaded: how Wine brought it in. Sections
# mapped from the file show as file-backed ranges of the process; sections
# read into memory do not.
for _ in $(seq 1 600); do
  [ -e "$hold.loaded" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
ranges=$(grep -c "/ZVR_ExcelAddin.dll\$" "/proc/$pid/maps" 2>/dev/null || true)
touch "$hold.done"
rc=0
wait "$pid" || rc=$?
cat "$out"
echo "file-backed ranges of the loaded add-in DLL in the process: ${ranges:-unknown}"
rm -f "$out" "$hold.loaded" "$hold.done"
exit $rc
