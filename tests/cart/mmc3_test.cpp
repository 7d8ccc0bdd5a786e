// MMC3 family: register decode, bank sync, work RAM protection, the A12 filter
// and the scanline counter driven with picture-bus address sequences.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include "cart/board.h"
#include "core/bus.h"
#include "tests/cart/cart_fixture.h"

namespace {

void load_mmc3(uint16_t mapper = 4, uint32_t prg16 = 8, uint32_t chr8 = 32) {
  ASSERT_TRUE(InesImage::make(mapper, prg16, chr8).load());
  cyc_hw.cycles = 100;
}

// Drives A12 low for `low_cycles` CPU cycles, then high (one watched rise).
void a12_pulse(uint32_t low_cycles) {
  cyc_board_ppu_bus_watch(0x0000);
  cyc_hw.cycles += low_cycles;
  cyc_board_ppu_bus_watch(0x1000);
  cyc_hw.cycles += 10;
}

}  // namespace

TEST(Mmc3, PowerOnState) {
  // Vertical and horizontal headers both power on with vertical mirroring.
  for (uint8_t flags6 : {0x00, 0x01}) {
    ASSERT_TRUE(InesImage::make(4, 8, 32, flags6).load());
    EXPECT_EQ(cyc_cart.mirroring, 1);
  }
  // 128 KB: $8000 = bank 0, $A000 = 8 KB bank 1, $C000-$FFFF = the last 16 KB.
  const uint32_t expect[8] = {0, 1, 2, 3, 28, 29, 30, 31};
  for (int i = 0; i < 8; i++) EXPECT_EQ(prg_bank_at((uint16_t)(0x8000 + i * 0x1000)), expect[i]) << i;
  EXPECT_EQ(cyc_cart.watch_ppu_bus, 1);
  EXPECT_EQ(cyc_cart.m2_tick, 0);
  EXPECT_EQ(cyc_cart.wram_enabled, 1);
}

TEST(Mmc3, BankSyncTable) {
  struct Case {
    const char* what;
    uint16_t mapper;
    uint32_t chr8;
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    std::vector<uint32_t> prg;  // 4 KB banks at $8000..$F000 (empty: not checked)
    std::vector<uint32_t> chr;  // 1 KB banks of windows 0..7 (empty: not checked)
  };
  const std::vector<Case> cases = {
      {"PRG mode 1 swaps $8000 and $C000", 4, 32,
       {{0x8000, 6}, {0x8001, 2}, {0x8000, 0x40}},
       {28, 29, 2, 3, 4, 5, 30, 31}, {}},
      {"PRG mode 0 with R6 and R7", 4, 32,
       {{0x8000, 6}, {0x8001, 5}, {0x8000, 7}, {0x8001, 9}},
       {10, 11, 18, 19, 28, 29, 30, 31}, {}},
      {"bank numbers wrap by the mask", 4, 32, {{0x8000, 6}, {0x8001, 0x13}}, {6, 7}, {}},
      {"CHR inversion moves the 2 KB banks up", 4, 32,
       {{0x8000, 0}, {0x8001, 5}, {0x8000, 1}, {0x8001, 0x0B}, {0x8000, 2}, {0x8001, 1},
        {0x8000, 3}, {0x8001, 2}, {0x8000, 4}, {0x8001, 3}, {0x8000, 5}, {0x8001, 4}, {0x8000, 0x80}},
       {}, {1, 2, 3, 4, 4, 5, 10, 11}},
      {"mirrored register addresses decode by AND $E001", 4, 32,
       {{0x9FFE, 2}, {0x9FFF, 7}}, {}, {0, 1, 0, 1, 7, 0, 0, 0}},
      {"Namco 118 (88): upper half 64 KB further", 88, 16,
       {{0x8000, 0}, {0x8001, 0x3F}, {0x8000, 2}, {0x8001, 0x3F}},
       {}, {62, 63, 0, 1, 127, 64, 64, 64}},
      {"DxROM: R2 keeps 6 bits, R6 4 bits", 206, 16,
       {{0x8000, 2}, {0x8001, 0xFF}, {0x8000, 6}, {0x8001, 0xFF}},
       {30, 31}, {0, 1, 0, 1, 63, 0, 0, 0}},
      {"Namco 118: $A000-$FFFF ignored", 206, 16, {{0x8000, 6}, {0xA001, 3}}, {0, 1}, {}},
  };
  for (const Case& c : cases) {
    load_mmc3(c.mapper, 8, c.chr8);
    for (auto [a, v] : c.writes) cyc_board_write(a, v);
    for (size_t i = 0; i < c.prg.size(); i++)
      EXPECT_EQ(prg_bank_at((uint16_t)(0x8000 + i * 0x1000)), c.prg[i]) << c.what << " prg " << i;
    for (size_t i = 0; i < c.chr.size(); i++) EXPECT_EQ(chr_bank_at((int)i), c.chr[i]) << c.what << " chr " << i;
  }
}

