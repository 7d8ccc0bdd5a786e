// Playfield analysis after each frame over synthetic line records, the camera
// smoother's numbers, the dropped-sprite redraw and the glide tracker.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "driver/run_program.h"
#include "frontend/game_analysis.h"
#include "frontend/game_module.h"
#include "frontend/game_settings.h"
#include "frontend/picture_queries.h"
#include "present_fixture.h"

namespace {

class Analysis : public ::testing::Test {
 protected:
  PresentFixture fx;
  void SetUp() override {
    fx.install();
    cfd_settings_reset_for_tests();
    cfd_power_on(nullptr);
  }
  void TearDown() override {
    fx.uninstall();
    cfd_settings_reset_for_tests();
  }
  // A playfield scrolled to (sx, sy) on lines [first, end), a status bar below
  // it scrolled to (0, 400) whose lines also continue each other.
  static void frame(int sx, int sy, int first, int end) {
    for (int y = 0; y < 240; ++y) {
      if (y < first) cyc_ppu_lines[y] = PresentFixture::scrolled(0, 300 + y);
      else if (y < end) cyc_ppu_lines[y] = PresentFixture::scrolled(sx, (sy + y - first) % 480);
      else cyc_ppu_lines[y] = PresentFixture::scrolled(0, (400 + y - end) % 480);
    }
  }
};

TEST_F(Analysis, BandAndSteadyHudLine) {
  frame(0, 0, 8, 192);
  cfd_post_frame(nullptr);
  EXPECT_EQ(cfd_analysis.band_start, 8);
  EXPECT_EQ(cfd_analysis.band_end, 192);
  EXPECT_EQ(cfd_analysis.steady_line, 192);
  frame(0, 0, 8, 190);  // the split wobbles up by two lines for a frame
  cfd_post_frame(nullptr);
  EXPECT_EQ(cfd_analysis.band_end, 190);
  EXPECT_EQ(cfd_analysis.steady_line, 192);
  frame(0, 0, 8, 150);  // a real move of the split
  cfd_post_frame(nullptr);
  EXPECT_EQ(cfd_analysis.steady_line, 150);
  // A playfield that runs to the bottom of the picture has no status bar.
  frame(0, 0, 8, 240);
  cfd_post_frame(nullptr);
  EXPECT_EQ(cfd_analysis.band_start, -1);
  EXPECT_EQ(cfd_analysis.steady_line, -1);
  EXPECT_EQ(cfd_analysis.smooth_x.active, 0);
  EXPECT_EQ(cfd_analysis.hud_fill, 0);
}

TEST_F(Analysis, ScrollLogLinesAndOffFrames) {
  const std::string path = ::testing::TempDir() + "cfd_analysis_scroll.log";
  char why[200] = "";
  ASSERT_TRUE(cfd_parse_option(nullptr, "--scroll-log", path.c_str(), why, sizeof why)) << why;
  cfd_power_on(nullptr);
  frame(510, 20, 8, 192);
  cfd_post_frame(nullptr);
  frame(2, 20, 8, 192);  // across the nametable wrap: +4
  cfd_post_frame(nullptr);
  EXPECT_EQ(cfd_analysis.prev_scroll_x, 2);
  cyc_ppu_lines[100].mask = 0x10;  // the sample line shows no background
  cfd_post_frame(nullptr);
  const std::string log = read_whole(path);
  EXPECT_NE(log.find("# power on\n"), std::string::npos);
  // The band's top line shows playfield row 20 of the lower nametable pair: 20.
  EXPECT_NE(log.find("\n     0   510   +0     0    0    -1    -1  +0   20   +0  +0  192     0  1\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("\n     1     2   +4     0    0    -1    -1  +0   20   +0  +0  192     0  1\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("\n     2  off\n"), std::string::npos) << log;
  cfd_state_loaded(nullptr);
  EXPECT_NE(read_whole(path).find("# state loaded at frame 3\n"), std::string::npos);
  cfd_settings_reset_for_tests();
  std::remove(path.c_str());
}

TEST_F(Analysis, CameraStepsOfTwoEveryOtherFrameSettleToOnePixelPerStep) {
  CfdSmoother s{};
  cfd_smoother_configure(&s, 3, false);
  cfd_smoother_reset(&s);
  EXPECT_EQ(camera_smoother(&s, true, 2), 0);  // a fresh smoother only wakes up
  EXPECT_EQ(s.active, 1);
  for (int i = 0; i < 200; ++i) {
    const int32_t out = camera_smoother(&s, true, i % 2 ? 0 : 2);
    ASSERT_GE(out, -3);
    ASSERT_LE(out, 3);
    ASSERT_LE(std::fabs(s.target - s.position), 6.0);
  }
  EXPECT_NEAR(s.velocity, 1.0, 1e-9);
  // A scene cut resets the smoother but keeps it running.
  EXPECT_EQ(camera_smoother(&s, true, 17), 0);
  EXPECT_EQ(s.active, 1);
  EXPECT_EQ(s.fill, 0);
  EXPECT_EQ(s.target, 0.0);
  camera_smoother(&s, true, 2);
  EXPECT_EQ(s.fill, 1);
  EXPECT_EQ(camera_smoother(&s, false, 2), 0);
  EXPECT_EQ(s.active, 0);
}

TEST_F(Analysis, MovingAgainAfterARestStartsFromHalfSpeed) {
  for (bool ease : {false, true}) {
    CfdSmoother s{};
    cfd_smoother_configure(&s, 3, ease);
    cfd_smoother_reset(&s);
    camera_smoother(&s, true, 0);
    for (int i = 0; i < 8; ++i) camera_smoother(&s, true, 0);
    camera_smoother(&s, true, 2);
    EXPECT_EQ(s.fill, 9);
    EXPECT_EQ(s.index, 9);
    // Eight samples of 1 and the move of 2; with ease the speed may only grow
    // by 2.25 / (2 x margin) from rest.
    EXPECT_NEAR(s.velocity, ease ? 0.375 : 10.0 / 9.0, 1e-9) << ease;
    EXPECT_NEAR(s.position, s.target - 2 + s.velocity, 1e-9);
  }
  CfdSmoother z{};
  cfd_smoother_reset(&z);  // a margin never configured becomes 3
  EXPECT_EQ(z.margin, 3);
  EXPECT_EQ(z.max_step, 1e9);
}

TEST_F(Analysis, CountModeCountsThePixelsOfTheDroppedSprites) {
  fx.tile(0, 1, 0xF0, 0x00);  // four opaque pixels per row
  for (int i = 0; i < 12; ++i) PresentFixture::sprite(i, 49, 1, 0, i * 6);  // overlapping pairs
  EXPECT_EQ(cfd_sprite_redraw(50, 58, false), 0);
  EXPECT_EQ(cfd_console_sprite_map[50 * 256 + 0], 1);
  EXPECT_EQ(cfd_console_sprite_map[50 * 256 + 45], 1);  // the eighth sprite (x 42)
  EXPECT_EQ(cfd_console_sprite_map[50 * 256 + 48], 0);  // the ninth is the console's drop
  // Sprites 8..11 at x 48, 54, 60, 66: 4 pixels each, none overlapping, 8 lines.
  EXPECT_EQ(cfd_sprite_redraw(50, 58, true), 4 * 4 * 8);
  EXPECT_EQ(cfd_dropped_map[50 * 256 + 48], 1);
  EXPECT_EQ(cfd_dropped_colour[50 * 256 + 48], cyc_present_palette_argb(17));
  // Wider sprites overlap: each pixel counts once.
  fx.tile(0, 1, 0xFF, 0x00);
  EXPECT_EQ(cfd_sprite_redraw(50, 51, true), 26);  // columns 48..73
  // Behind-priority console sprites mark only where the background is clear.
  PresentFixture::sprite(0, 49, 1, 0x20, 0);
  cyc_ppu_bg_opaque[50 * 256 + 2] = 1;
  cfd_sprite_redraw(50, 51, false);
  EXPECT_EQ(cfd_console_sprite_map[50 * 256 + 1], 1);  // sprite 1 is not behind
  PresentFixture::sprite(1, 200, 1, 0, 6);
  cfd_sprite_redraw(50, 51, false);
  EXPECT_EQ(cfd_console_sprite_map[50 * 256 + 2], 0);
  EXPECT_EQ(cfd_console_sprite_map[50 * 256 + 3], 1);
}

class Glide : public Analysis {
 protected:
  // A character of two sprites side by side at (x, y), and the camera at sx.
  static void character(int x, int y) {
    PresentFixture::sprite(10, y, 4, 1, x);
    PresentFixture::sprite(11, y, 5, 1, x + 8);
  }
  void step(int sx, int x, int y) {
    frame(sx, 0, 8, 192);
    character(x, y);
    cfd_post_frame(nullptr);
  }
  static const CfdGlideGroup& group() { return cfd_analysis.glide.groups[0]; }
};

TEST_F(Glide, AGroupThatMovedCarriesItsOffsetUntilItRests) {
  step(0, 100, 80);
  step(0, 100, 80);
  ASSERT_EQ(cfd_analysis.glide.group_count, 1);
  EXPECT_EQ(group().previous, 0);
  EXPECT_EQ(group().offset_x, 0.0);
  step(0, 102, 80);  // moved 2 right
  EXPECT_EQ(group().offset_x, 2.0);
  EXPECT_EQ(group().age, 0);
  EXPECT_EQ(group().active, 1);
  step(0, 102, 80);
  EXPECT_EQ(group().age, 1);
  EXPECT_EQ(group().offset_x, 2.0);
  step(0, 104, 80);  // the game's next 30 Hz step: the old offset is used up
  EXPECT_EQ(group().offset_x, 2.0);
  EXPECT_EQ(group().age, 0);
  // The camera's own movement is not the character's: the catch-up goes on.
  step(6, 98, 80);
  EXPECT_EQ(group().offset_x, 2.0);
  EXPECT_EQ(group().age, 1);
  // A jump of more than eight pixels is not glided.
  step(6, 108, 80);
  EXPECT_EQ(group().offset_x, 10.0);
  EXPECT_EQ(group().active, 0);
}

TEST_F(Glide, DisagreeingSpritesAndCrowdsDoNotGlide) {
  step(0, 100, 80);
  // One sprite moves right, the other left: 50 % agree, below 70 %.
  frame(0, 0, 8, 192);
  PresentFixture::sprite(10, 80, 4, 1, 102);
  PresentFixture::sprite(11, 80, 5, 1, 106);
  cfd_post_frame(nullptr);
  EXPECT_EQ(group().active, 0);
  EXPECT_EQ(group().offset_x, 0.0);
  EXPECT_EQ(group().previous, -1);
  // Sixty sprites on screen: the frame is not tracked.
  for (int i = 0; i < 60; ++i) PresentFixture::sprite(i, 20 + i, 9, 0, 3 * i);
  frame(0, 0, 8, 192);
  cfd_post_frame(nullptr);
  EXPECT_EQ(cfd_analysis.glide.valid, 0);
  EXPECT_EQ(cfd_analysis.glide.sprite_count, 0);
  // With character glide off nothing is tracked either.
  cfd_live.char_glide = 0;
  std::memset(cyc_ppu.oam, 0xFF, sizeof cyc_ppu.oam);
  step(0, 100, 80);
  EXPECT_EQ(cfd_analysis.glide.valid, 0);
}

TEST_F(Glide, SpriteOrderAlternatesWhenBothEndsAreUsed) {
  frame(0, 0, 8, 192);
  PresentFixture::sprite(0, 50, 1, 0, 10);
  cfd_post_frame(nullptr);
  EXPECT_EQ(cfd_analysis.sprite_order, 0);  // only slot 0 in use
  PresentFixture::sprite(63, 50, 1, 0, 10);
  cfd_post_frame(nullptr);
  const uint8_t first = cfd_analysis.sprite_order;
  cfd_post_frame(nullptr);
  EXPECT_NE(cfd_analysis.sprite_order, first);
  PresentFixture::sprite(0, 0xFF, 1, 0, 10);
  cfd_post_frame(nullptr);
  EXPECT_EQ(cfd_analysis.sprite_order, 1);  // only slot 63 in use
}

}  // namespace
