// Frames per second of the demo cartridge, native and interpreted, in one run.
// Usage: cyc_bench_native_demo [frames]   (run from the build tree)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cart/cart.h"
#include "cart/ines_loader.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/machine.h"
#include "core/fast/native_interval.h"
#include "core/ppu.h"
#include "core/run_control.h"
#include "core/exec.h"
#include "core/hooks.h"

namespace {

// Each call reloads the image, powers on and resets before setting the native switch, so the two
// runs start from the same state and differ only in that switch. The result is frames over
// wall-clock seconds: 600 frames in 2.0 s gives 300.0 fps.
double fps(const std::vector<uint8_t>& image, bool native, int frames) {
  cyc_cart_load_ines(image.data(), image.size());
  cyc_machine_power_on(0);
  cyc_exec_reset();
  cyc_native_enabled = native ? 1 : 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (int f = 0; f < frames; f++) cyc_exec_run_frame();
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return frames / s;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 600;
  // The image is read from the build tree; a missing or empty file leaves the vector empty and the
  // program exits with status 2.
  std::ifstream f(std::string(CYC_BINARY_DIR) + "/demo/demo.nes", std::ios::binary);
  const std::vector<uint8_t> image((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (image.empty()) {
    std::fprintf(stderr, "demo/demo.nes not built\n");
    return 2;
  }
  // The interpreted run goes first. The printed ratio is native over interpreted: 450 fps against
  // 150 fps prints x3.00.
  const double interp = fps(image, false, frames);
  const double native = fps(image, true, frames);
  // Frame count and both rates go on one line, so runs before and after a change can be compared
  // directly.
  std::printf("demo cartridge, %d frames: native %.1f fps, interp-only %.1f fps (x%.2f)\n", frames, native, interp,
              native / interp);
  return 0;
}
