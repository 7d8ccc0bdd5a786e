// Sprites and pixels on a small fixture: a solid background tile everywhere and a
// solid sprite tile, stepped through whole lines.
#include <gtest/gtest.h>

#include <cstring>

#include "ppu_fixture.h"

namespace {

// Tile 1 is solid colour 1 in both pattern tables; every nametable cell shows it.
void solid_scene(uint8_t mask) {
  ppu_fixture_power_on();
  for (int t : {0x0010, 0x1010}) std::memset(&ppu_fixture_chr[t], 0xFF, 8);
  std::memset(cyc_ppu.ciram, 0, sizeof cyc_ppu.ciram);
  std::memset(cyc_ppu.ciram, 0x01, 0x3C0);
  std::memset(cyc_ppu.ciram + 0x400, 0x01, 0x3C0);
  std::memset(cyc_ppu.oam, 0xFF, sizeof cyc_ppu.oam);
  cyc_ppu.palette[0] = 0x0F;
  cyc_ppu.palette[1] = 0x16;
  cyc_ppu.palette[0x11] = 0x2A;
  ppu_fixture_run_to(261, 100);  // start rendering from the pre-render line
  ppu_finish_dot();
  ppu_fixture_write(1, mask);
}

void put_sprite(int n, uint8_t y, uint8_t tile, uint8_t attr, uint8_t x) {
  cyc_ppu.oam[4 * n + 0] = y;
  cyc_ppu.oam[4 * n + 1] = tile;
  cyc_ppu.oam[4 * n + 2] = attr;
  cyc_ppu.oam[4 * n + 3] = x;
}

void run_to_then_finish(uint16_t line, uint16_t dot) {
  ppu_fixture_run_to(line, dot);
  ppu_finish_dot();
}

}  // namespace

TEST(PpuSprites, NinthSpriteOnALineSetsOverflow) {
  for (int count : {8, 9}) {
    solid_scene(0x18);
    for (int n = 0; n < count; ++n) put_sprite(n, 40, 1, 0, static_cast<uint8_t>(20 * n));
    run_to_then_finish(40, 64);
    EXPECT_EQ(cyc_ppu.overflow, 0);
    run_to_then_finish(40, 257);
    EXPECT_EQ(cyc_ppu.overflow, count == 9 ? 1 : 0) << count << " sprites";
    EXPECT_EQ(cyc_ppu.oam2[0], 40);
    EXPECT_EQ(cyc_ppu.oam2[31], 140);  // eighth sprite's X
    ppu_fixture_dots(2);
    EXPECT_EQ(ppu_read_register(0x2002) >> 5 & 1, count == 9 ? 1 : 0);
  }
}

TEST(PpuSprites, OverflowSearchStepsDiagonallyAfterEightSprites) {
  solid_scene(0x18);
  for (int n = 0; n < 8; ++n) put_sprite(n, 40, 1, 0, 0);
  // Sprite 8 is out of range; the search then reads sprite 9's tile byte as a Y.
  put_sprite(8, 100, 1, 0, 0);
  put_sprite(9, 0, 40, 0, 0);
  run_to_then_finish(40, 257);
  EXPECT_EQ(cyc_ppu.overflow, 1);
}

TEST(PpuSprites, SpriteZeroHit) {
  struct Case {
    uint8_t x;
    uint8_t mask;
    bool hit;
  };
  const Case cases[] = {
      {50, 0x1E, true},    // plain overlap
      {255, 0x1E, false},  // x = 255 never hits
      {0, 0x18, false},    // left columns hidden
      {0, 0x1E, true},
      {50, 0x10, false},   // background off
  };
  for (const Case& c : cases) {
    solid_scene(c.mask);
    put_sprite(0, 30, 1, 0, c.x);
    run_to_then_finish(30, 340);
    EXPECT_EQ(cyc_ppu.s0hit, 0);
    run_to_then_finish(31, 300);
    EXPECT_EQ(cyc_ppu.s0hit, c.hit ? 1 : 0) << "x " << int(c.x) << " mask " << std::hex << int(c.mask);
    run_to_then_finish(261, 2);
    EXPECT_EQ(cyc_ppu.s0hit, 0);
  }
}