TEST(Mmc3, MirroringAndWorkRamProtect) {
  load_mmc3();
  cyc_board_write(0xA000, 0x01);
  EXPECT_EQ(cyc_cart.mirroring, 0);
  cyc_board_write(0xA000, 0x00);
  EXPECT_EQ(cyc_cart.mirroring, 1);

  struct Case {
    uint8_t value, readable, writable;
  };
  for (Case c : {Case{0xC0, 1, 0}, Case{0x80, 1, 1}, Case{0x40, 0, 0}, Case{0x00, 0, 0}}) {
    cyc_board_write(0xA001, 0x80);
    cyc_board_write(0x6010, 0x11);
    cyc_board_write(0xA001, c.value);
    cyc_board_write(0x6010, 0x22);
    uint8_t v = 0xEE;
    bool driven = cyc_board_read(0x6010, &v);
    EXPECT_EQ(driven, c.readable == 1) << std::hex << (int)c.value;
    EXPECT_EQ(v, !driven ? 0xEE : c.writable ? 0x22 : 0x11) << std::hex << (int)c.value;
  }

  // TxSROM: $A000 changes only the register.
  load_mmc3(118);
  cyc_board_write(0xA000, 0x01);
  EXPECT_EQ(cyc_cart.mirroring, 1);
  EXPECT_EQ(cyc_cart.mirror_reg, 0x01);
  // Namco 118 one-screen variant: any write sets the page from bit 6.
  load_mmc3(154, 8, 16);
  cyc_board_write(0xC000, 0x40);
  EXPECT_EQ(cyc_cart.mirroring, 3);
  EXPECT_EQ(prg_bank_at(0x8000), 0u);
}

TEST(Mmc3, A12FilterNeedsThreeLowCycles) {
  load_mmc3();
  a12_pulse(5);  // A12 starts low at power-on: the first rise clocks
  EXPECT_EQ(cyc_cart.a12, 1);
  cyc_board_write(0xC000, 5);
  cyc_board_write(0xC001, 0);
  a12_pulse(2);
  EXPECT_EQ(cyc_cart.irq_counter, 0) << "a 2-cycle low pulse is filtered";
  a12_pulse(3);
  EXPECT_EQ(cyc_cart.irq_counter, 5) << "a 3-cycle low pulse clocks (reload)";
  a12_pulse(3);
  EXPECT_EQ(cyc_cart.irq_counter, 4);
  // Further low addresses do not restart the low timing; a high address while high does nothing.
  cyc_board_ppu_bus_watch(0x0000);
  uint64_t fell = cyc_cart.a12_low_cycle;
  cyc_hw.cycles += 1;
  cyc_board_ppu_bus_watch(0x0FF0);
  EXPECT_EQ(cyc_cart.a12_low_cycle, fell);
  cyc_hw.cycles += 5;
  cyc_board_ppu_bus_watch(0x1000);
  cyc_board_ppu_bus_watch(0x1FF0);
  EXPECT_EQ(cyc_cart.irq_counter, 3);
}

TEST(Mmc3, OneClockPerLineWithSpritesAtSecondTable) {
  // Background at $0000, 8x8 sprites at $1000: per line the sprite fetches
  // alternate $2xxx dummy nametable reads (A12 low for 4 dots) with $1xxx
  // pattern reads; only the first rise after the long background part counts.
  load_mmc3();
  cyc_board_write(0xC000, 0xFF);
  cyc_board_write(0xC001, 0);
  auto dot = [](uint16_t address) {
    cyc_board_ppu_bus_watch(address);
    static int sub = 0;  // three dots per CPU cycle
    if (++sub == 3) {
      sub = 0;
      cyc_hw.cycles++;
    }
  };
  for (int line = 0; line < 10; line++) {
    for (int d = 0; d < 256; d++) dot((uint16_t)(0x0000 + (d & 0xFF0)));
    for (int s = 0; s < 8; s++) {
      for (int d = 0; d < 4; d++) dot(0x2000);
      for (int d = 0; d < 4; d++) dot(0x1000);
    }
    for (int d = 0; d < 21; d++) dot(0x0000);
  }
  EXPECT_EQ(cyc_cart.irq_counter, 0xFF - 9);
}

