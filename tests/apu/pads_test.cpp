// Controller ports: strobe, serial order, shift delay and reload.
#include <gtest/gtest.h>

#include <vector>

#include "apu_fixture.h"

namespace {

// One CPU read cycle of a port as the bus makes it: the read, then the
// cycle's audio tick.
uint8_t read_port(int port) {
  uint8_t bit = apu_pad_read(port);
  apu_tick();
  return bit;
}

void strobe() {
  apu_write_register(0x4016, 1);
  apu_ticks(2);  // a get cycle loads the registers
  apu_write_register(0x4016, 0);
  apu_tick();
}

}  // namespace

TEST(Pads, SerialOrderAfterStrobe) {
  struct Case {
    uint8_t buttons;
    std::vector<uint8_t> bits;  // nine reads
  } cases[] = {
      {0x81, {1, 0, 0, 0, 0, 0, 0, 1, 1}},  // A and Right, then ones
      {0x00, {0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {0x5A, {0, 1, 0, 1, 1, 0, 1, 0, 1}},
  };
  for (const Case& k : cases) {
    apu_test_reset();
    apu_pad_set_buttons(0, k.buttons);
    strobe();
    std::vector<uint8_t> got;
    for (int i = 0; i < 9; i++) {
      got.push_back(read_port(0));
      apu_ticks(3);
    }
    EXPECT_EQ(got, k.bits) << "buttons " << int(k.buttons);
  }
}

TEST(Pads, PortsReadBeforeStrobeAreZero) {
  apu_test_reset();
  apu_pad_set_buttons(0, 0xFF);
  EXPECT_EQ(read_port(0), 0);
}

TEST(Pads, BackToBackReadsShiftOnce) {
  apu_test_reset();
  apu_pad_set_buttons(0, 0x80);  // A only
  strobe();
  EXPECT_EQ(read_port(0), 1);
  EXPECT_EQ(read_port(0), 1);  // the second read restarts the delay: same bit
  apu_ticks(3);
  EXPECT_EQ(read_port(0), 0);  // one shift in all
}

TEST(Pads, PortTwoIndependent) {
  apu_test_reset();
  apu_pad_set_buttons(0, 0x80);
  apu_pad_set_buttons(1, 0x40);
  strobe();
  EXPECT_EQ(read_port(1), 0);
  apu_ticks(3);
  EXPECT_EQ(read_port(1), 1);
  EXPECT_EQ(cyc_apu.pads.shift_delay[0], 0);
  EXPECT_EQ(read_port(0), 1);  // port 1 untouched by the $4017 reads
}

TEST(Pads, StrobeHighReturnsLatestA) {
  apu_test_reset();
  apu_pad_set_buttons(0, 0x80);
  apu_write_register(0x4016, 1);
  apu_ticks(2);
  EXPECT_EQ(read_port(0), 1);
  apu_pad_set_buttons(0, 0x00);
  EXPECT_EQ(read_port(0), 1);  // the register still holds the first load ...
  apu_tick();                  // ... until a get cycle after the read reloads it
  apu_tick();
  EXPECT_EQ(read_port(0), 0);
  // Without a read in between the register keeps its load.
  apu_pad_set_buttons(0, 0x80);
  apu_ticks(10);
  apu_pad_set_buttons(0, 0x00);
  apu_ticks(2);
  EXPECT_EQ(cyc_apu.pads.shift[0] >> 7, 1);
}

TEST(Pads, PendingShiftLostWhenStrobeRises) {
  apu_test_reset();
  apu_pad_set_buttons(0, 0x80);
  strobe();
  apu_pad_read(0);  // schedules a shift two ticks on
  apu_tick();
  ASSERT_EQ(cyc_apu.put, 1);
  apu_write_register(0x4016, 1);  // strobe rises before the shift falls due ...
  apu_tick();                     // ... on a put cycle, so nothing reloads either
  apu_write_register(0x4016, 0);
  apu_ticks(4);
  EXPECT_EQ(cyc_apu.pads.shift[0], 0x80);
}
