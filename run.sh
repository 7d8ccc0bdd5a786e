#!/usr/bin/env bash
# Installs what is missing, builds a Release tree and runs the game.
# Usage: ./run.sh [ROM] [options]
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh
if [ $# -eq 0 ]; then
  # No image given: run the demo cartridge the native code was built from.
  exec build/cinderfist2 build/demo/demo.nes
fi
exec build/cinderfist2 "$@"
