// cyc_interp with clocks the test drives. When CYC_TEST_CLOCK names a file,
// the window's milliseconds are the number written in it, read at every
// look, so what the window times by them (the disk shortcut's second press)
// holds whatever wall time the machine takes between two steps of a test.
// When CYC_TEST_PACE_CLOCK names one, the frame pacing's counter is its
// number of milliseconds: while the test leaves it alone a paced pass waits
// for ever and only an unpaced one (fast-forward) runs frames.
// Test-only; never shipped.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "frontend/window.h"

namespace {

struct FileClock {
  const char* path = nullptr;
  uint64_t last = 0;
};

FileClock g_ticks, g_pace;

// The file's number; the last one read while the test rewrites it.
uint64_t read_clock(FileClock* c) {
  if (FILE* f = std::fopen(c->path, "r")) {
    unsigned long long ms = 0;
    if (std::fscanf(f, "%llu", &ms) == 1) c->last = ms;
    std::fclose(f);
  }
  return c->last;
}

uint64_t file_ticks() { return read_clock(&g_ticks); }
uint64_t file_counter() { return read_clock(&g_pace) * (SDL_GetPerformanceFrequency() / 1000); }

// Before main: the entry point is the program's own.
const bool g_installed = [] {
  g_ticks.path = std::getenv("CYC_TEST_CLOCK");
  if (g_ticks.path && *g_ticks.path) cyc_win_set_clock(file_ticks);
  g_pace.path = std::getenv("CYC_TEST_PACE_CLOCK");
  if (g_pace.path && *g_pace.path) cyc_win_set_counter(file_counter);
  return true;
}();

}  // namespace
