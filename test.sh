#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
set -euo pipefail
. "$(dirname "$0")/scripts/caller_paths.sh"
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh
# CYC_REQUIRE_TESTROMS=1 (set by .ci/run) turns a missing public test ROM into a failure.
jobs=$(nproc 2>/dev/null || echo 2)
# No display or sound device is needed: windows use SDL's dummy drivers.
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
# Many tests take and drop machine snapshots of a few hundred kilobytes in a
# loop; by default glibc hands each back to the kernel and faults it in again,
# which cost the suite a quarter of its CPU time. Freed memory stays with the
# process instead.
export GLIBC_TUNABLES=${GLIBC_TUNABLES:-glibc.malloc.trim_threshold=536870912:glibc.malloc.mmap_threshold=33554432}
cd build
rm -f ctest-junit.xml
status=0
# The saves folder beside the programs belongs to the user's own runs: a test
# writes its saves (and their locks) in its own scratch folder, never there,
# where tests running side by side would take each other's.
saves_before=$(ls -A saves 2>/dev/null | sort || true)
# The tests run from the source folder and keep their files in their own
# folders: nothing new may stand there afterwards either.
source_before=$(ls -A .. | sort)
# Many tests spend part of their time waiting on a window's frames or a
# child program, which leaves a CPU idle at one test a CPU (about 85% busy on
# two CPUs): up to four more run beside them.
ctest_jobs=$(( jobs + (jobs < 4 ? jobs : 4) ))
ctest --output-on-failure -j "$ctest_jobs" --output-junit ctest-junit.xml || status=$?
saves_new=$(comm -13 <(echo "$saves_before") <(ls -A saves 2>/dev/null | sort || true) | sed '/^$/d')
if [ -n "$saves_new" ]; then
  echo "Tests left files in build/saves (run the program with --save-file in the test's folder):"
  echo "$saves_new" | sed 's/^/  /'
  status=1
fi
source_new=$(comm -13 <(echo "$source_before") <(ls -A .. | sort) | sed '/^$/d')
if [ -n "$source_new" ]; then
  echo "Tests left files in the source folder they run from (a test keeps its files in its own folder):"
  echo "$source_new" | sed 's/^/  /'
  status=1
fi
# A green run may still have skipped tests: say how many and why.
echo
python3 ../scripts/skip_summary.py ctest-junit.xml || true
roms=${CYC_TESTROMS_DIR:-$(sed -n 's/^CYC_TESTROMS_DIR:PATH=//p' CMakeCache.txt)}
roms=$(realpath -m "$roms")
if [ -d "$roms" ]; then
  echo "Public test ROMs: read from $roms (set CYC_TESTROMS_DIR to read them elsewhere)."
else
  echo "Public test ROMs: not found at $roms, where they are expected (../shared/testroms beside"
  echo "the repository); their tests skip. Set CYC_TESTROMS_DIR to the folder that holds them."
fi
exit "$status"
