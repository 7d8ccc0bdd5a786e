// cyc_interp with a clock the test drives: when CYC_TEST_CLOCK names a file,
// the window's milliseconds are the number written in it, read at every
// look, so what the window times by them (the disk shortcut's second press)
// holds whatever wall time the machine takes between two steps of a test.
// Test-only; never shipped.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "frontend/window.h"

namespace {

const char* g_clock_file = nullptr;
uint64_t g_last = 0;

// The file's number; the last one read while the test rewrites it.
uint64_t file_clock() {
  if (FILE* f = std::fopen(g_clock_file, "r")) {
    unsigned long long ms = 0;
    if (std::fscanf(f, "%llu", &ms) == 1) g_last = ms;
    std::fclose(f);
  }
  return g_last;
}

// Before main: the entry point is the program's own.
const bool g_installed = [] {
  g_clock_file = std::getenv("CYC_TEST_CLOCK");
  if (g_clock_file && *g_clock_file) cyc_win_set_clock(file_clock);
  return true;
}();

}  // namespace
