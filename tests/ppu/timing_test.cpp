// Frame geometry, vertical blank and the $2002 race, the line records and the
// delayed effects of the mask and address writes, stepped without a CPU.
#include <gtest/gtest.h>

#include "ppu_fixture.h"

namespace {

// Dots from one frame end (line 241 dot 1) to the next.
uint64_t dots_to_next_frame_end() {
  cyc_run.frame_done = 0;
  uint64_t n = 0;
  do {
    ppu_finish_dot();
    ppu_step_dot();
    ++n;
  } while (!cyc_run.frame_done);
  return n;
}

}  // namespace

TEST(PpuFrame, LengthWithRenderingOffAndOn) {
  ppu_fixture_power_on();
  ppu_fixture_run_to(241, 1);
  EXPECT_EQ(dots_to_next_frame_end(), 89342u);
  EXPECT_EQ(dots_to_next_frame_end(), 89342u);

  ppu_fixture_write(1, 0x08);  // background on
  uint64_t a = dots_to_next_frame_end(), b = dots_to_next_frame_end();
  EXPECT_EQ(a + b, 89341u + 89342u);
  EXPECT_NE(a, b);  // odd frames lose dot 0 of line 0
  EXPECT_EQ(dots_to_next_frame_end(), a);
}

TEST(PpuFrame, PalFramesNeverSkip) {
  ppu_fixture_power_on(0, true);
  ppu_fixture_write(1, 0x18);
  ppu_fixture_run_to(241, 1);
  EXPECT_EQ(dots_to_next_frame_end(), 341u * 312u);
  EXPECT_EQ(dots_to_next_frame_end(), 341u * 312u);
}

TEST(PpuFrame, ExtraScanlinesRepeatThePostRenderLine) {
  ppu_fixture_power_on();
  ppu_fixture_run_to(241, 1);
  cyc_extra.scanlines = 20;
  EXPECT_EQ(dots_to_next_frame_end(), 89342u + 20u * 341u);
  EXPECT_EQ(cyc_ppu.scanline, 241);
}

TEST(PpuFrame, CallbackLineStopsWhenTheLineBegins) {
  ppu_fixture_power_on();
  cyc_run.callback_line = 100;
  while (!cyc_run.callback_due) ppu_fixture_dots(1);
  EXPECT_EQ(cyc_ppu.scanline, 100);
  EXPECT_EQ(cyc_ppu.dot, 0);
  EXPECT_EQ(cyc_run.stop, 1);
}

TEST(PpuVblank, FlagSetsAtLine241Dot1AndClearsAtPreRender) {
  ppu_fixture_power_on();
  ppu_fixture_run_to(241, 0);
  EXPECT_EQ(cyc_ppu.vblank, 0);
  ppu_finish_dot();
  ppu_step_dot();
  EXPECT_EQ(cyc_ppu.vblank, 1);
  EXPECT_EQ(cyc_run.frame_done, 1);
  ppu_finish_dot();
  ppu_fixture_run_to(261, 1);
  EXPECT_EQ(cyc_ppu.vblank, 0);
  EXPECT_EQ(cyc_ppu.can_s0hit, 1);
}

// A $2002 read samples the flag before the next first half clears it.
TEST(PpuVblank, StatusReadRace) {
  struct Case {
    int read_at_dot;  // the read happens after the second half of (241, this dot)
    uint8_t bit7;
    uint8_t flag_after;
  };
  // The first half that follows the read is that of dot read_at_dot + 1.
  const Case cases[] = {{-1, 0, 1}, {0, 0, 0}, {1, 1, 0}};
  for (const Case& c : cases) {
    ppu_fixture_power_on();
    if (c.read_at_dot < 0) ppu_fixture_run_to(240, 340);
    else ppu_fixture_run_to(241, static_cast<uint16_t>(c.read_at_dot));
    ppu_finish_dot();
    const uint8_t status = ppu_read_register(0x2002);
    EXPECT_EQ(status >> 7, c.bit7) << "read after dot " << c.read_at_dot;
    ppu_fixture_dots(3);
    EXPECT_EQ(cyc_ppu.vblank, c.flag_after) << "read after dot " << c.read_at_dot;
  }
}

TEST(PpuLines, RecordWrittenAtDot1) {
  ppu_fixture_power_on();
  ppu_fixture_write(0, 0x38);  // sprite table, background table, 8x16
  ppu_fixture_write(1, 0xE7);  // emphasis, left columns, greyscale; background/sprites off
  ppu_fixture_dots(20);
  cyc_ppu.v = 0x1234;
  cyc_ppu.fine_x = 5;
  ppu_fixture_run_to(10, 1);
  const CycPpuLine& l = cyc_ppu_line_states()[10];
  EXPECT_EQ(l.v, 0x1234);
  EXPECT_EQ(l.fine_x, 5);
  EXPECT_EQ(l.tables, 0x38);
  EXPECT_EQ(l.mask, 0x07 | (7 << 5));
  EXPECT_EQ(l.zero, 0);
}

TEST(PpuMask, EnableDelayIsTwoFirstHalvesAtEveryAlignment) {
  for (uint8_t align = 0; align < 4; ++align) {
    ppu_fixture_power_on(align);
    ppu_fixture_run_to(100, 10);
    ppu_finish_dot();
    ppu_fixture_write(1, 0x18);
    int halves = 0;
    while (!cyc_ppu.show_bg) {
      ppu_step_dot();
      ++halves;
      ppu_finish_dot();
    }
    EXPECT_EQ(halves, 2) << "alignment " << int(align);
    EXPECT_EQ(cyc_ppu.instant_spr, 1);
  }
}

// The odd frame's dot is skipped when rendering is on as the pre-render line's
// dot 339 ends, not a dot later: a $2001 write whose two-half delay runs out
// in the first half of dot 340 comes too late to start (or stop) the skip.
TEST(PpuFrame, OddFrameSkipIsDecidedWhenPrerenderDot339Ends) {
  struct Case {
    uint16_t write_after_dot;  // the write follows this dot of the pre-render line
    bool enable;               // rendering off -> on, or on -> off
    bool skipped;
  };
  const Case cases[] = {
      {337, true, true},    // on from the first half of dot 340
      {338, true, false},   // on only after that half
      {337, false, false},  // off in time: a full frame
      {338, false, true},   // still on when the skip is decided
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "write after dot " << c.write_after_dot << (c.enable ? ", on" : ", off"));
    ppu_fixture_power_on();
    ppu_fixture_write(1, c.enable ? 0x00 : 0x08);
    do {
      ppu_fixture_run_to(261, c.write_after_dot);
      ppu_finish_dot();
    } while (!cyc_ppu.odd_frame);
    ppu_fixture_write(1, c.enable ? 0x08 : 0x00);
    ppu_fixture_run_to(0, 1);
    EXPECT_EQ(cyc_ppu.skipped_dot == 1, c.skipped);
    ppu_fixture_dots(2);
    EXPECT_EQ(cyc_ppu.skipped_dot, 0);
  }
}
