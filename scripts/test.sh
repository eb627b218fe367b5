#!/usr/bin/env bash
# Runs every test: that the scripts run only programs of packages the setup
# installs, the portable core natively under ASan/UBSan (with the fuzz
# run), then the Windows build under Wine and Xvfb, once as g++ builds it
# and once as clang does, the checks of the Wine prefix scripts, and the
# main job. A suite that fails does not stop the others; a build that fails
# does. Ends with what ran, the skipped tests with their reasons, the
# failures, and one line "summary: N passed, N failed, N skipped"; exits
# non-zero when anything failed.
set -euo pipefail
# A command that fails ends the script; it says which.
trap 'echo "test.sh: stopped: \"$BASH_COMMAND\" failed with exit code $? (line $LINENO)" >&2' ERR
cd "$(dirname "$0")/.."
# Wine maps file names through the Unix locale: without a UTF-8 one, names
# outside ASCII cannot be created. A minimal system sets none.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
root=$(pwd)
jobs=$(nproc)
results="$root/build/test-results"

passed=0 failed=0 skipped=0
ran=() notes=()
# count WHAT PASSED FAILED SKIPPED: one part's results.
count() {
  passed=$((passed + $2)) failed=$((failed + $3)) skipped=$((skipped + $4))
  ran+=("$(printf '%-52s %5d passed, %d failed, %d skipped' "$1" "$2" "$3" "$4")")
}
# check WHAT COMMAND...: a part that is one check, passed when COMMAND succeeds.
check() {
  local what=$1
  shift
  if "$@"; then
    count "$what" 1 0 0
  else
    count "$what" 0 1 0
    notes+=("failed:  $what")
  fi
}
# cases WHAT COMMAND...: a script of several cases that ends with the line
# "...: P of N cases pass"; each case counts.
cases() {
  local what=$1 rc=0 tally
  shift
  "$@" 2>&1 | tee "$results/cases.txt" || rc=$?
  tally=$(sed -n 's/.*: \([0-9]*\) of \([0-9]*\) cases pass$/\1 \2/p' "$results/cases.txt" | tail -n 1)
  if [ -z "$tally" ]; then
    count "$what" 0 1 0
    notes+=("failed:  $what: ended with $rc before it counted its cases")
    return
  fi
  set -- $tally
  count "$what" "$1" $(($2 - $1)) 0
  if [ "$rc" -ne 0 ] || [ "$1" -ne "$2" ]; then
    notes+=("failed:  $what: $(($2 - $1)) of $2 cases (exit $rc)")
    [ "$1" -ne "$2" ] || failed=$((failed + 1))
  fi
}
summary() {
  echo
  echo "== what ran"
  local line
  for line in "${ran[@]}"; do echo "  $line"; done
  for line in "${notes[@]}"; do echo "$line"; done
  echo "summary: $passed passed, $failed failed, $skipped skipped"
}
# give_up WHY: a step the rest needs failed; the summary counts it as failed.
give_up() {
  echo "test.sh: giving up: $1" >&2
  failed=$((failed + 1))
  notes+=("failed:  $1 (the tests after it did not run)")
  summary
  exit 1
}

# suite LABEL PRESET: one preset's ctest run (under the display of
# runner, when set), its results read from ctest's JUnit file. A test skips
# when it says so (GoogleTest's GTEST_SKIP); its reason is the message it gave.
runner=()
suite() {
  local label=$1 preset=$2 junit="$results/$2.xml" rc=0
  rm -f "$junit"
  "${runner[@]}" ctest --preset "$preset" -j "$jobs" --output-junit "$junit" || rc=$?
  if [ ! -s "$junit" ]; then
    count "$label" 0 1 0
    notes+=("failed:  $label: ctest ended with $rc and wrote no results")
    return
  fi
  local run fail skip
  run=$(xmllint --xpath 'count(//testcase[@status="run"])' "$junit")
  skip=$(xmllint --xpath 'count(//testcase[skipped[starts-with(@message,"SKIP_")]] | //testcase[@status="disabled"])' "$junit")
  fail=$(($(xmllint --xpath 'count(//testcase)' "$junit") - run - skip))
  count "$label" "$run" "$fail" "$skip"
  local i name reason
  for ((i = 1; i <= skip; i++)); do
    name=$(xmllint --xpath "string((//testcase[skipped[starts-with(@message,\"SKIP_\")]] | //testcase[@status=\"disabled\"])[$i]/@name)" "$junit")
    # GoogleTest writes "file:line: Skipped" and then the reason.
    reason=$(xmllint --xpath "string((//testcase[skipped[starts-with(@message,\"SKIP_\")]] | //testcase[@status=\"disabled\"])[$i]/system-out)" "$junit" |
      tr -d '\r' | sed -n '/: Skipped$/{n;p;q}')
    notes+=("skipped: $label: $name: ${reason:-no reason given}")
  done
  while IFS= read -r name; do
    [ -n "$name" ] && notes+=("failed:  $label: $name")
  done < <(xmllint --xpath '//testcase[@status="fail" or (@status="notrun" and not(skipped[starts-with(@message,"SKIP_")]))]/@name' "$junit" 2>/dev/null |
    sed 's/^ *name="\(.*\)"$/\1/')
}

