// MMC5 registers without a running picture unit: program modes, the work RAM
// bank encoding and its protection, ExRAM modes, the multiplier, the timer,
// CHR register sets and the nametable sources. The fetch tracker, split and
// scanline IRQ run in the ROM tests (mmc5_rom_test.cpp).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cart/board.h"
#include "cart/boards/families.h"
#include "core/bus.h"
#include "core/ppu.h"
#include "tests/cart/cart_fixture.h"

namespace {

// NES 2.0 MMC5: 256 KB PRG (4 KB banks 0-63), 256 KB CHR; byte 10 gives the RAM.
void load(uint8_t ram_byte10) {
  ASSERT_TRUE(InesImage::make_nes2(5, 0, 16, 32, 0, ram_byte10, 0, 262144, 262144,
                                   (ram_byte10 & 0xF0) ? 0x02 : 0x00)
                  .load());
}

bool read(uint16_t address, uint8_t* v) { return cyc_board_read(address, v); }

struct Mmc5Case {
  const char* what;
  uint8_t ram_byte10;  // NES 2.0 byte 10: volatile (low) and battery (high) RAM shifts
  std::vector<std::pair<uint16_t, uint8_t>> writes;
  std::function<void()> check;
};

const Mmc5Case kCases[] = {
    {"power-on: mode 3 with the last 8 KB at $E000, CHR identity", 0x07, {},
     [] {
       EXPECT_EQ(prg_bank_at(0x8000), 0u);
       EXPECT_EQ(prg_bank_at(0xC000), 4u);
       EXPECT_EQ(prg_bank_at(0xE000), 62u);
       EXPECT_EQ(cyc_cart.mmc5.exram_mode, 3);
       EXPECT_EQ(cyc_cart.mmc5.last_read_addr, 0xFFFF);
     }},
    {"mode 0: 32 KB from $5117 bits 2-6", 0x07, {{0x5100, 0}, {0x5117, 0x87}},
     [] {
       EXPECT_EQ(prg_bank_at(0x8000), 8u);
       EXPECT_EQ(prg_bank_at(0xF000), 15u);
     }},
    {"mode 1: 16 KB ROM from $5115 and $5117", 0x07, {{0x5100, 1}, {0x5115, 0x85}, {0x5117, 0x8F}},
     [] {
       EXPECT_EQ(prg_bank_at(0x8000), 8u);
       EXPECT_EQ(prg_bank_at(0xA000), 10u);
       EXPECT_EQ(prg_bank_at(0xC000), 28u);
       EXPECT_EQ(prg_bank_at(0xE000), 30u);
     }},
    {"mode 2: RAM at $C000 from $5116 bit 7 clear", 0x08, {{0x5100, 2}, {0x5116, 0x05}},
     [] {
       EXPECT_EQ(cyc_cart.prg_off[4], CYC_PRG_WRAM | 0x2000u);
       EXPECT_EQ(cyc_cart.prg_off[5], CYC_PRG_WRAM | 0x3000u);
       EXPECT_FALSE(cyc_board_addr_is_rom(0xC000));
     }},
    {"8 KB of RAM: bank 4 at $6000 is open bus", 0x07, {{0x5113, 4}},
     [] {
       uint8_t v = 0x5A;
       EXPECT_FALSE(read(0x6000, &v));
       EXPECT_EQ(v, 0x5A);
     }},
    {"writes reach RAM only with $5102 = 2 and $5103 = 1, never ROM", 0x07,
     {{0x6001, 0x11}, {0x5102, 2}, {0x5103, 1}, {0x6002, 0x22}, {0x8000, 0x33}},
     [] {
       uint8_t v = 0;
       EXPECT_TRUE(read(0x6001, &v));
       EXPECT_EQ(v, 0x00);
       EXPECT_TRUE(read(0x6002, &v));
       EXPECT_EQ(v, 0x22);
       EXPECT_EQ(cyc_cart.prg_data[0], 0);
     }},
    {"battery 8 KB + volatile 8 KB: bank 0 is the battery part, 4 the volatile", 0x77,
     {{0x5113, 0}},
     [] {
       EXPECT_EQ(cyc_cart.header.prg_ram_size, 8192u);
       cyc_cart.wram[0x2005] = 0xB7;
       cyc_cart.wram[0x0005] = 0x70;
       uint8_t v = 0;
       EXPECT_TRUE(read(0x6005, &v));
       EXPECT_EQ(v, 0xB7);
       cyc_board_write(0x5113, 4);
       EXPECT_TRUE(read(0x6005, &v));
       EXPECT_EQ(v, 0x70);
     }},
    {"multiplier: 200 x 100", 0x07, {{0x5205, 200}, {0x5206, 100}},
     [] {
       uint8_t v = 0;
       EXPECT_TRUE(read(0x5205, &v));
       EXPECT_EQ(v, 0x20);
       EXPECT_TRUE(read(0x5206, &v));
       EXPECT_EQ(v, 0x4E);
     }},
    {"ExRAM mode 1: outside the frame the CPU stores 0, and reads are open bus", 0x07,
     {{0x5104, 1}, {0x5C00, 0x44}},
     [] {
       EXPECT_EQ(cyc_cart.exram[0], 0);
       cyc_cart.mmc5.frame = 1;
       cyc_board_write(0x5C01, 0x44);
       EXPECT_EQ(cyc_cart.exram[1], 0x44);
       uint8_t v = 0x12;
       EXPECT_FALSE(read(0x5C01, &v));
     }},
    {"ExRAM mode 2 is plain RAM; mode 3 is read-only", 0x07, {{0x5104, 2}, {0x5C10, 0x66}, {0x5104, 3}, {0x5C10, 0x77}},
     [] {
       uint8_t v = 0;
       EXPECT_TRUE(read(0x5C10, &v));
       EXPECT_EQ(v, 0x66);
     }},
    {"$5208 reads the output pins set as outputs, open bus below", 0x07, {{0x5207, 0x40}, {0x5208, 0xC0}},
     [] {
       uint8_t v = 0x15;
       EXPECT_TRUE(read(0x5208, &v));
       EXPECT_EQ(v, 0x95);
     }},
    {"CHR 1 KB mode: $5125 selects window 5", 0x07, {{0x5101, 3}, {0x5125, 0x21}},
     [] { EXPECT_EQ(cyc_board_mmc5_chr_address(0x1402), 0x21u * 1024 + 2); }},
    {"CHR 8 KB mode: $5127 in 8 KB units, $5130 the upper bits", 0x07, {{0x5101, 0}, {0x5130, 1}, {0x5127, 3}},
     [] {
       // (256 + 3) x 8 is kept to 10 bits: 1 KB bank $018 | window.
       EXPECT_EQ(cyc_board_mmc5_chr_address(0x0C00), ((0x818u & 0x3FF) | 3) * 1024u);
     }},
    {"8x16 sprites: $2007 accesses use the set written last", 0x07,
     {{0x2000, 0x20}, {0x5101, 3}, {0x5120, 4}, {0x5128, 9}},
     [] {
       EXPECT_EQ(cyc_board_mmc5_chr_address(0x0000), 9u * 1024);
       cyc_board_write(0x5120, 4);
       EXPECT_EQ(cyc_board_mmc5_chr_address(0x0000), 4u * 1024);
       cyc_board_write(0x2008, 0);  // a mirror of $2000 does not reach the MMC5
       EXPECT_EQ(cyc_cart.mmc5.ppuctrl, 0x20);
     }},
    {"rendering: 8x16 background fetches use set B, sprites set A; ExRAM and split banks override", 0x07,
     {{0x2000, 0x20}, {0x2001, 0x18}, {0x5101, 3}, {0x5120, 4}, {0x5128, 9}, {0x5130, 1}, {0x5202, 7}},
     [] {
       CycMmc5& m = cyc_cart.mmc5;
       m.frame = 1;
       m.fetch_active = 1;
       EXPECT_EQ(cyc_board_mmc5_chr_address(0x0000), 9u * 1024);
       m.fetch_active = 0;
       EXPECT_EQ(cyc_board_mmc5_chr_address(0x0000), 4u * 1024);
       m.fetch_active = 1;
       m.exram_mode = 1;
       m.ext_attr = 0x45;  // palette 1, 4 KB bank 5 of the upper set 1
       EXPECT_EQ(cyc_board_mmc5_chr_address(0x1403), (((64u + 5) * 4 + 1) & 255) * 1024 + 3);
       m.split = 1;
       EXPECT_EQ(cyc_board_mmc5_chr_address(0x1403), (7u * 4 + 1) * 1024 + 3);
     }},
    {"fill mode: tile and attribute, writes dropped", 0x07, {{0x5105, 0xFF}, {0x5106, 0x33}, {0x5107, 2}},
     [] {
       uint8_t v = 0;
       cyc_cart.mmc5.fetch_seen = 1;  // a read already tracked: no tracker side effects
       cyc_board_nametable_read(0x2005, 1, &v);
       EXPECT_EQ(v, 0x33);
       cyc_board_nametable_read(0x27C0, 1, &v);
       EXPECT_EQ(v, 0xAA);
       EXPECT_EQ(cyc_board_nametable_write(0x2005, 0x99), 1);
       cyc_board_nametable_read(0x2005, 1, &v);
       EXPECT_EQ(v, 0x33);
     }},
    {"ExRAM as a nametable in mode 0, zeros in mode 2; CIRAM pages by quadrant", 0x07,
     {{0x5105, 0x18}, {0x5104, 0}},
     [] {
       uint8_t v = 0;
       cyc_cart.mmc5.fetch_seen = 1;
       cyc_board_nametable_write(0x2410, 0x5E);  // quadrant 1: ExRAM
       EXPECT_EQ(cyc_cart.exram[0x10], 0x5E);
       cyc_board_nametable_write(0x2010, 0xC1);  // quadrant 0: CIRAM page 0
       cyc_board_nametable_write(0x2810, 0xC2);  // quadrant 2: CIRAM page 1
       EXPECT_EQ(cyc_ppu.ciram[0x010], 0xC1);
       EXPECT_EQ(cyc_ppu.ciram[0x410], 0xC2);
       cyc_board_nametable_read(0x2410, 1, &v);
       EXPECT_EQ(v, 0x5E);
       cyc_board_write(0x5104, 2);
       cyc_board_nametable_read(0x2410, 1, &v);
       EXPECT_EQ(v, 0);
     }},
};

void tick(int n) {
  for (int i = 0; i < n; i++) {
    cyc_hw.cycles++;
    cyc_board_m2_tick();
  }
}

}  // namespace

