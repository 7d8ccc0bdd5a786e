// The demo cartridge with its native code: internal-RAM stretches of the
// native code are batched and applied to the picture unit in one catch-up,
// also while the MMC3 counts scanlines for the demo's IRQ raster split. The
// catch-up orders its halves and the board's cycle by alignment, so the demo
// runs at all four; the 3,000 frames at alignment 0 are split in two stretches
// that run side by side.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "../equivalence.h"
#include "native/native.h"
#include "core/hooks.h"

namespace {

// Start, then the pad steers sprite 0 around and presses A (a beep) and B,
// one round every 300 frames.
std::vector<CycPadStep> demo_pads() {
  std::vector<CycPadStep> pads = {{30, 0x10}, {36, 0}};
  for (int round = 60; round < 3000; round += 300) {
    pads.push_back({round, 0x81});       // A + right
    pads.push_back({round + 70, 0x04});  // down
    pads.push_back({round + 130, 0x42}); // B + left
    pads.push_back({round + 200, 0x88}); // A + up
    pads.push_back({round + 260, 0});
  }
  return pads;
}

struct DemoCase {
  uint32_t align;
  int first_frame;
  int frames;
  bool mid_frame = false;  // frame log at the mid-frame timing point (line 240)
  bool interpreted = false;  // --interp-only: the interpreter's batches instead of the native code's
};

std::ostream& operator<<(std::ostream& os, const DemoCase& c) {
  return os << "alignment " << c.align << ", frames " << c.first_frame << ".." << c.first_frame + c.frames
            << (c.mid_frame ? ", frame log mid-frame" : "") << (c.interpreted ? ", interpreted" : "");
}

const DemoCase kDemoCases[] = {
    {0, 0, 1500}, {0, 1500, 1500}, {1, 0, 400}, {2, 0, 400}, {3, 0, 400},
    // The mid-frame stop lands inside the native code's batched loops.
    {1, 0, 500, true},
    // The interpreter stamps the RAM routine's ring event inside an open batch.
    {1, 0, 400, true, true},
};

class DemoFastPathEquivalence : public ::testing::TestWithParam<DemoCase> {
 protected:
  void TearDown() override { cyc_native_enabled = 1; }
};

std::string demo_case_name(const ::testing::TestParamInfo<DemoCase>& info) {
  return "align" + std::to_string(info.param.align) + "_from" + std::to_string(info.param.first_frame) +
         (info.param.mid_frame ? "_midframe" : "") + (info.param.interpreted ? "_interp" : "");
}

}  // namespace

TEST_P(DemoFastPathEquivalence, NativeRunMatchesTheExactPathsEveryFrame) {
  EqStretch s;
  s.rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  ASSERT_TRUE(std::filesystem::exists(s.rom)) << "build/demo/demo.nes is built with the project";
  s.align = GetParam().align;
  s.first_frame = GetParam().first_frame;
  s.frames = GetParam().frames;
  s.pads = demo_pads();
  s.frame_log_mid_frame = GetParam().mid_frame;
  s.report_ram = false;  // the image as built: the native code is bound to it
  cyc_native_enabled = GetParam().interpreted ? 0 : 1;
  ASSERT_TRUE(cyc_machine_set_region(0));
  const EqResult r = eq_expect_same(s);
  EXPECT_EQ(r.frames, s.frames);
  // Without batches this case would prove nothing about them; with the fast
  // paths forced off nothing may be batched.
  eq_expect_fast_paths_taken(r, EqBatching::Required, "demo");
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoFastPathEquivalence, ::testing::ValuesIn(kDemoCases), demo_case_name);
