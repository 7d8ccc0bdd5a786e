#!/usr/bin/env bash
# Installs what is missing, builds a Release tree and runs the game headless
# (the game window does not exist yet), then says where the outputs went.
# Usage: ./run.sh [ROM] [options]   (default ROM: the demo cartridge)
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh

rom=""
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  rom=$1
  shift
fi
if [ -z "$rom" ]; then
  rom=build/demo/demo.nes
  if [ ! -f "$rom" ]; then
    echo "No ROM given, and the demo cartridge ($rom) has not been built."
    echo "Run an image with: ./run.sh path/to/game.nes [options]"
    echo "or directly:       build/cyc_interp path/to/game.nes --frames 600 --screenshot shot.png"
    exit 0
  fi
fi

# cinderfist2 accepts only the ROM its native code was generated from (the demo
# cartridge unless the build was configured with CINDERFIST2_ROM); every other
# image runs on cyc_interp.
program=build/cyc_interp
own_rom=$(sed -n 's/^CINDERFIST2_ROM:[A-Z]*=//p' build/CMakeCache.txt 2>/dev/null || true)
[ -n "$own_rom" ] || own_rom=build/demo/demo.nes
if [ -f "$own_rom" ] && cmp -s "$rom" "$own_rom"; then
  program=build/cinderfist2
fi

out=out/$(basename "${rom%.*}")
mkdir -p "$out"
set +e
"$program" "$rom" --frames 600 --screenshot "$out/last.png" --shot-every 60 \
  --hash-out "$out/hashes.txt" --wav-out "$out/audio.wav" "$@"
code=$?
set -e
echo
echo "ran $program $rom (headless, exit code $code); outputs in $out/:"
echo "  last.png (final picture), last_NNNNN.png (every 60 frames),"
echo "  hashes.txt (one machine hash line per frame), audio.wav"
exit $code
