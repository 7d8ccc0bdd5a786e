// The picture unit's batch budget: how many CPU cycles native code may run
// without per-cycle stepping before the picture unit needs exact stepping again.
#include <gtest/gtest.h>

#include "cpu_fixture.h"
#include "core/fast/switch.h"
#include "core/run_control.h"
#include "core/zapper.h"

namespace {

// Fixture for the budget table. All cases run inside one test body, so the loop clears state
// between cases and this class restores the shared globals once at the end.
class PpuBatchBudgetTest : public CycCpuTest {
 protected:
  // Runs once, after every case. It puts back the fast-path switch as it was before the test and a
  // default picture unit. It also clears the register-idle flag that settle set, then hands off to
  // the base fixture's teardown.
  void TearDown() override {
    cyc_fast_paths_off = saved_off_;
    cyc_ppu = CycPpu{};
    ppu_io_idle = 0;
    CycCpuTest::TearDown();
  }
  // Captured when the fixture is built, before settle forces it to 0, so TearDown can restore what
  // other tests expect.
  uint8_t saved_off_ = cyc_fast_paths_off;
};

// A settled picture unit at (line, dot), rendering on or off.
void settle(uint16_t line, uint16_t dot, bool rendering) {
  // Fast paths on: a nonzero switch gives a zero budget, as the "exact paths forced" case checks.
  cyc_fast_paths_off = 0;
  // A default picture unit first, so no pending flag, delay or counter from the previous case
  // survives. Only the fields below differ from default.
  cyc_ppu = CycPpu{};
  cyc_ppu.scanline = line;
  cyc_ppu.dot = dot;
  const uint8_t on = rendering ? 1 : 0;
  // The shown, evaluated and instant copies are set alike, so no case starts with rendering half
  // switched.
  cyc_ppu.show_bg = cyc_ppu.eval_bg = cyc_ppu.instant_bg = on;
  cyc_ppu.show_spr = cyc_ppu.eval_spr = cyc_ppu.instant_spr = on;
  // A count of 5 is a settled rendering state. The "rendering just switched on" cases use 3 and
  // expect a budget of 0.
  cyc_ppu.render_count = rendering ? 5 : 0;
  cyc_ppu.vset_latch1 = 1;
  // Marks no register access in flight. The "register access in flight" case clears it and expects
  // 0.
  ppu_io_idle = 1;
  // -1 means no mid-frame callback line. Cases that name a line expect the budget to stop short of
  // it.
  cyc_run.callback_line = -1;
}

// Rendering off with the $2007 pipeline at rest: the picture unit is idle.
void idle() {
  cyc_ppu.rl[1] = cyc_ppu.rl[3] = cyc_ppu.wl[1] = cyc_ppu.wl[3] = 1;
}

// An MMC3 with its interrupt on: $2000 bits 3-5 (tables, 8x16), latch,
// counter, reload pending, the A12 level last seen.
void mmc3(uint8_t ctrl, uint8_t latch, uint8_t counter, uint8_t reload, uint8_t a12) {
  // Board 4 with the bus watch set makes the budget follow A12 rises on the picture bus toward the
  // counter's zero.
  cyc_cart.board = 4;
  cyc_cart.watch_ppu_bus = 1;
  cyc_cart.irq_enable = 1;
  cyc_cart.irq_latch = latch;
  cyc_cart.irq_counter = counter;
  cyc_cart.irq_reload = reload;
  // The A12 level last seen decides whether the next $1xxx fetch is a rise. With background at
  // $1000, level 1 gives 74 cycles and level 0 gives 0.
  cyc_cart.a12 = a12;
  // The ctrl byte is read as $2000. Bit 3 is the sprite table, bit 4 the background table, bit 5
  // selects 8x16 sprites. For example, 0x08 puts sprites at $1000 and background at $0000, so the
  // one rise a line comes at the sprite fetches.
  cyc_ppu.sprite_table = (ctrl >> 3) & 1;
  cyc_ppu.bg_table = (ctrl >> 4) & 1;
  cyc_ppu.sprite16 = (ctrl >> 5) & 1;
}

// One table row: a named start position, a hook for extra state, and the expected budget in CPU
// cycles.
struct BudgetCase {
  const char* name;
  uint16_t line, dot;
  bool rendering;
  // Called after settle, so it can override anything settle set. Captureless lambdas convert to
  // this plain function pointer.
  void (*tweak)();
  // Zero means the CPU must step cycle by cycle now.
  uint64_t budget;
};

const BudgetCase kCases[] = {
    // Through every line end up to dot 249 of the last visible line.
    {"visible line, through the line ends to dot 249 of line 239", 100, 100, true, [] {}, 15849},
    {"visible line at dot 247", 100, 247, true, [] {}, 15800},
    {"visible line before dot 8", 100, 7, true, [] {}, 15880},
    {"visible line, in the sprite fetches", 100, 260, true, [] {}, 15796},
    {"next to last visible line: one line end", 238, 100, true, [] {}, 163},
    {"last visible line, through the post-render line's last dot", 239, 100, true, [] {}, 193},
    {"last visible line past dot 247", 239, 247, true, [] {}, 144},
    {"last visible line, sprite fetches ahead", 239, 260, true, [] {}, 140},
    {"last visible line, mid-frame callback at the post-render line", 239, 100, true,
     [] { cyc_run.callback_line = 240; }, 80},
    {"post-render line, rendering on: to its last dot", 240, 5, true, [] {}, 111},
    {"post-render line at dot 338: no cycle before the flag's rise", 240, 338, true, [] {}, 0},
    {"post-render line, extra post-render lines", 240, 5, true, [] { cyc_extra.scanlines = 5; }, 0},
    {"mid-frame callback at the next line", 100, 100, true, [] { cyc_run.callback_line = 101; }, 49},
    {"mid-frame callback at line 150: to dot 249 of line 149", 100, 100, true, [] { cyc_run.callback_line = 150; }, 5619},
    {"visible line, rendering off", 100, 100, false, [] {}, 0},
    {"visible line, idle: through the post-render line's last dot", 100, 100, false, idle, 15993},
    {"post-render line at dot 337: one cycle before vertical blank", 240, 337, false, idle, 1},
    {"post-render line at dot 338", 240, 338, false, idle, 0},
    {"post-render line before the quiet dots", 240, 2, false, idle, 112},
    {"pre-render line at dot 0, its clears ahead", 261, 0, false, idle, 0},
    {"pre-render line once its clears are done", 261, 1, false, idle, 27506},
    {"idle, mid-frame callback at line 120", 100, 100, false, [] { idle(); cyc_run.callback_line = 120; }, 2239},
    {"idle, extra post-render lines: to the end of line 239", 100, 100, false, [] { idle(); cyc_extra.scanlines = 5; }, 15879},
    {"idle, on an extra post-render line", 240, 2, false, [] { idle(); cyc_extra.scanlines = 5; cyc_extra.active = 1; }, 0},
    {"idle, Zapper attached", 100, 100, false, [] { idle(); cyc_zapper.port = 2; }, 0},
    {"idle, $2002 read racing the flag", 100, 100, false, [] { idle(); cyc_ppu.read2002 = 1; }, 0},
    {"idle, sprite-0 hit on its way", 100, 100, false, [] { idle(); cyc_ppu.s0hit_pending2 = 1; }, 0},
    {"idle, secondary-OAM reset counting", 100, 100, false, [] { idle(); cyc_ppu.oam2_reset = 1; }, 0},
    {"idle, MMC3 watch at the A12 level of v", 100, 100, false,
     [] { idle(); cyc_cart.board = 4; cyc_cart.watch_ppu_bus = 1; cyc_ppu.v = 0x3F00; cyc_cart.a12 = 1; }, 15993},
    {"idle, MMC3 watch about to see A12 rise", 100, 100, false,
     [] { idle(); cyc_cart.board = 4; cyc_cart.watch_ppu_bus = 1; cyc_ppu.v = 0x3F00; cyc_cart.a12 = 0; }, 0},
    {"idle, a board latch update pending", 100, 100, false, [] { idle(); cyc_cart.pattern_pending = 1; }, 0},
    {"vertical blank, idle: to the pre-render line's dot 0", 241, 100, false, idle, 2240},
    {"vertical blank, idle, once its flag is up", 241, 2, false, idle, 2272},
    {"vertical blank, idle, as its flag goes up", 241, 1, false, idle, 0},
    {"vertical blank, idle, one cycle before the pre-render line", 260, 338, false, idle, 1},
    {"vertical blank, idle, mid-frame callback at line 250", 241, 100, false, [] { idle(); cyc_run.callback_line = 250; }, 989},
    {"vertical blank, idle, PAL", 250, 100, false, [] { idle(); cyc_region.pal = 1; }, 0},
    {"vertical blank, rendering on: through the pre-render line to dot 249 of line 0", 250, 10, true, [] {}, 1443},
    {"vertical blank, rendering on, as its flag goes up", 241, 1, true, [] {}, 0},
    {"vertical blank, rendering on, NMI output up: short of the flag's clear", 250, 10, true,
     [] { cyc_ppu.nmi_enable = cyc_ppu.vblank = 1; }, 1247},
    {"pre-render line's dot 0, NMI output up", 261, 0, true, [] { cyc_ppu.nmi_enable = cyc_ppu.vblank = 1; }, 0},
    {"vertical blank, rendering on, once its flag is up", 241, 2, true, [] {}, 2469},
    {"vertical blank, rendering on, mid-frame callback at line 0", 250, 10, true, [] { cyc_run.callback_line = 0; }, 1360},
    {"vertical blank, rendering on, mid-frame callback at the pre-render line", 250, 10, true,
     [] { cyc_run.callback_line = 261; }, 1246},
    {"vertical blank, rendering on, PAL's longer one", 300, 10, true, [] { cyc_region.pal = 1; }, 1443},
    {"vertical blank, rendering on, a board latch update pending", 250, 10, true, [] { cyc_cart.pattern_pending = 1; }, 0},
    {"vertical blank, rendering off", 241, 100, false, [] {}, 79},
    {"vertical blank, stops at dot 337", 250, 333, false, [] {}, 1},
    {"vertical blank from dot 334", 250, 334, false, [] {}, 0},
    {"vertical blank before dot 8 (flag being set)", 241, 3, false, [] {}, 0},
    {"pre-render line, rendering on", 261, 100, true, [] {}, 163},
    {"pre-render line, rendering on, at its last dot", 261, 340, true, [] {}, 83},
    {"register access in flight", 100, 100, true, [] { ppu_io_idle = 0; }, 0},
    {"$2001 write pending", 100, 100, true, [] { cyc_ppu.w2001_delay = 2; }, 0},
    {"$2006 write pending", 250, 100, false, [] { cyc_ppu.w2006_delay = 1; }, 0},
    {"vertical blank being raised", 250, 100, false, [] { cyc_ppu.vblank_pending = 1; }, 0},
    {"sprite-0 hit on its way, in vertical blank: the stepping halves carry it", 250, 100, true,
     [] { cyc_ppu.s0hit_pending1 = 1; }, 1413},
    {"vertical blank, rendering just switched on", 250, 100, true, [] { cyc_ppu.render_count = 3; }, 0},
    {"rendering just switched on", 100, 100, true, [] { cyc_ppu.render_count = 3; }, 0},
    {"PAL", 250, 100, false, [] { cyc_region.pal = 1; }, 0},
    // MMC3 (counter on filtered A12 rises): the budget ends before the first
    // dot whose rise could bring the counter to zero. From line 100 dot 100 with
    // sprites at $1000 the one rise a line is dot 261, 161 dots (53 cycles) on.
    {"MMC3, interrupt off", 100, 100, true, [] { mmc3(0x08, 0, 5, 0, 0); cyc_cart.irq_enable = 0; }, 15849},
    {"MMC3, counter 1: its zero at the sprite fetches", 100, 100, true, [] { mmc3(0x08, 0, 1, 0, 0); }, 53},
    {"MMC3, counter 2: its zero on the next line's sprite fetches", 100, 100, true, [] { mmc3(0x08, 0, 2, 0, 0); }, 167},
    {"MMC3, counter 12: its zero eleven lines on", 100, 100, true, [] { mmc3(0x08, 0, 12, 0, 0); }, 1303},
    {"MMC3, counter 139: its zero on line 238's sprite fetches", 100, 100, true, [] { mmc3(0x08, 0, 139, 0, 0); }, 15739},
    {"MMC3, counter 140: its zero past the budget, on line 239", 100, 100, true, [] { mmc3(0x08, 0, 140, 0, 0); }, 15849},
    {"MMC3, output already up", 100, 100, true, [] { mmc3(0x08, 0, 1, 0, 0); cyc_cart.irq_out = 1; }, 15849},
    {"MMC3, reload pending, latch 0", 100, 100, true, [] { mmc3(0x08, 0, 40, 1, 0); }, 53},
    {"MMC3, reload pending, latch 1", 100, 100, true, [] { mmc3(0x08, 1, 40, 1, 0); }, 167},
    {"MMC3, counter at zero reloads 0", 100, 100, true, [] { mmc3(0x08, 0, 0, 0, 0); }, 53},
    {"MMC3, sprites at $0000 never clock", 100, 100, true, [] { mmc3(0x00, 0, 1, 0, 0); }, 15849},
    {"MMC3, both tables at $1000 never clock", 100, 100, true, [] { mmc3(0x18, 0, 1, 0, 1); }, 15849},
    {"MMC3, background at $1000: the rise at dot 325", 100, 100, true, [] { mmc3(0x10, 0, 1, 0, 1); }, 74},
    {"MMC3, background at $1000, A12 low now: the next pattern dot", 100, 100, true, [] { mmc3(0x10, 0, 1, 0, 0); }, 0},
    {"MMC3, background at $1000, A12 low, counter 2", 100, 100, true, [] { mmc3(0x10, 0, 2, 0, 0); }, 74},
    {"MMC3, 8x16 sprites: any slot may clock, the third at dot 277", 100, 100, true, [] { mmc3(0x20, 0, 3, 0, 0); }, 58},
    {"MMC3, last visible line: its zero at the sprite fetches", 239, 100, true, [] { mmc3(0x08, 0, 1, 0, 0); }, 53},
    {"MMC3, pre-render line: its zero at the sprite fetches", 261, 100, true, [] { mmc3(0x08, 0, 1, 0, 0); }, 53},
    {"MMC3, pre-render line's end: an odd frame's skipped dot lets the first line's dot 5 clock", 261, 330, true,
     [] { mmc3(0x10, 0, 1, 0, 1); }, 4},
    {"MMC3, pre-render line's end, background at $0000: no clock before the budget's end", 261, 330, true,
     [] { mmc3(0x08, 0, 2, 0, 1); }, 86},
    {"MMC3, vertical blank, rendering on, bus at $1xxx", 250, 10, true,
     [] { mmc3(0x08, 0, 1, 0, 0); cyc_ppu.vbus = 0x1234; }, 0},
    {"MMC3, vertical blank, rendering on, counter 2", 250, 10, true,
     [] { mmc3(0x08, 0, 2, 0, 0); cyc_ppu.vbus = 0x1234; }, 1333},
    {"MMC3, vertical blank, rendering off, v at $1xxx", 241, 100, false,
     [] { mmc3(0x08, 0, 1, 0, 0); cyc_ppu.v = 0x1234; }, 0},
    {"MMC3, vertical blank, rendering off, A12 already high", 241, 100, false,
     [] { mmc3(0x08, 0, 1, 0, 1); cyc_ppu.v = 0x1234; }, 79},
    {"exact paths forced", 100, 100, true, [] { cyc_fast_paths_off = 1; }, 0},
};

// Each case checks the budget from one picture-unit position against its hand-worked number.
TEST_F(PpuBatchBudgetTest, BudgetEndsBeforeThePictureUnitsNextEvent) {
  for (const BudgetCase& tc : kCases) {
    // All cases share one test, so the name tells which row failed.
    SCOPED_TRACE(tc.name);
    // A fresh base fixture for every case; the harness's own SetUp covered only the first.
    CycCpuTest::SetUp();
    // settle must come before tweak, since settle rebuilds cyc_ppu and would wipe what the tweak
    // set.
    settle(tc.line, tc.dot, tc.rendering);
    tc.tweak();
    // Reads the budget only. Nothing is stepped, so the settled position is the one measured.
    EXPECT_EQ(cyc_ppu_batch_budget(), tc.budget);
    // These live outside cyc_ppu and survive settle's reset. Clearing them keeps a PAL, MMC3,
    // Zapper or callback tweak from reaching the next case.
    cyc_region.pal = 0;
    cyc_cart.board = 0;
    // A12 is cleared with the board, or a later MMC3 case would start from this case's level.
    cyc_cart.a12 = 0;
    cyc_cart.watch_ppu_bus = cyc_cart.irq_enable = cyc_cart.irq_counter = cyc_cart.irq_reload = 0;
    cyc_cart.irq_latch = cyc_cart.irq_out = 0;
    cyc_run.callback_line = -1;
    // A default value clears both the extra line count and the on-an-extra-line flag that one idle
    // case sets.
    cyc_extra = CycExtraLines{};
    cyc_zapper.port = 0;
    // A pending board latch update stops batching in every case that sets it.
    cyc_cart.pattern_pending = 0;
  }
}

}  // namespace
