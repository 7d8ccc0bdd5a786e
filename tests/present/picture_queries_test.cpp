// Per-line queries, side-effect-free memory reads, the background capture's
// save-state section and the two drawing routines.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/picture_queries.h"
#include "present_fixture.h"
#include "runtime/state/registry.h"

namespace {

// Installs the present fixture for each test; TearDown also clears the capture's active and
// complete flags, because they are globals that outlive the test.
class PictureQueries : public ::testing::Test {
 protected:
  PresentFixture fx;
  void SetUp() override { fx.install(); }
  void TearDown() override {
    fx.uninstall();
    cyc_bg_capture.active = 0;
    cyc_bg_capture.complete = 0;
  }
};

TEST_F(PictureQueries, LineScrollPositions) {
  cyc_ppu_lines[10] = CycPpuLine{0x0002, 3, 0, 0, 0};  // $2000-based, coarse X 2
  // By these expectations, coarse X is counted two tiles back, wrapping within 512 pixels: coarse
  // 2 with fine 3 gives 3, and coarse 0 with fine 3 gives 496 + 3.
  EXPECT_EQ(cyc_present_line_scroll_x(10), 3);
  cyc_ppu_lines[10].v = 0x0000;
  EXPECT_EQ(cyc_present_line_scroll_x(10), 496 + 3);
  cyc_ppu_lines[11] = CycPpuLine{static_cast<uint16_t>(0x0800 | (29 << 5) | (7 << 12)), 0, 0, 0, 0};
  // The nametable bit 0x0800 adds 240, then coarse Y 29 and fine Y 7 add 232 + 7, giving 479.
  EXPECT_EQ(cyc_present_line_scroll_y(11), 479);
  // Round-trips scrolls around the 256 and 240 nametable seams and at the largest values.
  for (int sx : {0, 7, 255, 256, 300, 511})
    for (int sy : {0, 13, 239, 240, 479}) {
      cyc_ppu_lines[12] = PresentFixture::scrolled(sx, sy);
      EXPECT_EQ(cyc_present_line_scroll_x(12), sx);
      EXPECT_EQ(cyc_present_line_scroll_y(12), sy);
    }
  cyc_ppu_lines[0] = CycPpuLine{0, 5, 0x38, 0x1E, 0};
  cyc_ppu_lines[239] = CycPpuLine{0, 6, 0x00, 0x08, 0};
  EXPECT_EQ(cyc_present_line_scroll_x(-5), cyc_present_line_scroll_x(0));
  EXPECT_EQ(cyc_present_line_bg_table(-5), 0x1000);
  EXPECT_EQ(cyc_present_line_sprite_table(-5), 0x1000);
  EXPECT_EQ(cyc_present_line_tall_sprites(-5), 1);
  EXPECT_EQ(cyc_present_line_scroll_x(300) & 7, 6);
  EXPECT_EQ(cyc_present_line_mask(300), 0x08);
  EXPECT_EQ(cyc_present_line_tall_sprites(300), 0);
}

TEST_F(PictureQueries, PatternBytesFollowTheWindowsWithinTheData) {
  fx.chr[0x0405] = 0xAB;
  // Window 5 starts at 0x400 in the data, so $1405 reads byte 0x405.
  cyc_cart.chr_off[5] = 0x400;  // window 5 ($1400) shows the second KB
  EXPECT_EQ(cyc_present_chr_byte(0x1405), 0xAB);
  // An offset past the end of ROM data reads 0, while CHR RAM wraps the same address back to byte
  // 0x405.
  cyc_cart.chr_off[5] = 0x2400;  // beyond the ROM: nothing
  EXPECT_EQ(cyc_present_chr_byte(0x1405), 0);
  cyc_cart.chr_is_ram = 1;  // RAM wraps
  EXPECT_EQ(cyc_present_chr_byte(0x1405), 0xAB);
  cyc_cart.chr_data = nullptr;
  EXPECT_EQ(cyc_present_chr_byte(0x0405), 0);
}

TEST_F(PictureQueries, NametableBytesFollowTheMirroring) {
  // Each 1 KB page holds 0x10 plus its number at 0x21, so a result names the page chosen: with
  // mirroring 0, $2821 gives page 1; with 1, it gives page 0; four-screen uses all four pages.
  for (int page = 0; page < 4; ++page) cyc_ppu.ciram[page * 0x400 + 0x21] = static_cast<uint8_t>(0x10 + page);
  struct Case {
    uint8_t mirroring, four;
    uint16_t address;
    uint8_t value;
  } cases[] = {
      {0, 0, 0x2421, 0x10}, {0, 0, 0x2821, 0x11}, {1, 0, 0x2421, 0x11}, {1, 0, 0x2821, 0x10},
      {2, 0, 0x2C21, 0x10}, {3, 0, 0x2021, 0x11}, {1, 1, 0x2C21, 0x13}, {0, 1, 0x2821, 0x12},
  };
  for (const Case& c : cases) {
    cyc_cart.mirroring = c.mirroring;
    cyc_cart.header.four_screen = c.four;
    EXPECT_EQ(cyc_present_nametable_byte(c.address), c.value) << int(c.mirroring) << " " << c.address;
  }
}

TEST_F(PictureQueries, PaletteColoursTakeLine239sEmphasis) {
  cyc_ppu.palette[0x11] = 0x56;  // masked to 6 bits
  // $31 mirrors to entry $11, and 0x56 masked to 6 bits is 0x16.
  EXPECT_EQ(cyc_present_palette_entry(0x31), 0x16);
  cyc_ppu_lines[239].mask = 0xA0;  // emphasis bits 1 and 3 -> 5
  // The emphasis is mask bits 5..7: 0xA0 gives 5, which selects the colour table block 0x16 | 5 <<
  // 6.
  EXPECT_EQ(cyc_present_palette_argb(0x11), cyc_palette.argb[0x16 | 5 << 6]);
  EXPECT_EQ(cyc_present_colour_argb(0x45), cyc_palette.argb[0x05 | 5 << 6]);
}

// Clears the state registry and the registration flag so the section count starts from zero, then
// turns off any capture an earlier test left on.
class BackgroundCapture : public PictureQueries {
 protected:
  void SetUp() override {
    PictureQueries::SetUp();
    cyc_registry_clear_for_tests();
    cyc_background_forget_registration_for_tests();
    cyc_background_enable(false);  // whatever an earlier test's frames switched on
  }
  // A payload that passes: "BG01", four delay-line bytes no larger than 63, then 61440
  // little-endian 16-bit picture values, each below 512 (i % 512).
  static std::vector<uint8_t> valid_payload() {
    std::vector<uint8_t> p(CYC_BACKGROUND_PAYLOAD_SIZE, 0);
    std::memcpy(p.data(), "BG01", 4);
    p[4] = 1, p[5] = 2, p[6] = 3, p[7] = 63;
    for (int i = 0; i < 61440; ++i) {
      const uint16_t v = static_cast<uint16_t>(i % 512);
      p[8 + 2 * i] = v & 0xFF;
      p[9 + 2 * i] = static_cast<uint8_t>(v >> 8);
    }
    return p;
  }
};

TEST_F(BackgroundCapture, RegistersItsSectionOnceAndRecordsWhileEnabled) {
  cyc_background_enable(true);
  cyc_background_enable(false);
  cyc_background_enable(true);
  // Enabling twice registers the section only once.
  ASSERT_EQ(cyc_state_section_count(), 1);
  EXPECT_STREQ(cyc_state_section_name(0), "cyc.background");
  EXPECT_EQ(cyc_state_section_validator(0), &cyc_background_validate);
  std::vector<uint32_t> out(61440, 0x12345678u);
  // Without a complete frame the conversion fails and leaves the output untouched.
  EXPECT_FALSE(cyc_background_to_argb(out.data()));  // no complete frame yet
  EXPECT_EQ(out[0], 0x12345678u);
  cyc_bg_capture.stage[3] = 0x2D;
  cyc_background_record_pixel(100, 2, 0);
  // The last argument is greyscale: 0x2D & 0x30 gives 0x20, and emphasis 2 appears in the index of
  // pixel 100 as 2 << 6.
  cyc_background_record_pixel(101, 0, 1);  // greyscale keeps the brightness bits
  // Recording the last pixel, 61439, completes the frame.
  cyc_background_record_pixel(61439, 0, 0);
  ASSERT_TRUE(cyc_background_to_argb(out.data()));
  EXPECT_EQ(out[100], cyc_palette.argb[0x2D | 2 << 6]);
  EXPECT_EQ(out[101], cyc_palette.argb[0x20]);
}

TEST_F(BackgroundCapture, SaveAndLoadRoundTrip) {
  std::vector<uint8_t> buf(CYC_BACKGROUND_PAYLOAD_SIZE);
  // With the capture off nothing is saved; once it is on, a buffer one byte short gives -1.
  EXPECT_EQ(cyc_background_save(buf.data(), static_cast<int>(buf.size())), 0);  // capture off: nothing
  cyc_background_enable(true);
  EXPECT_EQ(cyc_background_save(buf.data(), CYC_BACKGROUND_PAYLOAD_SIZE - 1), -1);
  const std::vector<uint8_t> p = valid_payload();
  ASSERT_EQ(cyc_background_load(p.data(), static_cast<int>(p.size())), 1);
  EXPECT_EQ(cyc_bg_capture.complete, 1);
  EXPECT_EQ(cyc_bg_capture.stage[3], 63);
  EXPECT_EQ(cyc_bg_capture.picture[511], 511);
  // A save returns exactly the payload size and reproduces the loaded bytes.
  ASSERT_EQ(cyc_background_save(buf.data(), static_cast<int>(buf.size())), CYC_BACKGROUND_PAYLOAD_SIZE);
  EXPECT_EQ(buf, p);
  // An empty section (a state saved with the capture off) leaves it incomplete.
  EXPECT_EQ(cyc_background_validate(nullptr, 0), 1);
  EXPECT_EQ(cyc_background_load(nullptr, 0), 1);
  EXPECT_EQ(cyc_bg_capture.complete, 0);
}

TEST_F(BackgroundCapture, MalformedPayloadsAreRefusedWithoutChange) {
  cyc_background_enable(true);
  const std::vector<uint8_t> good = valid_payload();
  std::vector<std::vector<uint8_t>> bad(4, good);
  // Each copy breaks one rule: a picture value of 512, a delay-line byte of 64, a wrong magic, or
  // a length one short. Each must be refused by both validate and load, with no change.
  bad[0][8 + 2 * 700] = 0x00, bad[0][9 + 2 * 700] = 0x02;  // value 512
  bad[1][6] = 64;                                          // delay-line byte 64
  bad[2][0] = 'X';                                         // magic
  bad[3].pop_back();                                       // length 122887
  for (size_t i = 0; i < bad.size(); ++i) {
    const int n = static_cast<int>(bad[i].size());
    EXPECT_EQ(cyc_background_validate(bad[i].data(), n), 0) << i;
    EXPECT_EQ(cyc_background_load(bad[i].data(), n), 0) << i;
    EXPECT_EQ(cyc_bg_capture.complete, 0) << i;
    EXPECT_EQ(cyc_bg_capture.picture[700], 0) << i;
  }
  // A null pointer with a nonzero length is refused.
  EXPECT_EQ(cyc_background_validate(nullptr, 5), 0);
  // While the capture is off every payload is accepted and ignored.
  cyc_background_enable(false);
  // While the capture is off, even a bad payload is accepted and ignored.
  EXPECT_EQ(cyc_background_validate(bad[2].data(), static_cast<int>(bad[2].size())), 1);
  EXPECT_EQ(cyc_background_load(bad[2].data(), static_cast<int>(bad[2].size())), 1);
}

TEST_F(PictureQueries, TileDrawingFlipsClipsAndHonoursTheBehindMap) {
  // Tile 1: left column value 1, right column value 2; only row 0 has value 3 at x 1.
  fx.tile(0, 1, 0x80, 0x01);
  // Setting bit 0x40 in both planes of row 0 makes x 1 of that row value 3.
  fx.chr[16 + 0] |= 0x40;
  fx.chr[16 + 8] |= 0x40;
  std::vector<uint32_t> out(16 * 16, 0);
  std::vector<uint8_t> behind(16 * 16, 0), cover(16 * 16, 0);
  cyc_present_draw_tile(out.data(), 16, 16, 4, 4, 16, 2, 0, nullptr, cover.data());
  // The colour index is palette times four plus the value: palette 2 gives 9 for value 1, 11 for
  // value 3 and 10 for value 2.
  EXPECT_EQ(out[4 * 16 + 4], cyc_present_palette_argb(9));
  EXPECT_EQ(out[4 * 16 + 5], cyc_present_palette_argb(11));
  EXPECT_EQ(out[5 * 16 + 5], 0u);  // transparent
  EXPECT_EQ(out[4 * 16 + 11], cyc_present_palette_argb(10));
  // The cover map marks only opaque pixels.
  EXPECT_EQ(cover[4 * 16 + 4], 1);
  EXPECT_EQ(cover[5 * 16 + 5], 0);
  std::fill(out.begin(), out.end(), 0);
  cyc_present_draw_tile(out.data(), 16, 16, 0, 0, 16, 0, 3, nullptr, nullptr);  // both flips
  // Both flips move row 0, x 1 to row 7, x 6.
  EXPECT_EQ(out[7 * 16 + 6], cyc_present_palette_argb(3));
  EXPECT_EQ(out[0], cyc_present_palette_argb(2));
  std::fill(out.begin(), out.end(), 0);
  behind[0] = 1;
  // Drawn 7 pixels off the left edge, only the tile's right column lands at x 0; with flag 4 the
  // behind map blocks it on row 0, but it is drawn on row 1.
  cyc_present_draw_tile(out.data(), 16, 16, -7, 0, 16, 0, 4, behind.data(), nullptr);  // clipped left
  EXPECT_EQ(out[0], 0u);
  EXPECT_EQ(out[16], cyc_present_palette_argb(2));
}

TEST_F(PictureQueries, SpriteDrawingOrderLeftColumnsAndCallback) {
  fx.tile(0, 2, 0xFF, 0x00);  // value 1 everywhere
  PresentFixture::sprite(0, 9, 2, 0, 4);  // slot 0 drawn last: wins
  PresentFixture::sprite(1, 9, 2, 1, 6);
  cyc_ppu_lines[10].mask = 0x18;  // first line of both: sprites on, left columns hidden
  for (int l = 11; l < 18; ++l) cyc_ppu_lines[l].mask = 0x1C;
  std::vector<uint32_t> out(256 * 240, 0);
  cyc_present_draw_sprites(out.data(), 256, 240, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(out[10 * 256 + 7], 0u);  // hidden left column on line 10
  EXPECT_EQ(out[10 * 256 + 8], cyc_present_palette_argb(17));
  EXPECT_EQ(out[11 * 256 + 4], cyc_present_palette_argb(17));
  EXPECT_EQ(out[11 * 256 + 13], cyc_present_palette_argb(21));
  EXPECT_EQ(out[18 * 256 + 8], 0u);
  // A callback that refuses slot 0 and moves slot 1 by 100.
  std::fill(out.begin(), out.end(), 0);
  // Returning 0 skips the slot; otherwise draw_x may be moved before drawing.
  auto filter = [](int32_t slot, int32_t x, int32_t line, int32_t* draw_x, void*, const CycPpuLine*) -> int {
    if (slot == 0) return 0;
    *draw_x += 100;
    return 1;
  };
  cyc_present_draw_sprites(out.data(), 256, 12, 0, nullptr, filter, nullptr);
  EXPECT_EQ(out[10 * 256 + 106], cyc_present_palette_argb(21));  // moved: left mask no longer applies
  EXPECT_EQ(out[11 * 256 + 113], cyc_present_palette_argb(21));
  EXPECT_EQ(out[12 * 256 + 110], 0u);  // height limit
  EXPECT_EQ(out[11 * 256 + 4], 0u);
}

}  // namespace
