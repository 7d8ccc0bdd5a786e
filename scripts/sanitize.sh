#!/usr/bin/env bash
# Builds, in build-asan/ with AddressSanitizer and UndefinedBehaviorSanitizer,
# only the test programs that feed damaged or hostile input to the product,
# and runs them: the loaders' fuzz corpora, the damaged-file tables (states,
# slots, battery and disk saves, disk images, patches, config and binding
# files) and the command server's tables. Any sanitizer report fails the run.
# Usage: scripts/sanitize.sh [jobs]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc 2>/dev/null || echo 2)}
# Program -> the tests of it that run (a GoogleTest filter).
declare -A filters=(
  [test_fuzz_ines]='*'
  [test_fuzz_state]='*'
  [test_state]='-PublicRoms/*'
  [test_states]='*'
  [test_driver]='AtomicWrite.*:SavePaths.*:ReadFile.*:BatterySave.*:BandaiSaves.*:InputScript.*'
  [test_fds]='DiskStore.*:Ips.*:DiskImage.*:DiskSave.*:DiskSavePolicy.*:DiskOptions.*'
  [test_lmodel]='PatchDetect.*:PatchIps.*:PatchBps.*:Identify.*'
  [test_settings]='*'
  [test_bindings]='StoreFiles.*:IniEdit.*:Facade.*:InputModel.*'
  [test_server]='*'
  [test_cart]='CartLoader.*'
)
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Release -DCYC_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs" --target "${!filters[@]}"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export TEST_TMPDIR=$PWD/build-asan/test_tmp
mkdir -p "$TEST_TMPDIR" build-asan/logs
rm -f build-asan/logs/*
# The test programs run from the source folder, as under CTest.
for name in "${!filters[@]}"; do
  program=$(find build-asan/tests -type f -name "$name" -perm -u+x | head -n 1)
  if [ -z "$program" ]; then
    echo "not built" > "build-asan/logs/$name.log"
    echo 1 > "build-asan/logs/$name.rc"
    continue
  fi
  ( status=0
    "$program" --gtest_filter="${filters[$name]}" > "build-asan/logs/$name.log" 2>&1 || status=$?
    echo "$status" > "build-asan/logs/$name.rc" ) &
  # At most $jobs programs at a time.
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
done
wait
failed=()
for name in "${!filters[@]}"; do
  if [ "$(cat "build-asan/logs/$name.rc")" = 0 ]; then
    echo "sanitizer run: $name passed"
  else
    failed+=("$name")
    echo "sanitizer run: $name FAILED (build-asan/logs/$name.log):"
    grep -E "ERROR: |runtime error|Failure|FAILED|SUMMARY|not built" "build-asan/logs/$name.log" | head -n 30 || true
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "sanitizer run failed: ${failed[*]}"; exit 1; }
echo "sanitizer run: all ${#filters[@]} programs passed"
