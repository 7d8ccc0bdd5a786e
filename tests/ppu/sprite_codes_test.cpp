// Batched sprite codes against the per-dot sprite work: a span of steady dots run
// with prepared codes must leave the same record, opacity bytes, picture values
// and capture stages as the same dots run through the shifters and the full
// sprite scan.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/background_capture.h"
#include "ppu_fixture.h"

namespace {

struct Slot {
  uint8_t x, lo, hi, attr;
};

// A steady visible line: a background whose tile has transparent and opaque columns
// of every value, rendering on, sprites left to each case. Set up once, then restored.
struct Scene {
  CycPpu ppu;
  std::vector<uint16_t> picture;
  std::vector<uint8_t> opaque;
};

const Scene& steady_scene() {
  static const Scene scene = [] {
    ppu_fixture_power_on();
    for (int row = 0; row < 8; ++row) {
      ppu_fixture_chr[0x10 + row] = 0xCC;  // tile 1, columns 3 1 2 0 3 1 2 0
      ppu_fixture_chr[0x18 + row] = 0xAA;
    }
    std::memset(cyc_ppu.ciram, 0x01, sizeof cyc_ppu.ciram);
    for (int a = 0x3C0; a < 0x400; ++a) cyc_ppu.ciram[a] = cyc_ppu.ciram[0x400 + a] = 0xE4;  // all four groups
    for (int i = 0; i < 32; ++i) cyc_ppu.palette[i] = static_cast<uint8_t>((7 * i + 1) & 0x3F);
    ppu_fixture_run_to(261, 100);
    ppu_finish_dot();
    ppu_fixture_write(1, 0x1E);
    ppu_fixture_run_to(50, 8);
    ppu_finish_dot();
    Scene s;
    s.ppu = cyc_ppu;
    s.picture.assign(cyc_ppu_picture, cyc_ppu_picture + CYC_PPU_PIXELS);
    s.opaque.assign(cyc_ppu_bg_opaque, cyc_ppu_bg_opaque + CYC_PPU_PIXELS);
    return s;
  }();
  return scene;
}

struct SpanSetup {
  uint16_t start_dot;  // the span composes dots start_dot + 1 ...
  uint32_t dots;
  uint8_t mask;  // $2001 bits 1..4
  uint8_t fine_x;
  uint8_t s0;  // bit 0: can_s0hit (no hit yet this frame), bit 1: cur_has_s0 (sprite 0 on this line)
  bool capture;
  Slot slots[8];
};

void load(const SpanSetup& c) {
  const Scene& s = steady_scene();
  cyc_ppu = s.ppu;
  std::memcpy(cyc_ppu_picture, s.picture.data(), sizeof cyc_ppu_picture);
  std::memcpy(cyc_ppu_bg_opaque, s.opaque.data(), sizeof cyc_ppu_bg_opaque);
  CycPpu& p = cyc_ppu;
  // Bring the scene's bus phase and fetch position to the chosen dot.
  while (p.dot < c.start_dot) {
    ppu_step_dot();
    ppu_finish_dot();
  }
  p.show_bg8 = (c.mask >> 1) & 1;
  p.show_spr8 = (c.mask >> 2) & 1;
  p.show_bg = p.eval_bg = p.instant_bg = (c.mask >> 3) & 1;
  p.show_spr = p.eval_spr = p.instant_spr = (c.mask >> 4) & 1;
  p.fine_x = c.fine_x;
  p.can_s0hit = c.s0 & 1;
  p.cur_has_s0 = (c.s0 >> 1) & 1;
  for (int i = 0; i < 8; ++i) {
    p.spr_x[i] = c.slots[i].x;
    p.spr_lo[i] = c.slots[i].lo;
    p.spr_hi[i] = c.slots[i].hi;
    p.spr_attr[i] = c.slots[i].attr;
  }
  cyc_background_capture_enable(c.capture);
}

// One steady dot with the sprite part either per dot (code null) or from a code.
void steady_dot(const uint8_t* code) {
  CycPpu& p = cyc_ppu;
  p.rd = p.dot & 1;
  ++p.dot;
  p.ale = !p.rd;
  p.color[3] = p.color[2];
  p.color[2] = p.color[1];
  p.color[1] = p.color[0];
  if (cyc_bg_capture.active) cyc_background_capture_shift();
  ppu_fetch_background();
  if (code) {
    ppu_compose_pixel_code(*code);
  } else {
    ppu_compose_pixel();
    ppu_shift_sprites();
  }
  ppu_output_pixel();
  // Second half: background shifters and the fetched bytes.
  p.bg_lo = static_cast<uint16_t>(p.bg_lo << 1);
  p.bg_hi = static_cast<uint16_t>((p.bg_hi << 1) | 1);
  p.attr_lo = static_cast<uint16_t>((p.attr_lo << 1) | (p.attr_latch & 1));
  p.attr_hi = static_cast<uint16_t>((p.attr_hi << 1) | ((p.attr_latch >> 1) & 1));
  if (p.commit) ppu_commit_fetch();
  p.ale = 0;
}

struct Outcome {
  CycPpu ppu;
  std::vector<uint16_t> picture;
  std::vector<uint8_t> opaque;
  uint8_t stages[4];
  std::vector<uint16_t> captured;
};

Outcome run(const SpanSetup& c, bool batched, std::vector<uint8_t>* codes_out = nullptr) {
  load(c);
  std::vector<uint8_t> codes(c.dots + 8, 0xEE);
  if (batched) {
    ppu_prepare_sprite_codes(c.dots, codes.data());
    EXPECT_EQ(codes[c.dots], 0xEE) << "wrote past the span";
  }
  for (uint32_t j = 0; j < c.dots; ++j) steady_dot(batched ? &codes[j] : nullptr);
  if (codes_out) *codes_out = codes;
  Outcome o;
  o.ppu = cyc_ppu;
  const uint32_t line = 50 * 256;
  o.picture.assign(cyc_ppu_picture + line, cyc_ppu_picture + line + 256);
  o.opaque.assign(cyc_ppu_bg_opaque + line, cyc_ppu_bg_opaque + line + 256);
  std::memcpy(o.stages, cyc_bg_capture.stage, 4);
  o.captured.assign(cyc_bg_capture.picture + line, cyc_bg_capture.picture + line + 256);
  cyc_background_capture_enable(false);
  return o;
}

// Returns whether the span raised a sprite-0 hit.
bool expect_same_as_per_dot(const SpanSetup& c, const char* what) {
  const Outcome ref = run(c, false);
  const Outcome got = run(c, true);
  EXPECT_EQ(std::memcmp(&ref.ppu, &got.ppu, sizeof(CycPpu)), 0) << what << ": picture-unit record differs";
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(got.ppu.spr_x[i], ref.ppu.spr_x[i]) << what << " slot " << i;
    EXPECT_EQ(got.ppu.spr_lo[i], ref.ppu.spr_lo[i]) << what << " slot " << i;
    EXPECT_EQ(got.ppu.spr_hi[i], ref.ppu.spr_hi[i]) << what << " slot " << i;
  }
  EXPECT_EQ(got.ppu.s0hit_pending1, ref.ppu.s0hit_pending1) << what;
  EXPECT_EQ(got.ppu.can_s0hit, ref.ppu.can_s0hit) << what;
  EXPECT_EQ(got.picture, ref.picture) << what;
  EXPECT_EQ(got.opaque, ref.opaque) << what;
  EXPECT_EQ(std::memcmp(got.stages, ref.stages, 4), 0) << what;
  EXPECT_EQ(got.captured, ref.captured) << what;
  return got.ppu.s0hit_pending1 != 0;
}

