// The picture unit's fast stepping: the whole-cycle steady call, the catch-up of
// batched cycles and the batch budget must leave exactly what the exact halves
// leave. A real cartridge (the demo: MMC3, rendering with sprites and an IRQ
// split) provides the picture-unit state; each case runs the same cycles once
// fast and once with the fast paths forced off and compares every byte.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cart/cart.h"
#include "core/apu.h"
#include "core/background_capture.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/run_control.h"
#include "core/fast/switch.h"
#include "core/machine.h"
#include "core/ppu.h"
#include "core/zapper.h"
#include "support/rom_runner.h"
#include "support/testroms.h"

namespace {

struct PpuWorld {
  CycPpu ppu;
  std::vector<uint16_t> picture;
  std::vector<CycPpuLine> lines;
  std::vector<uint8_t> opaque;
  CycCart cart;
  uint64_t cycles;
  uint64_t zapper_dots;
  std::vector<uint8_t> bg;  // the background capture record
};

PpuWorld capture() {
  PpuWorld w;
  w.ppu = cyc_ppu;
  w.picture.assign(cyc_ppu_picture, cyc_ppu_picture + CYC_PPU_PIXELS);
  w.lines.assign(cyc_ppu_lines, cyc_ppu_lines + CYC_PPU_HEIGHT);
  w.opaque.assign(cyc_ppu_bg_opaque, cyc_ppu_bg_opaque + CYC_PPU_PIXELS);
  w.cart = cyc_cart;
  w.cycles = cyc_hw.cycles;
  w.zapper_dots = cyc_zapper.ppu_dots;
  const auto* bg = reinterpret_cast<const uint8_t*>(&cyc_bg_capture);
  w.bg.assign(bg, bg + sizeof cyc_bg_capture);
  return w;
}

void restore(const PpuWorld& w) {
  cyc_ppu = w.ppu;
  std::memcpy(cyc_ppu_picture, w.picture.data(), sizeof cyc_ppu_picture);
  std::memcpy(cyc_ppu_lines, w.lines.data(), sizeof cyc_ppu_lines);
  std::memcpy(cyc_ppu_bg_opaque, w.opaque.data(), sizeof cyc_ppu_bg_opaque);
  cyc_cart = w.cart;
  cyc_hw.cycles = w.cycles;
  cyc_zapper.ppu_dots = w.zapper_dots;
  std::memcpy(&cyc_bg_capture, w.bg.data(), sizeof cyc_bg_capture);
  cyc_ppu_reset_fast_path();
}

void expect_same_world(const PpuWorld& a, const PpuWorld& b, const std::string& what) {
  for (size_t i = 0; i < sizeof(CycPpu); i++) {
    const uint8_t x = reinterpret_cast<const uint8_t*>(&a.ppu)[i];
    const uint8_t y = reinterpret_cast<const uint8_t*>(&b.ppu)[i];
    ASSERT_EQ(x, y) << what << ": picture-unit record differs at byte " << i;
  }
  EXPECT_TRUE(a.picture == b.picture) << what << ": picture differs";
  EXPECT_TRUE(std::memcmp(a.lines.data(), b.lines.data(), sizeof cyc_ppu_lines) == 0) << what << ": line records";
  EXPECT_TRUE(a.opaque == b.opaque) << what << ": opacity bytes differ";
  EXPECT_EQ(0, std::memcmp(&a.cart, &b.cart, sizeof(CycCart))) << what << ": cartridge (A12 watch) differs";
  EXPECT_EQ(a.cycles, b.cycles) << what;
  EXPECT_EQ(a.zapper_dots, b.zapper_dots) << what;
  EXPECT_TRUE(a.bg == b.bg) << what << ": background capture differs";
}

// Steps the halves of alignment 0 until the first half of (line, dot) ran.
void step_to(uint16_t line, uint16_t dot) {
  for (int guard = 0; guard < 2 * 89342; guard++) {
    ppu_finish_dot();
    ppu_step_dot();
    if (cyc_ppu.scanline == line && cyc_ppu.dot == dot) return;
  }
  FAIL() << "never reached line " << line << " dot " << dot;
}

class FastStepping : public ::testing::Test {
 protected:
  void SetUp() override {
    rom_ = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
    CYC_REQUIRE_TESTROM(rom_);
    ASSERT_TRUE(cyc_rom_boot(rom_, 0));
    cyc_run_frames(90, {{30, 0x10}, {36, 0}, {60, 0x81}});
    saved_off_ = cyc_fast_paths_off;
  }
  void TearDown() override { cyc_fast_paths_off = saved_off_; }

