// Steady rendering against the exact halves, ended at every cycle (within the
// line, and on through its end into the next line's steady dots): from
// seeded scenes (random patterns, nametables, palette and OAM with sprite 0
// and a crowd of nine or more sprites on the line, sprites at both screen
// edges, 8x16 sprites, fine X scroll, emphasis and greyscale, open-bus bits
// about to decay), each start and length of cycles the batching allows is run
// once through the exact halves and once batched (a span from eight cycles
// on), and runs of up to seven cycles once more as the bus steps them
// unbatched, at all four alignments; all must leave the same record, line
// record, picture row, opacity row, capture stages, capture row and light-gun
// state. Ending a run at every cycle puts the end right after a sprite-0 hit,
// an overflow, a tile's last dot or a bit's decay, where a state that settles
// later would hide a fault.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/background_capture.h"
#include "core/fast/switch.h"
#include "ppu_fixture.h"

namespace {

// What a run on line `line` (and on through its end) can change, besides the record.
struct LineState {
  CycPpu ppu;
  uint16_t picture[512], captured[512];
  uint8_t opaque[512], stages[4], complete;
  CycPpuLine record[2];
  uint64_t tiles;
  CycZapper zapper;
  uint8_t mode;

  void save(uint16_t line) {
    ppu = cyc_ppu;
    mode = ppu_step_mode;
    std::memcpy(picture, cyc_ppu_picture + line * 256, sizeof picture);
    std::memcpy(captured, cyc_bg_capture.picture + line * 256, sizeof captured);
    std::memcpy(opaque, cyc_ppu_bg_opaque + line * 256, sizeof opaque);
    std::memcpy(stages, cyc_bg_capture.stage, sizeof stages);
    complete = cyc_bg_capture.complete;
    std::memcpy(record, cyc_ppu_lines + line, sizeof record);
    tiles = cyc_ppu_raster_output_tiles;
    zapper = cyc_zapper;
  }
  void restore(uint16_t line) const {
    cyc_ppu = ppu;
    ppu_step_mode = mode;
    std::memcpy(cyc_ppu_picture + line * 256, picture, sizeof picture);
    std::memcpy(cyc_bg_capture.picture + line * 256, captured, sizeof captured);
    std::memcpy(cyc_ppu_bg_opaque + line * 256, opaque, sizeof opaque);
    std::memcpy(cyc_bg_capture.stage, stages, sizeof stages);
    cyc_bg_capture.complete = complete;
    std::memcpy(cyc_ppu_lines + line, record, sizeof record);
    cyc_ppu_raster_output_tiles = tiles;
    cyc_zapper = zapper;
  }
  // The first difference, or empty.
  std::string differs(const LineState& o) const {
    const auto* a = reinterpret_cast<const uint8_t*>(&ppu);
    const auto* b = reinterpret_cast<const uint8_t*>(&o.ppu);
    for (size_t i = 0; i < sizeof(CycPpu); ++i)
      if (a[i] != b[i]) return "record byte " + std::to_string(i);
    if (std::memcmp(picture, o.picture, sizeof picture)) return "picture row";
    if (std::memcmp(opaque, o.opaque, sizeof opaque)) return "opacity row";
    if (std::memcmp(stages, o.stages, sizeof stages)) return "capture stages";
    if (std::memcmp(captured, o.captured, sizeof captured)) return "capture row";
    if (std::memcmp(record, o.record, sizeof record)) return "line record";
    if (tiles != o.tiles) return "tile count";
    if (std::memcmp(&zapper, &o.zapper, sizeof zapper)) return "light gun";
    return "";
  }
};

// A scene: the picture unit power-on stepped to dot 0 of a visible line with
// everything set up in the vertical blank before it.
uint16_t build_scene(std::mt19937& rng, uint8_t align, bool last_column, bool blink) {
  const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  ppu_fixture_power_on(align);
  if (pick(4) == 0) cyc_cart.chr_size = 4096;  // CHR RAM smaller than the window repeats
  for (uint8_t& b : ppu_fixture_chr) b = static_cast<uint8_t>(rng() & rng() & rng() ? rng() : rng() | rng());
  for (uint8_t& b : cyc_ppu.ciram) b = static_cast<uint8_t>(rng());
  for (uint8_t& b : cyc_ppu.palette) b = static_cast<uint8_t>(rng() & 0x3F);
  const uint16_t line = static_cast<uint16_t>(1 + pick(238));
  const bool tall = pick(3) == 0;
  uint8_t* oam = cyc_ppu.oam;
  for (int i = 0; i < 256; ++i) oam[i] = static_cast<uint8_t>(rng());
  const auto edge_x = [&] { return static_cast<uint8_t>(pick(3) == 0 ? pick(8) : pick(3) == 0 ? 248 + pick(8) : rng()); };
  // Sprite 0 on the line, then a crowd on it (or not) among random entries.
  oam[0] = static_cast<uint8_t>(line - 1 - pick(tall ? 16 : 8));
  oam[3] = last_column ? 255 : edge_x();  // at 255 only the last pixel, where no hit is found, can meet it
  int crowd = pick(4) == 0 ? 0 : 6 + static_cast<int>(pick(10));
  if (blink && pick(2)) crowd /= 3;  // a secondary OAM part-filled, which the clear then fills up
  for (int k = 0; k < crowd; ++k) {
    const int e = 1 + static_cast<int>(pick(63));
    // Mostly first found by this line's evaluation (shown on the next line,
    // which the spans through the line's end reach), so that the overflow is found here.
    // (With the blink, found by the line before's, to fill the secondary OAM.)
    oam[4 * e] = static_cast<uint8_t>(line - blink - (pick(4) ? 0 : 1 + pick(tall ? 16 : 8)));
    oam[4 * e + 3] = edge_x();
  }
  ppu_fixture_run_to(241, 10);
  ppu_finish_dot();
  ppu_fixture_write(0, static_cast<uint8_t>((tall ? 0x20 : 0) | (pick(2) << 3) | (pick(2) << 4)));
  uint8_t mask = static_cast<uint8_t>(0x18 | (pick(4) ? 0x06 : pick(8) << 1) | (pick(4) ? 0 : rng() & 0xE1));
  if (pick(8) == 0) mask = static_cast<uint8_t>(pick(2) ? 0x08 : 0x10);  // one layer only
  ppu_fixture_write(1, mask);
  ppu_fixture_write(5, static_cast<uint8_t>(rng()));
  ppu_fixture_write(5, static_cast<uint8_t>(rng()));
  if (blink) {
    // Rendering off over the line's start: the secondary OAM the line before
    // filled is neither reset nor cleared from its first row, so the clear
    // runs with it full.
    ppu_fixture_run_to(static_cast<uint16_t>(line - 1), 330);
    ppu_finish_dot();
    ppu_fixture_write(1, 0);
    ppu_fixture_run_to(line, 0);
    ppu_finish_dot();
    ppu_fixture_write(1, mask);
    return line;
  }
  ppu_fixture_run_to(line, 0);
  ppu_finish_dot();
  return line;
}

// Open-bus bits with deadlines within the coming line.
void arm_decay(std::mt19937& rng) {
  CycPpu& p = cyc_ppu;
  p.io_bus = static_cast<uint8_t>(rng());
  p.io_decay_next = ~0ull;
  for (int b = 0; b < 8; ++b) {
    p.io_decay_deadline[b] = p.io_decay_clock + 1 + rng() % 300;
    if (p.io_decay_deadline[b] < p.io_decay_next) p.io_decay_next = p.io_decay_deadline[b];
  }
}

// One CPU cycle as the bus steps it when it is not batched: ticks 1..11 (the
// whole-cycle call, or tick by tick where it declines), then tick 0.
void run_bus_cycle(uint8_t align) {
  const auto halves = [](uint8_t w) {
    if (w & CYC_TICK_FIRST_HALF) ppu_step_dot();
    if (w & CYC_TICK_SECOND_HALF) ppu_finish_dot();
  };
  if (!ppu_run_cpu_cycle_fast(align)) {
    for (uint32_t t = 1; t < 12; t++) halves(cyc_bus_tick_work(0, align, t));
  }
  halves(cyc_bus_tick_work(0, align, 0));
}

}  // namespace