TEST(PpuSprites, HitLandsTwoSecondHalvesAfterThePixel) {
  solid_scene(0x1E);
  put_sprite(0, 30, 1, 0, 50);
  run_to_then_finish(31, 51);  // x = 50 composed at dot 51
  EXPECT_EQ(cyc_ppu.s0hit_pending2, 1);
  EXPECT_EQ(cyc_ppu.s0hit, 0);
  ppu_fixture_dots(1);
  EXPECT_EQ(cyc_ppu.s0hit, 1);
  EXPECT_EQ(cyc_ppu.s0hit_late, 0);
  ppu_fixture_dots(1);
  EXPECT_EQ(cyc_ppu.s0hit_late, 1);
}

TEST(PpuPixels, BackgroundSpritesAndPriority) {
  solid_scene(0x1E);
  put_sprite(0, 30, 1, 0x00, 50);  // in front
  put_sprite(1, 30, 1, 0x20, 80);  // behind an opaque background
  run_to_then_finish(32, 0);
  const uint16_t* row = cyc_ppu_picture + 31 * 256;
  EXPECT_EQ(row[10], 0x16);
  EXPECT_EQ(row[50], 0x2A);
  EXPECT_EQ(row[57], 0x2A);
  EXPECT_EQ(row[58], 0x16);
  EXPECT_EQ(row[80], 0x16);
  EXPECT_EQ(cyc_ppu_bg_opaque[31 * 256 + 10], 1);
}

TEST(PpuPixels, FlipAndEmphasisAndGreyscale) {
  solid_scene(0x1E);
  std::memset(&ppu_fixture_chr[0x0020], 0x80, 8);  // tile 2: leftmost column only
  put_sprite(0, 30, 2, 0x40, 50);                   // flipped: rightmost column
  run_to_then_finish(32, 0);
  EXPECT_EQ(cyc_ppu_picture[31 * 256 + 50], 0x16);
  EXPECT_EQ(cyc_ppu_picture[31 * 256 + 57], 0x2A);

  ppu_fixture_write(1, 0x1E | 0x01 | 0xA0);  // greyscale, red + blue emphasis
  run_to_then_finish(40, 0);
  EXPECT_EQ(cyc_ppu_picture[39 * 256 + 10], (0x16 & 0x30) | (5 << 6));
}

TEST(PpuPixels, RenderingOffShowsThePaletteEntryUnderV) {
  ppu_fixture_power_on();
  ppu_fixture_dots(4);  // let the access pipeline settle (it starts with one write)
  cyc_ppu.palette[0] = 0x0F;
  cyc_ppu.palette[5] = 0x21;
  cyc_ppu.v = 0x3F05;
  cyc_ppu.vbus = 0x3F05;
  ppu_fixture_run_to(11, 0);
  EXPECT_EQ(cyc_ppu_picture[10 * 256 + 100], 0x21);
  cyc_ppu.v = 0x3F14;  // multiples of 4 mirror down to the background entries
  ppu_fixture_run_to(12, 0);
  EXPECT_EQ(cyc_ppu_picture[11 * 256 + 100], cyc_ppu.palette[4]);
  cyc_ppu.v = 0x2000;
  ppu_fixture_run_to(13, 0);
  EXPECT_EQ(cyc_ppu_picture[12 * 256 + 100], 0x0F);
}

TEST(PpuOamCorruption, MidLineDisableCopiesRowZeroWhenRenderingReturns) {
  solid_scene(0x18);
  for (int i = 0; i < 256; ++i) cyc_ppu.oam[i] = static_cast<uint8_t>(i);
  run_to_then_finish(100, 20);  // secondary OAM clear in progress
  ppu_fixture_write(1, 0x00);
  run_to_then_finish(120, 0);
  const uint8_t index = cyc_ppu.oamc_index;
  EXPECT_EQ(cyc_ppu.oamc_pending, 1);
  ASSERT_NE(index, 0);
  ppu_fixture_write(1, 0x18);
  run_to_then_finish(121, 10);
  EXPECT_EQ(cyc_ppu.oamc_pending, 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(cyc_ppu.oam[8 * (index & 31) + i], i);
}
