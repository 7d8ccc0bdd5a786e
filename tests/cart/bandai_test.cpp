// Bandai FCG / LZ93D50 boards (16, 153, 157, 159): the register file, the two
// serial EEPROMs driven bit by bit through register 13 (an I2C sequence table
// for each chip), the Datach barcode reader and its second chip, and the
// EEPROM contents through a battery save and a save state.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "cart/board.h"
#include "runtime/media_save.h"
#include "core/bus.h"
#include "core/machine.h"
#include "runtime/state/state.h"
#include "tests/cart/cart_fixture.h"

namespace {

// 256 KB PRG, 256 KB CHR; prg_nvram as a NES 2.0 shift nibble (0x20 = 256 bytes).
bool load_bandai(uint16_t mapper, uint8_t sub, uint8_t nvram) {
  const uint8_t chr8 = mapper == 157 ? 0 : 32;
  const uint8_t chr_ram = mapper == 157 ? 0x07 : 0;
  if (!InesImage::make_nes2(mapper, sub, 16, chr8, 0, (uint8_t)(nvram << 4), chr_ram, 262144, chr8 * 8192u).load())
    return false;
  cyc_hw.cycles = 10000;
  return true;
}

// The master's side of the I2C bus on register 13: clock bit 5, data bit 6,
// bit 7 enables reading the data line at $6000 (and releases the line).
struct I2c {
  // Puts the clock and data levels on the bus (read: bit 7 of register 13 as well).
  std::function<void(int scl, int sda, bool read)> drive = [](int scl, int sda, bool read) {
    cyc_board_write(0x800D, (uint8_t)((scl ? 0x20 : 0) | (sda ? 0x40 : 0) | (read ? 0x80 : 0)));
  };

  void set(int scl, int sda, bool read = false) { drive(scl, sda, read); }
  // Bit 4 of a $6000 read: the data line as the chip leaves it.
  int line() {
    uint8_t v = 0;
    cyc_board_read(0x6000, &v);
    return (v >> 4) & 1;
  }
  void start() {
    set(1, 1);
    set(1, 0);
    set(0, 0);
  }
  void stop() {
    set(0, 0);
    set(1, 0);
    set(1, 1);
  }
  // Sends a byte; returns whether the chip acknowledged it.
  bool send(uint8_t v) {
    for (int b = 7; b >= 0; b--) {
      const int d = (v >> b) & 1;
      set(0, d);
      set(1, d);
      set(0, d);
    }
    set(0, 1, true);
    set(1, 1, true);
    const bool ack = line() == 0;
    set(0, 1, true);
    return ack;
  }
  // Reads a byte and answers with an acknowledge (more to come) or not.
  uint8_t receive(bool ack) {
    uint8_t v = 0;
    for (int b = 0; b < 8; b++) {
      set(1, 1, true);
      v = (uint8_t)((v << 1) | line());
      set(0, 1, true);
    }
    set(0, !ack);
    set(1, !ack);
    set(0, !ack);
    return v;
  }
};

void settle() {
  cyc_hw.cycles += 8949;
  cyc_board_m2_tick();
}

}  // namespace

