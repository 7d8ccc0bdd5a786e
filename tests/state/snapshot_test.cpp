// In-memory machine snapshot: lean and full captures and their restores.
#include <gtest/gtest.h>

#include "core/fast/native_interval.h"
#include "core/ram_views.h"
#include "runtime/state/snapshot.h"
#include "state_fixture.h"

namespace {
struct SnapshotTest : ::testing::Test {
  CycSnapshot* snap = nullptr;
  void load(uint16_t mapper) {
    StateImage img(mapper, 2, 1);
    img.put(0x8000, {0xE6, 0x10, 0xAD, 0x02, 0x20, 0x4C, 0x00, 0x80});
    img.vectors(0x8000);
    ASSERT_TRUE(img.load());
    cyc_cpu.pc = 0x8000;
    snap = cyc_snapshot_alloc();
    ASSERT_NE(snap, nullptr);
  }
  void TearDown() override { cyc_snapshot_free(snap); }
};
}  // namespace

TEST_F(SnapshotTest, RamViewCountersAndInvalidatedFlagComeBack) {
  load(4);
  const uint64_t kept[7] = {1, 2, 3, 4, 5, 6, 7};
  cyc_exec_views_set_counters(kept, 1);
  cyc_snapshot_capture(snap);
  const uint64_t later[7] = {10, 20, 30, 40, 50, 60, 70};
  cyc_exec_views_set_counters(later, 0);
  cyc_snapshot_restore(snap);
  uint64_t now[7] = {};
  uint8_t invalidated = 0;
  cyc_exec_views_get_counters(now, &invalidated);
  for (int i = 0; i < 7; i++) EXPECT_EQ(now[i], kept[i]) << i;
  EXPECT_EQ(invalidated, 1);
  const uint64_t zero[7] = {};
  cyc_exec_views_set_counters(zero, 0);
}

TEST_F(SnapshotTest, RestoreAfterRunningPutsRecordsBack) {
  load(4);
  for (int i = 0; i < 100; i++) cyc_cpu_step();
  cyc_snapshot_capture_lean(snap);
  MachineCopy before = MachineCopy::take();
  for (int i = 0; i < 5000; i++) cyc_cpu_step();
  cyc_cart.wram[0] ^= 0xFF;  // inside the 8 KB of work RAM the lean copy keeps
  ASSERT_NE(MachineCopy::take().diff(before), "");
  cyc_snapshot_restore(snap);
  MachineCopy after = MachineCopy::take();
  after.picture = before.picture;  // the picture buffers are not part of a snapshot
  EXPECT_EQ(after.diff(before), "");
  EXPECT_EQ(cyc_native_interval.enabled, 0);
  EXPECT_EQ(cyc_native_interval.batched, 0);
  EXPECT_EQ(cyc_native_interval.budget, 0);
}

TEST_F(SnapshotTest, LeanCaptureSizesWorkRamByBoard) {
  load(4);  // MMC3 with 8 KB of work RAM
  ASSERT_EQ(cyc_cart.wram_size, 8192u);
  cyc_snapshot_capture_lean(snap);
  EXPECT_EQ(snap->wram_saved, 8192u);
  uint64_t length = 0;
  cyc_snapshot_wram(snap, &length);
  EXPECT_EQ(length, 8192u);
  cyc_snapshot_capture(snap);
  EXPECT_EQ(snap->wram_saved, 131072u);

  cyc_cart.wram_enabled = 0;
  cyc_snapshot_capture_lean(snap);
  EXPECT_EQ(snap->wram_saved, 0u);
  cyc_snapshot_wram(snap, &length);
  EXPECT_EQ(length, 0u);
  cyc_cart.wram[100] = 0x42;  // disabled work RAM: the restore leaves the array alone
  cyc_snapshot_restore(snap);
  EXPECT_EQ(cyc_cart.wram[100], 0x42);
}

TEST_F(SnapshotTest, OtherBoardsCopyTheWholeRecord) {
  load(2);  // UxROM is not one of the lean boards
  cyc_snapshot_capture_lean(snap);
  EXPECT_EQ(snap->wram_saved, 131072u);
  cyc_cart.wram[0x1FFFF] = 0x77;
  cyc_snapshot_restore(snap);
  EXPECT_EQ(cyc_cart.wram[0x1FFFF], 0);
}
