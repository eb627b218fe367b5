#!/usr/bin/env bash
# check_pdf.sh WINE_RUN RUNNER OUT_DIR: has the stand-in conversion library
# write PDFs through the add-in's invocation, then checks them with qpdf and
# poppler: structure, document information (UTF-16 texts), one page per
# sheet position or one page for the selection, each saying what it is.
set -uo pipefail
wine_run="$1" runner="$2" out="$3"
mkdir -p "$out"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

winpath() { echo "Z:$1" | tr '/' '\\'; }

check_case() {
  local name="$1"; shift
  local pages=("$@")
  local pdf="$out/$name.pdf"
  rm -f "$pdf"
  local args
  if [ "${pages[0]}" = "selection" ]; then args=(selection); else args=("${pages[@]}"); fi
  "$wine_run" "$runner" "$(winpath "$pdf")" "${args[@]}" || { fail "$name: runner failed"; return; }
  [ -f "$pdf" ] || { fail "$name: no PDF"; return; }
  qpdf --check "$pdf" >"$out/$name.qpdf.txt" 2>&1 || { fail "$name: qpdf --check"; cat "$out/$name.qpdf.txt"; }
  local info
  info=$(pdfinfo -enc UTF-8 "$pdf" 2>&1) || { fail "$name: pdfinfo"; echo "$info"; return; }
  declare -A want=(
    [Title]="Quarterly Ω report" [Subject]="Sales (first quarter)" [Author]="Jürgen Ögren"
    [Keywords]="sales, 日本" [Creator]="Zarvo Corporation" [Producer]="Zarvo BriskenPDF Printer Version 6.0.0.1"
    [Pages]="${#pages[@]}")
  for key in "${!want[@]}"; do
    got=$(printf '%s\n' "$info" | sed -n "s/^$key: *//p")
    [ "$got" = "${want[$key]}" ] || fail "$name: $key is '$got', expected '${want[$key]}'"
  done
  local i=1
  for page in "${pages[@]}"; do
    local label="Sheet $page"
    [ "$page" = "selection" ] && label="selection"
    got=$(pdftotext -f $i -l $i "$pdf" - 2>/dev/null | tr -d '\f' | sed '/^$/d')
    [ "$got" = "$label" ] || fail "$name: page $i reads '$got', expected '$label'"
    i=$((i + 1))
  done
  echo "ok: $name (${#pages[@]} page(s))"
}

check_case sheets 3 1 4
check_case single 2
check_case selection selection
[ "$failures" -eq 0 ]