TEST(Mmc5Board, WriteSequencesGiveWindowsRamAndRegisters) {
  for (const Mmc5Case& c : kCases) {
    SCOPED_TRACE(c.what);
    load(c.ram_byte10);
    for (auto [address, value] : c.writes) cyc_board_write(address, value);
    c.check();
  }
}

TEST(Mmc5Board, TimerScanlineFlagsAndIrqLine) {
  load(0x07);
  cyc_hw.cycles = 100;
  cyc_ppu.rd = 0;
  // $520A alone does not start the timer; $5209 = 0 stops it.
  cyc_board_write(0x520A, 0x01);
  EXPECT_EQ(cyc_cart.mmc5.mmc5_timer_running, 0);
  cyc_board_write(0x5209, 0x03);  // 0x0103
  EXPECT_EQ(cyc_cart.mmc5.mmc5_timer_running, 1);
  tick(1);  // the stamped cycle right after the write is skipped
  EXPECT_EQ(cyc_cart.mmc5.mmc5_timer, 0x0103);
  tick(0x102);
  EXPECT_FALSE(cyc_board_irq_line());
  tick(1);
  EXPECT_TRUE(cyc_board_irq_line());
  uint8_t v = 0;
  EXPECT_TRUE(cyc_board_read(0x5209, &v));
  EXPECT_EQ(v, 0x80);
  EXPECT_FALSE(cyc_board_irq_line()) << "reading $5209 acknowledges";
  cyc_board_write(0x5209, 0x05);
  cyc_board_write(0x5209, 0x00);
  EXPECT_EQ(cyc_cart.mmc5.mmc5_timer_running, 0);

  // The scanline IRQ: pending and enabled; $5204 reads it (and the in-frame bit) and clears it.
  cyc_cart.mmc5.scanline_irq_pending = 1;
  cyc_cart.mmc5.frame = 1;
  EXPECT_FALSE(cyc_board_irq_line());
  cyc_board_write(0x5204, 0x80);
  EXPECT_TRUE(cyc_board_irq_line());
  EXPECT_TRUE(cyc_board_read(0x5204, &v));
  EXPECT_EQ(v, 0xC0);
  EXPECT_FALSE(cyc_board_irq_line());

  // Three M2 ticks without a picture-unit read end the frame; an NMI vector read does too.
  cyc_ppu.rd = 1;
  tick(1);
  cyc_ppu.rd = 0;
  tick(2);
  EXPECT_EQ(cyc_cart.mmc5.frame, 1);
  tick(1);
  EXPECT_EQ(cyc_cart.mmc5.frame, 0);
  cyc_cart.mmc5.frame = 1;
  cyc_board_prg_read_snoop(0xFFFA, 0);
  EXPECT_EQ(cyc_cart.mmc5.frame, 0);
}

