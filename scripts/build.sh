#!/usr/bin/env bash
# Configures and builds the Release tree in build/.
# Usage: scripts/build.sh [TARGET...]   (no targets: everything, tests included)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release ${CINDERFIST2_ROM:+-DCINDERFIST2_ROM="$CINDERFIST2_ROM"} >/dev/null
if [ $# -gt 0 ]; then
  cmake --build build -j "$jobs" --target "$@"
else
  cmake --build build -j "$jobs"
fi
