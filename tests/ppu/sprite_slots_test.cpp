// The eight sprite slots as the shifters and the priority scan see them, with x
// counters and patterns at byte edges (0, 1, 0x7F, 0x80, 0xFF) where word-wide
// slot arithmetic would carry into a neighbour.
#include <gtest/gtest.h>

#include <cstring>

#include "ppu_fixture.h"

namespace {

// Mirrors the record's spr_x, spr_lo and spr_hi arrays slot for slot; attributes are kept out and
// set apart where a test needs them.
struct Slots {
  uint8_t x[8], lo[8], hi[8];
};

// Only these three arrays are overwritten; spr_attr and every other field keep what mid_line and
// the test left.
void set_slots(const Slots& s) {
  std::memcpy(cyc_ppu.spr_x, s.x, 8);
  std::memcpy(cyc_ppu.spr_lo, s.lo, 8);
  std::memcpy(cyc_ppu.spr_hi, s.hi, 8);
}

// Mid-line on a visible line with the given mask; nothing else running.
void mid_line(bool bg, bool spr, bool skipped) {
  // Power-on first so each case starts from the same record; scanline 10, dot 100 puts the slots
  // mid-line on a visible line.
  ppu_fixture_power_on();
  cyc_ppu.scanline = 10;
  cyc_ppu.dot = 100;
  cyc_ppu.show_bg = bg;
  cyc_ppu.show_spr = spr;
  // Both left-column flags on so that clipping of the first eight pixels cannot hide a sprite in
  // the compose test.
  cyc_ppu.show_bg8 = cyc_ppu.show_spr8 = 1;
  cyc_ppu.skipped_dot = skipped;
}

// Counters and patterns at byte edges. Slot 0 (x 0, lo 0x80, hi 0x01) shifts to lo 0x00, hi 0x02:
// the lost top bit must not carry elsewhere. Slot 5 (x 0xFF) must count down to 0xFE without
// borrowing.
const Slots kEdges = {{0, 1, 0x7F, 0x80, 0x81, 0xFF, 0, 2},
                      {0x80, 0xFF, 0x01, 0x80, 0xFF, 0xFF, 0x7F, 0x00},
                      {0x01, 0x80, 0xFF, 0x7F, 0x00, 0xFF, 0xC0, 0x81}};

struct ShiftCase {
  const char* what;
  bool bg, spr, skipped;
  Slots want;
};

// Counters that are not 0 drop by one (1 becomes 0, 0x80 becomes 0x7F), and only slots already at
// 0 shift their patterns. On the skipped dot it is the other way round: all eight patterns shift
// (0x7F to 0xFE) and no counter moves.
const ShiftCase kShiftCases[] = {
    {"rendering: slots at x = 0 shift, the others count down", true, false, false,
     {{0, 0, 0x7E, 0x7F, 0x80, 0xFE, 0, 1},
      {0x00, 0xFF, 0x01, 0x80, 0xFF, 0xFF, 0xFE, 0x00},
      {0x02, 0x80, 0xFF, 0x7F, 0x00, 0xFF, 0x80, 0x81}}},
    {"sprites only count as rendering too", false, true, false,
     {{0, 0, 0x7E, 0x7F, 0x80, 0xFE, 0, 1},
      {0x00, 0xFF, 0x01, 0x80, 0xFF, 0xFF, 0xFE, 0x00},
      {0x02, 0x80, 0xFF, 0x7F, 0x00, 0xFF, 0x80, 0x81}}},
    {"skipped dot: every pattern shifts, counters wait", true, true, true,
     {{0, 1, 0x7F, 0x80, 0x81, 0xFF, 0, 2},
      {0x00, 0xFE, 0x02, 0x00, 0xFE, 0xFE, 0xFE, 0x00},
      {0x02, 0x00, 0xFE, 0xFE, 0x00, 0xFE, 0x80, 0x02}}},
    {"rendering off: non-zero counters count down, patterns stay", false, false, false,
     {{0, 0, 0x7E, 0x7F, 0x80, 0xFE, 0, 1},
      {0x80, 0xFF, 0x01, 0x80, 0xFF, 0xFF, 0x7F, 0x00},
      {0x01, 0x80, 0xFF, 0x7F, 0x00, 0xFF, 0xC0, 0x81}}},
    {"rendering off on the skipped dot: nothing moves", false, false, true, kEdges},
};

// Compares all three bytes of every slot, naming the slot so a carry into a neighbour shows where
// it landed.
void expect_slots(const Slots& want, const char* what) {
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(cyc_ppu.spr_x[i], want.x[i]) << what << ", slot " << i;
    EXPECT_EQ(cyc_ppu.spr_lo[i], want.lo[i]) << what << ", slot " << i;
    EXPECT_EQ(cyc_ppu.spr_hi[i], want.hi[i]) << what << ", slot " << i;
  }
}

}  // namespace