TEST(BandaiBoards, RegisterFileAndDecodedRanges) {
  ASSERT_TRUE(load_bandai(16, 0, 0));
  cyc_board_write(0x8003, 0x21);
  cyc_board_write(0x6008, 0x05);  // submapper 0 decodes $6000-$7FFF too
  cyc_board_write(0x8009, 0x01);
  EXPECT_EQ(chr_bank_at(3), 0x21u);
  EXPECT_EQ(prg_bank_at(0x8000), 20u);
  EXPECT_EQ(prg_bank_at(0xC000), 60u);
  EXPECT_EQ(cyc_cart.mirroring, 0);
  // Latch at $800B/$800C, copied to the counter by $800A; at $600B/$600C the counter directly.
  cyc_board_write(0x800B, 0x34);
  cyc_board_write(0x800C, 0x12);
  cyc_board_write(0x600B, 0x78);
  EXPECT_EQ(cyc_cart.irq_latch16, 0x1234);
  EXPECT_EQ(cyc_cart.irq_counter16, 0x0078);
  cyc_cart.irq_out = 1;
  cyc_board_write(0x800A, 1);
  EXPECT_EQ(cyc_cart.irq_counter16, 0x1234);
  EXPECT_EQ(cyc_cart.irq_enable, 1);
  EXPECT_EQ(cyc_cart.irq_out, 0);
  EXPECT_EQ(cyc_cart.write_cycle, 10001u);
  cyc_board_write(0x600A, 0);
  EXPECT_EQ(cyc_cart.irq_counter16, 0x1234) << "$600A does not reload";

  // Submapper 5 ignores $600D; submapper 4 ignores $800D and never drives $6000.
  ASSERT_TRUE(load_bandai(16, 5, 0));
  cyc_board_write(0x600D, 0x80);
  EXPECT_EQ(cyc_cart.ctrl, 0);
  cyc_board_write(0x6008, 3);
  EXPECT_EQ(cyc_cart.prg, 0);
  ASSERT_TRUE(load_bandai(16, 4, 0));
  cyc_board_write(0x800D, 0x80);
  cyc_board_write(0x8008, 3);
  EXPECT_EQ(cyc_cart.ctrl, 0);
  EXPECT_EQ(cyc_cart.prg, 0);
  cyc_cart.ctrl = 0x80;
  uint8_t v = 0x5A;
  EXPECT_FALSE(cyc_board_read(0x6000, &v));
  ASSERT_TRUE(load_bandai(16, 0, 0));
  v = 0x5A;
  EXPECT_FALSE(cyc_board_read(0x6000, &v)) << "without bit 7 nothing drives $6000";
  cyc_board_write(0x800D, 0x80);
  v = 0x0F;
  ASSERT_TRUE(cyc_board_read(0x6000, &v));
  EXPECT_EQ(v, 0x1F) << "bit 4 is the released data line, the rest open bus";
}

TEST(BandaiBoards, Ba2Jump2WorkRamAndOuterHalf) {
  ASSERT_TRUE(InesImage::make_nes2(153, 0, 32, 0, 0, 0x70, 0x07, 524288, 0).load());
  uint8_t v = 0x5A;
  EXPECT_FALSE(cyc_board_read(0x6000, &v)) << "$800D bit 5 opens the work RAM";
  cyc_board_write(0x800D, 0x20);
  cyc_board_write(0x6001, 0x77);
  v = 0;
  ASSERT_TRUE(cyc_board_read(0x6001, &v));
  EXPECT_EQ(v, 0x77);
  cyc_board_write(0x800D, 0xA0);
  ASSERT_TRUE(cyc_board_read(0x6001, &v));
  EXPECT_EQ(v, 0x67) << "bit 7 forces bit 4 low";
  // Register 0 bit 0 picks the 256 KB half while the picture unit reads quarter 0.
  cyc_board_write(0x8008, 2);
  EXPECT_EQ(prg_bank_at(0x8000), 8u);
  EXPECT_EQ(prg_bank_at(0xC000), 60u);
  cyc_board_write(0x8000, 1);
  EXPECT_EQ(prg_bank_at(0x8000), 72u);
  EXPECT_EQ(prg_bank_at(0xF000), 127u);
  cyc_board_ppu_bus_watch(0x0400);  // quarter 1: register 1 (bit 0 clear)
  EXPECT_EQ(prg_bank_at(0x8000), 8u);
  cyc_board_ppu_bus_watch(0x0000);
  EXPECT_EQ(prg_bank_at(0x8000), 72u);
}

// One I2C sequence on a single-chip board, and what it leaves in the chip.
struct I2cCase {
  const char* what;
  uint16_t mapper;
  uint8_t nvram;  // 0x2 = 256-byte 24C02, 0x1 = 128-byte X24C01
  std::function<void(I2c&)> run;
};