  // Runs `run` from the same state with the fast paths on and off.
  template <typename Run>
  void compare(const std::string& what, Run run) {
    const PpuWorld start = capture();
    cyc_fast_paths_off = 0;
    run();
    const PpuWorld fast = capture();
    restore(start);
    cyc_fast_paths_off = 1;
    run();
    const PpuWorld exact = capture();
    cyc_fast_paths_off = 0;
    expect_same_world(fast, exact, what);
  }

  std::string rom_;
  uint8_t saved_off_ = 0;
};

struct CatchUpCase {
  uint16_t line, dot;
  uint32_t cycles;
  uint8_t align;
};

TEST_F(FastStepping, CatchUpOfBatchedCyclesLeavesTheExactState) {
  ASSERT_TRUE(cyc_ppu.show_bg || cyc_ppu.show_spr) << "the demo should be rendering by now";
  const CatchUpCase cases[] = {
      // eight cycles on a steady line are 24 exact dots, at every alignment
      {40, 20, 8, 0}, {40, 20, 8, 1}, {40, 20, 8, 2}, {40, 20, 8, 3},
      // the longest steady span a budget can give, and short ones
      {120, 9, 80, 0}, {120, 9, 80, 3}, {200, 30, 3, 1}, {200, 100, 1, 2},
      // a quiet vertical-blank line up to dot 337
      {245, 10, 109, 0}, {250, 40, 99, 2}, {258, 8, 7, 1},
      // through a line end's sprite slots, stopping before the next line's
      // first fetch drops A12 again (at alignments 2 and 3; at 0 and 1 the
      // run's closing first half is that fetch): the counter's record of its
      // last fall is the last slot's
      {100, 252, 23, 0}, {100, 251, 23, 2}, {100, 251, 23, 3}, {101, 262, 20, 1},
  };
  for (const CatchUpCase& c : cases) {
    step_to(c.line, c.dot);
    const std::string what = "line " + std::to_string(c.line) + " dot " + std::to_string(c.dot) + " cycles " +
                             std::to_string(c.cycles) + " align " + std::to_string(c.align);
    compare(what, [&] { cyc_ppu_run_cycles(c.cycles, c.align); });
  }
}

// Rendering off with v in palette space, the sprite counters part-way down, a
// sprite-0 flag waiting for the fetch dots, the open bus decaying, emphasis,
// greyscale and the background capture on, and the colour pipelines holding
// older colours: idle spans within a line, through line ends, from the
// pre-render line, up to the start of vertical blank, and through vertical
// blank up to the pre-render line.
TEST_F(FastStepping, IdleSpansLeaveTheExactState) {
  ppu_write_register(0x2001, 0x00);
  step_to(10, 0);
  (void)ppu_read_register(0x2002);
  ppu_write_register(0x2006, 0x3F);
  ppu_write_register(0x2006, 0x0D);
  ppu_write_register(0x2007, 0x27);  // palette entry $0D, then v points at $3F0E
  step_to(20, 0);
  ASSERT_EQ(cyc_ppu.v & 0x3FFF, 0x3F0E);
  cyc_ppu.palette[0x0E] = 0x16;
  cyc_background_capture_enable(true);
  const CatchUpCase cases[] = {
      {100, 20, 10, 0},  {100, 20, 10, 1},  {100, 20, 10, 2},  {100, 20, 10, 3},  // inside a line's pixels
      {101, 250, 40, 0}, {102, 250, 40, 3},                                       // the fetch dots, into the next line
      {103, 0, 1, 1},    {104, 1, 2, 2},    {105, 337, 3, 0},                     // line starts
      {238, 300, 150, 1}, {238, 300, 150, 2},                                     // through the last visible line
      {240, 200, 46, 0}, {240, 335, 1, 3},                                        // up to the last dot before vertical blank
      {261, 1, 250, 0},  {261, 200, 120, 3},                                      // the pre-render line into line 0
      {5, 3, 4000, 1},                                                            // a third of a frame
      {241, 2, 100, 2},  {245, 150, 1500, 0},                                     // vertical blank
      {258, 12, 337, 1}, {258, 12, 337, 3},  // to the pre-render line's dot 0, through the frame's parity flip
  };
  for (const CatchUpCase& c : cases) {
    step_to(c.line, c.dot);
    const std::string what = "idle: line " + std::to_string(c.line) + " dot " + std::to_string(c.dot) + " cycles " +
                             std::to_string(c.cycles) + " align " + std::to_string(c.align);
    CycPpu& p = cyc_ppu;
    p.next_has_s0 = !p.cur_has_s0;
    const uint8_t x[8] = {0, 3, 9, 200, 255, 1, 17, 100};
    std::memcpy(p.spr_x, x, 8);
    p.emphasis = static_cast<uint8_t>(c.align + 3);
    p.greyscale = c.align & 1;
    for (int k = 0; k < 4; k++) {
      p.color[k] = static_cast<uint8_t>(0x21 + k);
      cyc_bg_capture.stage[k] = static_cast<uint8_t>(0x31 + k);
    }
    p.io_bus = 0xA5;
    for (int b = 0; b < 8; b++) p.io_decay_deadline[b] = p.io_decay_clock + 5 + 97 * b;
    p.io_decay_next = p.io_decay_clock + 5;
    const uint64_t spans = cyc_ppu_idle_spans[0];
    compare(what, [&] { cyc_ppu_run_cycles(c.cycles, c.align); });
    EXPECT_EQ(cyc_ppu_idle_spans[0], spans + 1) << what << ": the idle span should have run";
  }
  cyc_background_capture_enable(false);
}

TEST_F(FastStepping, WholeCycleSteadyCallMatchesTheHalvesOfEveryAlignment) {
  for (uint8_t align = 0; align < 4; align++) {
    cyc_hw.align = align;
    step_to(static_cast<uint16_t>(30 + 40 * align), 40);
    compare("align " + std::to_string(align), [&] {
      // A sixth of a line of cycles, each through the bus's order of halves and samples.
      for (int c = 0; c < 60; c++) {
        if (!ppu_run_cpu_cycle_fast(align)) {
          for (uint32_t t = 1; t < 12; t++) {
            const uint8_t w = cyc_bus_tick_work(0, align, t);
            if (w & CYC_TICK_NMI) cyc_cpu_nmi_input((cyc_ppu.nmi_enable && cyc_ppu.vblank) ? 1 : 0);
            if (w & CYC_TICK_IRQ) apu_update_irq_line();
            if (w & CYC_TICK_FIRST_HALF) ppu_step_dot();
            if (w & CYC_TICK_SECOND_HALF) ppu_finish_dot();
          }
        }
        const uint8_t w0 = cyc_bus_tick_work(0, align, 0);
        if (w0 & CYC_TICK_FIRST_HALF) ppu_step_dot();
        if (w0 & CYC_TICK_SECOND_HALF) ppu_finish_dot();
      }
    });
  }
  cyc_hw.align = 0;
}

TEST_F(FastStepping, BudgetNeverCrossesTheLinesEvents) {
  cyc_fast_paths_off = 0;
  // Walk a whole frame, then one with a mid-frame callback at line 120: a
  // batch granted anywhere must end by dot 249 of a visible line (through
  // many line ends, but never into the post-render line nor into the
  // callback's line), by the post-render line's last dot from the last
  // visible line on (never entering the vertical-blank flag's rise), or by
  // dot 249 of the next frame's first line from vertical blank once its flag
  // is up and through the pre-render line.
  bool granted_visible = false, granted_vblank = false, granted_edge = false, granted_prerender = false;
  bool granted_lines = false, granted_to_callback = false;
  for (int i = 0; i < 2 * 89342; i++) {
    if (i == 89342) cyc_run.callback_line = 120;
    ppu_finish_dot();
    ppu_step_dot();
    const uint64_t b = cyc_ppu_batch_budget();
    if (!b) continue;
    const uint32_t line = cyc_ppu.scanline, at = line * 341u + cyc_ppu.dot;
    const uint64_t end = at + 3 * b;
    if (line < 239) {
      granted_visible = true;
      granted_lines |= end > (line + 2) * 341u;
      ASSERT_LE(end, 239 * 341u + 249u) << "line " << line << " dot " << cyc_ppu.dot;
      if (cyc_run.callback_line == 120 && line < 120) {
        ASSERT_LT(end, 120 * 341u) << "line " << line << " dot " << cyc_ppu.dot;
        granted_to_callback |= end >= 119 * 341u;
      }
    } else if (line <= 240) {
      granted_edge |= end > 240 * 341u;
      ASSERT_LE(end, 240 * 341u + 340u) << "line " << line << " dot " << cyc_ppu.dot;
    } else {
      granted_vblank = true;
      granted_prerender |= line == 261;
      ASSERT_FALSE(line == 241 && cyc_ppu.dot < 2) << "the flag's rise and the frame's end";
      ASSERT_LE(end, 262 * 341u + 249u) << "line " << line << " dot " << cyc_ppu.dot;
    }
  }
  EXPECT_TRUE(granted_edge);
  EXPECT_TRUE(granted_prerender);
  EXPECT_TRUE(granted_visible);
  EXPECT_TRUE(granted_lines) << "batches run through several line ends";
  EXPECT_TRUE(granted_to_callback);
  EXPECT_TRUE(granted_vblank);
  cyc_run.callback_line = -1;
  cyc_run.stop = cyc_run.callback_due = 0;
  cyc_fast_paths_off = 1;
  EXPECT_EQ(cyc_ppu_batch_budget(), 0u) << "forced-off paths grant nothing";
}

// With the background at $1000 and A12 low, the next pattern fetch may clock
// the counter: a batch must end before it when that clock could raise the
// interrupt, and need not otherwise.
TEST_F(FastStepping, Mmc3WithTheBackgroundAtHighPatternsEndsBatchesBeforeACounterZero) {
  ASSERT_EQ(cyc_cart.board, 4);
  step_to(100, 30);
  ASSERT_GT(cyc_ppu_batch_budget(), 0u);
  const CycCart saved_cart = cyc_cart;
  const uint8_t bg = cyc_ppu.bg_table;
  cyc_ppu.bg_table = 1;
  cyc_cart.a12 = 0;
  cyc_cart.irq_enable = 1;
  cyc_cart.irq_out = cyc_cart.irq_reload = 0;
  cyc_cart.irq_counter = 1;
  EXPECT_EQ(cyc_ppu_batch_budget(), 0u) << "the fetch at the next dot may bring the counter to zero";
  cyc_cart.irq_counter = 40;
  EXPECT_GT(cyc_ppu_batch_budget(), 0u) << "no zero within reach";
  cyc_cart.irq_counter = 1;
  cyc_cart.irq_enable = 0;
  EXPECT_GT(cyc_ppu_batch_budget(), 0u) << "interrupt off";
  cyc_cart.irq_enable = 1;
  cyc_cart.a12 = 1;
  EXPECT_GT(cyc_ppu_batch_budget(), 0u) << "A12 high: the next fetches rise after four low dots, too short to clock";
  cyc_ppu.bg_table = bg;
  cyc_cart = saved_cart;
}

TEST_F(FastStepping, RegisterAccessMidLineResetsTheModeAndTheNextHalfDecidesAgain) {
  step_to(60, 50);
  ppu_finish_dot();
  ppu_step_dot();
  ASSERT_EQ(ppu_step_mode, 3) << "mid-line with rendering on is steady";
  ppu_write_register(0x2003, cyc_ppu.oam_addr);  // changes nothing
  EXPECT_EQ(ppu_step_mode, 0);
  ppu_finish_dot();  // undecided: one exact half with rendering on decides nothing new
  ppu_step_dot();
  EXPECT_EQ(ppu_step_mode, 3);
}

}  // namespace

