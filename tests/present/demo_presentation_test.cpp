// The module on a real program: the demo cartridge scrolls its playfield above a
// fixed status bar and puts twelve sprites on one line.
#include <gtest/gtest.h>

#include <filesystem>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run_program.h"

namespace {

struct PngSize {
  uint32_t width = 0, height = 0;
};

PngSize png_size(const std::string& bytes) {
  PngSize s;
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return s;
  auto be32 = [&](size_t at) {
    return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
           (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
  };
  s.width = be32(16);
  s.height = be32(20);
  return s;
}

class DemoPresentation : public ::testing::Test {
 protected:
  std::string exe = binary_path("cinderfist2"), rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  std::string dir = ::testing::TempDir();
  ProgramResult run(std::vector<std::string> args) {
    args.insert(args.begin(), {rom, "--frames", "240"});
    return run_program(exe, args);
  }
};

TEST_F(DemoPresentation, DefaultsComposeTheCroppedScaledPictureAndFindThePlayfield) {
  const std::string png = dir + "demo_present.png", log = dir + "demo_scroll.log";
  const ProgramResult r = run({"--present-out", png, "--scroll-log", log});
  ASSERT_EQ(r.code, 0) << r.err;
  const PngSize s = png_size(read_whole(png));
  EXPECT_EQ(s.width, 936u);
  EXPECT_EQ(s.height, 876u);
  // Every line of the last frames: a playfield band ending where the status bar
  // starts (line 191 or 192: the split's timing varies by a line, which the
  // steady HUD line hides), the camera stepping +2 every other frame, and the
  // four sprites of the convoy that the console drops drawn again.
  std::istringstream lines(read_whole(log));
  std::string line;
  int frames = 0, steps = 0, dropped = 0;
  while (std::getline(lines, line)) {
    long f = 0;
    int sx, dx, hud, sprites, left, right, shift, top, dy, shifty, hud_line, px, limit;
    if (std::sscanf(line.c_str(), "%ld %d %d %d %d %d %d %d %d %d %d %d %d %d", &f, &sx, &dx, &hud, &sprites, &left,
                    &right, &shift, &top, &dy, &shifty, &hud_line, &px, &limit) != 14 || f < 200)
      continue;
    ++frames;
    EXPECT_TRUE(hud_line == 191 || hud_line == 192) << line;
    EXPECT_EQ(hud, 256) << line;  // the status bar shows the other nametable, not scrolled
    EXPECT_EQ(sprites, 20) << line;
    steps += dx == 2;
    dropped += px > 0;
  }
  EXPECT_EQ(frames, 40);
  EXPECT_EQ(steps, 20);
  EXPECT_GT(dropped, 30);
  std::remove(png.c_str());
  std::remove(log.c_str());
}

TEST_F(DemoPresentation, EveryFeatureOffPresentsTheConsolePictureAsItIs) {
  const std::string png = dir + "demo_plain.png", shot = dir + "demo_shot.png";
  const ProgramResult r = run({"--present-out", png, "--screenshot", shot, "--overscan", "0,0,0,0", "--smooth", "0",
                               "--hud-split-fix", "0", "--no-sprite-limit", "0", "--char-smooth", "0",
                               "--present-scale", "1"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string a = read_whole(png);
  EXPECT_EQ(png_size(a).width, 256u);
  EXPECT_TRUE(a == read_whole(shot));
  std::remove(png.c_str());
  std::remove(shot.c_str());
}

// The same image under a program generated from no image is just another
// cartridge: the game's crop, scale and camera stay away, by default too.
TEST_F(DemoPresentation, AnotherProgramShowsTheCartridgeAsTheConsoleDrawsIt) {
  const std::string png = dir + "demo_interp.png", shot = dir + "demo_interp_shot.png", log = dir + "interp.log";
  ProgramResult r = run_program(binary_path("cyc_interp"), {rom, "--frames", "240", "--present-out", png,
                                                             "--screenshot", shot});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string a = read_whole(png);
  EXPECT_EQ(png_size(a).width, 256u);
  EXPECT_EQ(png_size(a).height, 240u);
  EXPECT_TRUE(a == read_whole(shot));
  // Nor does it take the game's options: a log it would never fill is refused.
  r = run_program(binary_path("cyc_interp"), {rom, "--frames", "240", "--scroll-log", log});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "unknown argument: --scroll-log\n");
  EXPECT_FALSE(std::filesystem::exists(log));
  std::remove(png.c_str());
  std::remove(shot.c_str());
}

}  // namespace
