#!/usr/bin/env bash
# Builds, in build-asan/ with AddressSanitizer and UndefinedBehaviorSanitizer,
# only the test programs that feed damaged or hostile input to the product,
# and runs them: the loaders' fuzz corpora, the damaged-file tables (states,
# slots, saves, disk images, patches), the command server's protocol table and
# its connection fuzz (CYC_SERVER_FUZZ_SECONDS runs it longer).
# Any sanitizer report fails the run.
#
# By default (what CI runs) the programs link no launcher: the small san_*
# programs of tests/sanitize. --full also builds the launcher and the game
# program, for the tables that run cyc_interp (battery, Bandai and disk saves,
# disk options) or live in launcher-linked programs (config and binding files,
# the server's path guard and window commands, and the connection fuzz's
# window run, where a client presses every key and action it can name); that
# build costs several times as much.
# Usage: scripts/sanitize.sh [--full] [jobs]
set -euo pipefail
. "$(dirname "$0")/caller_paths.sh"
. "$(dirname "$0")/gtest_runs.sh"
cd "$(dirname "$0")/.."
full=0
if [ "${1:-}" = "--full" ]; then full=1; shift; fi
jobs=${1:-$(nproc 2>/dev/null || echo 2)}
# Program -> the tests of it that run (a GoogleTest filter). Tests that run
# the game programs are left out: those are not built here without --full.
declare -A filters=(
  [test_fuzz_ines]='*'
  [test_fuzz_state]='*'
  [san_state]='-PublicRoms/*:ResumeReport.*'
  [san_states]='*'
  [san_fds]='DiskStore.*:Ips.*:DiskImage.*:DiskSavePolicy.*:DiskHostState.*-Ips.ImportAMesenSaveAtStartUp'
  [san_lmodel]='*'
  [san_server]='*'
  [san_cart]='*'
)
if [ $full -eq 1 ]; then
  filters+=(
    [test_driver]='AtomicWrite.*:SavePaths.*:ReadFile.*:InputScript.*:BatterySave.*:BandaiSaves.*'
    [test_settings]='*'
    [test_bindings]='StoreFiles.*:IniEdit.*:Facade.*:InputModel.*'
    [test_server]='*'
  )
  # The whole disk-system and server programs hold the small programs' tables:
  # those are neither compiled nor run twice.
  filters[test_fds]='DiskStore.*:Ips.*:DiskImage.*:DiskSavePolicy.*:DiskHostState.*:DiskSave.*:DiskOptions.*'
  unset 'filters[san_fds]' 'filters[san_server]'
fi
# Ninja where it is installed (see scripts/build.sh).
if [ -z "${CMAKE_GENERATOR:-}" ] && command -v ninja >/dev/null 2>&1; then
  export CMAKE_GENERATOR=Ninja
fi
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Release -DCYC_SANITIZE=ON >/dev/null
targets=("${!filters[@]}")
# The tables that run the game program need it built the same way.
[ $full -eq 0 ] || targets+=(cyc_interp)
cmake --build build-asan -j "$jobs" --target "${targets[@]}"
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
  # At most $jobs programs at a time.
  gtest_run_start build-asan/logs "$name" "$jobs" "$program" "${filters[$name]}"
done
wait
failed=()
for name in "${!filters[@]}"; do
  gtest_run_check build-asan/logs "$name" "sanitizer run" "ERROR: |runtime error|Failure|FAILED|SUMMARY|not built" ||
    failed+=("$name")
done
[ ${#failed[@]} -eq 0 ] || { echo "sanitizer run failed: ${failed[*]}"; exit 1; }
echo "sanitizer run: all ${#filters[@]} programs passed"
