// The project's own MMC5, VRC, FME-7 and RAMBO-1 test cartridges (tests/cart/roms, assembled
// into the build folder): each reports its checks like blargg's ROMs at $6000,
// and the MMC5 pictures (looked at once) are pinned by a digest of the frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/ppu.h"
#include "support/rom_runner.h"

namespace {

std::string cart_path(const char* name) { return std::string(CYC_BINARY_DIR) + "/testcarts/" + name; }

// FNV-1a over the picture's 9-bit values.
uint64_t picture_digest() {
  uint64_t h = 1469598103934665603ull;
  for (uint16_t v : cyc_ppu_picture) {
    h = (h ^ (v & 0xFF)) * 1099511628211ull;
    h = (h ^ (v >> 8)) * 1099511628211ull;
  }
  return h;
}

struct CartCase {
  const char* image;
  const char* text;
  uint64_t picture;  // 0: the picture is not pinned
};

// Split: the left eight columns from ExRAM in CHR bank 2, the lower half
// scrolled by the line-120 IRQ. Extended attributes: every eight columns
// another 4 KB CHR bank, every four rows another palette. RAMBO-1: the lower
// part from line 102 on scrolled 40 pixels by the A12 counter's IRQ.
const CartCase kCarts[] = {
    {"mmc5_split.nes", "MMC5 passed\n", 8599229637446624851ull},
    {"mmc5_exattr.nes", "MMC5 passed\n", 10967182585121919213ull},
    {"vrc4_irq.nes", "VRC IRQ passed\n", 0},
    {"fme7_irq.nes", "FME-7 passed\n", 0},
    {"rambo_split.nes", "RAMBO-1 passed\n", 1472000009158550403ull},
};

}  // namespace

TEST(BoardTestCarts, ReportPassAndDrawTheirPictures) {
  for (const CartCase& c : kCarts) {
    SCOPED_TRACE(c.image);
    const std::string path = cart_path(c.image);
    ASSERT_TRUE(std::filesystem::exists(path)) << "built with the project (target cyc_test_carts)";
    const CycBlarggResult r = cyc_run_blargg(path, 120);
    ASSERT_TRUE(r.loaded);
    EXPECT_TRUE(r.finished) << "no verdict within 120 frames";
    EXPECT_EQ(r.status, 0) << r.text;
    EXPECT_EQ(r.text, c.text);
    if (!c.picture) continue;
    cyc_run_frames(4);  // the picture is the same every frame from here on
    EXPECT_EQ(picture_digest(), c.picture);
  }
}
