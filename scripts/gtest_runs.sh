# Sourced by the sanitizer scripts: runs of GoogleTest programs side by side,
# and what became of them.
# gtest_run_start LOGS NAME JOBS PROGRAM FILTER: runs PROGRAM on the tests
# FILTER names, in the background, its output in LOGS/NAME.log and its exit
# status in LOGS/NAME.rc; then waits until fewer than JOBS runs are going.
gtest_run_start() {
  local logs=$1 name=$2 jobs=$3 program=$4 filter=$5
  ( status=0
    "$program" --gtest_filter="$filter" > "$logs/$name.log" 2>&1 || status=$?
    echo "$status" > "$logs/$name.rc" ) &
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
}
# gtest_run_check LOGS NAME WHAT SHOWN [NEEDED]: says whether the run NAME
# passed (its status 0 and, when NEEDED is given, a line of its log matching
# it); when it did not, shows the lines of its log matching SHOWN, and is false.
gtest_run_check() {
  local logs=$1 name=$2 what=$3 shown=$4 needed=${5:-}
  if [ "$(cat "$logs/$name.rc")" = 0 ] && { [ -z "$needed" ] || grep -q -- "$needed" "$logs/$name.log"; }; then
    echo "$what: $name passed"
    return 0
  fi
  echo "$what: $name FAILED ($logs/$name.log):"
  grep -E -- "$shown" "$logs/$name.log" | head -n 30 || true
  return 1
}
