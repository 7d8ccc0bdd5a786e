// The driver reaches the game module, the compositor and the window only
// through the host record a program installs. A partial record is completed
// with the defaults and copied; with none the driver still runs headless and
// presents the console's own picture.
#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "run_in_process.h"
#include "run_program.h"
#include "runtime/driver.h"
#include "runtime/host_ops.h"

namespace {

int g_pre_frames = 0;
int g_post_frames = 0;
void count_pre() { ++g_pre_frames; }
void count_post() { ++g_post_frames; }

class HostOps : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(access(rom.c_str(), F_OK), 0) << "demo cartridge not built: " << rom;
    char tmpl[] = "/tmp/cyc_host_ops_XXXXXX";
    dir = mkdtemp(tmpl);
    g_pre_frames = g_post_frames = 0;
  }
  void TearDown() override {
    cyc_host_set_ops(nullptr);
    std::system(("rm -rf '" + dir + "'").c_str());
  }

  std::string rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  std::string dir;
};

TEST_F(HostOps, APartialRecordIsCompletedCopiedAndCanBeTakenBack) {
  {
    CycHostOps ops{};
    ops.game_pre_frame = count_pre;
    ops.game_post_frame = count_post;
    cyc_host_set_ops(&ops);
    ops.game_pre_frame = nullptr;  // the installed record is a copy
  }
  // The entries left out answer as no module and no window would.
  EXPECT_EQ(cyc_host().game_audio_rate(44100), 44100);
  EXPECT_STREQ(cyc_host().present_mode_name(cyc_host().present_get_mode()), "stock");
  EXPECT_EQ(cyc_host().win_run("x", 1), 2);

  ASSERT_EQ(run_in_process({rom, "--headless", "--frames", "5"}), 0);
  EXPECT_EQ(g_pre_frames, 5);
  EXPECT_EQ(g_post_frames, 5);

  cyc_host_set_ops(nullptr);
  ASSERT_EQ(run_in_process({rom, "--headless", "--frames", "3"}), 0);
  EXPECT_EQ(g_pre_frames, 5) << "the hooks of a record taken back were still called";
}

TEST_F(HostOps, WithoutARecordTheConsolePictureIsPresented) {
  cyc_host_set_ops(nullptr);
  const std::string out = dir + "/shot.png";
  ASSERT_EQ(run_in_process({rom, "--headless", "--frames", "2", "--present-out", out, "--present-every", "2"}), 0);
  std::string png;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strstr(e->d_name, ".png")) png = read_whole(dir + "/" + e->d_name);
    closedir(d);
  }
  ASSERT_GE(png.size(), 24u) << "no presentation picture written";
  // PNG header: width and height, big-endian, at bytes 16 and 20.
  auto be32 = [&](size_t at) {
    return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
           (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
  };
  EXPECT_EQ(be32(16), 256u);
  EXPECT_EQ(be32(20), 240u);
}

}  // namespace