// mid_line powers on again for each case, so no case inherits slots shifted by the one before.
TEST(PpuSpriteSlots, ShiftersPerSlot) {
  for (const ShiftCase& c : kShiftCases) {
    mid_line(c.bg, c.spr, c.skipped);
    set_slots(kEdges);
    ppu_shift_sprites();
    expect_slots(c.want, c.what);
  }
  // Zero counters with zero patterns: shifting keeps them 0, and a counter at 0 must not wrap to
  // 0xFF.
  mid_line(true, true, false);
  set_slots(Slots{});
  ppu_shift_sprites();
  expect_slots(Slots{}, "all slots empty");
}

// Sprite pixel = lo bit 7 + 2 × hi bit 7 of the lowest slot whose counter is 0 (or any slot on the
// skipped dot). In case one, slots 0 and 1 are not at 0 and slot 2 is transparent, so slot 3 gives
// pixel 2 even though slot 4 would give 3.
TEST(PpuSpriteSlots, FirstOpaqueSlotAtZeroDecides) {
  struct Case {
    const char* what;
    Slots slots;
    bool skipped;
    // 8 is outside the slot range and stands for the backdrop.
    uint8_t want_slot;  // 8: no sprite pixel
    uint8_t want_pixel;
  };
  const Case cases[] = {
      {"counters 0x80 and 1 hide slots 0 and 1; slot 2 is transparent at bit 7",
       {{0x80, 1, 0, 0, 0, 0, 0, 0}, {0x80, 0x80, 0x7F, 0x00, 0x80, 0, 0, 0}, {0x80, 0x80, 0x00, 0x80, 0x80, 0, 0, 0}},
       false, 3, 2},
      {"the skipped dot ignores the counters", {{0x80, 1, 0, 0, 0, 0, 0, 0}, {0x80, 0x80, 0, 0, 0, 0, 0, 0}, {0x80}},
       true, 0, 3},
      {"only the last slot", {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}, {0, 0, 0, 0, 0, 0, 0, 0x80}, {}}, false, 7, 1},
      {"no opaque slot at zero", {{0x80, 0xFF, 0, 0, 0, 0, 0, 0}, {0x80, 0x80, 0x7F}, {0xFF, 0xFF, 0x7F}}, false, 8, 0},
  };
  for (const Case& c : cases) {
    mid_line(false, true, c.skipped);
    // Distinct entries, so the colour shows exactly which palette index was chosen.
    for (int i = 0; i < 32; ++i) cyc_ppu.palette[i] = static_cast<uint8_t>(i + 0x20);
    set_slots(c.slots);
    // Slot i uses sprite palette i & 3; for slot 3, pixel 2 the entry is 0x10 | 0x0C | 2 = 0x1E,
    // which holds 0x3E.
    for (int i = 0; i < 8; ++i) cyc_ppu.spr_attr[i] = static_cast<uint8_t>(i & 3);
    ppu_compose_pixel();
    // Background is off in every case, so with no sprite pixel the colour is the backdrop entry
    // palette[0].
    const uint8_t want =
        c.want_slot == 8 ? cyc_ppu.palette[0] : cyc_ppu.palette[0x10 | ((c.want_slot & 3) << 2) | c.want_pixel];
    EXPECT_EQ(cyc_ppu.color[0], want) << c.what;
  }
}
