#!/usr/bin/env bash
# Configures and builds the Release tree in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release ${CINDERFIST2_ROM:+-DCINDERFIST2_ROM="$CINDERFIST2_ROM"} >/dev/null
cmake --build build -j "$jobs"
