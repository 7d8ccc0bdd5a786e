#!/usr/bin/env bash
# Configures (when needed) and builds the Release tree in build/.
# Usage: scripts/build.sh [TARGET...]   (no targets: everything, tests included)
set -euo pipefail
. "$(dirname "$0")/caller_paths.sh"
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
# Ninja where it is installed: with nothing to rebuild, its check takes a
# fraction of a second (Make's took seconds). A tree already configured keeps
# its generator.
if [ -z "${CMAKE_GENERATOR:-}" ] && command -v ninja >/dev/null 2>&1; then
  export CMAKE_GENERATOR=Ninja
fi
# A configured tree reconfigures itself when a CMakeLists.txt changed, so cmake
# runs here only for a new tree or a different ROM to generate the native code
# from; a start with nothing changed is then only the build tool's check.
configure=0
if [ ! -f build/CMakeCache.txt ] || { [ ! -f build/Makefile ] && [ ! -f build/build.ninja ]; }; then
  configure=1
elif [ -n "${CINDERFIST2_ROM:-}" ]; then
  cached=$(sed -n 's/^CINDERFIST2_ROM:[A-Z]*=//p' build/CMakeCache.txt)
  [ "$cached" = "$CINDERFIST2_ROM" ] || configure=1
fi
if [ $configure -eq 1 ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release ${CINDERFIST2_ROM:+-DCINDERFIST2_ROM="$CINDERFIST2_ROM"} >/dev/null
fi
if [ $# -gt 0 ]; then
  cmake --build build -j "$jobs" --target "$@"
else
  cmake --build build -j "$jobs"
fi
