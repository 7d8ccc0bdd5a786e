#!/bin/sh
# Frames per second of this emulator next to the peer emulator core, by CPU
# time (user + system) of whole headless runs, on the same ROMs in one run:
#   AccuracyCoin with Start pressed (the whole test list runs),
#   the MMC3 scanline-timing ROM,
#   the demo cartridge, interpreted (cyc_interp) and with native code (cinderfist2).
# Each row alternates our run and the peer's RUNS times and reports the medians.
# Manual tool, not part of the test suite.
# Usage: bench/compare.sh BUILD_DIR [FRAMES] [RUNS]   (needs libretro-nestopia for the peer column)
set -eu
build=$(cd "${1:?usage: compare.sh BUILD_DIR [FRAMES] [RUNS]}" && pwd)
frames=${2:-1200}
runs=${3:-3}
[ "$runs" -ge 3 ] || { echo "compare.sh: at least 3 runs" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
roms=${CYC_TESTROMS:-$here/../../shared/testroms}
[ -d "$roms" ] || roms=/work/shared/testroms
tools=$(cd "$roms/../tools" 2>/dev/null && pwd || echo /work/shared/tools)
core=/usr/lib/x86_64-linux-gnu/libretro/nestopia_libretro.so
peer="$build/retro_bench"
if [ -f "$core" ] && [ -f "$tools/retro_bench.c" ] && [ ! -x "$peer" ]; then
  cc -O2 -o "$peer" "$tools/retro_bench.c" -ldl
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM

# Start held from frame 200 to 205 (the peer counts frames the same way).
printf '200 START\n206 -\n' >"$tmp/start.txt"
start_pad="200:8,206:0"

# cpu_fps PAD PROGRAM ARGS...: frames per second of CPU time (user + system) of
# one run; PAD is the peer's button script or "-" for none.
cpu_fps() {
  pad=$1
  shift
  if [ "$pad" = "-" ]; then
    /usr/bin/time -f '%U %S' -o "$tmp/t" "$@" >/dev/null 2>&1 || { echo failed; return; }
  else
    RB_PAD=$pad /usr/bin/time -f '%U %S' -o "$tmp/t" "$@" >/dev/null 2>&1 || { echo failed; return; }
  fi
  awk -v f="$frames" '{ s = $1 + $2; if (s > 0) printf "%.0f", f / s; else print "failed" }' "$tmp/t"
}

median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "n/a" }'; }

printf '%-36s %10s %10s %8s\n' "CPU-time fps, median of $runs ($frames frames)" "ours" "peer" "ratio"
# row NAME ROM SCRIPT PROGRAM: alternated runs of PROGRAM and the peer on ROM.
row() {
  name=$1; rom=$2; script=$3; prog=$4
  [ -f "$rom" ] || { printf '%-36s %10s\n' "$name" "no ROM"; return; }
  ours=""; theirs=""
  i=0
  while [ "$i" -lt "$runs" ]; do
    if [ "$script" = "-" ]; then
      ours="$ours $(cpu_fps - "$prog" "$rom" --headless --frames "$frames")"
      pad=-
    else
      ours="$ours $(cpu_fps - "$prog" "$rom" --headless --frames "$frames" --input "$script")"
      pad=$start_pad
    fi
    if [ -x "$peer" ] && [ -f "$core" ]; then
      theirs="$theirs $(cpu_fps "$pad" "$peer" "$core" "$rom" "$frames")"
    fi
    i=$((i + 1))
  done
  o=$(echo "$ours" | median)
  t=$(echo "$theirs" | median)
  ratio=$(echo "$o $t" | awk '{ if ($1 + 0 > 0 && $2 + 0 > 0) printf "%.2f", $1 / $2; else print "-" }')
  printf '%-36s %10s %10s %8s\n' "$name" "$o" "$t" "$ratio"
}
row "cyc_interp AccuracyCoin (Start)" "$roms/AccuracyCoin/AccuracyCoin.nes" "$tmp/start.txt" "$build/cyc_interp"
row "cyc_interp 4-scanline_timing" "$roms/mmc3_test_2/rom_singles/4-scanline_timing.nes" - "$build/cyc_interp"
if [ -f "$build/demo/demo.nes" ]; then
  row "cyc_interp demo.nes" "$build/demo/demo.nes" - "$build/cyc_interp"
  row "cinderfist2 demo.nes (native)" "$build/demo/demo.nes" - "$build/cinderfist2"
fi
