#!/bin/sh
# Frames per second of this emulator (cyc_interp; cinderfist2 on the demo
# cartridge) next to the peer emulator core, in one run on the same ROMs.
# Manual tool, not part of the test suite.
# Usage: bench/compare.sh BUILD_DIR [FRAMES]   (needs libretro-nestopia for the peer column)
set -eu
build=$(cd "${1:?usage: compare.sh BUILD_DIR [FRAMES]}" && pwd)
frames=${2:-1200}
here=$(cd "$(dirname "$0")" && pwd)
roms=${CYC_TESTROMS:-$here/../../shared/testroms}
[ -d "$roms" ] || roms=/work/shared/testroms
tools=$(cd "$roms/../tools" 2>/dev/null && pwd || echo /work/shared/tools)
core=/usr/lib/x86_64-linux-gnu/libretro/nestopia_libretro.so
peer="$build/retro_bench"
if [ -f "$core" ] && [ ! -x "$peer" ]; then
  cc -O2 -o "$peer" "$tools/retro_bench.c" -ldl
fi

now() { date +%s.%N; }
# fps PROGRAM ARGS...: frames per second of a headless run of $frames frames.
fps() {
  t0=$(now)
  "$@" --headless --frames "$frames" >/dev/null 2>&1 || { echo "failed"; return; }
  t1=$(now)
  echo "$t0 $t1 $frames" | awk '{ printf "%.0f", $3 / ($2 - $1) }'
}
peer_fps() {
  if [ ! -x "$peer" ] || [ ! -f "$core" ]; then echo "n/a"; return; fi
  "$peer" "$core" "$1" "$frames" 2>&1 | awk '{ for (i = 1; i < NF; i++) if ($i == "fps") { printf "%.0f", $(i+1); exit } }'
}

printf '%-34s %10s %10s %8s\n' "ROM ($frames frames)" "ours fps" "peer fps" "ratio"
row() {
  name=$1; ours=$2; theirs=$3
  ratio=$(echo "$ours $theirs" | awk '{ if ($1 + 0 > 0 && $2 + 0 > 0) printf "%.2f", $1 / $2; else print "-" }')
  printf '%-34s %10s %10s %8s\n' "$name" "$ours" "$theirs" "$ratio"
}
for rom in other/nestest.nes AccuracyCoin/AccuracyCoin.nes mmc3_test_2/rom_singles/4-scanline_timing.nes \
           ppu_vbl_nmi/ppu_vbl_nmi.nes apu_test/apu_test.nes; do
  [ -f "$roms/$rom" ] || continue
  row "cyc_interp $(basename "$rom")" "$(fps "$build/cyc_interp" "$roms/$rom")" "$(peer_fps "$roms/$rom")"
done
if [ -f "$build/demo/demo.nes" ]; then
  row "cyc_interp demo.nes" "$(fps "$build/cyc_interp" "$build/demo/demo.nes")" "$(peer_fps "$build/demo/demo.nes")"
  row "cinderfist2 demo.nes" "$(fps "$build/cinderfist2" "$build/demo/demo.nes")" "$(peer_fps "$build/demo/demo.nes")"
fi