bash scripts/setup.sh || give_up "the setup (scripts/setup.sh) failed"
rm -rf "$results"
mkdir -p "$results"

echo "== programs the scripts run come from the setup's packages"
check "program check (scripts/check-programs.sh)" bash scripts/check-programs.sh
cases "its own cases (check-programs-test.sh)" bash scripts/check-programs-test.sh

echo "== native build (sanitizers)"
cmake --preset native >/dev/null || give_up "configuring the native build failed"
cmake --build --preset native -j "$jobs" || give_up "the native build failed"
suite "native suite (ctest)" native

echo "== fuzzing (native, bounded)"
check "fuzzing, ${ZVR_FUZZ_SECONDS:-60} s (fuzz/run.sh)" bash fuzz/run.sh build/native "${ZVR_FUZZ_SECONDS:-60}"

echo "== windows build (mingw-w64)"
cmake --preset windows >/dev/null || give_up "configuring the windows build failed"
cmake --build --preset windows -j "$jobs" || give_up "the windows build failed"

# The Windows suite of one build (preset), under Wine in that build's prefix.
windows_tests() {
  export WINEPREFIX="$root/build/$2/wineprefix"
  if ! bash scripts/wine-prefix.sh "$WINEPREFIX"; then
    count "$1" 0 1 0
    notes+=("failed:  $1: no Wine prefix at $WINEPREFIX (said above why); its tests did not run")
    return
  fi
  wineserver -p || true   # a server already running for the prefix is used
  # Start Wine's background services now, away from ctest's pipes.
  wine64 cmd /c exit >/dev/null 2>&1 </dev/null || true
  runner=(xvfb-run -a -s "-screen 0 1280x1024x24")
  suite "$1" "$2"
  runner=()
  wineserver -k 2>/dev/null || true
}
export WINEDEBUG=-all WINEARCH=win64
export PATH="/usr/lib/wine:$PATH"
trap 'wineserver -k 2>/dev/null || true' EXIT

echo "== windows tests (Wine, Xvfb)"
windows_tests "windows suite, g++ build (ctest)" windows

echo "== windows build with the second compiler (clang, lld) and its tests"
cmake --preset windows-clang >/dev/null || give_up "configuring the windows-clang build failed"
cmake --build --preset windows-clang -j "$jobs" || give_up "the windows-clang build failed"
windows_tests "windows suite, clang build (ctest)" windows-clang

echo "== the Wine prefix scripts: a stopped run, a failing program"
cases "Wine prefix checks (wine-prefix-test.sh)" bash scripts/wine-prefix-test.sh

echo "== main job (scripts/demo.sh) and its PDF"
pdf=out/Sales-Q3.pdf
if bash scripts/demo.sh >build/demo-run.txt 2>&1; then
  count "main job (scripts/demo.sh)" 1 0 0
  field() { pdfinfo "$pdf" | sed -n "s/^$1: *//p"; }
  good=0 bad=0
  pdf_is() { # pdf_is WHAT ACTUAL EXPECTED
    if [ "$2" = "$3" ]; then
      good=$((good + 1))
    else
      bad=$((bad + 1))
      notes+=("failed:  $pdf: $1 is \"$2\", expected \"$3\"")
    fi
  }
  pdf_is Title "$(field Title)" "Sales report Q3, Zürich office"
  pdf_is Author "$(field Author)" "Zarvo Sample"
  pdf_is Pages "$(field Pages)" 2
  page_text() { pdftotext -f "$1" -l "$1" -layout "$pdf" - | tr -s ' \n\f' ' ' | sed 's/^ //; s/ $//'; }
  pdf_is "page 1's text" "$(page_text 1)" "Figures Region July August September North 402,000 415,500 422,500 South 331,000 318,250 331,250 West 329,750 340,000 345,500 Total 1,062,750 1,073,750 1,099,250"
  pdf_is "page 2's text" "$(page_text 2)" "Summary Sales report, third quarter Region Sales (CHF) Share Change North 1,240,000 38.3% +4.1% South 980,500 30.3% -1.2% West 1,015,250 31.4% +2.7% Total 3,235,750 100% +2.0% Zürich office, prepared 3 October"
  pdf_is "qpdf --check" "$(qpdf --check "$pdf" >/dev/null 2>&1 && echo passed || echo failed)" passed
  count "its PDF: title, author, pages, texts, qpdf --check" "$good" "$bad" 0
  [ "$bad" -ne 0 ] || echo "$pdf: title, author, two pages (Figures, then Summary), qpdf --check passed"
else
  cat build/demo-run.txt
  echo "error: the main job failed (its output is above)" >&2
  count "main job (scripts/demo.sh)" 0 1 0
  notes+=("failed:  the main job (scripts/demo.sh); its PDF was not checked")
fi

summary
[ "$failed" -eq 0 ] || exit 1
