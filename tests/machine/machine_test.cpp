// Machine interface: power-on, setters, peek, barcode, battery data, frames.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/bus.h"
#include "core/event_ring.h"
#include "core/ppu.h"
#include "core/trace.h"
#include "machine_fixture.h"

namespace {

// Only the first 32 bytes are checked for setting 0: the first 16 follow a repeating F0 F0 0F 0F
// pattern and the next 16 are their bitwise complements. Settings 1 and 2 must fill all 2048 bytes
// with 00 and FF.
TEST_F(MachineTest, RamContentsByInitialisationSetting) {
  CycTestImage image;
  cyc_exec_flags.ram_init = 0;
  boot(image);
  const uint8_t expect_first[16] = {0xF0, 0xF0, 0x0F, 0x0F, 0xF0, 0xF0, 0x0F, 0x0F,
                                    0xF0, 0xF0, 0x0F, 0x0F, 0xF0, 0xF0, 0x0F, 0x0F};
  const uint8_t* ram = cyc_machine_view_cpu_ram();
  for (int i = 0; i < 16; i++) {
    EXPECT_EQ(ram[i], expect_first[i]) << i;
    EXPECT_EQ(ram[0x10 + i], uint8_t(~expect_first[i])) << i;
  }
  struct Case {
    int32_t init;
    uint8_t value;
  };
  for (Case c : {Case{1, 0x00}, Case{2, 0xFF}}) {
    cyc_exec_flags.ram_init = c.init;
    cyc_machine_power_on(0);
    for (int i = 0; i < 2048; i++) ASSERT_EQ(cyc_machine_view_cpu_ram()[i], c.value) << i;
  }
}

TEST_F(MachineTest, AlignmentAndPalPhase) {
  CycTestImage image;
  ASSERT_TRUE(image.load());
  struct Case {
    uint32_t region, align;
    uint8_t phase, hw_align;
  };
  // Each case gives the region, the power-on alignment, and the expected PAL phase and hardware
  // alignment. In every case hw_align equals the alignment's low two bits: 7 gives 3, 4 gives 0,
  // 0x105 gives 1 and 2 gives 2. The phase stays 0 on NTSC.
  const Case cases[] = {{1, 7, 2, 3}, {1, 4, 4, 0}, {1, 0x105, 0, 1}, {0, 7, 0, 3}, {0, 2, 0, 2}};
  for (const Case& c : cases) {
    ASSERT_TRUE(cyc_machine_set_region(c.region));
    cyc_machine_power_on(c.align);
    EXPECT_EQ(cyc_region.pal, c.region);
    EXPECT_EQ(cyc_region.phase, c.phase) << c.align;
    EXPECT_EQ(cyc_hw.align, c.hw_align) << c.align;
    EXPECT_EQ(cyc_hw.tick, 1);  // the partial tick 0 ran
    // Exact equality is intended: the clock rate and frame length are fixed by the region alone.
    EXPECT_EQ(cyc_machine_cpu_hz(), c.region ? 1662607.03125 : 1789772.6666666667);
    EXPECT_EQ(cyc_machine_frame_seconds(), c.region ? 0.019997208826311463 : 0.016639267339780495);
  }
}

TEST_F(MachineTest, RefusedSettersChangeNothing) {
  CycTestImage nrom;
  boot(nrom);
  // Region 2 is refused, and the following power-on must still leave the machine on NTSC.
  EXPECT_FALSE(cyc_machine_set_region(2));
  cyc_machine_power_on(0);
  EXPECT_EQ(cyc_machine_region(), 0);
  EXPECT_TRUE(cyc_machine_set_extra_scanlines(0));
  EXPECT_FALSE(cyc_machine_set_extra_scanlines(1));  // NROM has no extra lines
  EXPECT_FALSE(cyc_machine_extra_scanlines_supported());
  EXPECT_EQ(cyc_machine_extra_scanlines(), 0);

  CycTestImage mmc3(4, 2);
  boot(mmc3);
  EXPECT_TRUE(cyc_machine_extra_scanlines_supported());
  // 262 is the largest count an MMC3 accepts and 263 the first it refuses; the refusal leaves 262
  // in place.
  EXPECT_TRUE(cyc_machine_set_extra_scanlines(262));
  EXPECT_FALSE(cyc_machine_set_extra_scanlines(263));
  EXPECT_EQ(cyc_machine_extra_scanlines(), 262);
  cyc_machine_power_on(0);  // power-on clears the setting
  EXPECT_EQ(cyc_machine_extra_scanlines(), 0);

  // A disk program refuses PAL.
  uint16_t board = cyc_cart.board;
  cyc_cart.board = 20;
  EXPECT_FALSE(cyc_machine_set_region(1));
  EXPECT_TRUE(cyc_machine_set_region(0));
  cyc_cart.board = board;
}

TEST_F(MachineTest, PeekReadsWithoutSideEffects) {
  CycTestImage image;
  boot(image);
  uint8_t b = 0x55;
  // $C000 holds the fixture's JMP opcode, and $FFFD the high byte of the reset vector, which the
  // fixture points at $C000.
  EXPECT_TRUE(cyc_machine_peek(0xC000, &b));
  EXPECT_EQ(b, 0x4C);
  EXPECT_TRUE(cyc_machine_peek(0xFFFD, &b));
  EXPECT_EQ(b, 0xC0);
  cyc_hw.ram[0x123] = 0x77;
  // $1923 masked to 11 bits is $0123, so it must read the byte just stored in internal RAM.
  EXPECT_TRUE(cyc_machine_peek(0x1923, &b));  // mirror
  EXPECT_EQ(b, 0x77);
  uint64_t cycles = cyc_hw.cycles;
  uint8_t data_bus = cyc_hw.data_bus;
  // Reading any of these register addresses would clock or change hardware, so peek refuses them
  // and zeroes the output. The cycle count and data bus must stay as they were.
  for (uint16_t a : {0x2002, 0x2007, 0x4015, 0x4016, 0x4017, 0x5000}) {
    b = 0x55;
    EXPECT_FALSE(cyc_machine_peek(a, &b)) << std::hex << a;
    EXPECT_EQ(b, 0) << std::hex << a;
  }
  EXPECT_EQ(cyc_hw.cycles, cycles);
  EXPECT_EQ(cyc_hw.data_bus, data_bus);

  // Work RAM at $6000 only while the board has it switched on.
  cyc_cart.wram_enabled = 0;
  EXPECT_FALSE(cyc_machine_peek(0x6000, &b));
  cyc_cart.wram_enabled = 1;
  cyc_cart.wram_size = 8192;
  cyc_cart.wram_base = 0;
  cyc_cart.wram[0x10] = 0x99;
  EXPECT_TRUE(cyc_machine_peek(0x6010, &b));
  EXPECT_EQ(b, 0x99);
  // An open-bus window reads nothing; a work-RAM window reads work RAM.
  uint32_t saved = cyc_cart.prg_off[0];
  cyc_cart.prg_off[0] = CYC_PRG_OPEN_BUS;
  EXPECT_FALSE(cyc_machine_peek(0x8000, &b));
  cyc_cart.prg_off[0] = CYC_PRG_WRAM | 0x2000;
  cyc_cart.wram[0x2005] = 0x42;
  EXPECT_TRUE(cyc_machine_peek(0x8005, &b));
  EXPECT_EQ(b, 0x42);
  cyc_cart.prg_off[0] = saved;
}

TEST_F(MachineTest, PrgHashAndNames) {
  CycTestImage image;
  ASSERT_TRUE(image.load());
  uint32_t h = 0x811C9DC5u;
  // This is 32-bit FNV-1a, with its usual offset basis and prime, over the image's single 16 KB
  // PRG bank straight after the 16-byte header.
  for (int i = 0; i < 16384; i++) h = (h ^ image.bytes[16 + i]) * 16777619u;
  EXPECT_EQ(cyc_machine_hash_prg(), h);
  EXPECT_STREQ(cyc_machine_backend_name(), "brasslyre");
  EXPECT_STREQ(cyc_machine_console_name(1), "nes");
  EXPECT_STREQ(cyc_machine_console_name(2), "famicom");
  EXPECT_STREQ(cyc_machine_console_name(0), "default");
  EXPECT_STREQ(cyc_machine_console_name(7), "default");
}

// EAN modules: 1 = space, 0 = bar. The expectation is spelled from the
// standard's code strings, independent of the encoder's bit tables.
std::string modules() {
  std::string s;
  // Each module becomes '1' when the cartridge stores a space and '0' for a bar.
  for (uint32_t i = 0; i < cyc_cart.barcode_count; i++) s.push_back(cyc_cart.barcode_bits[i] ? '1' : '0');
  return s;
}

std::string spaces(const char* ean_bits) {
  std::string s;
  // Inverts a code string written with 1 as bar into the module spelling used by modules().
  for (const char* p = ean_bits; *p; p++) s.push_back(*p == '1' ? '0' : '1');
  return s;
}

TEST_F(MachineTest, DatachBarcode) {
  CycTestImage image;
  boot(image);
  EXPECT_FALSE(cyc_datach_set_barcode("4901234567894", 100));  // not the Datach board
  uint16_t board = cyc_cart.board;
  cyc_cart.board = 157;
  ASSERT_TRUE(cyc_datach_set_barcode("4901234567894", 100));
  // A 13-digit code takes 160 modules: 33 quiet, 3 guard, 42 for six left digits, 5 centre, 42
  // right, 3 guard and 32 quiet. The offsets checked below, 33, 36, 78, 83, 125 and 128, follow
  // from these sums.
  EXPECT_EQ(cyc_cart.barcode_count, 160u);
  EXPECT_EQ(cyc_cart.barcode_module_cycles, 100u);
  std::string m = modules();
  // Quiet zone, start guard, digit 2 (9, L code for first digit 4), ... centre guard,
  // first right digit (5, R code), end guard, quiet zone.
  EXPECT_EQ(m.substr(0, 33), std::string(33, '1'));
  EXPECT_EQ(m.substr(33, 3), spaces("101"));
  EXPECT_EQ(m.substr(36, 7), spaces("0001011"));  // 9, L
  EXPECT_EQ(m.substr(43, 7), spaces("0100111"));  // 0, G (parity LGLLGG)
  EXPECT_EQ(m.substr(78, 5), spaces("01010"));
  EXPECT_EQ(m.substr(83, 7), spaces("1001110"));  // 5, R
  EXPECT_EQ(m.substr(125, 3), spaces("101"));
  EXPECT_EQ(m.substr(128), std::string(32, '1'));

  // A changed check digit is refused and leaves the loaded code alone.
  EXPECT_FALSE(cyc_datach_set_barcode("4901234567895", 100));
  EXPECT_EQ(modules(), m);
  // 12 digits give the modules of the 13-digit code with a leading 0.
  ASSERT_TRUE(cyc_datach_set_barcode("036000291452", 50));
  std::string twelve = modules();
  ASSERT_TRUE(cyc_datach_set_barcode("0036000291452", 50));
  EXPECT_EQ(modules(), twelve);
  ASSERT_TRUE(cyc_datach_set_barcode("96385074", 50));
  // An 8-digit code has four digits a side: 33 + 3 + 28 + 5 + 28 + 3 + 32 = 132 modules.
  EXPECT_EQ(cyc_cart.barcode_count, 132u);
  EXPECT_EQ(modules().substr(36, 7), spaces("0001011"));  // 9, L
  // The refused strings cover empty input, lengths 7, 9 and 14, and a non-digit inside an
  // otherwise 13-digit code.
  for (const char* bad : {"", "1234567", "123456789", "49012345678a4", "12345678901234"})
    EXPECT_FALSE(cyc_datach_set_barcode(bad, 50)) << bad;
  EXPECT_FALSE(cyc_datach_set_barcode(nullptr, 50));
  // A module time of 0 cycles is refused, and so is 1000001.
  EXPECT_FALSE(cyc_datach_set_barcode("96385074", 0));
  EXPECT_FALSE(cyc_datach_set_barcode("96385074", 1000001));
  cyc_cart.board = board;
}

TEST_F(MachineTest, BatteryRegions) {
  CycTestImage image(4, 2, 0x02);  // MMC3 with the battery flag: 8 KB battery RAM
  boot(image);
  uint32_t size = cyc_cart_battery_size(0);
  ASSERT_EQ(size, 8192u);
  EXPECT_EQ(cyc_cart_battery_size(1), 0u);
  std::vector<uint8_t> data(size);
  for (uint32_t i = 0; i < size; i++) data[i] = uint8_t(i * 7);
  ASSERT_TRUE(cyc_cart_battery_import(0, data.data(), size));
  std::vector<uint8_t> out(size, 0xEE);
  // An export buffer one byte short fails before copying anything, which the 0xEE fill then
  // proves.
  EXPECT_FALSE(cyc_cart_battery_export(0, out.data(), size - 1));
  EXPECT_EQ(out, std::vector<uint8_t>(size, 0xEE));  // nothing copied
  EXPECT_FALSE(cyc_cart_battery_import(0, data.data(), size + 1));
  EXPECT_FALSE(cyc_cart_battery_export(0, nullptr, size));
  ASSERT_TRUE(cyc_cart_battery_export(0, out.data(), size));
  EXPECT_EQ(out, data);
  // A region of size 0 exports successfully even with a null buffer.
  EXPECT_TRUE(cyc_cart_battery_export(1, nullptr, 0));

  // MMC5: the expansion RAM is battery data only with the battery flag or battery RAM.
  CycRomHeader saved = cyc_cart.header;
  // Only the header is swapped, so these sizes come from the mapper number and flags, not from the
  // cartridge that was loaded.
  cyc_cart.header = CycRomHeader{};
  cyc_cart.header.mapper = 5;
  EXPECT_EQ(cyc_cart_battery_size(0), 0u);
  cyc_cart.header.battery = 1;
  EXPECT_EQ(cyc_cart_battery_size(0), 1024u);
  cyc_cart.header.mapper = 19;
  EXPECT_EQ(cyc_cart_battery_size(0), 128u);
  cyc_cart.header.mapper = 157;
  cyc_cart.eeprom[0].size = 256;
  cyc_cart.eeprom[1].size = 128;
  EXPECT_EQ(cyc_cart_battery_size(0), 128u);
  EXPECT_EQ(cyc_cart_battery_size(1), 256u);
  cyc_cart.header = saved;
}

TEST_F(MachineTest, StatusSnapshotAndRomKeys) {
  cyc_cpu.c = cyc_cpu.z = cyc_cpu.i = cyc_cpu.d = cyc_cpu.v = cyc_cpu.n = 1;
  CycCpuStatus st;
  cyc_cpu_get_status(&st);
  // The six flags set together give 0xCF (C 01, Z 02, I 04, D 08, V 40, N 80). Bits 4 and 5 stay
  // clear in the snapshot.
  EXPECT_EQ(st.p, 0xCF);
  cyc_cpu.c = cyc_cpu.z = cyc_cpu.i = cyc_cpu.d = cyc_cpu.v = cyc_cpu.n = 0;
  cyc_cpu_get_status(&st);
  EXPECT_EQ(st.p, 0x00);

  CycTestImage image(4, 4);  // MMC3, 64 KB: 16 banks of 4 KB
  ASSERT_TRUE(image.load());
  uint32_t saved = cyc_cart.prg_off[4];
  cyc_cart.prg_off[4] = 5 * 4096;
  // With window 4 mapped to 4 KB bank 5, the key is 5 × 0x8000 + (0xC123 & 0x7FFF) = 0x28000 +
  // 0x4123 = 0x2C123. Splitting must give back the bank and the full CPU address.
  EXPECT_EQ(cyc_exec_rom_key(0xC123), 0x2C123u);
  uint32_t bank = 0;
  uint16_t address = 0;
  cyc_exec_rom_key_split(0x2C123, &bank, &address);
  EXPECT_EQ(bank, 5u);
  EXPECT_EQ(address, 0xC123);
  // The key space is one 32 KB slot for each of the 16 banks of 4 KB.
  EXPECT_EQ(cyc_exec_rom_key_space(), 16u * 32768u);
  cyc_cart.prg_off[4] = saved;
}

TEST_F(MachineTest, RunUntilResults) {
  CycTestImage image;
  image.code(0xC000, {0x20, 0x10, 0xC0, 0x4C, 0x03, 0xC0});  // JSR $C010; JMP $C003
  image.code(0xC010, {0x60});                                // RTS
  image.code(0xC020, {0x02});                                // JAM
  boot(image);
  cyc_run.stop = 0;
  cyc_cpu_reset_entry();
  ASSERT_EQ(cyc_cpu.pc, 0xC000);
  ASSERT_EQ(cyc_cpu.s, 0xFD);
  // Runs the JSR and the routine's RTS to the return point at the entry level.
  EXPECT_EQ(cyc_exec_run_until(0xC003, 0xFD), CYC_RUN_REACHED);
  EXPECT_EQ(cyc_exec_run_until(0xC003, 0xFD), CYC_RUN_REACHED);  // already there
  // Inside the routine (S = $FB), its RTS returns past the entry level first.
  cyc_cpu.pc = 0xC010;
  cyc_cpu.s = 0xFB;
  // RTS pulls from $01FC and $01FD when S is $FB, giving $C002 + 1 = $C003. S rises to $FD, past
  // the $FB level, so the run reports a return rather than reaching $C050.
  cyc_hw.ram[0x1FC] = 0x02;
  cyc_hw.ram[0x1FD] = 0xC0;
  EXPECT_EQ(cyc_exec_run_until(0xC050, 0xFB), CYC_RUN_RETURNED);
  EXPECT_EQ(cyc_cpu.pc, 0xC003);
  // A stack rising across $FF to $00 still counts as a rise.
  cyc_cpu.s = 0x00;
  // S moves from $00 to $02 here, which must count as above the $FF level even though it is
  // numerically smaller.
  EXPECT_EQ(cyc_exec_run_until(0xC050, 0xFF), CYC_RUN_RETURNED);
  cyc_cpu.s = 0xFD;
  cyc_run.stop = 1;
  EXPECT_EQ(cyc_exec_run_until(0xC050, 0xFD), CYC_RUN_STOPPED);
  cyc_run.stop = 0;
  cyc_cpu.pc = 0xC020;
  EXPECT_EQ(cyc_exec_run_until(0xC050, 0xFD), CYC_RUN_JAMMED);
  EXPECT_TRUE(cyc_cpu.jammed);
}

TEST_F(MachineTest, JammedCpuStillEndsFrames) {
  CycTestImage image;
  image.code(0xC000, {0x02});
  boot(image);
  cyc_exec_run_frame();
  ASSERT_TRUE(cyc_cpu.jammed);
  for (int f = 0; f < 3; f++) {
    uint64_t before = cyc_hw.cycles;
    uint32_t frame = cyc_ring_frame();
    cyc_exec_run_frame();
    EXPECT_EQ(cyc_ring_frame(), frame + 1);
    uint64_t spent = cyc_hw.cycles - before;
    // A jammed CPU still lets the PPU finish each frame: one NTSC frame is 29780 or 29781 CPU
    // cycles, depending on the odd-frame dot skip.
    EXPECT_TRUE(spent == 29780 || spent == 29781) << spent;
  }
}

TEST_F(MachineTest, InterpreterOnlyCountsEveryCycleInItsBuckets) {
  CycTestImage image;
  // The program stores an RTS opcode ($60) at $0300 and then calls it, so one instruction runs
  // from internal RAM in every loop pass.
  image.code(0xC000, {0xA9, 0x60, 0x8D, 0x00, 0x03, 0x20, 0x00, 0x03, 0x4C, 0x00, 0xC0});  // LDA; STA $0300; JSR $0300
  boot(image);
  // With native code off, every cycle must land in one of the four interpreter buckets and none in
  // the native or view counters.
  cyc_native_enabled = 0;
  cyc_exec_run_frame();  // reset entry first
  CycExecStats before = cyc_exec_stats;
  uint64_t cycles = cyc_hw.cycles;
  for (int f = 0; f < 3; f++) cyc_exec_run_frame();
  const CycExecStats& after = cyc_exec_stats;
  EXPECT_EQ(after.native_cycles, before.native_cycles);
  EXPECT_EQ(after.view_cycles, before.view_cycles);
  uint64_t buckets = (after.interp_rom_cycles - before.interp_rom_cycles) +
                     (after.interp_ram_cycles - before.interp_ram_cycles) +
                     (after.interp_io_cycles - before.interp_io_cycles) +
                     (after.interp_cart_ram_cycles - before.interp_cart_ram_cycles);
  EXPECT_EQ(buckets, cyc_hw.cycles - cycles);
  EXPECT_GT(after.interp_ram_cycles, before.interp_ram_cycles);  // the RTS at $0300
  EXPECT_GT(cyc_ring_kind_total(CYC_EV_RAM_INTERP), 0u);
}

TEST_F(MachineTest, MidFrameCallbackRunsOncePerFrame) {
  CycTestImage image;
  boot(image);
  cyc_exec_run_frame();
  // These are static because a lambda without captures is needed to convert to the plain callback
  // pointer.
  static int calls;
  static int line_at_call;
  calls = 0;
  cyc_run.callback_line = 240;
  cyc_run.mid_frame_callback = [] {
    calls++;
    line_at_call = cyc_ppu.scanline;
  };
  for (int f = 0; f < 3; f++) cyc_exec_run_frame();
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(line_at_call, 240);
  EXPECT_TRUE(cyc_run.frame_done);
  EXPECT_EQ(cyc_ppu.scanline, 241);
}

TEST_F(MachineTest, CallbackThatEndsTheFrameEndsItAtOnce) {
  CycTestImage image;
  boot(image);
  cyc_exec_run_frame();
  cyc_run.callback_line = 100;
  cyc_run.mid_frame_callback = [] { cyc_run.frame_done = 1; };
  cyc_exec_run_frame();
  EXPECT_EQ(cyc_ppu.scanline, 100);
}

}  // namespace

