#!/usr/bin/env bash
# The main job: builds the DLL and says where the outputs are.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)"
echo "Built:"
find build/windows -maxdepth 3 -name '*.dll' -newer CMakeLists.txt -printf '  %p\n' | sort