const I2cCase kI2cCases[] = {
    {"24C02 page write wraps inside its 4-byte page and lands after the write time", 16, 0x2,
     [](I2c& bus) {
       bus.start();
       EXPECT_TRUE(bus.send(0xA0));
       EXPECT_TRUE(bus.send(0x10));
       for (uint8_t b : {1, 2, 3, 4, 5}) EXPECT_TRUE(bus.send(b));
       bus.stop();
       bus.set(1, 1, true);
       const int line = bus.line();
       EXPECT_EQ(cyc_cart.eeprom[0].data[0x10], 0xFF) << "not yet written";
       // A start during the write cycle is ignored and the line keeps its value.
       bus.start();
       EXPECT_EQ(cyc_cart.eeprom[0].state, 0);
       bus.set(0, 1, true);
       EXPECT_EQ(bus.line(), line);
       EXPECT_FALSE(bus.send(0xA0)) << "no acknowledge while busy";
       cyc_hw.cycles += 8948;
       cyc_board_m2_tick();
       EXPECT_EQ(cyc_cart.eeprom[0].data[0x10], 0xFF) << "one cycle early";
       cyc_hw.cycles += 1;
       cyc_board_m2_tick();
       const uint8_t* d = cyc_cart.eeprom[0].data;
       EXPECT_EQ(d[0x10], 5);
       EXPECT_EQ(d[0x11], 2);
       EXPECT_EQ(d[0x12], 3);
       EXPECT_EQ(d[0x13], 4);
       EXPECT_EQ(d[0x14], 0xFF);
     }},
    {"24C02 refuses control byte $A2 and goes idle", 16, 0x2,
     [](I2c& bus) {
       bus.start();
       EXPECT_FALSE(bus.send(0xA2));
       EXPECT_EQ(cyc_cart.eeprom[0].state, 0);
       EXPECT_FALSE(bus.send(0x10)) << "an idle chip takes no bytes";
     }},
    {"24C02 random read, then sequential reads wrap from $FF to $00", 16, 0x2,
     [](I2c& bus) {
       cyc_cart.eeprom[0].data[0xFF] = 0x3C;
       cyc_cart.eeprom[0].data[0x00] = 0xC3;
       bus.start();
       EXPECT_TRUE(bus.send(0xA0));
       EXPECT_TRUE(bus.send(0xFF));
       bus.start();
       EXPECT_TRUE(bus.send(0xA1));
       EXPECT_EQ(bus.receive(true), 0x3C);
       EXPECT_EQ(bus.receive(false), 0xC3);
       bus.stop();
       EXPECT_EQ(cyc_cart.eeprom[0].state, 0);
       EXPECT_EQ(cyc_cart.eeprom[0].busy_until, 0u) << "reads start no write cycle";
     }},
    {"X24C01: the first byte is the address with the read bit; $21 reads address $10", 159, 0x1,
     [](I2c& bus) {
       cyc_cart.eeprom[0].data[0x10] = 0x96;
       bus.start();
       EXPECT_TRUE(bus.send(0x21));
       EXPECT_EQ(bus.receive(false), 0x96);
       bus.stop();
     }},
    {"X24C01 write, then sequential reads wrap from $7F to $00", 159, 0x1,
     [](I2c& bus) {
       bus.start();
       EXPECT_TRUE(bus.send(0x7F << 1));
       EXPECT_TRUE(bus.send(0xAB));
       bus.stop();
       settle();
       EXPECT_EQ(cyc_cart.eeprom[0].data[0x7F], 0xAB);
       cyc_cart.eeprom[0].data[0x00] = 0x11;
       bus.start();
       EXPECT_TRUE(bus.send((0x7F << 1) | 1));
       EXPECT_EQ(bus.receive(true), 0xAB);
       EXPECT_EQ(bus.receive(false), 0x11);
       bus.stop();
     }},
    {"A board without a chip never answers", 16, 0x0,
     [](I2c& bus) {
       bus.start();
       EXPECT_FALSE(bus.send(0xA0));
     }},
};

