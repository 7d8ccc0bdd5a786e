// With the game's own native code linked, the descriptor the handoff builds
// expects exactly the image that code was generated from: the launcher verifies
// it, and PLAY hands its path back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "frontend/launcher_handoff.h"
#include "launcher/model/game_identify.h"
#include "launcher/model/readiness.h"

namespace {

bool verified = false;

int check_window(const char*, LauncherSettings* settings, const LauncherDescriptor* descriptor, const char*,
                 const char* remembered, char* chosen, size_t size) {
  auto model = std::make_unique<LauncherModel>();
  LauncherDescriptor d = *descriptor;
  d.host_persists_selection = 1;
  vog_model_init(model.get(), settings, &d, remembered);
  verified = vog_file_is_verified(model.get()) && vog_file_ready_to_play(model.get());
  snprintf(chosen, size, "%s", vog_file_launch_path(model.get()));
  return 0;
}

TEST(HandoffGame, ExpectedDigestVerifiesTheGeneratedImage) {
  cyc_launcher_set_window(check_window, [](int) {});
  CycSettings settings;
  default_settings(&settings);
  const char* game = CYC_HANDOFF_ROM;
  const char* path = game;
  ASSERT_EQ(run_launcher(&settings, nullptr, nullptr, &path, false, nullptr), 0);
  EXPECT_EQ(cyc_launcher_descriptor()->expected_sha256_count, 1u);
  EXPECT_TRUE(verified);
  EXPECT_EQ(std::string(path), game);
  cyc_launcher_set_window(nullptr, nullptr);
}

// The game program keeps rom.cfg, and a skipped launcher starts only a file
// that still verifies: the image its code was generated from.
TEST(HandoffGame, RememberedGameMustStillVerify) {
  char tmpl[] = "/tmp/cyc_remembered_game_XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string config = dir + "/config.ini", copy = dir + "/copy.nes";
  std::ifstream in(CYC_HANDOFF_ROM, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 16u);
  std::ofstream(copy, std::ios::binary) << bytes;
  std::ofstream(dir + "/rom.cfg") << copy << "\n";
  char found[1024] = "";
  ASSERT_TRUE(cyc_launcher_remembered_game(config.c_str(), found, sizeof found));
  EXPECT_EQ(std::string(found), copy);
  bytes[bytes.size() / 2] ^= 0x5A;  // another image: refused, the launcher decides
  std::ofstream(copy, std::ios::binary | std::ios::trunc) << bytes;
  EXPECT_FALSE(cyc_launcher_remembered_game(config.c_str(), found, sizeof found));
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