constexpr Slot kEmpty{0xFF, 0, 0, 0};  // what a line without sprites fetches

struct LayoutCase {
  const char* what;
  SpanSetup setup;
  bool hit = false;  // sprite 0 hits within the span
};

const LayoutCase kLayouts[] = {
    {"no sprites", {8, 96, 0x1E, 0, 3, false, {kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty}}},
    {"overlapping slots, lower wins where opaque",
     {8, 96, 0x1E, 0, 0, false,
      {{20, 0xF0, 0x0F, 0}, {22, 0xFF, 0x00, 1}, {20, 0x00, 0xFF, 2}, {24, 0xAA, 0x55, 3}, kEmpty, kEmpty, kEmpty,
       {18, 0xFF, 0xFF, 1}}}},
    {"behind the background, hiding a higher slot in front",
     {8, 96, 0x1E, 3, 0, false,
      {kEmpty, {40, 0xFF, 0xFF, 0x20}, {40, 0xFF, 0x00, 0x00}, {44, 0x81, 0x81, 0x23}, kEmpty, kEmpty, kEmpty, kEmpty}}},
    {"sprite 0 over opaque background hits",
     {8, 96, 0x1E, 0, 3, false, {{30, 0xFF, 0xFF, 0x20}, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty}},
     true},
    {"sprite 0 after this frame's hit",
     {8, 96, 0x1E, 0, 2, false, {{30, 0xFF, 0xFF, 0}, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty}}},
    {"sprite 0 not in this line's secondary OAM",
     {8, 96, 0x1E, 0, 1, false, {{30, 0xFF, 0xFF, 0}, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty}}},
    {"sprite 0 over transparent background only (columns x = 3 mod 4)",
     {8, 96, 0x1E, 0, 3, false, {{33, 0x20, 0x00, 0}, {33, 0xDF, 0xDF, 1}, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty}}},
    {"slots starting before, inside, at the end of and after the span",
     {50, 48, 0x1E, 5, 3, false,
      {{0, 0xB6, 0x6D, 0}, {0, 0x00, 0x00, 1}, {44, 0xFF, 0xC3, 2}, {47, 0xFF, 0xFF, 3}, {48, 0xFF, 0xFF, 0},
       {49, 0xFF, 0xFF, 1}, {200, 0xFF, 0xFF, 2}, {3, 0x01, 0x80, 0x23}}},
     true},
    {"transparent pixels let the background through",
     {8, 60, 0x1E, 0, 0, true, {{10, 0xA0, 0x05, 0}, {12, 0x00, 0x00, 1}, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty}}},
    {"sprites hidden: shifters still move",
     {8, 96, 0x0A, 0, 3, true, {{30, 0xFF, 0xFF, 0}, {0, 0x81, 0x42, 0}, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty}}},
    {"background hidden: sprites alone, no hit",
     {8, 96, 0x14, 0, 3, false, {{30, 0xFF, 0xFF, 0}, {31, 0x3C, 0x3C, 0x21}, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty}}},
    {"whole visible run", {8, 240, 0x1E, 7, 3, true,
                           {{0, 0xFF, 0x00, 0}, {100, 0x0F, 0xF0, 1}, {150, 0x55, 0xAA, 0x22}, {232, 0xFF, 0xFF, 3},
                            {239, 0xFF, 0xFF, 0}, {240, 0xFF, 0xFF, 0}, {7, 0x80, 0x80, 0x20}, {8, 0x01, 0x01, 2}}},
     true},
};

}  // namespace

