// Palette corruption: the cells a mid-frame change rewrites, by the 2-bit pixel
// being drawn and the low nibble of v, and which pixel the composer hands over.
#include <gtest/gtest.h>

#include <cstring>

#include "ppu_fixture.h"

namespace {

// Distinct values with enough bit variety that AND/OR mixes differ from copies.
void distinct_palette(uint8_t* pal) {
  static const uint8_t kValues[16] = {0x0F, 0x21, 0x12, 0x33, 0x2C, 0x15, 0x06, 0x37,
                                      0x18, 0x29, 0x1A, 0x0B, 0x3C, 0x2D, 0x1E, 0x31};
  for (int i = 0; i < 32; ++i) pal[i] = kValues[i & 15] ^ static_cast<uint8_t>(i & 16 ? 0x10 : 0);
}

struct Expect {
  int cell = -1;  // -1: unused entry
  uint8_t value = 0;
};

}  // namespace

TEST(PpuPaletteCorruption, RewritesTheCellsOfTheTable) {
  uint8_t P[32];
  distinct_palette(P);
  struct Case {
    uint8_t c, o;
    Expect cells[6];
  };
  const auto n = [](uint8_t x) { return static_cast<uint8_t>(~x); };
  const Case cases[] = {
      // Pixel 0: the cell under v becomes the bitwise majority of itself, its group's
      // first cell and the backdrop.
      {0, 6, {{6, static_cast<uint8_t>(((P[4] | P[6]) & P[0]) | (P[4] & P[6]))}}},
      {1, 0, {{12, P[13]}, {0, static_cast<uint8_t>((P[13] & P[1]) | P[0])}, {4, P[5]}, {8, P[9]}}},
      {1, 6,
       {{2, static_cast<uint8_t>((P[1] | P[2]) & P[3])},
        {6, static_cast<uint8_t>(P[13] & (P[6] | P[7]))},
        {7, static_cast<uint8_t>((P[6] | P[7]) & P[5])},
        {10, static_cast<uint8_t>((P[10] | P[9]) & P[11])},
        {14, P[13]},
        {15, P[13]}}},
      {2, 1,
       {{1, static_cast<uint8_t>(P[14] | ((P[1] | P[2]) & P[3]))},
        {3, static_cast<uint8_t>((P[2] | P[14] | 0x3C) & P[3])},
        {5, static_cast<uint8_t>((P[6] | P[7]) & P[5])},
        {9, static_cast<uint8_t>((P[10] | P[11]) & P[9])},
        {13, P[14]},
        {15, P[14]}}},
      {2, 9,
       {{1, static_cast<uint8_t>((P[1] | P[2]) & P[3])},
        {5, static_cast<uint8_t>((P[6] | P[5]) & P[7])},
        {9, static_cast<uint8_t>((P[10] | P[14] | 0x01) & P[9])},
        {11, static_cast<uint8_t>((P[10] | P[14] | 0x31) & P[11])},
        {13, P[14]},
        {15, P[14]}}},
      {3, 4,
       {{0, static_cast<uint8_t>(P[0] & (P[1] | P[2] | n(P[15]) | P[3] | 0x07))},
        {4, static_cast<uint8_t>(P[4] & (P[15] | P[7]))},
        {8, static_cast<uint8_t>(P[8] & (P[11] | P[15] | n(P[12])))},
        {12, static_cast<uint8_t>(P[12] | (P[15] & P[7]))}}},
      {3, 12,
       {{0, static_cast<uint8_t>(P[0] & (P[1] | P[2] | n(P[15]) | P[3] | 0x37))},
        {4, P[7]},
        {8, static_cast<uint8_t>(P[8] & (P[11] | 0x2F))},
        {12, P[15]}}},
  };
  for (const Case& k : cases) {
    std::memcpy(cyc_ppu.palette, P, 32);
    ppu_palette_corrupt(k.c, k.o);
    uint8_t want[32];
    for (int i = 0; i < 32; ++i) want[i] = P[i] & 0x3F;
    for (const Expect& e : k.cells)
      if (e.cell >= 0) want[e.cell] = e.value & 0x3F;
    for (int i = 0; i < 32; ++i)
      EXPECT_EQ(cyc_ppu.palette[i], want[i]) << "pixel " << int(k.c) << ", v nibble " << int(k.o) << ", cell " << i;
  }
  // Nibbles the table does not list leave the palette alone.
  const uint8_t unlisted[][2] = {{1, 1}, {1, 13}, {2, 2}, {2, 10}, {3, 3}, {3, 15}};
  for (const auto& co : unlisted) {
    std::memcpy(cyc_ppu.palette, P, 32);
    ppu_palette_corrupt(co[0], co[1]);
    EXPECT_EQ(std::memcmp(cyc_ppu.palette, P, 32), 0) << "pixel " << int(co[0]) << ", v nibble " << int(co[1]);
  }
}

TEST(PpuPaletteCorruption, ComposerPassesTheWinningLayerOnAlignmentTwoOnly) {
  struct Case {
    uint8_t align;
    uint8_t sprite_attr;  // 0x20: behind the background
    uint8_t expect_c;     // 0xFF: palette untouched
  };
  // Background pixel 1 under a sprite pixel 2, v's low nibble 0.
  const Case cases[] = {{2, 0x00, 2}, {2, 0x20, 1}, {0, 0x00, 0xFF}, {1, 0x00, 0xFF}, {3, 0x00, 0xFF}};
  for (const Case& k : cases) {
    ppu_fixture_power_on(k.align);
    distinct_palette(cyc_ppu.palette);
    uint8_t expected[32];
    CycPpu& p = cyc_ppu;
    p.scanline = 20;
    p.dot = 100;
    p.show_bg = p.show_spr = 1;
    p.bg_lo = 0x8000;  // pixel 1 under fine X 0
    p.bg_hi = 0x0000;
    p.spr_hi[0] = 0x80;  // slot 0, pixel 2, at x 0
    p.spr_attr[0] = k.sprite_attr;
    p.v = 0x2000;
    p.palc_v_left = 1;
    std::memcpy(expected, p.palette, 32);
    if (k.expect_c != 0xFF) {
      CycPpu saved = p;
      ppu_palette_corrupt(k.expect_c, 0);
      std::memcpy(expected, p.palette, 32);
      p = saved;
    }
    ppu_compose_pixel();
    EXPECT_EQ(p.palc_v_left, 0);
    EXPECT_EQ(std::memcmp(p.palette, expected, 32), 0) << "alignment " << int(k.align) << ", attr " << int(k.sprite_attr);
  }

  // Rendering off: no layer is drawn, so the pixel is 0 whatever entry v selects.
  ppu_fixture_power_on(2);
  CycPpu& p = cyc_ppu;
  distinct_palette(p.palette);
  p.scanline = 20;
  p.dot = 100;
  p.v = 0x3F07;
  p.palc_disabled = 1;
  CycPpu saved = p;
  ppu_palette_corrupt(0, 7);
  uint8_t expected[32];
  std::memcpy(expected, p.palette, 32);
  p = saved;
  ppu_compose_pixel();
  EXPECT_EQ(p.palc_disabled, 0);
  EXPECT_EQ(std::memcmp(p.palette, expected, 32), 0);
  EXPECT_EQ(p.color[0], expected[7]) << "the pixel shows the entry under v after the rewrite";
}
