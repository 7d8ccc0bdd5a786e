// What replay recording costs per frame against the frame itself, on the demo
// cartridge with its native code, in thread CPU time (so a busy machine moves
// both sides alike). Usage: cyc_bench_replay_cost [frames]  (from the build tree)
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cart/cart.h"
#include "cart/ines_loader.h"
#include "core/exec.h"
#include "core/machine.h"
#include "runtime/replay.h"

namespace {

// Counts only CPU time spent by the calling thread. Time the thread is not running is left out.
// Seconds and nanoseconds are joined into one double.
double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 3000;
  std::ifstream f(std::string(CYC_BINARY_DIR) + "/demo/demo.nes", std::ios::binary);
  const std::vector<uint8_t> image((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (image.empty() || !cyc_cart_load_ines(image.data(), image.size())) {
    std::fprintf(stderr, "demo/demo.nes not built\n");
    return 2;
  }
  cyc_machine_power_on(0);
  cyc_exec_reset();
  // The process id makes the directory name unique per run, so two benches running at once do not
  // share files. The directory is removed after recording stops.
  const std::string dir = std::filesystem::temp_directory_path() / ("cyc-replay-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // The replay directory is set before recording starts. The record variable is cleared so a value
  // inherited from the caller's environment does not reach this run.
  setenv("BRASSLYRE_REPLAY_DIR", dir.c_str(), 1);
  unsetenv("BRASSLYRE_REPLAY_RECORD");
  cyc_replay_set_video(0, 256, 768, 720);
  // 120 untimed frames run before recording begins.
  for (int i = 0; i < 120; i++) cyc_exec_run_frame();

  double machine = 0, recording = 0;
  if (!cyc_replay_start("bench")) {
    std::fprintf(stderr, "recording did not start\n");
    return 2;
  }
  const uint8_t pads[2] = {0, 0}, raw[4] = {0, 0, 0, 0};
  // Each frame is split by four clock reads. The time between t1 and t2 is the machine frame. The
  // times before and after it, in the two replay hooks, are added to the recording cost.
  for (int i = 0; i < frames; i++) {
    const double t0 = thread_seconds();
    cyc_replay_before_frame(pads, raw, pads);
    const double t1 = thread_seconds();
    cyc_exec_run_frame();
    const double t2 = thread_seconds();
    cyc_replay_after_frame();
    const double t3 = thread_seconds();
    machine += t2 - t1;
    recording += (t1 - t0) + (t3 - t2);
  }
  cyc_replay_stop();
  std::filesystem::remove_all(dir);
  // The percentage is recording time over machine time: 30 us of recording against a 600 us frame
  // prints 5.0%.
  std::printf("demo cartridge, %d frames: frame %.1f us, recording %.1f us per frame (%.1f%% of a frame)\n", frames,
              machine / frames * 1e6, recording / frames * 1e6, 100.0 * recording / machine);
  return 0;
}