TEST(PpuSteadySpan, EveryStartAndLengthMatchesTheExactHalves) {
  std::mt19937 rng(0x57EAD);
  const uint8_t saved_off = cyc_fast_paths_off;
  uint64_t spans = 0, hits = 0, overflows = 0, runs = 0;
  for (int scene = 0; scene < 48 && !HasFailure(); ++scene) {
    const uint8_t align = static_cast<uint8_t>(scene & 3);
    const uint16_t line = build_scene(rng, align, scene % 3 == 2 || scene % 8 == 5, scene % 6 == 1);
    cyc_background_capture_enable(scene % 3 != 0);
    if (scene % 8 == 5) {  // a light gun aimed into the line senses each pixel as it is output
      cyc_zapper.port = 2;
      cyc_zapper.x = static_cast<int16_t>(rng() % 256);
      cyc_zapper.y = static_cast<int16_t>(line);
    }
    if (rng() % 2) arm_decay(rng);
    cyc_fast_paths_off = 1;
    LineState at_line;
    at_line.save(line);
    for (int t = 0; t < 3 && !HasFailure(); ++t) {
      const uint16_t start = static_cast<uint16_t>(8 + rng() % 200);
      at_line.restore(line);
      cyc_fast_paths_off = 1;
      ppu_fixture_run_to(line, start);  // a cycle opening with a first half closes the dot first
      if (align >= 2) ppu_finish_dot();
      LineState from;
      from.save(line);
      for (uint32_t n = 1; 3 * n + start <= 341 + 249 && !HasFailure(); ++n) {
        from.restore(line);
        cyc_fast_paths_off = 1;
        cyc_ppu_run_cycles(n, align);
        LineState exact;
        exact.save(line);
        hits += exact.ppu.can_s0hit != from.ppu.can_s0hit;
        overflows += exact.ppu.overflow != from.ppu.overflow;
        from.restore(line);
        cyc_fast_paths_off = 0;
        const uint64_t before = cyc_ppu_sprite_output_spans[0];
        cyc_ppu_run_cycles(n, align);
        if (n >= 8) {  // shorter batches run the halves without a span
          spans += cyc_ppu_sprite_output_spans[0] != before;
          ++runs;
        }
        LineState fast;
        fast.save(line);
        std::string where = fast.differs(exact);
        EXPECT_EQ(where, "") << "scene " << scene << " (line " << line << ", alignment " << int(align)
                             << "): span of " << n << " cycles from dot " << start << " differs in " << where;
        if (n > 7) continue;
        // The same cycles unbatched, each stepped as the bus steps it.
        from.restore(line);
        cyc_fast_paths_off = 0;
        for (uint32_t c = 0; c < n; ++c) run_bus_cycle(align);
        fast.save(line);
        where = fast.differs(exact);
        EXPECT_EQ(where, "") << "scene " << scene << " (line " << line << ", alignment " << int(align) << "): " << n
                             << " unbatched cycles from dot " << start << " differ in " << where;
      }
    }
  }
  cyc_fast_paths_off = saved_off;
  cyc_background_capture_enable(false);
  // The comparisons prove something only if spans ran and met hits and overflows.
  EXPECT_EQ(spans, runs);
  EXPECT_GT(hits, 0u);
  EXPECT_GT(overflows, 0u);
}
