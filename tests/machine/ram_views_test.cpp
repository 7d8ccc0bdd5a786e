// RAM views declared by a test program, and the capture log.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "cart/cart.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/event_ring.h"
#include "core/exec.h"
#include "core/ram_views.h"
#include "core/hooks.h"
#include "runtime/diagnostic_files.h"
#include "support/stream_text.h"

namespace {

int entry_calls;
// A view body that leaves the covered code at once: jump to $8000.
void leave_view() {
  entry_calls++;
  cyc_cpu.pc = 0x8000;
}

const uint16_t entries_300[] = {0x0300, 0x0302};
const CycRamRun runs_300[] = {{0x0300, 4}};
const uint8_t bytes_300[] = {0xA9, 0x05, 0x60, 0xEA};

const uint16_t entries_180[] = {0x0180};
const CycRamRun runs_180[] = {{0x0170, 0x20}};  // touches the stack page
const uint8_t bytes_180[0x20] = {};

const uint16_t entries_6000[] = {0x6000};
const CycRamRun runs_6000[] = {{0x6000, 1}};
const uint8_t bytes_6000[] = {0x60};

const CycRamRun runs_zero[] = {{0x0400, 0}};

const CycRamView test_views[] = {
    {leave_view, entries_300, runs_300, bytes_300, 2, 1, 0x11111111, 0xAAAA0001},
    {leave_view, entries_180, runs_180, bytes_180, 1, 1, 0x22222222, 0xAAAA0002},
    {leave_view, entries_6000, runs_6000, bytes_6000, 1, 1, 0x33333333, 0xAAAA0003},
    {leave_view, nullptr, nullptr, nullptr, 0, 0, 0x44444444, 0xAAAA0004},  // no entries
    {leave_view, entries_300, runs_zero, bytes_300, 1, 1, 0x55555555, 0xAAAA0005},
};

std::string view_list() {
  return cyc_stream_text(cyc_exec_write_view_list);
}

class RamViews : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&cyc_cart, 0, sizeof cyc_cart);
    std::memset(cyc_hw.ram, 0, sizeof cyc_hw.ram);
    cyc_exec_flags.native_off = 0;
    cyc_ring_reset();
    entry_calls = 0;
  }
  void TearDown() override {
    cyc_exec_views_declare(nullptr, 0);
    cyc_exec_views_reset();
  }
};

TEST_F(RamViews, WithoutViewsNothingIsLookedUp) {
  cyc_exec_views_declare(nullptr, 0);
  cyc_exec_views_reset();
  for (uint32_t pc : {0x0000u, 0x0300u, 0x6000u, 0x8000u, 0xFFFFu}) EXPECT_EQ(cyc_exec_view_lookup(uint16_t(pc)), -1);
  EXPECT_EQ(cyc_exec_views_usable(), 0u);
  EXPECT_EQ(cyc_exec_views_state_size(), 0u);
  EXPECT_EQ(view_list(), "# RAM views: index hash first-last entries folded-bytes runs state\n");
}

TEST_F(RamViews, UsabilityRules) {
  cyc_exec_views_declare(test_views, 5);
  cyc_exec_views_reset();
  EXPECT_EQ(cyc_exec_views_usable(), 1u);
  EXPECT_EQ(cyc_exec_views_state_size(), 5u);
  EXPECT_EQ(cyc_exec_view_state(0), CYC_VIEW_UNKNOWN);
  EXPECT_EQ(cyc_exec_view_state(1), CYC_VIEW_UNUSABLE);  // stack page
  EXPECT_EQ(cyc_exec_view_state(2), CYC_VIEW_UNUSABLE);  // $6000 without MMC1 fixed work RAM
  EXPECT_EQ(cyc_exec_view_state(3), CYC_VIEW_UNUSABLE);  // no entries
  EXPECT_EQ(cyc_exec_view_state(4), CYC_VIEW_UNUSABLE);  // run of length 0
  EXPECT_EQ(view_list(),
            "# RAM views: index hash first-last entries folded-bytes runs state\n"
            "view 0 11111111 0300-0302 2 4 1 unknown\n"
            "view 1 22222222 0180-0180 1 32 1 unusable\n"
            "view 2 33333333 6000-6000 1 1 1 unusable\n"
            "view 3 44444444 0000-0000 0 0 0 unusable\n"
            "view 4 55555555 0300-0300 1 0 1 unusable\n");
  // Only the usable view's bytes are watched.
  EXPECT_TRUE(cyc_bus_store_watch[0x300] && cyc_bus_store_watch[0x303]);
  EXPECT_FALSE(cyc_bus_store_watch[0x304] || cyc_bus_store_watch[0x180]);
}