TEST(BandaiBoards, I2cSequencesOnBothEeproms) {
  for (const I2cCase& c : kI2cCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(load_bandai(c.mapper, 0, c.nvram));
    I2c bus;
    c.run(bus);
  }
}

TEST(BandaiBoards, DatachBarcodeAndBothChips) {
  ASSERT_TRUE(load_bandai(157, 0, 0x1));
  ASSERT_EQ(cyc_cart.eeprom[0].size, 256);
  ASSERT_EQ(cyc_cart.eeprom[1].size, 128);
  // Barcode: module m = (cycle - start) / module cycles, in bit 3.
  const uint64_t s = cyc_hw.cycles;
  cyc_cart.barcode_start = s;
  cyc_cart.barcode_module_cycles = 1000;
  cyc_cart.barcode_count = 4;
  const uint8_t bits[4] = {0, 0, 1, 0};
  std::memcpy(cyc_cart.barcode_bits, bits, 4);
  cyc_board_write(0x800D, 0x80);
  auto bit3 = [](uint64_t at) {
    cyc_hw.cycles = at;
    uint8_t v = 0;
    EXPECT_TRUE(cyc_board_read(0x6000, &v));
    return (v >> 3) & 1;
  };
  EXPECT_EQ(bit3(s + 1999), 0);
  EXPECT_EQ(bit3(s + 2000), 1);
  EXPECT_EQ(bit3(s + 2500), 1);
  EXPECT_EQ(bit3(s + 3000), 0);
  EXPECT_EQ(bit3(s + 4000), 0) << "past the last module";
  EXPECT_EQ(bit3(s - 1), 0) << "before the first module";
  cyc_hw.cycles = s;

  // The internal 256-byte chip on register 13.
  I2c internal;
  internal.start();
  EXPECT_TRUE(internal.send(0xA0));
  EXPECT_TRUE(internal.send(0x05));
  EXPECT_TRUE(internal.send(0x42));
  internal.stop();
  settle();
  EXPECT_EQ(cyc_cart.eeprom[0].data[0x05], 0x42);
  EXPECT_EQ(cyc_cart.eeprom[1].data[0x02], 0xFF) << "the cartridge chip saw no clock";

  // The cartridge's 128-byte chip is clocked by bit 3 of the CHR register the
  // picture unit's A10-A11 select (register 0 while it reads quarter 0); the
  // data line stays shared through register 13.
  I2c cart;
  cart.drive = [](int scl, int sda, bool read) {
    cyc_board_write(0x800D, (uint8_t)((sda ? 0x40 : 0) | (read ? 0x80 : 0)));
    cyc_board_write(0x8000, (uint8_t)(scl ? 0x08 : 0));
  };
  cart.start();
  EXPECT_TRUE(cart.send(0x02 << 1));
  EXPECT_TRUE(cart.send(0x99));
  cart.stop();
  settle();
  EXPECT_EQ(cyc_cart.eeprom[1].data[0x02], 0x99);
  EXPECT_EQ(cyc_cart.eeprom[0].data[0x05], 0x42);

  // Moving the picture unit to a quarter whose register has bit 3 clear drops the clock.
  cyc_board_write(0x8000, 0x08);
  cyc_board_write(0x8001, 0x00);
  const uint8_t scl = cyc_cart.eeprom[1].scl;
  cyc_board_ppu_bus_watch(0x0400);
  EXPECT_EQ(cyc_cart.bank_select, 1);
  EXPECT_EQ(scl, 1);
  EXPECT_EQ(cyc_cart.eeprom[1].scl, 0);
}