TEST(Mmc3, IrqCounterBehaviour) {
  load_mmc3();
  // Latch 2: reload on the first clock, then 1, then 0 raises the IRQ.
  cyc_board_write(0xC000, 2);
  cyc_board_write(0xC001, 0);
  cyc_board_write(0xE001, 0);
  a12_pulse(5);
  EXPECT_EQ(cyc_cart.irq_counter, 2);
  a12_pulse(5);
  EXPECT_EQ(cyc_cart.irq_out, 0);
  a12_pulse(5);
  EXPECT_EQ(cyc_cart.irq_counter, 0);
  EXPECT_EQ(cyc_cart.irq_out, 1);
  EXPECT_TRUE(cyc_board_irq_line());
  // $E001 does not acknowledge; $E000 does and disables.
  cyc_board_write(0xE001, 0);
  EXPECT_TRUE(cyc_board_irq_line());
  cyc_board_write(0xE000, 0);
  EXPECT_FALSE(cyc_board_irq_line());
  EXPECT_EQ(cyc_cart.irq_enable, 0);
  // Disabled: the counter reaching 0 raises nothing.
  a12_pulse(5);
  a12_pulse(5);
  a12_pulse(5);
  EXPECT_EQ(cyc_cart.irq_counter, 0);
  EXPECT_EQ(cyc_cart.irq_out, 0);

  // Latch 0 with IRQs on: every accepted rise raises the IRQ again after an acknowledge.
  cyc_board_write(0xC000, 0);
  cyc_board_write(0xE001, 0);
  for (int i = 0; i < 3; i++) {
    a12_pulse(5);
    EXPECT_EQ(cyc_cart.irq_out, 1) << i;
    cyc_board_write(0xE000, 0);
    cyc_board_write(0xE001, 0);
  }

  // $C001 then a clock loads the latch even from a non-zero counter.
  cyc_board_write(0xC000, 9);
  a12_pulse(5);
  a12_pulse(5);
  EXPECT_EQ(cyc_cart.irq_counter, 8);
  cyc_board_write(0xC000, 40);
  cyc_board_write(0xC001, 0);
  EXPECT_EQ(cyc_cart.irq_counter, 0);
  a12_pulse(5);
  EXPECT_EQ(cyc_cart.irq_counter, 40);
}

// CYC_MMC3_TRACE is read once per process, so the trace is checked in a child
// run of this test program limited to one counter test. The variable traces
// when it exists at all, empty included; the off words turn it off.
TEST(Mmc3, TraceLinesOnStandardError) {
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = 0;
  const auto trace_lines = [&](const std::string& value) {
    // The child runs one test whatever shard of the suite this process runs.
    std::string cmd = "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX 'CYC_MMC3_TRACE=" + value + "' '" + exe +
                      "' --gtest_filter=Mmc3.IrqCounterBehaviour 2>&1 >/dev/null | grep '^MMC3 clk'";
    std::vector<std::string> lines;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return lines;
    char line[256];
    while (fgets(line, sizeof line, p)) lines.push_back(line);
    pclose(p);
    return lines;
  };
  const std::vector<std::string> lines = trace_lines("1");
  EXPECT_EQ(trace_lines(""), lines) << "an empty value traces too";
  EXPECT_EQ(trace_lines("0").size(), 0u);
  EXPECT_EQ(trace_lines("Off").size(), 0u);
  ASSERT_GE(lines.size(), 3u);
  unsigned tc, sl, dot, ctr, out, vbus;
  ASSERT_EQ(std::sscanf(lines[0].c_str(), "MMC3 clk tc=%u sl=%u dot=%u ctr=%02X out=%u vbus=%04X\n", &tc, &sl, &dot,
                        &ctr, &out, &vbus),
            6)
      << lines[0];
  EXPECT_EQ(ctr, 2u);
  EXPECT_EQ(out, 0u);
  EXPECT_EQ(vbus, 0x1000u);
  EXPECT_NE(lines[2].find(" ctr=00 out=1 vbus=1000\n"), std::string::npos) << lines[2];
}
