// Screenshots of the Mods view, the save page and the memory-card manager with
// provider doubles, and the launcher's own loop over the Mods view, in a real
// launcher window on a private Xvfb (software OpenGL).
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../launcher/window_support.h"

#ifdef VOG_MODS_SHOTS
namespace {

// Mean absolute difference per channel between two RGB PNGs of one size; -1
// when either is missing or the sizes differ.
double png_difference(const std::string& a, const std::string& b) {
  int wa = 0, ha = 0, ca = 0, wb = 0, hb = 0, cb = 0;
  unsigned char* pa = stbi_load(a.c_str(), &wa, &ha, &ca, 3);
  unsigned char* pb = stbi_load(b.c_str(), &wb, &hb, &cb, 3);
  double diff = -1.0;
  if (pa && pb && wa == wb && ha == hb) {
    double sum = 0;
    for (size_t i = 0; i < size_t(wa) * size_t(ha) * 3; ++i) sum += std::abs(int(pa[i]) - int(pb[i]));
    diff = sum / (double(wa) * ha * 3);
  }
  stbi_image_free(pa);
  stbi_image_free(pb);
  return diff;
}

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
  for (const char* name : {"mods_features.png", "mods_packages.png", "save_cards.png", "save_battery.png", "card_manager.png"}) {
    if (std::getenv("VOG_UPDATE_GOLDEN"))
      std::filesystem::copy_file(dir / name, golden / name, std::filesystem::copy_options::overwrite_existing);
    const double diff = png_difference((dir / name).string(), (golden / name).string());
    ASSERT_GE(diff, 0.0) << name << ": golden missing or of another size";
    EXPECT_LT(diff, 1.0) << name << " differs from " << (golden / name);
  }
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
