#!/bin/sh
# Frames per second of this emulator next to the peer emulator core, by CPU
# time (user + system, the kernel's rusage of each reaped child, in
# microseconds) of whole headless runs, on the same ROMs in one run:
#   AccuracyCoin with Start pressed (the whole test list runs),
#   the MMC3 scanline-timing ROM,
#   the demo cartridge, interpreted (cyc_interp) and with native code (cinderfist2).
# Each row alternates our run and the peer's RUNS times, both pinned to one CPU
# (the CPUs of a machine need not run at one speed), over each window of
# frames, and reports the medians and the median of the pairwise ratios.
# Manual tool, not part of the test suite.
# Usage: bench/compare.sh BUILD_DIR [FRAMES...] [-r RUNS] [-c CPU]
#   FRAMES default to the two windows 1200 and 3000; RUNS defaults to 7 (at
#   least 3); CPU defaults to $CYC_BENCH_CPU or 2.
#   Needs python3, and libretro-nestopia for the peer column.
set -eu
build=$(cd "${1:?usage: compare.sh BUILD_DIR [FRAMES...] [-r RUNS] [-c CPU]}" && pwd)
shift
windows=""
runs=7
cpu=${CYC_BENCH_CPU:-2}
while [ $# -gt 0 ]; do
  case $1 in
    -r) runs=${2:?-r needs a count}; shift 2 ;;
    -c) cpu=${2:?-c needs a CPU number}; shift 2 ;;
    *) windows="$windows $1"; shift ;;
  esac
done
[ -n "$windows" ] || windows="1200 3000"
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
pin=""
if command -v taskset >/dev/null 2>&1 && taskset -c "$cpu" true 2>/dev/null; then
  pin="taskset -c $cpu"
else
  echo "compare.sh: cannot pin to CPU $cpu; running unpinned" >&2
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM

# Start held from frame 200 to 205 (the peer counts frames the same way).
printf '200 START\n206 -\n' >"$tmp/start.txt"
start_pad="200:8,206:0"

# cpu_us PAD PROGRAM ARGS...: microseconds of CPU time of one pinned run, or
# "failed"; PAD is the peer's button script or "-" for none.
cpu_us() {
  pad=$1
  shift
  if [ "$pad" = "-" ]; then
    $pin python3 "$here/child_cpu.py" "$@" || true
  else
    RB_PAD=$pad $pin python3 "$here/child_cpu.py" "$@" || true
  fi
}

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "n/a" }'; }

# row NAME ROM SCRIPT PROGRAM FRAMES: alternated runs of PROGRAM and the peer.
row() {
  name=$1; rom=$2; script=$3; prog=$4; frames=$5
  [ -f "$rom" ] || { printf '%-34s %9s\n' "$name" "no ROM"; return; }
  ours=""; theirs=""; ratios=""
  i=0
  while [ "$i" -lt "$runs" ]; do
    if [ "$script" = "-" ]; then
      o=$(cpu_us - "$prog" "$rom" --headless --frames "$frames")
      pad=-
    else
      o=$(cpu_us - "$prog" "$rom" --headless --frames "$frames" --input "$script")
      pad=$start_pad
    fi
    [ "$o" != failed ] || { printf '%-34s %9s\n' "$name" "failed"; return; }
    ours="$ours $(awk -v f="$frames" -v u="$o" 'BEGIN { printf "%.1f", f * 1e6 / u }')"
    if [ -x "$peer" ] && [ -f "$core" ]; then
      t=$(cpu_us "$pad" "$peer" "$core" "$rom" "$frames")
      if [ "$t" != failed ]; then
        theirs="$theirs $(awk -v f="$frames" -v u="$t" 'BEGIN { printf "%.1f", f * 1e6 / u }')"
        ratios="$ratios $(awk -v a="$o" -v b="$t" 'BEGIN { printf "%.3f", b / a }')"
      fi
    fi
    i=$((i + 1))
  done
  o=$(echo "$ours" | median)
  t=$(echo "$theirs" | median)
  r=$(echo "$ratios" | median)
  lo=$(echo "$ratios" | tr ' ' '\n' | grep -v '^$' | sort -g | head -1)
  hi=$(echo "$ratios" | tr ' ' '\n' | grep -v '^$' | sort -g | tail -1)
  printf '%-34s %9s %9s %7s %13s\n' "$name" "$o" "$t" "$r" "${lo:--}-${hi:--}"
}

for frames in $windows; do
  printf '%-34s %9s %9s %7s %13s\n' "$frames frames, median of $runs, CPU $cpu" "ours fps" "peer fps" "ratio" "ratio range"
  row "cyc_interp AccuracyCoin (Start)" "$roms/AccuracyCoin/AccuracyCoin.nes" "$tmp/start.txt" "$build/cyc_interp" "$frames"
  row "cyc_interp 4-scanline_timing" "$roms/mmc3_test_2/rom_singles/4-scanline_timing.nes" - "$build/cyc_interp" "$frames"
  if [ -f "$build/demo/demo.nes" ]; then
    row "cyc_interp demo.nes" "$build/demo/demo.nes" - "$build/cyc_interp" "$frames"
    row "cinderfist2 demo.nes (native)" "$build/demo/demo.nes" - "$build/cinderfist2" "$frames"
  fi
done
