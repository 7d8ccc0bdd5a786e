// Screenshots of the Mods view, the save page and the memory-card manager with
// provider doubles, and the launcher's own loop over the Mods view, in a real
// launcher window on a private Xvfb (software OpenGL).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../launcher/window_support.h"
#include "../support/golden_png.h"

#ifdef VOG_MODS_SHOTS
namespace {

// Runs the screenshot program in folder dir on a private display; false when
// Xvfb did not start. Each test has a folder of its own: the program's output
// goes to run.out there, and CTest runs the tests side by side.
bool run_shots(const std::filesystem::path& dir, const std::vector<std::string>& args, const std::string& extra_env,
               HostRun* r) {
  PrivateXvfb x;
  if (!x.start()) return false;
  std::filesystem::create_directories(dir);
  std::vector<std::string> env = x.env();
  if (!extra_env.empty()) env.push_back(extra_env);
  *r = run_program(dir, VOG_MODS_SHOTS, env, args, 60);
  return true;
}

}  // namespace
#endif

TEST(ModShots, FeaturesPackagesAndSavePages) {
#ifndef VOG_MODS_SHOTS
  GTEST_SKIP() << "the screenshot program was not built";
#else
  const std::filesystem::path dir = std::filesystem::path(VOG_MODS_SHOT_DIR);
  HostRun r;
  CYC_REQUIRE_X_TOOLS(false);
  ASSERT_TRUE(run_shots(dir, {dir.string()}, "", &r)) << "Xvfb is installed but did not start";
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Each page against its reviewed picture (VOG_UPDATE_GOLDEN=1 replaces them).
  const std::filesystem::path golden = std::filesystem::path(VOG_MODS_GOLDEN_DIR);
  for (const char* name : {"mods_features.png", "mods_packages.png", "save_cards.png", "save_battery.png", "card_manager.png"})
    cyc_expect_golden_png(dir / name, golden / name);
#endif
}

// The launcher's own loop routes a key press to a mod binding option waiting
// for input, and Escape ends such a wait without a change.
TEST(ModShots, BindingCaptureThroughTheLauncherLoop) {
#ifndef VOG_MODS_SHOTS
  GTEST_SKIP() << "the screenshot program was not built";
#else
  // The "Look left" row of the first feature: slot 1 ("A") at 528,502, slot 3
  // ("Add...") at 800,502 in the 1100 x 720 window.
  HostRun r;
  CYC_REQUIRE_X_TOOLS(false);
  ASSERT_TRUE(run_shots(std::filesystem::path(VOG_MODS_SHOT_DIR) / "capture", {"--loop"},
                        "LNG_SCRIPT=wait:5;click:528,502;wait:3;key:escape;wait:3;click:800,502;wait:3;key:b;wait:3;quit",
                        &r))
      << "Xvfb is installed but did not start";
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "action=2\nset_feature_option cinder.hd sprites look key:4,mouse:3,key:5\n") << r.err;
#endif
}
