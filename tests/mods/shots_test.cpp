// Screenshots of the Mods view and the save page with provider doubles, in a
// real launcher window on a private Xvfb (software OpenGL).
#include <gtest/gtest.h>

#include <filesystem>

#include "../launcher/window_support.h"

TEST(ModShots, FeaturesPackagesAndSavePages) {
#ifndef VOG_MODS_SHOTS
  GTEST_SKIP() << "the screenshot program was not built";
#else
  PrivateXvfb x;
  if (!x.start()) GTEST_SKIP() << "Xvfb is not available";
  const std::filesystem::path dir = std::filesystem::path(VOG_MODS_SHOT_DIR);
  std::filesystem::create_directories(dir);
  HostRun r = run_program(dir, VOG_MODS_SHOTS,
                          {"DISPLAY=:" + std::to_string(x.display), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                           "LIBGL_ALWAYS_SOFTWARE=1"},
                          {dir.string()}, 60);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const char* name : {"mods_features.png", "mods_packages.png", "save_cards.png", "save_battery.png", "card_manager.png"})
    EXPECT_GT(std::filesystem::file_size(dir / name), 2000u) << name;
#endif
}
