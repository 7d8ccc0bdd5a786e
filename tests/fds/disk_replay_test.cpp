// A disk run recorded while the player swaps sides with the disk shortcut: the
// recorder's D lines put every eject and insert back at its frame, so each
// segment replayed from its own checkpoint reproduces every hash line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cart/fds.h"
#include "cart/fds_hle.h"
#include "core/event_ring.h"
#include "core/exec.h"
#include "core/machine.h"
#include "disk_builder.h"
#include "runtime/disk_control.h"
#include "runtime/replay.h"
#include "runtime/state/state.h"
#include "support/rom_runner.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> text_lines(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

class DiskReplay : public ::testing::Test {
 protected:
  Scratch scratch;
  void SetUp() override {
    setenv("BRASSLYRE_REPLAY_DIR", scratch.path.c_str(), 1);
    setenv("BRASSLYRE_REPLAY_SEGMENT_FRAMES", "120", 1);
    unsetenv("BRASSLYRE_REPLAY_RECORD");
    cyc_replay_set_config_path(scratch.file("none.ini").c_str());
  }
  void TearDown() override {
    cyc_replay_stop();
    unsetenv("BRASSLYRE_REPLAY_DIR");
    unsetenv("BRASSLYRE_REPLAY_SEGMENT_FRAMES");
  }
  // The writing two-sided disk with the stand-in BIOS; no automatic swaps, so
  // every side change is the player's.
  static void boot() {
    const std::vector<uint8_t> bios = read_binary(fds_file("standin_bios.bin"));
    const std::vector<uint8_t> image = build_disk(two_sided_disk(read_binary(fds_file("swap_write.bin"))));
    ASSERT_TRUE(cyc_cart_load_fds(bios.data(), bios.size(), image.data(), image.size(), nullptr));
    uint16_t anchor = 0;
    uint8_t pointer = 0;
    cyc_fds_bios_read_anchor(fds_file("standin_bios.bin").c_str(), &anchor, &pointer);
    cyc_fds_hle_configure(CycFdsHleConfig{0, 0, anchor, pointer, 0});
    ASSERT_TRUE(cyc_machine_set_region(0));
    cyc_machine_power_on(0);
    cyc_exec_reset();
    cyc_disk_control_reset();
  }
  std::vector<fs::path> segments() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(scratch.path))
      if (e.path().extension() == ".cycreplay") out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
  }
};

}  // namespace

TEST_F(DiskReplay, SegmentsWithSideSwapsReplayToEveryHashLine) {
  boot();
  ASSERT_TRUE(cyc_replay_start("disk"));
  // The window's order: shortcut presses, the disk step, the recorder, the frame.
  int64_t frame = 0;
  int swaps = 0;
  auto run_frame = [&] {
    const uint64_t ms = cyc_disk_frame_ms(frame);
    cyc_disk_action_frame(ms, frame);
    const uint8_t pads[2] = {0, 0}, raw[4] = {0, 0, 0, 0};
    cyc_replay_before_frame(pads, raw, pads);
    cyc_exec_run_frame();
    cyc_replay_after_frame();
    ++frame;
  };
  // The program asks for side B, writes it, asks for side A and writes that:
  // each time it waits, the player presses the disk shortcut twice (show, swap).
  int64_t asked_at[2] = {-1, -1};
  while (frame < 3000 && cyc_peek_byte(0x0305) != 0x01) {
    // 0: booted and asking for side B; 1: side B read, then written, then side A asked for.
    for (int n = 0; n < 2; ++n)
      if (asked_at[n] < 0 && cyc_peek_byte(n == 0 ? 0x0300 : 0x0304) == (n == 0 ? 0x42 : 0x01)) asked_at[n] = frame;
    if (swaps < 2 && asked_at[swaps] >= 0 && frame == asked_at[swaps] + 60) {
      // A press shows the drive first unless its status is still up.
      int32_t action = cyc_disk_action_press(cyc_disk_frame_ms(frame), frame);
      if (action == 1) action = cyc_disk_action_press(cyc_disk_frame_ms(frame) + 200, frame);
      ASSERT_EQ(action, 2);
      ++swaps;
    }
    run_frame();
  }
  ASSERT_EQ(cyc_peek_byte(0x0305), 0x01) << "the program never wrote both sides (swaps " << swaps << ")";
  for (int f = 0; f < 20; ++f) run_frame();
  cyc_replay_stop();

  const auto segs = segments();
  ASSERT_GE(segs.size(), 2u);
  int ejects = 0, inserts = 0, checked_with_swap = 0;
  for (const fs::path& seg : segs) {
    SCOPED_TRACE(seg.filename().string());
    char message[256];
    ASSERT_TRUE(cyc_state_load_file((seg.string() + ".state").c_str(), message, sizeof message)) << message;
    int checked = 0, events = 0;
    for (const std::string& l : text_lines(seg)) {
      unsigned f = 0, side = 0;
      char what = 0;
      if (std::sscanf(l.c_str(), "D %u %c %u", &f, &what, &side) >= 2) {
        EXPECT_EQ(f, cyc_ring_frame()) << l;
        if (what == 'E') {
          EXPECT_TRUE(cyc_fds_eject()) << l;
          ++ejects;
        } else {
          EXPECT_TRUE(cyc_fds_insert(static_cast<int32_t>(side))) << l;
          ++inserts;
        }
        ++events;
      } else if (std::sscanf(l.c_str(), "I %u", &f) == 1) {
        EXPECT_EQ(f, cyc_ring_frame()) << l;
        cyc_pad_set(0, 0);
        cyc_pad_set(1, 0);
        cyc_exec_run_frame();
      } else if (l[0] == 'H') {
        unsigned long long mem = 0, hw = 0;
        ASSERT_EQ(std::sscanf(l.c_str(), "H %u %llx %llx", &f, &mem, &hw), 3);
        ASSERT_EQ(mem, cyc_machine_hash_memory()) << l;
        ASSERT_EQ(hw, cyc_machine_hash_hw()) << l;
        ++checked;
      }
    }
    EXPECT_GT(checked, 0);
    if (events) ++checked_with_swap;
  }
  EXPECT_EQ(ejects, 2);
  EXPECT_EQ(inserts, 2);
  EXPECT_GE(checked_with_swap, 1);
}