TEST(Mmc5Board, TrackerCountsLinesFromRepeatedNametableReads) {
  load(0x07);
  CycMmc5& m = cyc_cart.mmc5;
  cyc_board_write(0x2001, 0x18);
  cyc_board_write(0x5203, 2);
  cyc_board_write(0x5204, 0x80);
  // One line's worth of reads: 3 identical nametable reads start a line at the next read.
  auto line_end_and_start = [] {
    for (int i = 0; i < 3; i++) cyc_mmc5_track_fetch(0x2000);
    cyc_mmc5_track_fetch(0x23C0);
  };
  line_end_and_start();
  EXPECT_EQ(m.frame, 1);
  EXPECT_EQ(m.line, 0);
  EXPECT_EQ(m.fetch, 1);
  line_end_and_start();
  EXPECT_EQ(m.line, 1);
  EXPECT_FALSE(cyc_board_irq_line());
  line_end_and_start();
  EXPECT_EQ(m.line, 2);
  EXPECT_TRUE(cyc_board_irq_line()) << "line 2 equals the compare value";
  // Rendering switched off and on again restarts the count.
  cyc_board_write(0x2001, 0x00);
  cyc_board_write(0x2001, 0x08);
  EXPECT_EQ(m.frame, 0);
  EXPECT_EQ(m.scanline_irq_pending, 0);
}

