// The project's MMC5, VRC, FME-7 and RAMBO-1 test cartridges with the fast
// paths on and forced off: the MMC5 follows every picture-unit read (steady
// and idle dots included), the VRC and FME-7 count every CPU cycle, the
// RAMBO-1 follows PPU A12 and its M2-delayed IRQ.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "equivalence.h"

namespace {

struct CartEqCase {
  const char* image;
  uint32_t align;
  uint32_t region;
};

std::ostream& operator<<(std::ostream& os, const CartEqCase& c) {
  return os << c.image << " (alignment " << c.align << (c.region ? ", PAL" : "") << ")";
}

const CartEqCase kCarts[] = {
    {"mmc5_split.nes", 0, 0}, {"mmc5_split.nes", 3, 0}, {"mmc5_exattr.nes", 1, 0},
    {"mmc5_split.nes", 2, 1}, {"vrc4_irq.nes", 0, 0},   {"vrc4_irq.nes", 2, 0},
    {"fme7_irq.nes", 1, 0},   {"rambo_split.nes", 0, 0}, {"rambo_split.nes", 3, 0},
    {"rambo_split.nes", 1, 1},
};

std::string cart_case_name(const ::testing::TestParamInfo<CartEqCase>& info) {
  std::string name = info.param.image;
  name = name.substr(0, name.find('.')) + "_align" + std::to_string(info.param.align);
  if (info.param.region) name += "_pal";
  return name;
}

class BoardCartFastPathEquivalence : public ::testing::TestWithParam<CartEqCase> {};

}  // namespace

TEST_P(BoardCartFastPathEquivalence, DigestsEveryFrameAndFinalDumpsMatchTheExactPaths) {
  const CartEqCase& c = GetParam();
  EqStretch s;
  s.rom = std::string(CYC_BINARY_DIR) + "/testcarts/" + c.image;
  ASSERT_TRUE(std::filesystem::exists(s.rom)) << "built with the project (target cyc_test_carts)";
  s.align = c.align;
  s.region = c.region;
  s.frames = 120;
  s.report_ram = false;
  ASSERT_TRUE(cyc_machine_set_region(c.region));
  const EqResult r = eq_expect_same(s);
  EXPECT_EQ(r.frames, 120);
  // These boards work on every cycle: only the stepping modes are fast.
  eq_expect_fast_paths_taken(r, EqBatching::None, c.image);
  cyc_machine_set_region(0);
}

INSTANTIATE_TEST_SUITE_P(BoardCarts, BoardCartFastPathEquivalence, ::testing::ValuesIn(kCarts), cart_case_name);