TEST_F(RamViews, ValidateRejectAndInvalidateByStores) {
  cyc_exec_views_declare(test_views, 1);
  cyc_exec_views_reset();
  // RAM does not hold the bytes yet: rejected, and not compared again.
  EXPECT_EQ(cyc_exec_view_lookup(0x0300), -1);
  EXPECT_EQ(cyc_exec_view_state(0), CYC_VIEW_INVALID);
  EXPECT_EQ(cyc_exec_views_totals()->views_rejected, 1u);
  std::memcpy(cyc_hw.ram + 0x300, bytes_300, 4);
  EXPECT_EQ(cyc_exec_view_lookup(0x0300), -1);
  // A store into a watched byte makes it a candidate again.
  cyc_exec_view_store_hook(0x301, 0x05);
  EXPECT_EQ(cyc_exec_view_state(0), CYC_VIEW_UNKNOWN);
  EXPECT_EQ(cyc_exec_view_lookup(0x0302), 0);
  EXPECT_EQ(cyc_exec_view_state(0), CYC_VIEW_VALID);
  EXPECT_EQ(cyc_exec_view_lookup(0x0301), -1);  // not an entry
  EXPECT_EQ(cyc_exec_view_lookup(0x0B00), -1);  // mirrors are not covered

  // Running it: the body leaves at once; the runner finds no view at $8000.
  cyc_cpu.pc = 0x0300;
  cyc_exec_views_run(0);
  EXPECT_EQ(entry_calls, 1);
  EXPECT_EQ(cyc_exec_views_totals()->views_entered, 1u);

  // A store of a new value returns the valid view to state 0 and asks the runner to exit.
  cyc_exec_view_store_hook(0x300, 0xA2);
  EXPECT_EQ(cyc_exec_view_state(0), CYC_VIEW_UNKNOWN);
  EXPECT_EQ(cyc_exec_views_totals()->views_invalidated, 1u);
  EXPECT_EQ(cyc_ring_kind_total(CYC_EV_VIEW_INVALID), 1u);
  EXPECT_EQ(cyc_ring_kind_total(CYC_EV_VIEW_VALID), 1u);
  EXPECT_EQ(cyc_ring_kind_total(CYC_EV_VIEW_REJECT), 1u);

  cyc_exec_views_end_frame();
  CycEvent e;
  ASSERT_TRUE(cyc_ring_get(cyc_ring_count() - 1, &e));
  EXPECT_EQ(e.kind, CYC_EV_VIEW_FRAME);
  EXPECT_EQ(e.value, 1u);  // entries
  EXPECT_EQ(e.arg, 1);     // validated

  // Snapshots of the view states, and their reset by a state load.
  uint8_t saved[1];
  cyc_exec_view_lookup(0x0300);
  cyc_hw.ram[0x300] = 0xA9;
  cyc_exec_view_lookup(0x0300);
  cyc_exec_views_save_state(saved);
  EXPECT_EQ(saved[0], CYC_VIEW_VALID);
  cyc_exec_views_reset_state();
  EXPECT_EQ(cyc_exec_view_state(0), CYC_VIEW_UNKNOWN);
  cyc_exec_views_load_state(saved);
  EXPECT_EQ(cyc_exec_view_state(0), CYC_VIEW_VALID);
}

TEST_F(RamViews, NativeOffLooksUpOnlyFixedWorkRam) {
  cyc_exec_views_declare(test_views, 1);
  cyc_exec_views_reset();
  std::memcpy(cyc_hw.ram + 0x300, bytes_300, 4);
  cyc_exec_flags.native_off = 1;
  EXPECT_EQ(cyc_exec_view_lookup(0x0300), -1);
  cyc_exec_flags.native_off = 0;
  EXPECT_EQ(cyc_exec_view_lookup(0x0300), 0);
}