// The split's own vertical scroll counts 0-239 and wraps to 0, never into the
// attribute rows 30 and 31: a split starting at 238 or 239 reaches row 0 of
// ExRAM within two lines, both for the line's first tile (taken from the next
// line's row) and for its later tiles.
TEST(Mmc5Board, SplitScrollWrapsFrom239ToRowZero) {
  struct Line {
    uint8_t first_tile_row;  // row of the tile read at the line start
    uint8_t y;               // split scroll after the line count moved
  };
  const struct {
    uint8_t start;
    std::vector<Line> lines;  // lines after the frame's first
  } cases[] = {
      {238, {{29, 239}, {0, 0}, {0, 1}}},
      {239, {{0, 0}, {0, 1}}},
  };
  for (const auto& k : cases) {
    load(0x07);
    CycMmc5& m = cyc_cart.mmc5;
    // ExRAM tiles name their row; the attribute area holds a marker.
    for (int i = 0; i < 0x3C0; i++) cyc_cart.exram[i] = static_cast<uint8_t>(i >> 5);
    for (int i = 0x3C0; i < 0x400; i++) cyc_cart.exram[i] = 0xEE;
    cyc_board_write(0x5104, 1);
    cyc_board_write(0x5200, 0xC0);  // split on, right side from column 0: every tile
    cyc_board_write(0x5201, k.start);
    cyc_board_write(0x2001, 0x18);
    // Two nametable reads of the old line, the repeated one that starts the
    // line (its tile belongs to that line), then the attribute read that moves
    // the count, then a later tile of the line.
    auto line = [&](uint8_t* first_row) {
      for (int i = 0; i < 3; i++) cyc_mmc5_track_fetch(0x2000);
      *first_row = m.split_tile;
      cyc_mmc5_track_fetch(0x23C0);
      cyc_mmc5_track_fetch(0x2001);
    };
    uint8_t first = 0;
    line(&first);
    ASSERT_EQ(m.frame, 1) << "start " << int(k.start);
    EXPECT_EQ(m.y, k.start);
    EXPECT_EQ(m.split_tile, k.start >> 3);
    for (size_t i = 0; i < k.lines.size(); i++) {
      line(&first);
      const std::string at = "start " + std::to_string(k.start) + ", line " + std::to_string(i + 1);
      EXPECT_EQ(first, k.lines[i].first_tile_row) << at;
      EXPECT_EQ(m.y, k.lines[i].y) << at;
      EXPECT_EQ(m.split_tile, k.lines[i].y >> 3) << at;
    }
  }
}