TEST(PpuSpriteCodes, LayoutsMatchPerDotComposition) {
  for (const LayoutCase& c : kLayouts) EXPECT_EQ(expect_same_as_per_dot(c.setup, c.what), c.hit) << c.what;
}

TEST(PpuSpriteCodes, CodesNameTheLowestOpaqueSlotAndItsPixel) {
  // Slot 5 at x = 3 shows pixels 1 (lo bit 7) and 2 (hi bit 0); slot 2 covers x = 10
  // with a transparent column at 11; slot 6 lies beyond the span.
  SpanSetup c{8, 24, 0x1E, 0, 0, false, {kEmpty, kEmpty, {10, 0x40, 0x3F, 1}, kEmpty, kEmpty, {3, 0x80, 0x01, 0},
                                          {24, 0xFF, 0xFF, 0}, kEmpty}};
  std::vector<uint8_t> codes;
  run(c, true, &codes);
  std::vector<uint8_t> want(24, 0);
  want[3] = 4 * 5 + 1;
  want[10] = 4 * 5 + 2;  // slot 5's last pixel sits under slot 2's transparent first one
  want[11] = 4 * 2 + 1;
  for (int k = 2; k < 8; ++k) want[10 + k] = 4 * 2 + 2;
  codes.resize(24);
  EXPECT_EQ(codes, want);
  EXPECT_EQ(cyc_ppu.spr_x[6], 0);
  EXPECT_EQ(cyc_ppu.spr_lo[6], 0xFF) << "a slot reached at the span's end has not shifted";
  EXPECT_EQ(cyc_ppu.spr_x[0], 0xFF - 24);
}

TEST(PpuSpriteCodes, SeededLayoutsMatchPerDotComposition) {
  std::mt19937 rng(20261212);
  const uint8_t masks[] = {0x1E, 0x18, 0x1A, 0x1C, 0x08, 0x10, 0x16};
  for (int n = 0; n < 300; ++n) {
    SpanSetup c{};
    c.dots = 3 * (8 + rng() % 73);  // 24..240 dots, whole CPU cycles
    c.start_dot = static_cast<uint16_t>(8 + rng() % (241 - c.dots + 1));
    c.mask = masks[rng() % 7];
    c.fine_x = rng() % 8;
    c.s0 = static_cast<uint8_t>(rng() % 4);
    c.capture = rng() % 4 == 0;
    for (Slot& s : c.slots) {
      const uint32_t kind = rng() % 4;
      s.x = kind == 0 ? 0xFF : static_cast<uint8_t>(rng() % (c.dots + 16));
      s.lo = kind == 1 ? 0 : static_cast<uint8_t>(rng());
      s.hi = static_cast<uint8_t>(rng() & rng());  // sparser: more pixel value 1
      s.attr = static_cast<uint8_t>(rng() & 0x23);
    }
    expect_same_as_per_dot(c, ("seeded layout " + std::to_string(n)).c_str());
    if (HasFailure()) break;
  }
}
