#!/usr/bin/env bash
# Tests scripts/wine-prefix.sh and scripts/wine-run.sh.in against what a
# stopped run leaves behind: a prefix without the ready marker, a maker
# killed while it builds, one stopped by a signal; each next use makes the
# prefix anew and runs a program in it. A folder that is no prefix of this
# repository's build is refused, not removed, and a program that fails
# without a word gets one from wine-run.sh.
set -euo pipefail
# A command that fails ends the script; it says which.
trap 'echo "wine-prefix-test.sh: stopped: \"$BASH_COMMAND\" failed with exit code $? (line $LINENO)" >&2' ERR
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEDEBUG=-all WINEARCH=win64 PATH="/usr/lib/wine:$PATH"
unset WINEPREFIX ZVR_LOGPIXELS
work="$root/build/prefix-checks"
outside=$(mktemp -d)
stop_servers() {
  local p
  for p in "$work"/*/; do [ -d "$p" ] && WINEPREFIX=${p%/} wineserver -k 2>/dev/null || true; done
}
trap 'stop_servers; rm -rf "$work" "$outside" "$outside.lock"' EXIT
stop_servers
rm -rf "$work"
mkdir -p "$work"
sed -e "s|@CMAKE_SOURCE_DIR@|$root|g" -e "s|@ZVR_WINEPREFIX@|$work/run|g" "$root/scripts/wine-run.sh.in" >"$work/wine-run.sh"

failed=0
cases=0
fail() {
  echo "FAIL $case_name: $*" >&2
  [ -s "$work/out" ] && sed 's/^/    /' "$work/out" >&2
  failed=$((failed + 1))
}
start_case() {
  if [ -n "${p:-}" ]; then end_case; fi
  p=""
  case_name=$1
  cases=$((cases + 1))
}
# works PREFIX: the prefix is ready and a program runs in it.
works() {
  [ -f "$1/.zvr-ready" ] || { fail "$1 has no ready marker"; return 1; }
  local said
  said=$(WINEPREFIX=$1 wine64 cmd /c echo prefix-works </dev/null 2>&1 | tr -d '\r') || true
  WINEPREFIX=$1 wineserver -k 2>/dev/null || true
  [ "$said" = prefix-works ] || { fail "a program in $1 said \"$said\""; return 1; }
  ! compgen -G "$1.making.*" >/dev/null || { fail "a temporary prefix beside $1 is left: $(echo "$1".making.*)"; return 1; }
}
# pass: the case ends well.
pass() { echo "ok   $case_name"; }
# Each case's prefixes go when it ends (each is most of a gigabyte).
end_case() {
  stop_servers
  rm -rf "${p:?}" "$p".making.* "$p.lock"
}
# maker_until_setup PREFIX: starts wine-prefix.sh in a process group of its
# own with a setup command that waits; returns once the setup runs (the
# prefix booted, not yet ready), the group's id in $maker.
maker_until_setup() {
  rm -f "$work/setup-runs"
  setsid bash "$root/scripts/wine-prefix.sh" "$1" bash -c 'touch "$0"; sleep 120' "$work/setup-runs" \
    >"$work/out" 2>&1 </dev/null &
  maker=$!
  local waited=0
  until [ -e "$work/setup-runs" ]; do
    sleep 0.2
    waited=$((waited + 1))
    if [ "$waited" -gt 600 ] || ! kill -0 "$maker" 2>/dev/null; then
      fail "the maker never reached its setup command"
      return 1
    fi
  done
}

start_case "a prefix without the ready marker is made anew"
p="$work/unmarked"
mkdir -p "$p/drive_c"
printf 'WINE REGISTRY Version 2\ncut off here' >"$p/system.reg"
if bash "$root/scripts/wine-prefix.sh" "$p" >"$work/out" 2>&1; then
  if ! grep -q "removing $p: a half-made prefix" "$work/out"; then fail "it did not say it removed the half-made prefix"
  elif works "$p"; then pass; fi
else
  fail "wine-prefix.sh failed"
fi

start_case "a maker killed while it builds leaves no prefix; the next use makes one"
p="$work/killed"
if maker_until_setup "$p"; then
  kill -KILL -- "-$maker"
  wait "$maker" 2>/dev/null || true
  if [ -e "$p" ]; then fail "$p exists after the maker was killed"
  elif ! compgen -G "$p.making.*" >/dev/null; then fail "the killed maker left no temporary prefix (nothing was proven)"
  elif ! bash "$root/scripts/wine-prefix.sh" "$p" >"$work/out" 2>&1; then fail "the next wine-prefix.sh failed"
  elif ! grep -q "removing $p.making.[0-9]*: a half-made prefix" "$work/out"; then fail "it did not say it removed the temporary prefix"
  elif works "$p"; then pass; fi
fi

start_case "a maker stopped by a signal removes its temporary prefix and says so"
p="$work/stopped"
if maker_until_setup "$p"; then
  kill -TERM -- "-$maker"
  rc=0
  wait "$maker" || rc=$?
  if [ "$rc" -eq 0 ]; then fail "the stopped maker ended with 0"
  elif [ -e "$p" ] || compgen -G "$p.making.*" >/dev/null; then fail "the stopped maker left $(echo "$p"*)"
  elif ! grep -q "wine-prefix.sh: stopped while making $p" "$work/out"; then fail "it did not say it was stopped"
  elif ! bash "$root/scripts/wine-prefix.sh" "$p" >"$work/out" 2>&1; then fail "the next wine-prefix.sh failed"
  elif works "$p"; then pass; fi
fi

start_case "a failing setup command is named with its output, and no prefix is left"
p="$work/setup-fails"
rc=0
bash "$root/scripts/wine-prefix.sh" "$p" bash -c 'echo "no primer here"; exit 3' >"$work/out" 2>&1 || rc=$?
if [ "$rc" -ne 1 ]; then fail "exit $rc, expected 1"
elif ! grep -q "wine-prefix.sh: cannot make $p: the setup command (bash -c .*) failed (exit 3); its output:" "$work/out" ||
  ! grep -q "^  no primer here$" "$work/out"; then fail "it did not say which step failed and what it wrote"
elif [ -e "$p" ] || compgen -G "$p.making.*" >/dev/null; then fail "it left $(echo "$p"*)"
else pass; fi

start_case "a folder outside the build without the marker is refused and kept"
touch "$outside/someones-file"
rc=0
bash "$root/scripts/wine-prefix.sh" "$outside" >"$work/out" 2>&1 || rc=$?
if [ "$rc" -ne 1 ]; then fail "exit $rc, expected 1"
elif [ ! -e "$outside/someones-file" ]; then fail "it removed a folder it did not make"
elif ! grep -q "wine-prefix.sh: $outside exists but is no prefix this script made" "$work/out"; then fail "it did not say why"
else pass; fi

start_case "wine-run.sh makes its half-made prefix anew and runs the program"
mkdir -p "$work/run/drive_c"
said=$(bash "$work/wine-run.sh" cmd /c echo run-works 2>"$work/out" | tr -d '\r') || true
WINEPREFIX="$work/run" wineserver -k 2>/dev/null || true
if [ "$said" != run-works ]; then fail "the program said \"$said\""
elif ! grep -q "removing $work/run: a half-made prefix" "$work/out"; then fail "it did not say it removed the half-made prefix"
else pass; fi

start_case "wine-run.sh says why it gives up"
rc=0
ZVR_WINEPREFIX=$outside bash "$work/wine-run.sh" cmd /c echo never >"$work/out" 2>&1 || rc=$?
if [ "$rc" -ne 1 ]; then fail "exit $rc without a prefix, expected 1"
elif ! grep -q "wine-run.sh: no Wine prefix at $outside (said above why); cmd was not run" "$work/out"; then
  fail "it did not say why it gave up"
else
  rc=0
  bash "$work/wine-run.sh" cmd /c exit 3 >"$work/out" 2>&1 || rc=$?
  WINEPREFIX="$work/run" wineserver -k 2>/dev/null || true
  if [ "$rc" -ne 3 ]; then fail "exit $rc, expected the program's 3"
  elif ! grep -q "wine-run.sh: cmd ended with exit code 3 without writing anything (prefix $work/run)" "$work/out"; then
    fail "a program that failed without a word got none"
  else pass; fi
fi

echo "wine prefix checks: $((cases - failed)) of $cases cases pass"
[ "$failed" -eq 0 ] || exit 1