// Every rendering line (the 240 visible ones and the pre-render line) loads 34
// background tiles into the output shifters: 32 for its own pixels and two for
// the next line. The count must come out the same on every stepping path, and
// while rendering is off nothing is loaded.
TEST_F(FastStepping, RasterOutputTilesAreThirtyFourPerRenderingLineOnEveryPath) {
  ASSERT_TRUE(cyc_ppu.show_bg || cyc_ppu.show_spr) << "the demo should be rendering by now";
  constexpr uint64_t kFrame = 241 * 34;
  for (uint8_t off : {0, 1}) {  // the machine's frames: exact or fast halves
    cyc_fast_paths_off = off;
    const uint64_t entries = cyc_ppu_fast_mode_entries, before = cyc_ppu_raster_output_tiles;
    cyc_run_frames(10);
    EXPECT_EQ(cyc_ppu_raster_output_tiles - before, 10 * kFrame) << "fast paths off: " << int(off);
    if (!off) {
      EXPECT_GT(cyc_ppu_fast_mode_entries, entries) << "the fast halves should have run";
    }
  }
  cyc_fast_paths_off = 0;
  // Batched steady spans wherever the budget grants one, single cycles elsewhere,
  // over three frames from the start of one vertical blank to another's.
  step_to(241, 1);
  const uint64_t spans = cyc_ppu_sprite_output_spans[0], before = cyc_ppu_raster_output_tiles;
  for (int frames = 0; frames < 3;) {
    const uint16_t line = cyc_ppu.scanline;
    if (const uint64_t b = cyc_ppu_batch_budget()) {
      cyc_ppu_run_cycles(static_cast<uint32_t>(b), 0);
    } else {
      for (int d = 0; d < 3; d++) {
        ppu_finish_dot();
        ppu_step_dot();
      }
    }
    frames += line == 240 && cyc_ppu.scanline == 241;
  }
  EXPECT_EQ(cyc_ppu_raster_output_tiles - before, 3 * kFrame);
  EXPECT_GT(cyc_ppu_sprite_output_spans[0], spans) << "the batched steady spans should have run";

  ppu_write_register(0x2001, 0x00);
  step_to(241, 1);
  step_to(241, 1);
  const uint64_t off_before = cyc_ppu_raster_output_tiles;
  step_to(241, 1);
  EXPECT_EQ(cyc_ppu_raster_output_tiles, off_before) << "rendering off loads no tiles";
  cyc_ppu_power_on();
  EXPECT_EQ(cyc_ppu_raster_output_tiles, 0u) << "power-on starts the count again";
}
