// The dispatcher's decisions over small hand-made tables: a bank is entered
// only where the board maps it, spills check the next page only where it is
// switchable, and the run loop stops on stop, break and jam.
#include <gtest/gtest.h>


#include "cart/cart.h"
#include "core/cpu.h"
#include "core/run_control.h"
#include "native/native.h"
#include "core/hooks.h"

namespace {

constexpr uint32_t kBanks = 32;

int g_calls = 0;
uint16_t g_next_pc[4];  // pc each successive window call leaves behind

void fake_window() {
  cyc_cpu.pc = g_next_pc[g_calls < 4 ? g_calls : 3];
  g_calls++;
}

struct Bitmap {
  uint8_t bits[512] = {};
  constexpr Bitmap(std::initializer_list<uint32_t> offsets) {
    for (uint32_t o : offsets) bits[o >> 3] |= uint8_t(1u << (o & 7));
  }
};

// Bank 9 at page 1: starts at $FFC and the spilling $FFF (window 3 only).
constexpr Bitmap kBank9{0xFFC, 0xFFF};
// Bank 30 at page 6: the spilling start at $FFE, plus $E010 in window 0.
constexpr Bitmap kBank30{0x010, 0xFFE};
// Bank 8 at page 0: starts at $8000 and $8003.
constexpr Bitmap kBank8{0x000, 0x003};
const CycWindowFn kWin3[4] = {nullptr, nullptr, nullptr, fake_window};
const CycWindowFn kWin0and3[4] = {fake_window, nullptr, nullptr, fake_window};
const CycWindowFn kWin0[4] = {fake_window, nullptr, nullptr, nullptr};


}  // namespace

// This test program is its own generated program.
const CycProgramDescriptor cyc_program_descriptor = {
    .program_name = "dispatch-test", .display_title = nullptr, .rom_name = nullptr,
    .hook_site_count = 0, .hook_sites = nullptr, .ram_view_count = 0, .ram_views = nullptr,
    .prg_hash = 0, .default_console = 0, .fds_bios_crc = 0, .cart_hash = 0, .rom_sha256 = nullptr,
    .default_game_path = nullptr, .default_fds_bios_path = nullptr, .default_fds_hle = nullptr,
    .bank_count = kBanks,
};
// Records at bank 8 page 0 (index 64), bank 9 page 1 (73), bank 30 page 6 (246).
const CycNativeBank cyc_native_banks[kBanks * 8] = {
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {kBank8.bits, kWin0}, {}, {}, {}, {}, {}, {}, {}, {}, {kBank9.bits, kWin3}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {kBank30.bits, kWin0and3}, {}, {}, {}, {}, {}, {}, {}, {}, {}
};
// Spans of bank 9 page 1 at $FFF (index 147) and bank 30 page 6 at $FFE (index 492).
const CycPageSpan cyc_native_page_spans[kBanks * 16] = {
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {10 * 4096, 1, 1, {0xAD, 0}}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {31 * 4096, 1, 0, {0x04, 0}}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}
};
const uint8_t cyc_native_baked_bits[kBanks * 512] = {};

namespace {

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    cyc_cpu = CycCpu{};
    cyc_run.stop = 0;
    cyc_break_request = 0;
    g_calls = 0;
    for (auto& p : g_next_pc) p = 0x6000;
    // Default mapping: banks 8 9 10 11 at $8000-$BFFF, 28-31 at $C000-$FFFF.
    const uint32_t map[8] = {8, 9, 10, 11, 28, 29, 30, 31};
    for (int p = 0; p < 8; p++) cyc_cart.prg_off[p] = map[p] * 4096;
  }
  static void map(int page, uint32_t bank) { cyc_cart.prg_off[page] = bank * 4096; }
};

}  // namespace

TEST_F(Dispatch, SpillIntoSwitchablePageNeedsTheNextBank) {
  EXPECT_TRUE(cyc_native_has_entry(0x9FFF));
  map(2, 18);
  EXPECT_FALSE(cyc_native_has_entry(0x9FFF));
  // The start before it does not look at the next page.
  EXPECT_TRUE(cyc_native_has_entry(0x9FFC));
}

TEST_F(Dispatch, SpillIntoFixedPageIsNotChecked) {
  map(7, 5);
  EXPECT_TRUE(cyc_native_has_entry(0xEFFE));
}

TEST_F(Dispatch, EntryNeedsTheBankCompiledForThatPageAndAStartBit) {
  struct Case {
    uint16_t pc;
    int page;
    uint32_t bank;
    bool entry;
  } cases[] = {
      {0x8000, 0, 17, false},  // no record for bank 17
      {0x8000, 0, 8, true},
      {0x8001, 0, 8, false},   // inside an instruction, not a start
      {0x9000, 1, 9, false},   // bitmap exists, window 0 null, bit clear
      {0xA000, 2, 9, false},   // bank 9 compiled for page 1 only
      {0xE010, 6, 30, true},
  };
  for (const Case& c : cases) {
    SetUp();
    map(c.page, c.bank);
    EXPECT_EQ(cyc_native_has_entry(c.pc), c.entry) << std::hex << c.pc << " bank " << std::dec << c.bank;
  }
  EXPECT_FALSE(cyc_native_has_entry(0x6000));
  EXPECT_FALSE(cyc_native_has_entry(0x0000));
  // Work-RAM and open-bus windows are never entered.
  cyc_cart.prg_off[0] = CYC_PRG_WRAM;
  EXPECT_FALSE(cyc_native_has_entry(0x8000));
  cyc_cart.prg_off[0] = CYC_PRG_OPEN_BUS;
  EXPECT_FALSE(cyc_native_has_entry(0x8000));
}

TEST_F(Dispatch, RunCallsWindowsWhileThePcHasNativeCode) {
  cyc_cpu.pc = 0x8000;
  g_next_pc[0] = 0x8003;  // another start: the loop goes on
  g_next_pc[1] = 0xE010;  // another bank and page: still native
  g_next_pc[2] = 0x8001;  // not a start: back to the execution step
  cyc_native_run();
  EXPECT_EQ(g_calls, 3);
  EXPECT_EQ(cyc_cpu.pc, 0x8001);
}

TEST_F(Dispatch, RunStopsOnStopBreakAndJam) {
  for (int which = 0; which < 3; which++) {
    SetUp();
    cyc_cpu.pc = 0x8000;
    if (which == 0) cyc_run.stop = 1;
    if (which == 1) cyc_break_request = 1;
    if (which == 2) cyc_cpu.jammed = 1;
    cyc_native_run();
    EXPECT_EQ(g_calls, 0) << which;
    EXPECT_EQ(cyc_cpu.pc, 0x8000) << which;
  }
}
