// Register behaviour with rendering off: the write toggle, the $2007 pipeline and
// its read buffer, palette reads, OAM access and the open-bus latch.
#include <gtest/gtest.h>

#include "ppu_fixture.h"

namespace {

void set_address(uint16_t a) {
  ppu_fixture_write(6, static_cast<uint8_t>(a >> 8));
  ppu_fixture_write(6, static_cast<uint8_t>(a));
  ppu_fixture_dots(6);  // the copy to v waits 4 first halves
}

}  // namespace

TEST(PpuRegisters, StatusReadRestartsTheWriteToggle) {
  ppu_fixture_power_on();
  ppu_fixture_write(6, 0x21);
  ppu_read_register(0x2002);
  ppu_fixture_write(6, 0x23);
  ppu_fixture_write(6, 0x45);
  EXPECT_EQ(cyc_ppu.t, 0x2345);
  ppu_fixture_dots(6);
  EXPECT_EQ(cyc_ppu.v, 0x2345);
}

TEST(PpuRegisters, DataWriteAndBufferedRead) {
  ppu_fixture_power_on();
  set_address(0x2001);
  ppu_fixture_write(7, 0x55);
  ppu_fixture_dots(4);
  ppu_fixture_write(7, 0x66);
  ppu_fixture_dots(4);
  EXPECT_EQ(cyc_ppu.ciram[1], 0x55);
  EXPECT_EQ(cyc_ppu.ciram[2], 0x66);
  EXPECT_EQ(cyc_ppu.v, 0x2003);

  set_address(0x2001);
  ppu_read_register(0x2007);  // stale buffer; the refill follows on the VRAM bus
  ppu_fixture_dots(4);
  EXPECT_EQ(ppu_read_register(0x2007), 0x55);
  ppu_fixture_dots(4);
  EXPECT_EQ(ppu_read_register(0x2007), 0x66);
  ppu_fixture_dots(4);
  EXPECT_EQ(cyc_ppu.v, 0x2004);
}

TEST(PpuRegisters, Increment32) {
  ppu_fixture_power_on();
  ppu_fixture_write(0, 0x04);
  set_address(0x2000);
  ppu_fixture_write(7, 0x11);
  ppu_fixture_dots(4);
  EXPECT_EQ(cyc_ppu.v, 0x2020);
}

TEST(PpuRegisters, PatternWriteGoesToChrRam) {
  ppu_fixture_power_on();
  set_address(0x1234);
  ppu_fixture_write(7, 0xA5);
  ppu_fixture_dots(4);
  EXPECT_EQ(ppu_fixture_chr[0x1234], 0xA5);
}

TEST(PpuRegisters, PaletteReadIsImmediateAndRefillsFromNametableBelow) {
  ppu_fixture_power_on();
  set_address(0x3F01);
  ppu_fixture_write(7, 0x2C);
  ppu_fixture_dots(4);
  EXPECT_EQ(cyc_ppu.palette[1], 0x2C);
  set_address(0x3F10);  // mirrors $3F00
  ppu_fixture_write(7, 0x3D);
  ppu_fixture_dots(4);
  EXPECT_EQ(cyc_ppu.palette[0], 0x3D);

  cyc_ppu.ciram[0x400 | 0x301] = 0x77;  // $3F01 sits over $2F01 (vertical mirroring: page 1)
  set_address(0x3F01);
  cyc_ppu.io_bus = 0xC0;
  EXPECT_EQ(ppu_read_register(0x2007), 0xC0 | 0x2C);
  ppu_fixture_dots(4);
  EXPECT_EQ(cyc_ppu.read_buffer, 0x77);

  ppu_fixture_write(1, 0x01);  // greyscale masks the palette read
  ppu_fixture_dots(4);
  set_address(0x3F01);
  EXPECT_EQ(ppu_read_register(0x2007) & 0x3F, 0x20);
}

TEST(PpuRegisters, OamWritesOutsideAndDuringRendering) {
  ppu_fixture_power_on();
  ppu_fixture_write(3, 0x00);
  for (uint8_t b : {0x10, 0xFF, 0xFF, 0x20}) ppu_fixture_write(4, b);
  EXPECT_EQ(cyc_ppu.oam[2], 0xE3);  // attribute bits 2..4 do not exist
  EXPECT_EQ(cyc_ppu.oam[3], 0x20);
  EXPECT_EQ(cyc_ppu.oam_addr, 4);
  ppu_fixture_write(3, 0x01);
  EXPECT_EQ(ppu_read_register(0x2004), 0xFF);
  EXPECT_EQ(cyc_ppu.oam_addr, 1);  // reads do not move the address

  ppu_fixture_write(1, 0x18);
  ppu_fixture_run_to(20, 100);
  ppu_finish_dot();
  ppu_fixture_write(3, 0x05);
  ppu_fixture_write(4, 0x99);
  EXPECT_EQ(cyc_ppu.oam_addr, 0x08);
  EXPECT_NE(cyc_ppu.oam[5], 0x99);
}

// A $2005 write lands twice: at once from the previous bus byte (toggle kept),
// then from the written byte when the toggle flips.
TEST(PpuRegisters, ScrollWriteTakesEffectTwice) {
  ppu_fixture_power_on();
  cyc_hw.data_bus = 0x05;
  ppu_write_register(0x2005, 0xF3);
  EXPECT_EQ(cyc_ppu.fine_x, 5);
  EXPECT_EQ(cyc_ppu.addr_latch, 0);
  ppu_step_dot();
  EXPECT_EQ(cyc_ppu.fine_x, 3);
  EXPECT_EQ(cyc_ppu.t & 0x1F, 0xF3 >> 3);
  EXPECT_EQ(cyc_ppu.addr_latch, 1);
}

TEST(PpuRegisters, ControlWriteNametableBits) {
  ppu_fixture_power_on();
  cyc_hw.data_bus = 0x20;
  ppu_write_register(0x2000, 0x83);
  EXPECT_EQ(cyc_ppu.t & 0x0C00, 0x0C00);
  EXPECT_EQ(cyc_ppu.nmi_enable, 1);
}

TEST(PpuOpenBus, BitsDecayUnlessRefreshed) {
  ppu_fixture_power_on();
  ppu_fixture_write(3, 0xFF);
  EXPECT_EQ(ppu_read_register(0x2000), 0xFF);
  ppu_fixture_dots(CYC_PPU_IO_DECAY_DOTS - 1);
  EXPECT_EQ(ppu_read_register(0x2005), 0xFF);
  ppu_fixture_dots(1);
  EXPECT_EQ(ppu_read_register(0x2005), 0x00);
}

TEST(PpuOpenBus, StatusReadRefreshesOnlyTheTopBits) {
  ppu_fixture_power_on();
  ppu_fixture_run_to(241, 5);  // vertical blank: $2002 drives bit 7 high
  ppu_finish_dot();
  ppu_fixture_write(3, 0x1F);
  ppu_fixture_dots(1000);
  EXPECT_EQ(ppu_read_register(0x2002), 0x9F);
  ppu_fixture_dots(CYC_PPU_IO_DECAY_DOTS - 1000);
  EXPECT_EQ(cyc_ppu.io_bus, 0x80);
  ppu_fixture_dots(1000);
  EXPECT_EQ(cyc_ppu.io_bus, 0x00);
}
