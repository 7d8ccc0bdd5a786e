// Drive registers and timing, at the register level (no CPU): the timer IRQ,
// the status registers per profile, spin-up and the byte slots.
#include <gtest/gtest.h>

#include <vector>

#include "cart/cart.h"
#include "core/apu.h"
#include "core/bus.h"
#include "core/event_ring.h"
#include "disk_builder.h"

namespace {

void load(uint32_t profile = 0, int32_t boot_side = 0, uint8_t crc_check = 0, DiskFormat format = DiskFormat::fwnes) {
  CycFdsOptions o;
  cyc_fds_options_init(&o);
  o.profile = profile;
  o.boot_side = boot_side;
  o.crc_check = crc_check;
  DiskSide side;
  side.files.push_back({0, 0x6000, 0, {1, 2, 3}});
  const std::vector<uint8_t> image = build_disk({side}, format);
  const std::vector<uint8_t> bios(8192, 0);
  ASSERT_TRUE(cyc_cart_load_fds(bios.data(), bios.size(), image.data(), image.size(), &o));
}

uint8_t rd(uint16_t address, uint8_t bus = 0) {
  cyc_fds_read(address, &bus);
  return bus;
}

void steps(int n) {
  for (int i = 0; i < n; i++) cyc_fds_drive_step();
}

// After power-on the head parks at the first cycle with the motor off.
void park() { steps(1); }

TEST(DiskDrive, TimerIrqPeriods) {
  struct Row {
    uint16_t reload;
    bool repeat;
    std::vector<int> fires;  // step numbers (1-based) that see the IRQ raised
  };
  const Row rows[] = {{0, true, {1, 2, 3, 4}}, {1, true, {2, 4, 6}}, {3, false, {4}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.reload);
    load();
    cyc_fds_write(0x4020, r.reload & 0xFF);
    cyc_fds_write(0x4021, r.reload >> 8);
    cyc_fds_write(0x4022, r.repeat ? 3 : 2);
    std::vector<int> fired;
    for (int i = 1; i <= 8; i++) {
      cyc_fds_drive_step();
      if (cyc_fds_irq_line()) {
        fired.push_back(i);
        rd(0x4030);  // acknowledge
      }
    }
    if (!r.repeat) EXPECT_EQ(fired, r.fires);
    else EXPECT_EQ(std::vector<int>(fired.begin(), fired.begin() + r.fires.size()), r.fires);
  }
}

TEST(DiskDrive, DiskIoEnableGatesTheTimerAndClearsIrqs) {
  load();
  cyc_fds_write(0x4023, 0);
  cyc_fds_write(0x4022, 2);
  steps(3);
  EXPECT_FALSE(cyc_fds_irq_line()) << "$4022 with disk I/O off stops the timer";
  cyc_fds_write(0x4023, 1);
  cyc_fds_write(0x4022, 3);
  cyc_fds_drive().disk_irq = 1;
  steps(1);
  ASSERT_TRUE(cyc_fds_drive().timer_irq);
  const uint64_t acks = cyc_ring_kind_total(CYC_EV_FDS_ACK);
  cyc_fds_write(0x4023, 0);
  EXPECT_FALSE(cyc_fds_irq_line());
  EXPECT_EQ(cyc_ring_kind_total(CYC_EV_FDS_ACK), acks + 1);
  CycEvent e;
  ASSERT_TRUE(cyc_ring_get(cyc_ring_count() - 1, &e));
  EXPECT_EQ(e.value, 3u);
  cyc_fds_write(0x4024, 0x99);
  EXPECT_EQ(cyc_fds_drive().write_data, 0) << "disk registers ignored while disk I/O is off";
  uint8_t bus = 0x12;
  EXPECT_FALSE(cyc_fds_read(0x4031, &bus)) << "status registers not driven while disk I/O is off";
}

// The drive's interrupts are the cartridge's IRQ output: the CPU's IRQ sample
// must take them from the drive, not from the plain boards' output latch.
TEST(DiskDrive, TimerAndDiskIrqsReachTheCpusIrqSample) {
  load();
  cyc_apu.frame_irq_out = cyc_apu.frame_irq = cyc_apu.dmc_irq = 0;
  const auto sample = [] {
    apu_update_irq_line();
    return cyc_hw.irq_line;
  };
  cyc_fds_write(0x4020, 0);
  cyc_fds_write(0x4021, 0);
  cyc_fds_write(0x4022, 2);
  EXPECT_EQ(sample(), 0);
  cyc_fds_drive_step();
  ASSERT_TRUE(cyc_fds_drive().timer_irq);
  EXPECT_EQ(sample(), 1) << "timer IRQ";
  rd(0x4030);
  EXPECT_EQ(sample(), 0) << "acknowledged";
  cyc_fds_drive().disk_irq = 1;
  EXPECT_EQ(sample(), 1) << "disk IRQ";
}

TEST(DiskDrive, StatusRegisterPerProfile) {
  struct Row {
    uint32_t profile;
    uint8_t crc_check;
    bool qd;
    uint8_t bus;
    uint8_t expect;  // $4030 with the timer IRQ, horizontal mirroring, a bad CRC and the end of the side
  };
  const Row rows[] = {
      {0, 0, false, 0xFF, 0x2C | 0x01},        // open-bus bits 2, 3, 5; no CRC, no end
      {0, 1, false, 0xFF, 0x2C | 0x11},        // CRC reported on request
      {1, 0, false, 0xFF, 0x24 | 0x09},        // mirroring bit, no CRC
      {1, 0, true, 0x00, 0x19},                // .qd images report the CRC in mesen2
      {2, 0, false, 0x00, 0x59},               // hardware: CRC and end of side
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "profile " << r.profile << " crc_check " << int(r.crc_check) << " qd " << r.qd);
    load(r.profile, 0, r.crc_check, r.qd ? DiskFormat::qd : DiskFormat::fwnes);
    CycFdsDrive& d = cyc_fds_drive();
    d.timer_irq = 1;
    d.bad_crc = 1;
    d.at_end = 1;
    cyc_cart.mirroring = 0;
    EXPECT_EQ(rd(0x4030, r.bus), r.expect);
    EXPECT_FALSE(cyc_fds_irq_line()) << "reading $4030 acknowledges";
  }
}

