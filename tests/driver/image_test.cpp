// PNG writer (stored deflate blocks, decoded back with stb_image) and the 3x5
// HUD font and text box.
#include <stb/stb_image.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "runtime/hud_font.h"
#include "runtime/png_writer.h"

namespace {

std::string temp_path(const char* name) {
  return std::string(::testing::TempDir()) + "/" + name + "_" + std::to_string(getpid());
}

std::vector<uint32_t> pattern(int w, int h) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[y * w + x] = 0xFF000000u | (x * 7 & 0xFF) << 16 | (y * 3 & 0xFF) << 8 | ((x ^ y) & 0xFF);
  return px;
}

void expect_decodes_to(const std::string& path, const std::vector<uint32_t>& px, int w, int h) {
  int dw = 0, dh = 0, n = 0;
  unsigned char* data = stbi_load(path.c_str(), &dw, &dh, &n, 3);
  ASSERT_NE(data, nullptr) << stbi_failure_reason();
  EXPECT_EQ(dw, w);
  EXPECT_EQ(dh, h);
  EXPECT_EQ(n, 3);
  size_t mismatches = 0;
  for (int i = 0; i < w * h; ++i) {
    const uint32_t want = px[i];
    mismatches += data[i * 3] != ((want >> 16) & 0xFF) || data[i * 3 + 1] != ((want >> 8) & 0xFF) ||
                  data[i * 3 + 2] != (want & 0xFF);
  }
  EXPECT_EQ(mismatches, 0u);
  stbi_image_free(data);
}

TEST(PngWriter, ConsolePictureHasTheExactSizeAndDecodes) {
  const std::string path = temp_path("shot.png");
  const auto px = pattern(256, 240);
  ASSERT_TRUE(cyc_png_write(path.c_str(), px.data(), 256, 240));
  // 240 rows of 769 bytes in three stored blocks, plus signature and chunks.
  EXPECT_EQ(read_whole(path).size(), 184638u);
  expect_decodes_to(path, px, 256, 240);
  unlink(path.c_str());
}

TEST(PngWriter, BlockBoundaries) {
  // 15 rows of 1456 pixels are exactly 65,535 raw bytes: one final block.
  const std::string path = temp_path("edge.png");
  auto px = pattern(1456, 15);
  ASSERT_TRUE(cyc_png_write(path.c_str(), px.data(), 1456, 15));
  EXPECT_EQ(read_whole(path).size(), 8u + 25 + 12 + (2 + 5 + 65535 + 4) + 12);
  expect_decodes_to(path, px, 1456, 15);
  // One pixel wide and tall: the smallest picture still decodes.
  px = pattern(1, 1);
  ASSERT_TRUE(cyc_png_write(path.c_str(), px.data(), 1, 1));
  expect_decodes_to(path, px, 1, 1);
  unlink(path.c_str());
}

TEST(PngWriter, UnwritablePathFails) {
  const auto px = pattern(4, 4);
  EXPECT_FALSE(cyc_png_write("/nonexistent-folder/x.png", px.data(), 4, 4));
}

TEST(HudFont, GlyphsAndCharacterRules) {
  const uint8_t* a = hud_glyph_rows('A');
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(a, a + 5), (std::vector<uint8_t>{2, 5, 7, 5, 5}));
  EXPECT_EQ(hud_glyph_rows('q'), hud_glyph_rows('Q'));
  const uint8_t* apostrophe = hud_glyph_rows('\'');
  ASSERT_NE(apostrophe, nullptr);
  EXPECT_EQ(apostrophe[0], 2);
  EXPECT_EQ(hud_glyph_rows(' '), nullptr);
  EXPECT_EQ(hud_glyph_rows('#'), nullptr);
  EXPECT_EQ(hud_glyph_rows('_'), nullptr);

  std::vector<uint32_t> px(16 * 8, 0);
  // Unknown characters still take their width.
  EXPECT_EQ(hud_draw_text(px.data(), 16, 8, 0, 0, 1, 0x123456, "#1"), 8);
  // '1' at x = 4: row 0 is 010, so only its middle column is lit.
  EXPECT_EQ(px[0 * 16 + 5], 0xFF123456u);
  EXPECT_EQ(px[0 * 16 + 4], 0u);
  EXPECT_EQ(px[0 * 16 + 1], 0u);
  // Scale 2 fills 2x2 blocks and clips at the edge.
  std::vector<uint32_t> big(6 * 4, 0);
  hud_draw_text(big.data(), 6, 4, 0, 0, 2, 0xFF0000, "-");
  EXPECT_EQ(big[0], 0u);  // row 0 of '-' is empty; rows 4..5 would hold the bar (clipped)
}

TEST(HudFont, TitleBoxGeometry) {
  std::vector<uint32_t> px(256 * 240, 0xFF808080u);
  cyc_hud_draw_box(px.data(), 256, 240, "DISK", nullptr);
  // One line: borders at rows 6 and 18, 4*4+7 = 23 wide, centred.
  const int left = (256 - 23) / 2;
  EXPECT_EQ(px[6 * 256 + left], 0xFFFFD25Au);
  EXPECT_EQ(px[18 * 256 + left + 22], 0xFFFFD25Au);
  EXPECT_EQ(px[18 * 256 + left + 23], 0xFF808080u);
  EXPECT_EQ(px[19 * 256 + left], 0xFF808080u);
  // The backing dims the picture over a dark blue-grey.
  const uint32_t dim = px[7 * 256 + left];
  EXPECT_EQ(dim, 0xFF000000u | ((128 * 27 + 5472) / 255) << 16 | ((128 * 27 + 5472) / 255) << 8 | ((128 * 27 + 7296) / 255));
  // 'D' row 0 is 110 at the text start.
  EXPECT_EQ(px[10 * 256 + left + 4], 0xFFFFD25Au);
  EXPECT_EQ(px[10 * 256 + left + 6], dim);

  std::vector<uint32_t> empty(256 * 240, 0);
  cyc_hud_draw_box(empty.data(), 256, 240, "", "");
  EXPECT_EQ(std::count(empty.begin(), empty.end(), 0u), 256 * 240);

  // A line wider than the picture spans columns 2 .. width - 3; body text is grey.
  std::vector<uint32_t> narrow(40 * 40, 0);
  cyc_hud_draw_box(narrow.data(), 40, 40, nullptr, "TTTTTTTTTTTT\n\nX");
  EXPECT_EQ(narrow[6 * 40 + 2], 0xFFFFD25Au);
  EXPECT_EQ(narrow[6 * 40 + 37], 0xFFFFD25Au);
  EXPECT_EQ(narrow[6 * 40 + 38], 0u);
  EXPECT_EQ(narrow[34 * 40 + 2], 0xFFFFD25Au);  // three lines: bottom border at 8*3+10
  EXPECT_EQ(narrow[10 * 40 + 6], 0xFFE6E6E6u);
}

}  // namespace
