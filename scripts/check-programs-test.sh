#!/usr/bin/env bash
# Tests scripts/check-programs.sh: small scripts that run a program of a
# package the setup (here: the setup's list without that package) does not
# install must fail with the program, the place and the package named; what
# the base system, the shell or the script itself provides must pass.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
checker="$root/scripts/check-programs.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$root/scripts/setup.sh" --list >"$work/setup"

failed=0
cases=0
# run_case NAME "PACKAGES LEFT OUT" EXPECTED_EXIT "PATTERN (grep -E) in the output, or empty" SCRIPT_TEXT
run_case() {
  local name=$1 without=$2 expected=$3 pattern=$4 text=$5 rc=0 p
  cases=$((cases + 1))
  cp "$work/setup" "$work/packages"
  for p in $without; do
    grep -qx "$p" "$work/packages" || { echo "FAIL $name: $p is not in the setup's list" >&2; failed=$((failed + 1)); return; }
    sed -i "/^${p//./\\.}\$/d" "$work/packages"
  done
  printf '%s\n' "$text" >"$work/fixture.sh"
  bash "$checker" --packages "$work/packages" "$work/fixture.sh" >"$work/out" 2>&1 || rc=$?
  if [ "$rc" -ne "$expected" ]; then
    echo "FAIL $name: exit $rc, expected $expected" >&2
    sed 's/^/    /' "$work/out" >&2
    failed=$((failed + 1))
  elif [ -n "$pattern" ] && ! grep -Eq "$pattern" "$work/out"; then
    echo "FAIL $name: no line matches /$pattern/" >&2
    sed 's/^/    /' "$work/out" >&2
    failed=$((failed + 1))
  else
    echo "ok   $name"
  fi
}

f='fixture\.sh'
# The fault this check is for: wineboot and winepath come from wine, not wine64.
run_case "wineboot without the wine package" "wine" 1 \
  "$f:2 runs wineboot \(.*\), from the Debian package wine, which scripts/setup.sh does not install" \
  $'export PATH="/usr/lib/wine:$PATH"\nWINEDLLOVERRIDES="mscoree=" wineboot --init >/dev/null 2>&1'
run_case "in a command substitution inside quotes" "wine" 1 \
  "$f:1 runs winepath .*package wine," \
  'wine64 regsvr32 /s "$(winepath -w "$dll")" </dev/null'
run_case "in a trap action" "poppler-utils" 1 \
  "$f:3 runs pdfinfo .*package poppler-utils," \
  $'set -e\n\ntrap \'pdfinfo out.pdf || true; rm -f out.pdf\' EXIT'
run_case "after a wrapper and its options" "poppler-utils" 1 \
  "$f:1 runs pdftoppm .*package poppler-utils," \
  'xvfb-run -a -s "-screen 0 8x8x24" pdftoppm -png out.pdf page'
run_case "after an array used as a command prefix" "qpdf" 1 \
  "$f:2 runs qpdf .*package qpdf," \
  $'sudo=()\n"${sudo[@]}" qpdf --check out.pdf'
run_case "at the end of a list and a pipeline" "libxml2-utils" 1 \
  "$f:1 runs xmllint .*package libxml2-utils," \
  '[ -f a.xml ] && cat a.xml | xmllint --noout -'
run_case "by absolute path" "poppler-utils" 1 \
  "$f:1 runs /usr/bin/pdfinfo .*package poppler-utils," \
  '/usr/bin/pdfinfo out.pdf'
run_case "in a bash -c text" "jq" 1 \
  "$f:1 runs jq .*package jq," \
  "bash -c 'jq . settings.json'"
run_case "in a function's body" "qpdf" 1 \
  "$f:1 runs qpdf .*package qpdf," \
  $'check() { qpdf --check "$1"; }\ncheck out.pdf'
run_case "a program no package installed here provides" "" 1 \
  "missing program: .*$f:1 runs zvr-no-such-program, which is not installed" \
  'zvr-no-such-program --help'
run_case "an unreadable script" "" 1 "unreadable script" \
  $'if then\nfi ((('
run_case "each missing program is reported" "wine poppler-utils" 1 \
  "2 program\(s\) not covered" \
  $'pdfinfo a.pdf\nwinepath -w a'
# What must pass: the base system, shell builtins and keywords, the
# script's own functions, text that is not run, optional programs.
run_case "base system, builtins, functions and text that is not run" "poppler-utils qpdf" 0 \
  "check-programs: [0-9]+ program uses in 1 scripts" \
  $'# pdfinfo is only named in this comment\nshow() { printf \'%s\\n\' "$@"; }\nshow "qpdf --check"\nset -e\n[ -f x ] && echo pdfinfo\ncat <<EOF\npdfinfo out.pdf\nEOF\nexec 9>lock\nflock 9\nsed -n 1p x | tr a b | sort -u\ncase $1 in\n  pdfinfo|qpdf) echo "$1" ;;\nesac'
run_case "a function of the script run as a trap action" "" 0 "" \
  $'trap cleanup EXIT\ncleanup() { rm -rf "$work"; }'
run_case "a program run only after asking command -v" "poppler-utils" 0 "" \
  $'if command -v pdfinfo >/dev/null 2>&1; then pdfinfo out.pdf; fi'
run_case "expansions and the project's own scripts are not programs" "" 0 "" \
  $'tool="$1"\n"$tool" --version\nbash scripts/wine-prefix.sh "$prefix"\n./tools/run.sh\n"$root/build/bin/zvr_tool" -x'

# The project's own scripts: they pass with the setup's list, and fail,
# naming wineboot and winepath, when the setup leaves wine out.
cases=$((cases + 1))
if out=$(bash "$checker" 2>&1); then
  echo "ok   the project's scripts with the setup's packages"
else
  echo "FAIL the project's scripts with the setup's packages:" >&2
  printf '%s\n' "$out" | sed 's/^/    /' >&2
  failed=$((failed + 1))
fi
cases=$((cases + 1))
grep -vx wine "$work/setup" >"$work/packages"
rc=0
out=$(cd "$root" && bash "$checker" --packages "$work/packages" 2>&1) || rc=$?
if [ "$rc" -eq 1 ] && grep -q "scripts/wine-prefix.sh:[0-9]* runs wineboot .*package wine," <<<"$out" &&
   grep -q "scripts/demo.sh:[0-9]* runs winepath .*package wine," <<<"$out"; then
  echo "ok   the project's scripts with the setup's packages but wine"
else
  echo "FAIL the project's scripts with the setup's packages but wine: exit $rc" >&2
  printf '%s\n' "$out" | sed 's/^/    /' >&2
  failed=$((failed + 1))
fi

echo "check-programs tests: $((cases - failed)) of $cases cases pass"
[ "$failed" -eq 0 ]
