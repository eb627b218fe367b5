#!/usr/bin/env bash
# Installs the Debian packages the project needs, when any is missing.
# With --list it prints them instead, one a line (scripts/check-programs.sh
# checks the scripts' programs against this list).
set -euo pipefail
# A command that fails ends the script; it says which.
trap 'echo "setup.sh: stopped: \"$BASH_COMMAND\" failed with exit code $? (line $LINENO)" >&2' ERR

packages=(
  cmake ninja-build g++ clang lld libclang-rt-14-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
  libpugixml-dev libexpat1-dev valgrind
  g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
  wine wine64 libwine libwine-dev xvfb xauth
  qpdf poppler-utils libxml2-utils
  shfmt jq
  osslsigncode openssl wixl msitools
)
if [ "${1:-}" = --list ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  sudo=(sudo -n)
else
  echo "error: these Debian packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
