// Two runs of the driver in one process (as tests and hosts do): what the first
// run leaves behind - its input script, its save-state list, its disk commands,
// its frame log's mid-frame hook - must not reach the second, whether the first
// ended normally or stopped half-way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/run_control.h"
#include "run_in_process.h"
#include "run_program.h"
#include "runtime/disk_control.h"
#include "runtime/driver.h"
#include "runtime/driver_link.h"
#include "runtime/media_output.h"
#include "runtime/media_script.h"

namespace {

int g_hook_calls = 0;
void counting_hook() { ++g_hook_calls; }

class RunLeftovers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(access(rom.c_str(), F_OK), 0) << "demo cartridge not built: " << rom;
    char tmpl[] = "/tmp/cyc_leftovers_XXXXXX";
    dir = mkdtemp(tmpl);
    std::ofstream(dir + "/input.txt") << "1 A\n2 POKE 0010 01\n3 RIGHT\n";
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  bool exists(const std::string& name) const { return access((dir + "/" + name).c_str(), F_OK) == 0; }

  // The first run, with every list and hook in use.
  void first_run() {
    ASSERT_EQ(run_in_process({rom, "--frames", "4", "--input", dir + "/input.txt", "--save-state",
                              "2:" + dir + "/two.state", "--frame-log", dir + "/frames.bin", "--frame-log-at", "mesen"}),
              0);
    ASSERT_TRUE(exists("two.state"));
    ASSERT_TRUE(exists("frames.bin"));
    std::remove((dir + "/two.state").c_str());
    std::remove((dir + "/frames.bin").c_str());
  }

  // A plain second run: nothing of the first may act in it or stay behind.
  void expect_clean_second_run() {
    g_hook_calls = 0;
    EXPECT_EQ(run_in_process({rom, "--frames", "4"}), 0);
    EXPECT_EQ(g_hook_calls, 0) << "a mid-frame hook of the first run was called";
    EXPECT_FALSE(exists("two.state")) << "the first run's save state was written again";
    EXPECT_FALSE(exists("frames.bin"));
    EXPECT_EQ(cyc_script_step_count(), 0);
    EXPECT_EQ(cyc_save_state_count(), 0);
    EXPECT_EQ(cyc_disk_command_count(), 0);
    EXPECT_EQ(cyc_run.mid_frame_callback, nullptr);
  }

  std::string rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  std::string dir;
};

TEST_F(RunLeftovers, AFinishedRunLeavesNothingToTheNext) {
  first_run();
  expect_clean_second_run();
}

// The demo is a cartridge: its disk commands stop the run at start-up, and
// stay out of the next run.
TEST_F(RunLeftovers, ARunRefusedWithItsDiskCommandsLeavesNoneToTheNext) {
  testing::internal::CaptureStderr();
  const int code = run_in_process({rom, "--frames", "4", "--fds-event", "2:eject", "--fds-event", "3:insert"});
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(code, 2);
  EXPECT_EQ(err, "--fds-event needs a disk image; " + rom + " is a cartridge\n");
  expect_clean_second_run();
}

TEST_F(RunLeftovers, ARunStoppedHalfWayLeavesNothingToTheNext) {
  first_run();
  // What a run that stopped before its end could leave: a hook into a file that
  // is closed by now, disk commands still due, a disk swap under way.
  driver_link_set_mid_frame_callback(counting_hook, 100);
  cyc_media_frame_log_setup(stdout, 0, -1);
  ASSERT_TRUE(cyc_disk_add_command(1, "eject", nullptr));
  cyc_disk_controller()->insert_due = 2;
  cyc_disk_controller()->target_side = 1;
  expect_clean_second_run();
  EXPECT_EQ(cyc_disk_controller()->target_side, -1) << "the controller starts without a pending swap";
}

}  // namespace
