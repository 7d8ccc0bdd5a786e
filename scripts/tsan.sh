#!/usr/bin/env bash
# Builds, in build-tsan/ with ThreadSanitizer, the game program (its core,
# runtime, front end and launcher) and the thread-exit test program, and runs
# the ways the program's threads end it: a stop signal while the X display
# does not answer, with the launcher open and with a game playing, the display
# answering again just before the held end's bound and never again; the X
# server ending under the launcher; exit() while each of the program's threads
# runs. Any sanitizer report, in the program or in the test program, fails the
# run.
#
# The window tests are those of the Release build in build/ (built here when
# missing): they run the sanitized program (CYC_PROGRAMS_DIR), and only the
# program is instrumented. The thread-exit walk runs the threads inside its
# own process, so its test program is built here.
# libX11's own report after a lost display is suppressed by name
# (tests/tsan_suppressions.txt says why); nothing of the project's is.
# Usage: scripts/tsan.sh [jobs]
set -euo pipefail
. "$(dirname "$0")/caller_paths.sh"
. "$(dirname "$0")/gtest_runs.sh"
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc 2>/dev/null || echo 2)}
# Ninja where it is installed (see scripts/build.sh).
if [ -z "${CMAKE_GENERATOR:-}" ] && command -v ninja >/dev/null 2>&1; then
  export CMAKE_GENERATOR=Ninja
fi
# The runs: a test program and the tests of it that run (a GoogleTest
# filter), one process each, the longest first, so that the last to end
# leaves no core idle for long.
runs=(
  'test_frontend WindowDisplayLoss.AStopSignalEndsTheSessionWithItsSavesWhileTheDisplayDoesNotAnswer'
  'test_launcher LauncherSignals.ADisplayBackJustBeforeTheBoundEndsTheProgramOnce'
  'test_launcher LauncherSignals.AHeldDisplayStillKeepsWhatWasChangedInTheLauncher'
  'test_launcher RuntimeLauncher.ALostDisplayClosesTheLauncherAsItsCloseButtonDoes'
  'test_frontend WindowDisplayLoss.ADisplayBackJustBeforeTheBoundEndsTheSessionOnce'
  'tsan_thread_exit ThreadExit.EveryThreadOfTheProgramsLetsExitEndTheProcess'
)
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Release -DCYC_TSAN=ON >/dev/null
cmake --build build-tsan -j "$jobs" --target cyc_interp tsan_thread_exit
# The Release build's test programs (nothing to do after ./test.sh).
scripts/build.sh test_launcher test_frontend >/dev/null
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
# Mesa's software renderer draws on the thread that asks: its own drawing
# threads hand work over through futexes the sanitizer does not see, which it
# would report as races inside Mesa.
export LP_NUM_THREADS=0
export CYC_PROGRAMS_DIR=$PWD/build-tsan
export TEST_TMPDIR=$PWD/build-tsan/test_tmp
mkdir -p "$TEST_TMPDIR" build-tsan/logs
rm -f build-tsan/logs/*
# Reports go to files of their own: a run's stderr may be a pipe its test
# fills or reads for exact lines. die_after_fork=0: the thread-exit walk
# starts threads in the children it forks.
export TSAN_OPTIONS="log_path=$PWD/build-tsan/logs/report suppressions=$PWD/tests/tsan_suppressions.txt die_after_fork=0"
for run in "${runs[@]}"; do
  program=${run%% *} filter=${run#* }
  if [ "$program" = tsan_thread_exit ]; then path=build-tsan/tests/$program; else path=build/tests/$program; fi
  # The test programs run from the source folder, as under CTest; at most
  # $jobs runs at a time.
  gtest_run_start build-tsan/logs "$filter" "$jobs" "$path" "$filter"
done
wait
failed=()
for run in "${runs[@]}"; do
  filter=${run#* }
  # Its one test run (a test renamed away would match nothing and pass).
  gtest_run_check build-tsan/logs "$filter" "thread-sanitizer run" "Failure|FAILED" '^\[  PASSED  \] 1 test\.$' ||
    failed+=("$filter")
done
reports=$(find build-tsan/logs -name 'report.*' | sort)
for report in $reports; do
  echo "thread-sanitizer report ($report):"
  head -n 60 "$report"
  failed+=("$report")
done
[ ${#failed[@]} -eq 0 ] || { echo "thread-sanitizer run failed: ${failed[*]}"; exit 1; }
echo "thread-sanitizer run: all ${#runs[@]} runs passed, no report"
