// The palette comes from a model of the composite signal; these are the colours it
// must produce, including the faint tints of attenuated black.
#include <gtest/gtest.h>

#include "core/palette.h"

// Indices hold the colour in bits 0..5 and emphasis in bits 6..8, so 0x40 is colour $00 with
// emphasis 1 and 0x1C0 is colour $00 with all three emphasis bits set.
TEST(Palette, ListedColours) {
  cyc_palette_build();
  struct Case {
    uint32_t index, argb;
  };
  const Case cases[] = {
      {0x00, 0xFF666666}, {0x0D, 0xFF000000}, {0x0E, 0xFF000000}, {0x10, 0xFFAEAEAE}, {0x20, 0xFFFFFFFF},
      {0x30, 0xFFFFFFFF}, {0x01, 0xFF0020B9}, {0x16, 0xFFC63500}, {0x21, 0xFF66A1FF}, {0x2A, 0xFF36F633},
      {0x40, 0xFF6C442D}, {0x80, 0xFF2E632D}, {0x100, 0xFF4D418D}, {0x1C0, 0xFF353535}, {0x60, 0xFFFFC299},
  };
  for (const Case& c : cases) EXPECT_EQ(cyc_palette.argb[c.index], c.argb) << std::hex << "index 0x" << c.index;
  // The build call sets this flag, which is checked after the table has been read.
  EXPECT_EQ(cyc_palette_built, 1);
}

TEST(Palette, BlackHuesStayBlackExceptLoneRedOrBlueEmphasis) {
  cyc_palette_build();
  for (uint32_t base : {0x0Eu, 0x0Fu, 0x1Eu, 0x1Fu, 0x2Eu, 0x2Fu, 0x3Eu, 0x3Fu}) {
    for (uint32_t e = 0; e < 8; ++e) {
      // Only emphasis 1 and 4 leave a tint: in ARGB, 0xFF030000 is red 3 and 0xFF000013 is blue
      // 0x13; every other mix stays pure black.
      const uint32_t expected = e == 1 ? 0xFF030000u : e == 4 ? 0xFF000013u : 0xFF000000u;
      EXPECT_EQ(cyc_palette.argb[base | e << 6], expected) << std::hex << "colour 0x" << base << " emphasis " << e;
    }
  }
}

TEST(Palette, AlphaAlwaysOpaque) {
  cyc_palette_build();
  // All 512 entries, eight emphasis settings of 64 colours each, must carry 0xFF in the top byte.
  for (uint32_t i = 0; i < 512; ++i) EXPECT_EQ(cyc_palette.argb[i] >> 24, 0xFFu) << i;
}
