// Machine digests and dumps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cart/cart.h"
#include "core/apu.h"
#include "core/bus.h"
#include "core/digest.h"
#include "core/ppu.h"
#include "core/zapper.h"
#include "machine_fixture.h"
#include "support/stream_text.h"

namespace {

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

TEST_F(MachineTest, DataBusChangesOnlyTheHardwareDigest) {
  CycTestImage image;
  boot(image);
  cyc_exec_run_frame();
  uint64_t mem = cyc_machine_hash_memory(), hw = cyc_machine_hash_hw();
  cyc_hw.data_bus ^= 0x01;
  EXPECT_EQ(cyc_machine_hash_memory(), mem);
  EXPECT_NE(cyc_machine_hash_hw(), hw);
  cyc_hw.data_bus ^= 0x01;
  cyc_hw.ram[5] ^= 1;
  EXPECT_NE(cyc_machine_hash_memory(), mem);
  EXPECT_EQ(cyc_machine_hash_hw(), hw);
}

TEST_F(MachineTest, HardwareDigestFoldsOnlyWhatIsPresent) {
  CycTestImage image;
  boot(image);
  cyc_exec_run_frame();
  // NTSC, no extra lines, no Zapper: the position word, the bus word, then the units.
  uint64_t h = uint64_t(cyc_ppu.scanline) | uint64_t(cyc_ppu.dot) << 16 | uint64_t(cyc_hw.tick) << 32 |
               uint64_t(cyc_hw.align) << 40;
  uint64_t v = ((((uint64_t(cyc_hw.cpu_addr) * 131 + cyc_hw.cpu_reading) * 131 + cyc_hw.data_bus) * 131 +
                 cyc_hw.internal_bus) * 131 + cyc_hw.data_driven) * 131 + cyc_hw.irq_line;
  h = cyc_hash_combine(h, v);
  h = cyc_apu_hash(ppu_state_hash(cyc_cart_state_hash(h)));
  EXPECT_EQ(cyc_machine_hash_hw(), h);
}

TEST_F(MachineTest, StateDumpRegionLinesOnlyOnPal) {
  CycTestImage image;
  boot(image);
  std::string ntsc = cyc_stream_text(cyc_machine_dump_state);
  EXPECT_EQ(ntsc.find("region."), std::string::npos);
  EXPECT_NE(ntsc.find("hw.align 00\nhw.cycles "), std::string::npos);
  EXPECT_LT(ntsc.find("hw.irq_line"), ntsc.find("extra.scanlines"));
  ASSERT_TRUE(cyc_machine_set_region(1));
  cyc_machine_power_on(3);
  std::string pal = cyc_stream_text(cyc_machine_dump_state);
  EXPECT_NE(pal.find("\nregion.pal 1\nregion.phase 3\n"), std::string::npos);
  uint64_t hw = cyc_machine_hash_hw();
  cyc_region.phase = 4;
  EXPECT_NE(cyc_machine_hash_hw(), hw);
}

TEST_F(MachineTest, MemoryDumpExpansionRamRowsByBoard) {
  CycTestImage image;
  boot(image);
  std::string plain = cyc_stream_text(cyc_machine_dump_memory);
  EXPECT_EQ(count(plain, "exram"), 0u);
  EXPECT_EQ(plain.substr(0, 7), "cycles ");
  uint16_t board = cyc_cart.board;
  cyc_cart.exram[0] = 0xAB;
  cyc_cart.exram[1023] = 0xCD;
  cyc_cart.board = 5;
  std::string mmc5 = cyc_stream_text(cyc_machine_dump_memory);
  EXPECT_EQ(count(mmc5, "\nexram "), 32u);
  EXPECT_NE(mmc5.find("\nexram AB 00"), std::string::npos);
  EXPECT_EQ(mmc5.substr(mmc5.size() - 4), " CD\n");
  uint64_t h5 = cyc_machine_hash_memory();
  cyc_cart.board = 19;
  std::string n163 = cyc_stream_text(cyc_machine_dump_memory);
  EXPECT_EQ(count(n163, "\nexram "), 4u);
  EXPECT_NE(cyc_machine_hash_memory(), h5);
  cyc_cart.board = board;
}

TEST_F(MachineTest, PictureViewsAndArgb) {
  CycTestImage image;
  boot(image);
  for (int f = 0; f < 3; f++) cyc_exec_run_frame();
  const uint16_t* picture = cyc_machine_view_picture();
  const uint32_t* argb = cyc_machine_render_argb();
  for (int i : {0, 1000, 61439}) EXPECT_EQ(argb[i] >> 24, 0xFFu) << i;
  EXPECT_EQ(picture, cyc_ppu_picture);
  uint64_t size = 0;
  EXPECT_EQ(cyc_machine_view_ciram(&size), cyc_ppu.ciram);
  EXPECT_EQ(size, 2048u);
  EXPECT_EQ(cyc_machine_view_chr_ram(&size), cyc_cart.chr_ram_size ? cyc_cart.chr_data + cyc_cart.chr_ram_offset
                                                                    : nullptr);
}

}  // namespace

namespace {

// Known answers: the digests of a tiny fixed cartridge after three frames. The
// program turns rendering on, writes a palette entry and counts in RAM, so the
// memory digest covers RAM, palette and picture and the hardware digest the
// clock and registers. A change to either value is a change of the machine's
// observable behaviour (or of the digest itself) and must be deliberate.
class GoldenDigest : public MachineTest {};

TEST_F(GoldenDigest, TinyCartridgeAfterThreeFrames) {
  CycTestImage image;
  image.code(0xC000, {0xA9, 0x3F, 0x8D, 0x06, 0x20,   // LDA #$3F  STA $2006
                      0xA9, 0x00, 0x8D, 0x06, 0x20,   // LDA #$00  STA $2006
                      0xA9, 0x21, 0x8D, 0x07, 0x20,   // LDA #$21  STA $2007 (backdrop colour)
                      0xA9, 0x1E, 0x8D, 0x01, 0x20,   // LDA #$1E  STA $2001 (rendering on)
                      0xE6, 0x10,                     // loop: INC $10
                      0x4C, 0x14, 0xC0});             // JMP loop
  boot(image);
  for (int f = 0; f < 3; ++f) cyc_exec_run_frame();
  EXPECT_EQ(cyc_machine_hash_memory(), 0x9B0D1104794AB5CBull);
  EXPECT_EQ(cyc_machine_hash_hw(), 0xD1F427DE4B4D60BDull);
}

}  // namespace
