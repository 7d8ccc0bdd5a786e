// With the game's own native code linked, the descriptor the handoff builds
// expects exactly the image that code was generated from: the launcher verifies
// it, and PLAY hands its path back.
#include <gtest/gtest.h>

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

}  // namespace
