// The module's picture: when it hands the compositor's picture back, its size,
// the band shift under a fixed status bar, the no-sprite-limit layer and glide.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/game_analysis.h"
#include "frontend/game_hooks.h"
#include "frontend/game_compose.h"
#include "frontend/game_module.h"
#include "frontend/game_settings.h"
#include "frontend/picture_queries.h"
#include "frontend/present_compositor.h"
#include "present_fixture.h"

namespace {

constexpr uint8_t kLeft = 0x21, kRight = 0x2A, kHud = 0x16;  // background colours

class Compose : public ::testing::Test {
 protected:
  PresentFixture fx;
  void SetUp() override {
    fx.install();
    cyc_present_reset_for_tests();
    cfd_settings_reset_for_tests();
    cfd_compose_forget_layer();
    for (int i = 0; i < 32; ++i) cyc_ppu.palette[i] = 0x0F;
    cyc_ppu.palette[17] = 0x05;  // sprite palette 0
    cyc_ppu.palette[21] = 0x19;  // sprite palette 1
    fx.tile(0, 1, 0xFF, 0x00);   // a solid 8 x 8 sprite of value 1
    cfd_power_on(nullptr);
  }
  void TearDown() override {
    fx.uninstall();
    cfd_settings_reset_for_tests();
    cyc_present_reset_for_tests();
  }
  static void live(int32_t scale, int32_t crop, int32_t smooth, int32_t hud, int32_t unlimit, int32_t glide) {
    cfd_live.present_scale = scale;
    cfd_live.crop_top = cfd_live.crop_bottom = cfd_live.crop_left = cfd_live.crop_right = crop;
    cfd_live.smooth = smooth;
    cfd_live.hud_fix = hud;
    cfd_live.no_sprite_limit = unlimit;
    cfd_live.char_glide = glide;
  }
  // One machine frame: playfield on lines 8..191 (left half kLeft, right half
  // kRight), status bar kHud below; the console picture draws the first eight
  // sprites of each line the way the console would.
  // Another frame (other): the playfield halves exchanged and the status bar
  // from line 176.
  static void run_frame(bool other = false) {
    lines(other);
    cfd_post_frame(nullptr);
    paint(other);
  }
  static void lines(bool other) {
    const int bar = other ? 176 : 192;
    for (int y = 0; y < 240; ++y)
      cyc_ppu_lines[y] = y < 8     ? PresentFixture::scrolled(0, 300 + y)
                         : y < bar ? PresentFixture::scrolled(0, y - 8)
                                   : PresentFixture::scrolled(0, 400 + y);
  }
  // The machine's pictures of a frame.
  static void paint(bool other) {
    const int bar = other ? 176 : 192;
    for (int i = 0; i < 256 * 240; ++i) {
      const int x = i % 256, y = i / 256;
      const uint16_t bg = y >= bar ? kHud : (x < 128) != other ? kLeft : kRight;
      cyc_bg_capture.picture[i] = bg;
      cyc_ppu_picture[i] = bg;
    }
    cyc_bg_capture.complete = 1;
    for (int y = 0; y < 240; ++y) {
      int drawn = 0;
      for (int s = 0; s < 64 && drawn < 8; ++s) {
        const uint8_t* e = cyc_ppu.oam + s * 4;
        if (e[0] > 238 || y - (e[0] + 1) < 0 || y - (e[0] + 1) >= 8) continue;
        for (int p = 0; p < 8 && e[3] + p < 256; ++p)
          cyc_ppu_picture[y * 256 + e[3] + p] = cyc_ppu.palette[16 + (e[2] & 3) * 4 + 1];
        ++drawn;
      }
    }
    cyc_present_invalidate();
  }
  static const uint32_t* compose(int32_t* w, int32_t* h) { return compose_picture_hook(nullptr, w, h); }
  static uint32_t colour(uint8_t c) { return cyc_present_colour_argb(c); }
};

TEST_F(Compose, EverythingOffAtScaleOneHandsBackTheCompositorsPicture) {
  live(1, 0, 0, 0, 0, 0);
  run_frame();
  int32_t w = 0, h = 0;
  EXPECT_EQ(compose(&w, &h), nullptr);
  // Cropping alone is plain mode: the console picture cut and scaled.
  live(2, 8, 0, 0, 0, 0);
  const uint32_t* p = compose(&w, &h);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(w, 480);
  EXPECT_EQ(h, 448);
  EXPECT_EQ(p[0], colour(kLeft));
  EXPECT_EQ(p[(192 - 8) * 2 * 480], colour(kHud));
  // A crop that leaves nothing gives no picture.
  live(1, 64, 0, 0, 0, 0);
  cfd_live.crop_left = cfd_live.crop_right = 128;
  EXPECT_EQ(compose(&w, &h), nullptr);
}

TEST_F(Compose, DefaultSettingsGiveThe936By876Picture) {
  run_frame();
  int32_t w = 0, h = 0;
  ASSERT_NE(compose(&w, &h), nullptr);
  EXPECT_EQ(w, (256 - 11 - 11) * 4);
  EXPECT_EQ(h, (240 - 11 - 10) * 4);
  EXPECT_EQ(w, 936);
  EXPECT_EQ(h, 876);
  present_set_mode(1);  // a widescreen width is the compositor's alone
  EXPECT_EQ(compose(&w, &h), nullptr);
}

TEST_F(Compose, NoSpriteLimitShowsEveryFlickeringSprite) {
  for (int i = 0; i < 12; ++i) PresentFixture::sprite(i, 49, 1, 0, 10 + i * 16);
  PresentFixture::sprite(12, 99, 1, 0, 60);  // two overlapping sprites
  PresentFixture::sprite(13, 99, 1, 1, 60);
  live(1, 0, 0, 0, 1, 0);
  run_frame();
  int32_t w = 0, h = 0;
  const uint32_t* p = compose(&w, &h);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(w, 256);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(p[50 * 256 + 10 + i * 16], colour(0x05)) << i;
  // Only low slots are in use: the fixed order runs from slot 63 down, so the
  // later slot is the earlier one in it and wins.
  EXPECT_EQ(p[100 * 256 + 60], colour(0x19));
  // Keeping the limit (here the steady HUD line asks for the layer): the eight the console drew.
  cfd_compose_forget_layer();
  live(1, 0, 0, 1, 0, 0);
  p = compose(&w, &h);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(p[50 * 256 + 10 + i * 16], colour(i < 8 ? 0x05 : kRight)) << i;
}

// A state loaded between frames (the game paused) keeps the frame counter; the
// next picture is still the loaded machine's in every mode, not one built
// before the load: its background, its sprites, its band.
TEST_F(Compose, TheFirstPictureAfterAStateLoadIsTheLoadedOne) {
  cyc_game_hooks_replace(cfd_game_hooks());  // the game's own module presents
  cyc_game_set_for_image(true);
  // plain, the layer for the steady HUD line, the unlimited layer, glide
  for (const int32_t mode : {0, 1, 2, 3}) {
    live(2, 8, 0, mode == 1, mode == 2, mode == 3);
    cfd_power_on(nullptr);
    PresentFixture::sprite(0, 59, 1, 0, 40);
    // Ten on a line the other frame's status bar covers: the console drew eight.
    for (int i = 1; i <= 10; ++i) PresentFixture::sprite(i, 179, 1, 0, i * 20);
    run_frame();
    run_frame();  // glide has a frame before
    int32_t w = 0, h = 0;
    const uint32_t* p = compose(&w, &h);
    ASSERT_NE(p, nullptr);
    const std::vector<uint32_t> saved(p, p + w * h);
    PresentFixture::sprite(0, 99, 1, 0, 90);  // the game runs on
    run_frame(true);
    p = compose(&w, &h);
    ASSERT_NE(std::vector<uint32_t>(p, p + w * h), saved) << mode;
    // The saved machine comes back: object memory, line records, pictures.
    PresentFixture::sprite(0, 59, 1, 0, 40);
    lines(false);
    paint(false);
    cyc_game_state_loaded();
    p = compose(&w, &h);
    ASSERT_EQ(size_t(w) * h, saved.size()) << mode;
    EXPECT_TRUE(std::vector<uint32_t>(p, p + w * h) == saved) << "mode " << mode;
  }
}

TEST_F(Compose, SmoothingShiftsTheSceneryUnderAFixedStatusBarAndSprites) {
  PresentFixture::sprite(0, 59, 1, 0, 40);
  live(4, 0, 1, 1, 1, 0);
  run_frame();
  cfd_analysis.smooth_x.raw_offset = 1.25;
  cfd_analysis.smooth_x.next_motion = 0;
  int32_t w = 0, h = 0;
  const uint32_t* p = compose(&w, &h);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(w, (256 - 6) * 4);
  auto at = [&](int line, int col) { return p[((line - 3) * 4) * w + col]; };
  // Crop 3 (the margin) on the left: source column 128 starts at output 500.
  EXPECT_EQ(at(30, 504), colour(kLeft));  // the band, 1.25 x 4 = 5 pixels to the right
  EXPECT_EQ(at(30, 505), colour(kRight));
  EXPECT_EQ(at(200, 499), colour(kHud));  // the status bar does not move
  EXPECT_EQ(at(200, 500), colour(kHud));
  EXPECT_EQ(at(60, 147), colour(kLeft));  // nor do the sprites (scenery only)
  EXPECT_EQ(at(60, 148), colour(0x05));
  EXPECT_EQ(at(60, 179), colour(0x05));
  EXPECT_EQ(at(60, 180), colour(kLeft));
  // Between machine frames the band moves on by the expected motion.
  cfd_analysis.smooth_x.next_motion = 1.0;
  cfd_set_present_fraction(nullptr, 0.5);
  p = compose(&w, &h);
  EXPECT_EQ(at(30, 502), colour(kLeft));
  EXPECT_EQ(at(30, 503), colour(kRight));
}

TEST_F(Compose, GlideDrawsACharacterBehindItsTruePlaceForTwoFrames) {
  live(4, 0, 0, 0, 0, 1);
  auto first_sprite_column = [](const uint32_t* p, int32_t w, int line) {
    for (int i = 0; i < w; ++i)
      if (p[line * 4 * w + i] == cyc_present_colour_argb(0x05)) return i;
    return -1;
  };
  PresentFixture::sprite(0, 79, 1, 0, 100);
  run_frame();
  run_frame();
  PresentFixture::sprite(0, 79, 1, 0, 102);  // the character steps 2 pixels right
  run_frame();
  int32_t w = 0, h = 0;
  const uint32_t* p = compose(&w, &h);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(first_sprite_column(p, w, 80), 408 - 8);
  cfd_set_present_fraction(nullptr, 0.5);
  p = compose(&w, &h);
  EXPECT_EQ(first_sprite_column(p, w, 80), 408 - 6);
  run_frame();  // the next frame: no move
  p = compose(&w, &h);
  EXPECT_EQ(first_sprite_column(p, w, 80), 408 - 4);
  run_frame();
  p = compose(&w, &h);
  EXPECT_EQ(first_sprite_column(p, w, 80), 408);
}

}  // namespace