TEST(DiskDrive, DriveStatusAndExternalPort) {
  load(0, -1);
  EXPECT_EQ(rd(0x4032, 0xA8), 0xAF) << "no disk: open bus & F8 | 7";
  load(2, 0);
  EXPECT_EQ(rd(0x4032, 0x00), 0x02) << "a disk, not ready";
  cyc_fds_write(0x4026, 0x15);
  EXPECT_EQ(rd(0x4033), 0x95) << "hardware: bit 7 set while transfer reset is clear";
  cyc_fds_write(0x4025, 0x02);
  EXPECT_EQ(rd(0x4033), 0x15);
  load(0, 0);
  cyc_fds_write(0x4026, 0x15);
  EXPECT_EQ(rd(0x4033), 0x15);
}

TEST(DiskDrive, SpinUpThenAByteSlotEvery150Cycles) {
  load(0, 0);
  park();
  cyc_fds_write(0x4025, 0x65);  // motor on, read mode, read/write start
  steps(1);                     // the rewind
  EXPECT_EQ(cyc_fds_drive().delay, 50000u);
  EXPECT_EQ(rd(0x4032) & 0x02, 0x02);
  steps(50000);
  EXPECT_EQ(cyc_fds_drive().position, 0u);
  steps(1);  // the first byte slot: ready
  EXPECT_EQ(cyc_fds_drive().position, 1u);
  EXPECT_EQ(rd(0x4032) & 0x02, 0x00);
  steps(149);
  EXPECT_EQ(cyc_fds_drive().position, 1u);
  steps(1);
  EXPECT_EQ(cyc_fds_drive().position, 2u);
  // The lead-in passes, then the block mark sets the transfer flag without an IRQ.
  cyc_fds_write(0x4025, 0xE5);  // ... with transfer IRQs
  steps(150 * 3536);
  EXPECT_EQ(cyc_fds_drive().position, 3538u);
  EXPECT_EQ(cyc_fds_drive().read_data, 0x80);
  EXPECT_FALSE(cyc_fds_irq_line()) << "the mark raises no IRQ";
  steps(150);
  EXPECT_TRUE(cyc_fds_irq_line());
  EXPECT_EQ(rd(0x4031), 0x01);
  EXPECT_FALSE(cyc_fds_irq_line());
  // Switching the motor off parks the head; on again rewinds.
  cyc_fds_write(0x4025, 0x64);
  steps(1);
  EXPECT_EQ(cyc_fds_drive().end_of_head, 1);
  cyc_fds_write(0x4025, 0x65);
  steps(1);
  EXPECT_EQ(cyc_fds_drive().position, 0u);
}

TEST(DiskDrive, ReadingABlockWithItsCrcLeavesTheRegisterAtZero) {
  for (uint32_t profile : {0u, 1u, 2u}) {
    SCOPED_TRACE(profile);
    load(profile, 0);
    park();
    cyc_fds_write(0x4025, 0x65);
    steps(1 + 50000 + 1 + 150 * 3537);  // up to the mark of the disk-info block
    ASSERT_EQ(cyc_fds_drive().read_data, 0x80);
    steps(150 * 58);  // 56 data bytes and the two CRC bytes
    cyc_fds_write(0x4025, 0x75);
    steps(150);
    EXPECT_EQ(cyc_fds_drive().crc, 0);
    EXPECT_EQ(cyc_fds_drive().bad_crc, 0);
  }
}

TEST(DiskDrive, WriteAtMesenSkipsTheFirstTwoSlots) {
  CycFdsOptions o;
  cyc_fds_options_init(&o);
  o.write_at = 1;
  const std::vector<uint8_t> image = build_disk({DiskSide{}});
  const std::vector<uint8_t> bios(8192, 0);
  ASSERT_TRUE(cyc_cart_load_fds(bios.data(), bios.size(), image.data(), image.size(), &o));
  park();
  cyc_fds_write(0x4024, 0x33);
  cyc_fds_write(0x4025, 0x61);  // motor on, write mode, read/write start
  steps(1 + 50000 + 1 + 150 * 3);
  uint32_t length = 0;
  const uint8_t* track = cyc_fds_side_data(0, &length);
  EXPECT_EQ(track[0], 0x33);
  EXPECT_EQ(track[1], 0x33);
  EXPECT_EQ(track[2], 0x00) << "two bytes behind the head";
  EXPECT_EQ(cyc_fds_bytes_written(), 2u);
}

TEST(DiskDrive, EndOfSideStopsTheMotor) {
  load(2, 0);
  park();
  cyc_fds_write(0x4025, 0xE5);
  steps(1 + 50000);
  uint32_t length = 0;
  cyc_fds_side_data(0, &length);
  cyc_fds_drive().position = length;  // as after a state load
  cyc_fds_drive().delay = 0;
  steps(1);
  EXPECT_EQ(cyc_fds_drive().motor_on, 0);
  EXPECT_EQ(cyc_fds_drive().at_end, 1);
  EXPECT_TRUE(cyc_fds_drive().disk_irq) << "the end of the side raises the IRQ in the hardware profile";
  EXPECT_EQ(rd(0x4030) & 0x40, 0x40);
}

}  // namespace
