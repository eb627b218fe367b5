#!/usr/bin/env bash
# check-programs.sh [--packages FILE] [--list] [SCRIPT...]: checks that every
# program the project's shell scripts run comes from a Debian package that
# scripts/setup.sh installs, or from the base system (Essential or required
# packages, present on every Debian). Says, for each one that does not, which
# program, where it is run and which package it comes from.
#
# The programs are found by parsing the scripts with shfmt: the first word of
# every command, in substitutions, pipelines and trap actions too, and the
# command after a wrapper (exec, sudo, env, xvfb-run, ...) or after an array
# expansion used as a command prefix ("${sudo[@]}" apt-get). Names that are
# shell builtins or functions of the same script are not programs, nor are
# words built from expansions or project-relative paths (their own scripts are
# checked). A program the script only runs after asking "command -v NAME" is
# optional and not checked.
#
# Without SCRIPT arguments it checks the project's scripts: scripts/*.sh,
# scripts/*.sh.in, .ci/run, fuzz/*.sh, bench/*.sh, packaging/*.sh and any shell script under
# tools/ or tests/. --packages FILE replaces the setup's package list (one a
# line); --list prints each program with its package.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
packages_file=""
list=0
scripts=()
while [ $# -gt 0 ]; do
  case "$1" in
    --packages) packages_file=${2:?--packages needs a file}; shift 2 ;;
    --list) list=1; shift ;;
    -*) echo "check-programs.sh: unknown option $1" >&2; exit 2 ;;
    *) scripts+=("$1"); shift ;;
  esac
done
for tool in shfmt jq dpkg-query; do
  command -v "$tool" >/dev/null 2>&1 || { echo "check-programs.sh: $tool is missing (run bash scripts/setup.sh)" >&2; exit 2; }
done