// --- Capture log ----------------------------------------------------------

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(CaptureLog, VariantsSnapshotsStackPageAndMerging) {
  cyc_exec_capture_reset();  // captures of tests that ran before in this process
  std::memset(&cyc_cart, 0, sizeof cyc_cart);
  cyc_exec_views_declare(nullptr, 0);
  cyc_exec_views_reset();
  cyc_exec_enable_capture();
  ASSERT_TRUE(cyc_exec_capture_enabled());
  cyc_hw.ram[0x300] = 0xA9;
  cyc_hw.ram[0x301] = 0x05;
  cyc_exec_note_ram_instruction(0x0300);
  cyc_hw.ram[0x301] = 0x07;
  cyc_exec_note_ram_instruction(0x0300);
  cyc_exec_note_ram_instruction(0x0300);
  uint64_t before = cyc_exec_stats.ram_instr_total;
  cyc_hw.ram[0x1F0] = 0xEA;
  cyc_exec_note_ram_instruction(0x01F0);  // the stack page is counted, never captured
  EXPECT_EQ(cyc_exec_stats.ram_instr_total, before + 1);

  std::string path = ::testing::TempDir() + "capture_log.txt";
  std::remove(path.c_str());
  EXPECT_EQ(cyc_write_capture_log(path.c_str(), "test_prog"), 2);
  std::string text = read_file(path);
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "# RAM code that ran on the interpreter with no compiled view (cycle backend).");
  EXPECT_NE(text.find("# Written by test_prog --capture-log"), std::string::npos);
  EXPECT_NE(text.find("\ninsn 0300 A905 1\n"), std::string::npos);
  EXPECT_NE(text.find("\ninsn 0300 A907 2\n"), std::string::npos);
  EXPECT_EQ(text.find("insn 01F0"), std::string::npos);
  // The first snapshot held A9 05; once the variants disagree, the opcode alone
  // matches, so the later runs joined it.
  EXPECT_NE(text.find("\ncode 0000 "), std::string::npos);
  EXPECT_EQ(text.find("\ncode 0000 ", text.find("\ncode 0000 ") + 1), std::string::npos);
  EXPECT_NE(text.find(" 3 0300\ndata "), std::string::npos);

  // Writing again merges the file: identical variants add up.
  EXPECT_EQ(cyc_write_capture_log(path.c_str(), nullptr), 2);
  text = read_file(path);
  EXPECT_NE(text.find("# Written by cyc_interp --capture-log"), std::string::npos);
  EXPECT_NE(text.find("\ninsn 0300 A905 2\n"), std::string::npos);
  EXPECT_NE(text.find("\ninsn 0300 A907 4\n"), std::string::npos);
  EXPECT_NE(text.find(" 6 0300\ndata "), std::string::npos);

  // An unwritable path fails and leaves no file behind.
  EXPECT_EQ(cyc_write_capture_log("/nonexistent-dir/capture.txt", nullptr), -1);
}

// A previous log's records are merged only when every number in them reads
// whole; any other line is dropped, never read as its leading digits.
TEST(CaptureLog, APreviousLogIsReadWhole) {
  cyc_exec_capture_reset();
  std::memset(&cyc_cart, 0, sizeof cyc_cart);
  cyc_exec_views_declare(nullptr, 0);
  cyc_exec_views_reset();
  cyc_exec_enable_capture();
  std::string data = "data ";
  for (int i = 0; i < 1026; i++) data += "EA";
  const std::string previous =
      "# an older log\n"
      "insn 0300 A905 3\n"
      "volatile 0300 05 00000001 4\r\n"
      "insn 0310 A905 5junk\n"
      "insn 0320 A905 4294967297\n"
      "insn 0330 A9051 2\n"
      "insn 0340 A905 +2\n"  // a plus sign: the same number
      "insn 0350 A905 2 7\n"
      "volatile 0360 +5 00000001 7\n"
      "volatile 0370 05 00000001 7 extra\n"
      "volatile 0380 100 00000001 7\n"
      "code 0400 12345678 2 0400,04zz\n" + data + "\n"
      "code 0800 12345678 2x 0800\n" + data + "\n";
  const std::string path = ::testing::TempDir() + "capture_whole.txt";
  {
    std::ofstream(path, std::ios::binary) << previous;
  }
  ASSERT_GE(cyc_write_capture_log(path.c_str(), nullptr), 0);
  std::string records;
  std::istringstream lines(read_file(path));
  for (std::string line; std::getline(lines, line);)
    if (line.rfind('#', 0) != 0) records += line + "\n";
  EXPECT_EQ(records, "insn 0300 A905 3\ninsn 0340 A905 2\nvolatile 0300 05 00000001 4\n");
  std::remove(path.c_str());
  cyc_exec_capture_reset();
}

