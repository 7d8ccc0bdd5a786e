#!/bin/sh
# Builds and runs the cartridge loader fuzz target (clang + libFuzzer + ASan).
# Usage: scripts/fuzz_ines.sh [seconds]   (default 300)
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCYC_FUZZ=ON \
  -DCYC_BUILD_TESTS=OFF -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" >/dev/null
cmake --build "$build" -j4 --target cyc_fuzz_ines
corpus="$build/corpus-ines"
mkdir -p "$corpus"
# Seed with the public test ROMs when they are there (read in place, never copied into the repository).
seeds=""
[ -d "$root/../shared/testroms" ] && seeds="$root/../shared/testroms/mmc3_test_2/rom_singles"
"$build/cart/cyc_fuzz_ines" -max_total_time="${1:-300}" -max_len=300000 -print_final_stats=1 "$corpus" $seeds