if [ ${#scripts[@]} -eq 0 ]; then
  cd "$root"
  shopt -s nullglob
  scripts=(scripts/*.sh scripts/*.sh.in .ci/run fuzz/*.sh bench/*.sh packaging/*.sh)
  while IFS= read -r -d '' f; do
    case "$f" in *.sh|*.bash) scripts+=("$f"); continue ;; esac
    head -n 1 "$f" 2>/dev/null | grep -Eq '^#!.*\b(ba|da)?sh\b' && scripts+=("$f")
  done < <(find tools tests -type f -print0 2>/dev/null | sort -z)
  shopt -u nullglob
fi

# What the setup installs, and what every Debian has.
declare -A allowed=()
if [ -n "$packages_file" ]; then
  while read -r p _; do [ -n "$p" ] && allowed[$p]=setup; done <"$packages_file"
else
  while read -r p; do [ -n "$p" ] && allowed[$p]=setup; done < <(bash "$root/scripts/setup.sh" --list)
fi
while read -r p essential priority; do
  if [ "$essential" = yes ] || [ "$priority" = required ]; then
    [ -n "${allowed[$p]:-}" ] || allowed[$p]=base
  fi
done < <(dpkg-query -W -f='${Package} ${Essential} ${Priority}\n' 2>/dev/null)

declare -A builtin=()
while read -r b; do builtin[$b]=1; done < <(compgen -b; compgen -k)

# Commands that run the command named after their options; the options that
# take a separate argument; timeout's first plain word is its duration.
declare -A wrapper_options=(
  [exec]="-a" [command]="" [sudo]="-u -g -C -D -h -p -r -t -U" [env]="-u -C -S"
  [nohup]="" [nice]="-n" [timeout]="-s -k" [xvfb-run]="-e -f -n -p -s -w" [time]="-f -o"
  [chroot]="" [setsid]="" [stdbuf]="-i -o -e" [flock]="-w -E -c"
)

# The parse: "F<US>name" for a function, "C<US>line<US>word<US>..." for a
# command; a word part that is an expansion reads \001, an array \002.
read -r -d '' parse_words <<'JQ' || true
def word: [.Parts[]? |
    if .Type == "Lit" or .Type == "SglQuoted" then .Value
    elif .Type == "DblQuoted" then ([.Parts[]? | if .Type == "Lit" then .Value
        elif .Type == "ParamExp" and .Index != null then "\u0002" else "\u0001" end] | join(""))
    elif .Type == "ParamExp" and .Index != null then "\u0002"
    else "\u0001" end] | join("") | gsub("\n"; "; ");
(.. | objects | select(.Type == "FuncDecl") | "F\u001f\(.Name.Value)"),
(.. | objects | select(.Type == "CallExpr" and (.Args | length) > 0)
   | "C\u001f\(.Pos.Line)\u001f" + ([.Args[] | word] | join("\u001f")))
JQ

failures=0
uses=()      # "name<TAB>file:line<TAB>extra PATH dirs" for every program run
report=()

# A program's file and every path that leads to it: each step of its
# symbolic links (alternatives link through /etc/alternatives), each with
# its merged-/usr twin, since the package database may know either.
declare -A program_path=() candidates=()
resolve_program() {   # resolve_program NAME EXTRA_PATH
  local name=$1 extra=$2 path="" dir step next i list=""
  case "$name" in
    /*) path=$name ;;
    *)
      local IFS=:
      for dir in $extra $PATH; do
        if [ -n "$dir" ] && [ -x "$dir/$name" ] && [ ! -d "$dir/$name" ]; then path="$dir/$name"; break; fi
      done
      unset IFS
      ;;
  esac
  [ -n "$path" ] && [ -e "$path" ] || { program_path[$name]=""; return 0; }
  program_path[$name]=$path
  step=$path
  for ((i = 0; i < 10; i++)); do
    list+=" $step"
    case "$step" in
      /usr/bin/* | /usr/sbin/* | /usr/lib/*) list+=" ${step#/usr}" ;;
      /bin/* | /sbin/* | /lib/*) list+=" /usr$step" ;;
    esac
    next=$(readlink "$step" 2>/dev/null) || break
    case "$next" in /*) step=$next ;; *) step="$(dirname "$step")/$next" ;; esac
  done
  list+=" $(readlink -f "$path")"
  candidates[$name]=$list
}

# Checks the commands of one parsed text; recurses into trap actions and
# "bash -c" texts.
check_text() {   # check_text FILE LINE_OFFSET EXTRA_PATH TEXT
  local file=$1 offset=$2 extra=$3 text=$4 parsed line words w i n cmd
  # functions and optional belong to the whole script (check_text's caller).
  if ! parsed=$(printf '%s\n' "$text" | shfmt -ln bash --tojson 2>&1 | jq -r "$parse_words" 2>&1); then
    echo "unreadable script: $file: $(printf '%s\n' "$text" | shfmt -ln bash --tojson 2>&1 >/dev/null | head -n 1)" >&2
    failures=$((failures + 1))
    return 0
  fi
  while IFS=$'\x1f' read -r -a words; do
    [ "${words[0]}" = F ] && functions[${words[1]}]=1
    if [ "${words[0]}" = C ] && [ "${words[2]:-}" = command ] && [ "${words[3]:-}" = -v ]; then
      for w in "${words[@]:4}"; do optional[$w]=1; done
    fi
  done <<<"$parsed"
  while IFS=$'\x1f' read -r -a words; do
    [ "${words[0]}" = C ] || continue
    line=$((offset + words[1] - 1))
    words=("${words[@]:2}")
    n=${#words[@]}
    i=0
    while [ "$i" -lt "$n" ]; do
      cmd=${words[$i]}
      # An array expansion as a prefix ("${sudo[@]}" apt-get ...): the
      # command is the next plain word.
      if [ "$cmd" = $'\x02' ]; then
        i=$((i + 1))
        [ "$i" -lt "$n" ] && [[ "${words[$i]}" != -* ]] && continue
        break
      fi
      case "$cmd" in *$'\x01'*|*$'\x02'*|'') break ;; esac
      case "$cmd" in */*) [[ "$cmd" == /* ]] || break ;; esac
      [ -n "${functions[$cmd]:-}" ] && break
      if [ "$cmd" = trap ] && [ "$n" -gt $((i + 1)) ]; then
        case "${words[$((i + 1))]}" in *$'\x01'*|-*) ;; *) check_text "$file" "$line" "$extra" "${words[$((i + 1))]}" ;; esac
        break
      fi
      if [ -z "${builtin[$cmd]:-}" ] && [ -z "${optional[$cmd]:-}" ]; then
        uses+=("$cmd"$'\t'"$file:$line"$'\t'"$extra")
      fi
      if [[ "$cmd" =~ ^(ba|da)?sh$ ]] && [ "${words[$((i + 1))]:-}" = -c ] && [ "$n" -gt $((i + 2)) ]; then
        case "${words[$((i + 2))]}" in *$'\x01'*) ;; *) check_text "$file" "$line" "$extra" "${words[$((i + 2))]}" ;; esac
        break
      fi
      # A wrapper: the command follows its options (command -v only asks).
      [ -n "${wrapper_options[$cmd]+set}" ] || break
      [ "$cmd" = command ] && [[ "${words[$((i + 1))]:-}" == -[vV] ]] && break
      local takes=" ${wrapper_options[$cmd]} " plain=0
      i=$((i + 1))
      while [ "$i" -lt "$n" ]; do
        w=${words[$i]}
        if [[ "$w" == -* ]]; then
          [[ "$takes" == *" $w "* ]] && i=$((i + 1))
          i=$((i + 1))
        elif [ "$cmd" = env ] && [[ "$w" == *=* ]]; then
          i=$((i + 1))
        elif { [ "$cmd" = timeout ] || [ "$cmd" = flock ]; } && [ "$plain" -eq 0 ]; then
          plain=1
          i=$((i + 1))
        else
          break
        fi
      done
      # "flock FD" alone runs nothing.
      [ "$cmd" = flock ] && [ "$plain" -eq 1 ] && [ "$i" -ge "$n" ] && break
    done
  done <<<"$parsed"
}

for script in "${scripts[@]}"; do
  [ -f "$script" ] || { echo "check-programs.sh: no such script: $script" >&2; failures=$((failures + 1)); continue; }
  text=$(cat "$script")
  unset functions optional
  declare -A functions=() optional=()
  # Directories the script puts in front of PATH (PATH="/usr/lib/wine:$PATH").
  extra=$(grep -o 'PATH="\?[^"$]*:\$PATH' "$script" | sed 's/^PATH="\?//; s/:\$PATH$//' | tr '\n' ':' || true)
  check_text "$script" 1 "$extra" "$text"
done

# Each program once: its file, then one question to the package database
# for every path found.
declare -A resolved=() owners=()
for use in "${uses[@]}"; do
  IFS=$'\t' read -r name where extra <<<"$use"
  [ -n "${resolved[$name]:-}" ] && continue
  resolved[$name]=1
  resolve_program "$name" "$extra"
done
all_paths=$(printf '%s\n' "${candidates[@]}" | tr ' ' '\n' | sed '/^$/d' | sort -u)
declare -A path_owners=()
if [ -n "$all_paths" ]; then
  while IFS= read -r line; do
    case "$line" in diversion*) continue ;; esac
    path=${line#*: }
    path_owners[$path]="${path_owners[$path]:-} $(echo "${line%%: *}" | tr -d ',' | sed 's/:[a-z0-9]*//g')"
  done < <(printf '%s\n' "$all_paths" | xargs -d '\n' dpkg-query -S 2>/dev/null || true)
fi

for use in "${uses[@]}"; do
  IFS=$'\t' read -r name where extra <<<"$use"
  path=${program_path[$name]}
  if [ -z "$path" ]; then
    echo "missing program: $where runs $name, which is not installed here; add the Debian package that provides it to scripts/setup.sh" >&2
    failures=$((failures + 1))
    continue
  fi
  found=""
  for c in ${candidates[$name]}; do found+=" ${path_owners[$c]:-}"; done
  found=$(printf '%s\n' $found | sort -u | tr '\n' ' ')
  ok=""
  for p in $found; do
    if [ -n "${allowed[$p]:-}" ]; then ok=$p; break; fi
  done
  if [ -n "$ok" ]; then
    report+=("$name: $ok (${allowed[$ok]}), $where")
  elif [ -z "${found// /}" ]; then
    echo "missing package: $where runs $name ($path), which belongs to no Debian package; install it from a package that scripts/setup.sh installs" >&2
    failures=$((failures + 1))
  else
    found=${found% }
    echo "missing package: $where runs $name ($path), from the Debian package ${found// /, }, which scripts/setup.sh does not install" >&2
    failures=$((failures + 1))
  fi
done

if [ "$list" -eq 1 ]; then
  printf '%s\n' "${report[@]}" | sort
fi
if [ "$failures" -gt 0 ]; then
  echo "check-programs: $failures program(s) not covered by scripts/setup.sh" >&2
  exit 1
fi
echo "check-programs: ${#report[@]} program uses in ${#scripts[@]} scripts, each from a package scripts/setup.sh installs or from the base system"
