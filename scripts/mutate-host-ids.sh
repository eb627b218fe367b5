#!/usr/bin/env bash
# mutate-host-ids.sh [FILTER]: breaks, one at a time, each host identifier
# the add-in uses in its own sources (the interface identifiers and the
# numbers it calls or answers in host/HostIds.h, the identifiers of the host
# interfaces it implements in resources/ZVR_ExcelAddin.idl, and the numbers
# its connection, ribbon and button-event interfaces answer, which the
# embedded library of resources/ZVR_HostParts.idl takes from that IDL),
# rebuilds the Windows build and runs the Windows tests, and prints one line
# per change: whether the suite failed, and the first tests that did (the
# run stops at the first failure; ZVR_MUTATE_FULL=1 runs every test).
#
# Run by hand, in a checkout whose sources may be changed meanwhile (each
# file is put back after its change, also when interrupted); it is not part
# of the test command. FILTER (a grep -E pattern) picks mutations by label;
# "!PATTERN" leaves those out. ZVR_MUTATE_EXCLUDE (a ctest -E pattern) leaves
# tests out of every run, for tests that fail without any change. Takes a
# minute or two per change.
set -euo pipefail
# A command that fails ends the script; it says which.
trap 'echo "mutate-host-ids.sh: stopped: \"$BASH_COMMAND\" failed with exit code $? (line $LINENO)" >&2' ERR
cd "$(dirname "$0")/.."
root=$(pwd)
filter=${1:-.}
export LANG=C.UTF-8 LC_ALL=C.UTF-8
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
work=$(mktemp -d)
backup=""
restore() {
  if [ -n "$backup" ]; then cp "$work/original" "$backup"; backup=""; fi
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap restore EXIT
trap 'exit 130' INT TERM

export WINEPREFIX="$root/build/windows/wineprefix" WINEDEBUG=-all WINEARCH=win64
export PATH="/usr/lib/wine:$PATH"

# The mutations: "file<TAB>label<TAB>sed expression". Interface identifiers
# get their first field changed by one bit, numbers get 10 added.
mutations=()
while IFS= read -r line; do
  name=$(sed -E 's/.*constexpr (IID|CLSID) ([A-Za-z_0-9]+) = .*/\2/' <<<"$line")
  data1=$(sed -E 's/.*= \{0x([0-9A-Fa-f]{8}),.*/\1/' <<<"$line")
  flipped=$(printf '%08X' $((0x$data1 ^ 1)))
  mutations+=("host/HostIds.h"$'\t'"HostIds.h $name"$'\t'"s/($name = \\{0x)$data1,/\\1$flipped,/")
done < <(grep -E '^inline constexpr (IID|CLSID) ' host/HostIds.h)
while IFS= read -r line; do
  name=$(sed -E 's/.*constexpr DISPID ([A-Za-z_0-9]+) = .*/\1/' <<<"$line")
  value=$(sed -E 's/.*= ([0-9]+);.*/\1/' <<<"$line")
  mutations+=("host/HostIds.h"$'\t'"HostIds.h $name"$'\t'"s/($name = )$value;/\\1$((value + 10));/")
done < <(grep -E '^constexpr DISPID DISPID_[A-Za-z_]+ = [0-9]+;' host/HostIds.h)
mutations+=("host/HostIds.h"$'\t'"HostIds.h DISPID_ButtonEvents_Click"$'\t'"s/(DISPID_ButtonEvents_Click = )0x1;/\\10xB;/")
idl=resources/ZVR_ExcelAddin.idl
mutations+=("$idl"$'\t'"IDL uuid of _IDTExtensibility2"$'\t'"s/uuid\\(B65AD801-/uuid(B65AD800-/")
mutations+=("$idl"$'\t'"IDL uuid of IRibbonExtensibility"$'\t'"s/uuid\\(000C0396-/uuid(000C0397-/")
for member in 1:OnConnection 2:OnDisconnection 3:OnAddInsUpdate 4:OnStartupComplete 5:OnBeginShutdown 1:GetCustomUI; do
  n=${member%%:*} m=${member#*:}
  mutations+=("$idl"$'\t'"IDL [id($n)] of $m"$'\t'"s/\\[id\\($n\\)\\] HRESULT $m\\(/[id($((n + 10)))] HRESULT $m(/")
done
mutations+=("$idl"$'\t'"IDL [id(1)] of Click"$'\t'"s/\\[id\\(1\\)\\] HRESULT Click\\(/[id(11)] HRESULT Click(/")

run_suite() {   # run_suite LOG: the Windows build and tests; exit status of the tests
  cmake --build --preset windows -j "$jobs" >"$1" 2>&1 || { echo "build failed" >>"$1"; return 2; }
  bash scripts/wine-prefix.sh "$WINEPREFIX"
  wineserver -p
  wine64 cmd /c exit >/dev/null 2>&1 </dev/null || true
  local rc=0
  local stop=(--stop-on-failure)
  [ "${ZVR_MUTATE_FULL:-0}" = 1 ] && stop=()
  [ -n "${ZVR_MUTATE_EXCLUDE:-}" ] && stop+=(-E "$ZVR_MUTATE_EXCLUDE")
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset windows -j "$jobs" "${stop[@]}" >>"$1" 2>&1 || rc=$?
  wineserver -k 2>/dev/null || true
  return $rc
}

cmake --preset windows >/dev/null
echo "== unchanged sources"
if ! ZVR_MUTATE_FULL=1 run_suite "$work/log"; then
  echo "the Windows suite fails without any change; fix that first:" >&2
  grep -A 50 'tests FAILED' "$work/log" >&2 || tail -n 30 "$work/log" >&2
  exit 1
fi
echo "passes"
echo
# What widl makes of the IDL, to tell a change that reaches no built file.
generated() {
  cat build/windows/resources/ZVR_ExcelAddin.tlb build/windows/resources/ZVR_HostParts.tlb
  grep -v '^#.*_h__' build/windows/resources/ZVR_ExcelAddin_h.h
}
generated | cksum >"$work/generated"
printf '%-48s | %s\n' "change" "Windows suite"
printf '%-48s-|-%s\n' "$(printf '%.0s-' {1..48})" "-------------"
caught=0 missed=0
for m in "${mutations[@]}"; do
  IFS=$'\t' read -r file label expr <<<"$m"
  if [[ "$filter" == !* ]]; then
    grep -Eq -- "${filter#!}" <<<"$label" && continue
  else
    grep -Eq -- "$filter" <<<"$label" || continue
  fi
  cp "$file" "$work/original"
  backup=$file
  sed -E -i "$expr" "$file"
  if cmp -s "$file" "$work/original"; then
    printf '%-48s | %s\n' "$label" "NOT APPLIED (pattern not found)"
    cp "$work/original" "$file"; backup=""
    missed=$((missed + 1))
    continue
  fi
  rc=0
  run_suite "$work/log" || rc=$?
  cp "$work/original" "$file"; backup=""
  if [ "$rc" -eq 0 ] && [ "$file" = "$idl" ] && generated | cksum | cmp -s - "$work/generated"; then
    printf '%-48s | %s\n' "$label" "passes; widl's type library and header are unchanged: declared, never used"
  elif [ "$rc" -eq 0 ]; then
    printf '%-48s | %s\n' "$label" "passes: NOT CAUGHT"
    missed=$((missed + 1))
  elif [ "$rc" -eq 2 ]; then
    printf '%-48s | %s\n' "$label" "build fails"
    caught=$((caught + 1))
  else
    failed=$(sed -n '/tests FAILED:/,$p' "$work/log" | grep -Eo '[A-Za-z0-9_]+\.[A-Za-z0-9_]+' | sort -u)
    count=$(printf '%s\n' "$failed" | sed '/^$/d' | wc -l)
    printf '%-48s | %s\n' "$label" "fails ($count tests: $(printf '%s\n' "$failed" | head -n 3 | tr '\n' ' ')...)"
    caught=$((caught + 1))
  fi
done
echo
echo "caught $caught, not caught $missed"
# Leave the build as the unchanged sources make it.
cmake --build --preset windows -j "$jobs" >/dev/null 2>&1 || true
[ "$missed" -eq 0 ]