// A line ends at a line feed, a carriage return or the two together: a code
// line's data line follows it across any of them.
TEST(CaptureLog, LinesEndAtALineFeedACarriageReturnOrBoth) {
  std::string data = "data ";
  for (int i = 0; i < 1026; i++) data += "EA";
  std::string merged[3];
  const char* const ends[3] = {"\n", "\r", "\r\n"};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    cyc_exec_capture_reset();
    std::memset(&cyc_cart, 0, sizeof cyc_cart);
    cyc_exec_views_declare(nullptr, 0);
    cyc_exec_views_reset();
    cyc_exec_enable_capture();
    const std::string e = ends[k];
    const std::string path = ::testing::TempDir() + "capture_ends.txt";
    {
      std::ofstream(path, std::ios::binary) << "# an older log" + e + "insn 0300 A905 3" + e +
                                                   "code 0400 12345678 2 0400" + e + data + e +
                                                   "volatile 0300 05 00000001 4";
    }
    ASSERT_GE(cyc_write_capture_log(path.c_str(), nullptr), 0);
    std::istringstream lines(read_file(path));
    for (std::string line; std::getline(lines, line);)
      if (line.rfind('#', 0) != 0) merged[k] += line + "\n";
    std::remove(path.c_str());
  }
  EXPECT_NE(merged[0].find("insn 0300 A905 3\ncode 0400 "), std::string::npos) << merged[0];
  EXPECT_NE(merged[0].find("volatile 0300 05 00000001 4\n"), std::string::npos) << merged[0];
  EXPECT_EQ(merged[1], merged[0]);
  EXPECT_EQ(merged[2], merged[0]);
  cyc_exec_capture_reset();
}

TEST(CaptureLog, SnapshotsBeyondTheLimitAreDropped) {
  std::memset(&cyc_cart, 0, sizeof cyc_cart);
  cyc_exec_views_reset();
  cyc_exec_enable_capture();
  uint32_t dropped = cyc_exec_captures_dropped();
  // Chunk 1 ($0400-$07FF): each step runs a CLC where every earlier snapshot saw a NOP.
  std::memset(cyc_hw.ram + 0x400, 0xEA, 0x400);
  for (int k = 0; k < 257; k++) {
    cyc_hw.ram[0x400 + k] = 0x18;
    cyc_exec_note_ram_instruction(uint16_t(0x400 + k));
  }
  EXPECT_EQ(cyc_exec_captures_dropped(), dropped + 1);
}

TEST(CaptureLog, OpcodeLengths) {
  struct Case {
    uint8_t op, len;
  };
  const Case cases[] = {{0x00, 2}, {0x20, 3}, {0x40, 1}, {0x60, 1}, {0xA9, 2}, {0xAD, 3}, {0xBD, 3}, {0xB1, 2},
                        {0x02, 1}, {0x12, 1}, {0xF2, 1}, {0xEA, 1}, {0x0A, 1}, {0xA2, 2}, {0x9E, 3}, {0x1A, 1},
                        {0x80, 2}, {0x0C, 3}, {0x1C, 3}, {0x10, 2}, {0x6C, 3}, {0xA7, 2}, {0xBF, 3}, {0xEB, 2}};
  for (const Case& c : cases) EXPECT_EQ(cyc_exec_opcode_length(c.op), c.len) << std::hex << int(c.op);
}

}  // namespace