TEST(BandaiBoards, EepromSurvivesBatterySaveAndStateRoundTrips) {
  const std::string dir = testing::TempDir();
  const std::string save = dir + "/bandai_eeprom.sav";
  const std::string datach = dir + "/datach_internal.sav";
  std::remove(save.c_str());
  std::remove(datach.c_str());

  ASSERT_TRUE(load_bandai(16, 0, 0x2));
  ASSERT_EQ(cyc_cart_battery_size(0), 256u);
  I2c bus;
  bus.start();
  bus.send(0xA0);
  bus.send(0x20);
  bus.send(0x5A);
  bus.stop();
  settle();
  ASSERT_EQ(cyc_cart.eeprom[0].data[0x20], 0x5A);
  ASSERT_TRUE(cyc_media_store_battery_save(save.c_str(), 0));
  EXPECT_EQ(std::filesystem::file_size(save), 256u);
  ASSERT_TRUE(load_bandai(16, 0, 0x2));
  EXPECT_EQ(cyc_cart.eeprom[0].data[0x20], 0xFF) << "a fresh load starts blank";
  ASSERT_TRUE(cyc_media_load_battery_save(save.c_str(), 0));
  EXPECT_EQ(cyc_cart.eeprom[0].data[0x20], 0x5A);
  cyc_board_power_on();
  EXPECT_EQ(cyc_cart.eeprom[0].data[0x20], 0x5A) << "power-on keeps the contents";
  // And the program reads it back over the bus.
  bus.start();
  bus.send(0xA0);
  bus.send(0x20);
  bus.start();
  bus.send(0xA1);
  EXPECT_EQ(bus.receive(false), 0x5A);
  bus.stop();

  // Datach: region 0 is the cartridge chip, region 1 the internal one.
  ASSERT_TRUE(load_bandai(157, 0, 0x1));
  EXPECT_EQ(cyc_cart_battery_size(0), 128u);
  EXPECT_EQ(cyc_cart_battery_size(1), 256u);
  cyc_cart.eeprom[0].data[7] = 0x77;
  cyc_cart.eeprom[1].data[7] = 0x11;
  ASSERT_TRUE(cyc_media_store_battery_save(datach.c_str(), 1));
  ASSERT_TRUE(cyc_media_store_battery_save(save.c_str(), 0));
  ASSERT_TRUE(load_bandai(157, 0, 0x1));
  ASSERT_TRUE(cyc_media_load_battery_save(datach.c_str(), 1));
  EXPECT_FALSE(cyc_media_load_battery_save(save.c_str(), 1)) << "a 128-byte file does not fit the 256-byte chip";
  ASSERT_TRUE(cyc_media_load_battery_save(save.c_str(), 0));
  EXPECT_EQ(cyc_cart.eeprom[0].data[7], 0x77);
  EXPECT_EQ(cyc_cart.eeprom[1].data[7], 0x11);

  // Save state: the contents and a write cycle in flight come back.
  ASSERT_TRUE(load_bandai(16, 0, 0x2));
  cyc_machine_power_on(0);
  cyc_hw.cycles = 10000;
  bus.start();
  bus.send(0xA0);
  bus.send(0x30);
  bus.send(0x66);
  bus.stop();
  cyc_cart.eeprom[0].data[0x31] = 0x44;
  uint8_t* blob = nullptr;
  size_t length = 0;
  char message[256] = "";
  ASSERT_TRUE(state_write(&blob, &length, message, sizeof message)) << message;
  const uint64_t at = cyc_hw.cycles;
  ASSERT_TRUE(load_bandai(16, 0, 0x2));
  EXPECT_EQ(cyc_cart.eeprom[0].data[0x31], 0xFF);
  ASSERT_TRUE(cyc_state_read(blob, length, message, sizeof message)) << message;
  std::free(blob);
  EXPECT_EQ(cyc_hw.cycles, at);
  EXPECT_EQ(cyc_cart.eeprom[0].data[0x31], 0x44);
  EXPECT_EQ(cyc_cart.eeprom[0].data[0x30], 0xFF) << "the write cycle is still running";
  settle();
  EXPECT_EQ(cyc_cart.eeprom[0].data[0x30], 0x66);
  std::remove(save.c_str());
  std::remove(datach.c_str());
}