namespace {

TEST_F(MachineTest, PeekOfTheControllerPortDoesNotClockIt) {
  CycTestImage image;
  // Strobe the port, then read it eight times into $0300-$0307.
  image.code(0xC000, {0xA9, 0x01, 0x8D, 0x16, 0x40, 0xA9, 0x00, 0x8D, 0x16, 0x40, 0xA2, 0x00,  // strobe; LDX #0
                      0xAD, 0x16, 0x40, 0x29, 0x01, 0x9D, 0x00, 0x03, 0xE8, 0xE0, 0x08, 0xD0, 0xF3,  // read loop
                      0x4C, 0x19, 0xC0});
  boot(image);
  // Pad value 0x81 sets the first and last of the eight serial bits, which gives the expected
  // 1,0,0,0,0,0,0,1.
  cyc_pad_set(0, 0x81);  // A and Right
  cyc_cpu_reset_entry();
  ASSERT_EQ(cyc_exec_run_until(0xC00C, cyc_cpu.s), CYC_RUN_REACHED);  // strobed, before the first read
  uint8_t b = 0;
  // If a peek clocked the shift register, these four reads would move the program's eight reads
  // along and the expected pattern would not match.
  for (int i = 0; i < 4; i++) EXPECT_FALSE(cyc_machine_peek(0x4016, &b));
  ASSERT_EQ(cyc_exec_run_until(0xC019, cyc_cpu.s), CYC_RUN_REACHED);
  const uint8_t expect[8] = {1, 0, 0, 0, 0, 0, 0, 1};
  for (int i = 0; i < 8; i++) EXPECT_EQ(cyc_hw.ram[0x300 + i], expect[i]) << i;
}

}  // namespace

namespace {

TEST_F(MachineTest, ExtraLineRecordConsistency) {
  CycTestImage nrom;
  boot(nrom);
  struct Case {
    CycExtraLines e;
    bool mmc3_ok, nrom_ok;
  };
  // Each case gives a record and whether an MMC3 and an NROM cartridge accept it. NROM accepts
  // only the all-zero record. A scanline count of 263, or a non-zero last member, is refused by
  // both.
  const Case cases[] = {
      {{0, 0, 0, {}}, true, true},     {{20, 0, 0, {}}, true, false}, {{20, 5, 1, {}}, true, false},
      {{20, 5, 0, {}}, false, false},  {{20, 0, 1, {}}, false, false}, {{263, 0, 0, {}}, false, false},
      {{262, 263, 1, {}}, false, false}, {{0, 3, 2, {}}, false, false}, {{20, 0, 0, {0, 1, 0}}, false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(cyc_machine_time_consistent(&c.e), c.nrom_ok) << c.e.scanlines;
  CycTestImage mmc3(4, 2);
  boot(mmc3);
  for (const Case& c : cases) EXPECT_EQ(cyc_machine_time_consistent(&c.e), c.mmc3_ok) << c.e.scanlines;
}

}  // namespace
