// The disk-action controller and the disk command schedule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk_builder.h"
#include "runtime/disk_control.h"

namespace {

// A fake drive for the controller.
struct FakeDrive {
  // The side the fake reports as inserted: eject sets it to -1 and insert sets it to the side it
  // is given, so the tests read it to see what the controller did.
  int32_t current = 0;
  // Returned by side_count; one test lowers it to 1 to see the text for a one-sided disk.
  int32_t count = 2;
  // Returned by write_pending; while it is true, a swap press queues the swap and does not eject.
  bool writing = false;
  const char* save = "UNSAVED";
  // Each eject and insert appends a line naming the side, so the tests check both which calls
  // happened and their order.
  std::vector<std::string> log;
};
// Casts the controller's opaque user pointer back to the fake; every callback below goes through
// it.
FakeDrive* drive(void* u) { return static_cast<FakeDrive*>(u); }

// Builds a CycDiskOps whose callbacks read and change d through the user pointer; the lambdas
// capture nothing, so all of the fake's state has to travel through that pointer.
CycDiskOps fake_ops(FakeDrive* d) {
  // Value-initialised, so any member not set below starts zeroed.
  CycDiskOps ops{};
  ops.user = d;
  ops.current_side = [](void* u) { return drive(u)->current; };
  ops.side_count = [](void* u) { return drive(u)->count; };
  ops.eject = [](void* u) {
    drive(u)->log.push_back("eject " + std::to_string(drive(u)->current));
    drive(u)->current = -1;
    return true;
  };
  ops.insert = [](void* u, int32_t side) {
    drive(u)->log.push_back("insert " + std::to_string(side));
    drive(u)->current = side;
    return true;
  };
  // The motor always reports off, which is why every status detail here starts with "MOTOR OFF".
  ops.motor_on = [](void*) { return false; };
  ops.write_pending = [](void* u) { return drive(u)->writing; };
  ops.save_text = [](void* u) { return drive(u)->save; };
  return ops;
}

// The insert is due 30 frames after the last press that chose a side. The swap at frame 70 ejects
// side 0, and frame 99 is only 29 frames later. The next-side press at frame 80 moves the due
// frame to 110.
TEST(DiskController, PeekSwapNextSideAndTheDelayedInsert) {
  FakeDrive d;
  CycDiskController c;
  cyc_disk_controller_init(&c, fake_ops(&d));
  EXPECT_EQ(cyc_disk_controller_press(&c, 1000, 10), 1) << "peek";
  EXPECT_EQ(cyc_disk_controller_press(&c, 2000, 70), 2) << "swap";
  EXPECT_EQ(d.log, (std::vector<std::string>{"eject 0"}));
  EXPECT_EQ(c.target_side, 1);
  EXPECT_EQ(cyc_disk_controller_frame(&c, 2100, 99), 0) << "30 frames after the eject";
  EXPECT_EQ(cyc_disk_controller_press(&c, 2200, 80), 3) << "next side restarts the delay";
  EXPECT_EQ(c.target_side, 0);
  EXPECT_EQ(cyc_disk_controller_frame(&c, 2300, 109), 0);
  // 80 + 30 = 110, so frame 109 still returned 0 and this frame inserts side 0.
  EXPECT_EQ(cyc_disk_controller_frame(&c, 2400, 110), 1);
  EXPECT_EQ(d.current, 0);
  CycDiskStatus s;
  // The status stays up through 2999 ms after the insert at 2400 ms and is gone at exactly 3000
  // ms.
  EXPECT_TRUE(cyc_disk_controller_status(&c, 2400 + 2999, &s)) << "shown for 3 s after the insert";
  EXPECT_FALSE(cyc_disk_controller_status(&c, 2400 + 3000, &s));
  EXPECT_EQ(cyc_disk_controller_press(&c, 9000, 500), 1) << "a late press only shows the box again";
}

// With a write pending, the swap press queues the swap and ejects nothing. Frame 5 still waits.
// Once writing clears, frame 6 ejects.
TEST(DiskController, SwapWaitsForTheWriteRun) {
  FakeDrive d;
  d.writing = true;
  CycDiskController c;
  cyc_disk_controller_init(&c, fake_ops(&d));
  // This first press only peeks, so the next press returns the swap code 2.
  cyc_disk_controller_press(&c, 0, 0);
  EXPECT_EQ(cyc_disk_controller_press(&c, 100, 1), 2);
  EXPECT_TRUE(d.log.empty());
  CycDiskStatus s;
  cyc_disk_controller_status(&c, 200, &s);
  char title[64], detail[160];
  cyc_disk_status_osd_text(s, "D", title, sizeof title, detail, sizeof detail);
  EXPECT_STREQ(title, "DISK 1 SIDE A");
  EXPECT_EQ(std::string(detail).rfind("WAITING FOR THE DISK WRITE\nTHEN SWAPPING TO DISK 1 SIDE B\n", 0), 0u) << detail;
  EXPECT_EQ(cyc_disk_controller_frame(&c, 300, 5), 0);
  d.writing = false;
  EXPECT_EQ(cyc_disk_controller_frame(&c, 400, 6), 1);
  EXPECT_EQ(d.log, (std::vector<std::string>{"eject 0"}));
  // 6 + 30: the delay counts from the frame that ejected, not from the press at frame 1.
  EXPECT_EQ(c.insert_due, 36);
}

TEST(DiskController, SelectAndOnScreenTexts) {
  FakeDrive d;
  CycDiskController c;
  cyc_disk_controller_init(&c, fake_ops(&d));
  EXPECT_EQ(cyc_disk_controller_select(&c, 0, 0, 0), 1) << "the side in the drive";
  // -1 and 2 lie outside the fake's two sides, so select refuses them and returns 0; selecting the
  // side already in the drive returned 1.
  EXPECT_EQ(cyc_disk_controller_select(&c, 0, 0, -1), 0);
  EXPECT_EQ(cyc_disk_controller_select(&c, 0, 0, 2), 0);
  CycDiskStatus s;
  cyc_disk_controller_status(&c, 10, &s);
  char title[64], detail[160];
  cyc_disk_status_osd_text(s, "D", title, sizeof title, detail, sizeof detail);
  EXPECT_STREQ(title, "DISK 1 SIDE A");
  EXPECT_STREQ(detail, "MOTOR OFF\nSAVE: UNSAVED\nD AGAIN: DISK 1 SIDE B");
  d.count = 1;
  // With one side and an empty save text, the SAVE line is dropped and the hint offers to reinsert
  // the same side. A null key name is shown as "DISK".
  d.save = "";
  cyc_disk_controller_status(&c, 10, &s);
  cyc_disk_status_osd_text(s, nullptr, title, sizeof title, detail, sizeof detail);
  EXPECT_STREQ(detail, "MOTOR OFF\nDISK AGAIN: REINSERT DISK 1 SIDE A");
  d.count = 2;
  // With two sides again, selecting side 1 returns 2, and the title then names the swap in
  // progress.
  EXPECT_EQ(cyc_disk_controller_select(&c, 0, 0, 1), 2);
  cyc_disk_controller_status(&c, 10, &s);
  cyc_disk_status_osd_text(s, "D", title, sizeof title, detail, sizeof detail);
  EXPECT_STREQ(title, "SWAPPING TO DISK 1 SIDE B");
  char name[32];
  // Two sides per disk: side 17 is disk 17 / 2 + 1 = 9, and an odd side is B.
  cyc_disk_format_side(name, sizeof name, 17);
  EXPECT_STREQ(name, "DISK 9 SIDE B");
  cyc_disk_format_side(name, sizeof name, -1);
  EXPECT_STREQ(name, "NO DISK");
}

TEST(DiskCommands, SideNames) {
  struct Row {
    const char* text;
    int side;
  };
  // "<disk><A|B>" maps to (disk - 1) * 2 + side, so "9B" gives 8 * 2 + 1 = 17. A bare letter means
  // disk 1. A plain number up to 255, optionally with '+', is the side itself. Disk 0, letters
  // past B, spaces, '-', values over 255 and trailing characters give -1.
  const Row rows[] = {{"1a", 0}, {"1A", 0}, {"1B", 1}, {"9B", 17}, {"a", 0}, {"B", 1}, {"0", 0},   {"255", 255},
                      {"+3", 3}, {"0A", -1}, {"1C", -1}, {" 1A", -1}, {"256", -1}, {"-1", -1}, {"-0", -1}, {"", -1}, {"1AB", -1}};
  for (const Row& r : rows) EXPECT_EQ(cyc_disk_parse_side(r.text), r.side) << r.text;
  EXPECT_EQ(cyc_disk_parse_side(nullptr), -1);
}

// What the schedule takes: every word with no side, an empty side and a side.
TEST(DiskCommands, WordsAndSidesTheScheduleTakes) {
  struct Row {
    const char* word;
    const char* side;
    bool taken;
  };
  // Words are matched case-sensitively, lower case or with the DISK_ prefix. select needs a side,
  // action takes none (an empty side counts as none), and eject and insert refuse an empty or
  // unparsable side.
  const Row rows[] = {
      {"eject", nullptr, true},      {"eject", "1A", true},         {"DISK_EJECT", "1B", true},
      {"eject", "B", true},          {"eject", "3C", false},        {"eject", "", false},
      {"insert", nullptr, true},     {"DISK_INSERT", "2", true},    {"insert", "", false},
      {"select", "1B", true},        {"DISK_SELECT", nullptr, false}, {"select", "", false},
      {"action", nullptr, true},     {"DISK_ACTION", "", true},     {"action", "1A", false},
      {"Eject", nullptr, false},     {"swap", nullptr, false},
  };
  for (const Row& r : rows) {
    // Reset for each row, so the count reflects that row alone.
    cyc_disk_commands_reset();
    EXPECT_EQ(cyc_disk_add_command(1, r.word, r.side), r.taken) << r.word << " " << (r.side ? r.side : "(none)");
    EXPECT_EQ(cyc_disk_command_count(), r.taken ? 1 : 0) << r.word;
  }
  cyc_disk_commands_reset();
}

TEST(DiskCommands, ScheduleRunsInFrameOrderOnTheDrive) {
  cyc_disk_commands_reset();

  DiskSide a, b;
  // Two empty sides are enough, since only the inserted side is checked.
  const std::vector<uint8_t> image = build_disk({a, b});
  const std::vector<uint8_t> bios(8192, 0);
  ASSERT_TRUE(cyc_cart_load_fds(bios.data(), bios.size(), image.data(), image.size(), nullptr));
  // Added out of order: eject at 10, then an eject at 5 that runs first (it
  // names side 1B and takes out side 1A, the side in the drive), select 1B
  // and an insert without a side at 10.
  ASSERT_TRUE(cyc_disk_add_command(10, "eject", nullptr));
  ASSERT_TRUE(cyc_disk_add_command(5, "DISK_EJECT", "1B"));
  ASSERT_TRUE(cyc_disk_add_command(10, "select", "1B"));
  ASSERT_TRUE(cyc_disk_add_command(10, "DISK_INSERT", nullptr));
  ASSERT_TRUE(cyc_disk_add_command(50, "insert", "0"));
  // No command is due before frame 5, so side 0 stays in.
  cyc_disk_run_commands(4);
  EXPECT_EQ(cyc_fds_inserted_side(), 0);
  cyc_disk_run_commands(10);  // eject (5), eject again (10, already empty), select 1B, insert
  EXPECT_EQ(cyc_fds_inserted_side(), 1) << "the insert without a side takes the selected side";
  // The last side follows the insert that just ran.
  EXPECT_EQ(cyc_disk_last_side(), 1);
  cyc_disk_run_commands(100);
  EXPECT_EQ(cyc_fds_inserted_side(), 1) << "insert 0 refused: the drive is full";
  cyc_disk_run_commands(100);
  cyc_disk_commands_reset();
}

TEST(DiskCommands, SkippedBeforeALoadedStateFrame) {
  cyc_disk_commands_reset();
  DiskSide a, b;
  const std::vector<uint8_t> image = build_disk({a, b});
  const std::vector<uint8_t> bios(8192, 0);
  ASSERT_TRUE(cyc_cart_load_fds(bios.data(), bios.size(), image.data(), image.size(), nullptr));
  ASSERT_TRUE(cyc_disk_add_command(3, "eject", nullptr));
  ASSERT_TRUE(cyc_disk_add_command(8, "eject", nullptr));
  // Commands before frame 5 are dropped, as after loading a state at that frame. The frame-3 eject
  // never runs, while the frame-8 eject still empties the drive.
  cyc_disk_skip_commands_before(5);
  cyc_disk_run_commands(6);
  EXPECT_EQ(cyc_fds_inserted_side(), 0);
  cyc_disk_run_commands(8);
  EXPECT_EQ(cyc_fds_inserted_side(), -1);
  cyc_disk_commands_reset();
}

}  // namespace
