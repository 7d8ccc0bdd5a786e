// The game window under a real X server: its size follows WindowScale in
// console pixels, every console pixel is a whole square of window pixels (on
// the window's own pictures), a tap shorter than a frame still acts once, and
// the picture says when fast-forward runs.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/testroms.h"
#include "window/window_process.h"

namespace {

const char kButtons[] = "read_joy3/test_buttons.nes";

struct Picture {
  int w = 0, h = 0;
  std::vector<uint32_t> px;  // 0xRRGGBB
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

uint32_t be32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
         uint32_t(uint8_t(b[at + 3]));
}

// The programs' own PNGs: 8-bit RGB rows with filter 0 in stored deflate blocks.
Picture decode_png(const std::string& png) {
  Picture p;
  if (png.size() < 33 || png.compare(1, 3, "PNG") != 0) return p;
  std::string z;
  for (size_t at = 8; at + 8 <= png.size();) {
    const uint32_t n = be32(png, at);
    const std::string type = png.substr(at + 4, 4);
    if (type == "IHDR") {
      p.w = static_cast<int>(be32(png, at + 8));
      p.h = static_cast<int>(be32(png, at + 12));
    } else if (type == "IDAT") {
      z += png.substr(at + 8, n);
    }
    at += 12 + n;
  }
  std::string raw;
  for (size_t at = 2; at + 5 <= z.size();) {
    const bool last = z[at] & 1;
    const size_t len = uint8_t(z[at + 1]) | size_t(uint8_t(z[at + 2])) << 8;
    raw += z.substr(at + 5, len);
    at += 5 + len;
    if (last) break;
  }
  const size_t row = 3 * static_cast<size_t>(p.w) + 1;
  if (p.w <= 0 || raw.size() < row * p.h) return Picture{};
  p.px.resize(static_cast<size_t>(p.w) * p.h);
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      const size_t o = row * y + 1 + 3 * x;
      p.px[static_cast<size_t>(y) * p.w + x] =
          uint32_t(uint8_t(raw[o])) << 16 | uint32_t(uint8_t(raw[o + 1])) << 8 | uint8_t(raw[o + 2]);
    }
  return p;
}

// Every m x m square from the top-left corner is one colour: no console pixel
// is cut between squares. Answers the first square that is not, or "".
std::string first_split_square(const Picture& p, int m) {
  for (int by = 0; by + m <= p.h; by += m)
    for (int bx = 0; bx + m <= p.w; bx += m)
      for (int y = by; y < by + m; ++y)
        for (int x = bx; x < bx + m; ++x)
          if (p.at(x, y) != p.at(bx, by))
            return "square at " + std::to_string(bx) + "," + std::to_string(by);
  return "";
}

// One pixel of every m x m square.
Picture shrink(const Picture& p, int m) {
  Picture s;
  s.w = p.w / m;
  s.h = p.h / m;
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x) s.px.push_back(p.at(x * m, y * m));
  return s;
}

// The numbered captures "<stem>_NNNNN.png" in a folder, in frame order.
std::vector<std::string> captures(const std::string& dir, const std::string& stem) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n.rfind(stem + "_", 0) == 0 && n.size() > 4 && n.compare(n.size() - 4, 4, ".png") == 0) names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct XWindowRun {
  int width = 0, height = 0;  // the X window's own geometry
  Picture last;               // the window's output after at least 60 frames
  std::string log;
};

// Opens a program in a real X window with a config.ini holding WindowScale,
// reads the window's geometry from the X server and its latest own picture.
// False (with the reason) when the window never appeared.
bool run_in_x(const WinXServer& x, const WinScratch& s, const std::string& program, const std::string& title,
              std::vector<std::string> args, int scale, XWindowRun* run, std::string* why) {
  const std::vector<std::string> env = win_environment({"DISPLAY=" + x.display(), "SDL_VIDEODRIVER=x11"});
  const std::string stem = "scale" + std::to_string(scale);
  win_write_file(s.file(stem + ".ini"), "[Display]\nWindowScale = " + std::to_string(scale) + "\n");
  args.insert(args.end(), {"--config", s.file(stem + ".ini"), "--exit-after", "100000", "--present-out",
                           s.file(stem + ".png"), "--present-every", "20"});
  WinProcess p;
  if (!p.start(win_program(program.c_str()), args, env, s.dir, 90)) {
    *why = program + " did not start";
    return false;
  }
  const std::string id = win_find_window(p, title, true, env, s.dir, 20);
  if (id.empty()) {
    *why = "the window did not appear: " + p.err();
    return false;
  }
  const WinResult geometry = win_shell("xdotool getwindowgeometry --shell " + id, env, s.dir, 10);
  const size_t w = geometry.out.find("WIDTH="), h = geometry.out.find("HEIGHT=");
  if (w != std::string::npos) run->width = std::atoi(geometry.out.c_str() + w + 6);
  if (h != std::string::npos) run->height = std::atoi(geometry.out.c_str() + h + 7);
  // Captures of passes 0, 20, 40, 60...: the fourth shows a settled window.
  for (int i = 0; i < 600 && captures(s.dir, stem).size() < 4 && p.running(); ++i) WinXSession::pause(50);
  p.terminate();
  p.wait();
  const std::vector<std::string> names = captures(s.dir, stem);
  if (!names.empty()) run->last = decode_png(win_read_file(s.file(names.back())));
  run->log = p.out() + p.err();
  return true;
}

bool x_tools(std::string* why) {
  if (win_tool_exists("Xvfb") && win_tool_exists("xdotool")) return true;
  *why = "Xvfb and xdotool are needed (scripts/deps.sh installs them)";
  return false;
}

}  // namespace

// A test ROM: WindowScale 2 and 3 give windows of 2 and 3 console pictures,
// and the window's picture is the console's with each pixel a whole square.
TEST(WindowPicture, ScaleTwoAndThreeGiveWholeMultiplesOfACartridgePicture) {
  const std::string rom = cyc_testrom_path(kButtons);
  CYC_REQUIRE_TESTROM(rom);
  std::string why;
  if (!x_tools(&why)) GTEST_SKIP() << why;
  WinXServer x;
  ASSERT_TRUE(x.start()) << "Xvfb did not start";
  WinScratch s;
  WinResult h = win_run(win_program("cyc_interp"), {rom, "--frames", "200", "--screenshot", s.file("head.png")},
                        win_environment({}), s.dir);
  ASSERT_EQ(h.code, 0) << h.err;
  const Picture console = decode_png(win_read_file(s.file("head.png")));
  ASSERT_EQ(console.w, 256);
  for (int scale : {2, 3}) {
    SCOPED_TRACE("WindowScale " + std::to_string(scale));
    XWindowRun run;
    ASSERT_TRUE(run_in_x(x, s, "cyc_interp", "^test_buttons$", {rom}, scale, &run, &why)) << why;
    EXPECT_EQ(run.width, 256 * scale);
    EXPECT_EQ(run.height, 240 * scale);
    ASSERT_EQ(run.last.w, 256 * scale) << run.log;
    ASSERT_EQ(run.last.h, 240 * scale);
    EXPECT_EQ(first_split_square(run.last, scale), "");
    EXPECT_TRUE(shrink(run.last, scale).px == console.px) << "the window does not show the console's picture";
  }
}

// The game: its picture is composed at four picture pixels per console pixel
// and cropped (without camera smoothing's margin) to 240 x 222 console
// pixels; the window scale still counts console pixels, and 8 becomes the
// largest multiple that fits this 1280 x 1024 screen.
TEST(WindowPicture, TheGamesComposedPictureIsScaledInConsolePixels) {
  std::string why;
  if (!x_tools(&why)) GTEST_SKIP() << why;
  WinXServer x;
  ASSERT_TRUE(x.start()) << "Xvfb did not start";
  WinScratch s;
  const std::string rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  struct Case {
    int scale, multiple;
  } cases[] = {{2, 2}, {3, 3}, {8, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE("WindowScale " + std::to_string(c.scale));
    XWindowRun run;
    // A still camera keeps the scenery on whole console pixels.
    ASSERT_TRUE(run_in_x(x, s, "cinderfist2", "Cinderfist Duo 2", {rom, "--smooth", "0", "--char-smooth", "0"},
                         c.scale, &run, &why))
        << why;
    EXPECT_EQ(run.width, 240 * c.multiple);
    EXPECT_EQ(run.height, 222 * c.multiple);
    ASSERT_EQ(run.last.w, 240 * c.multiple) << run.log;
    ASSERT_EQ(run.last.h, 222 * c.multiple);
    EXPECT_EQ(first_split_square(run.last, c.multiple), "");
  }
}

// The window says the scale it got whenever it is not the one asked for: a
// --scale above 8, or a scale (--scale's or config.ini's) that this
// 1280 x 1024 screen cannot hold; a scale it got says nothing.
TEST(WindowPicture, TheWindowSaysTheScaleItGot) {
  std::string why;
  if (!x_tools(&why)) GTEST_SKIP() << why;
  WinXServer x;
  ASSERT_TRUE(x.start()) << "Xvfb did not start";
  WinScratch s;
  const std::string rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  const std::string fits = " does not fit the display (1280x1024); the window is 4x\n";
  struct Case {
    const char* program;
    int config_scale;
    std::vector<std::string> args;
    int width, height;
    std::string said;  // "" nothing about the scale
  } cases[] = {
      {"cinderfist2", 3, {"--scale", "9"}, 240 * 4, 222 * 4, "--scale: 9 is more than 8, and 8" + fits},
      {"cinderfist2", 2, {"--scale", "6"}, 240 * 4, 222 * 4, "--scale: 6" + fits},
      {"cinderfist2", 8, {}, 240 * 4, 222 * 4, "WindowScale 8 (" + s.file("scale8.ini") + ")" + fits},
      {"cinderfist2", 7, {"--scale", "3"}, 240 * 3, 222 * 3, ""},
      {"cyc_interp", 1, {"--scale", "99999999999999999999"}, 256 * 4, 240 * 4,
       "--scale: 99999999999999999999 is more than 8, and 8" + fits},
  };
  for (const Case& c : cases) {
    // A still camera: the picture is 240 x 222 console pixels.
    std::vector<std::string> args = {rom, "--smooth", "0"};
    if (std::string(c.program) == "cyc_interp") args = {rom};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(std::string(c.program) + " WindowScale " + std::to_string(c.config_scale) +
                 (c.args.empty() ? "" : " --scale " + c.args[1]));
    XWindowRun run;
    const char* title = std::string(c.program) == "cyc_interp" ? "^demo$" : "Cinderfist Duo 2";
    ASSERT_TRUE(run_in_x(x, s, c.program, title, args, c.config_scale, &run, &why)) << why;
    EXPECT_EQ(run.width, c.width);
    EXPECT_EQ(run.height, c.height);
    const size_t at = run.log.find("the window is ");
    if (c.said.empty()) {
      EXPECT_EQ(at, std::string::npos) << run.log;
    } else {
      EXPECT_NE(run.log.find(c.said), std::string::npos) << run.log;
    }
  }
}

// A key tapped for 10 ms, shorter than a frame, acts exactly once: F12 saves
// one screenshot per tap, Escape opens and then closes the menu, also when two
// taps come within one pass.
TEST(WindowPicture, TapsShorterThanAFrameActOnce) {
  CYC_REQUIRE_TESTROM(cyc_testrom_path(kButtons));
  WinScratch s;
  WinXSession k;
  std::string why;
  if (!x_tools(&why)) GTEST_SKIP() << why;
  ASSERT_TRUE(k.open(s, cyc_testrom_path(kButtons), "test_buttons", {"--exit-after", "100000"}, &why)) << why;
  k.wait_frames(30);
  const int taps = 5;
  for (int i = 0; i < taps; ++i) {
    k.xdo("keydown --delay 0 F12 sleep 0.01 keyup --delay 0 F12");
    k.wait_frames(6);
  }
  k.xdo("keydown --delay 0 Escape sleep 0.01 keyup --delay 0 Escape");
  ASSERT_TRUE(k.wait_for_output("menu open", 30)) << k.game().out();
  k.xdo("keydown --delay 0 Escape sleep 0.01 keyup --delay 0 Escape");
  ASSERT_TRUE(k.wait_for_output("menu closed", 30)) << k.game().out();
  k.wait_frames(6);
  // Two taps 5 ms apart (closer, X would take the second for auto-repeat),
  // read by one pass or two in a row: the first opens the menu, the second
  // closes it.
  k.xdo("key --delay 0 Escape sleep 0.005 key --delay 0 Escape");
  ASSERT_TRUE(k.wait_pass());
  ASSERT_TRUE(k.wait_pass());
  k.wait_frames(6);
  k.game().terminate();
  k.game().wait();
  const std::string out = k.game().out();
  int saved = 0, opened = 0, closed = 0;
  for (size_t at = out.find("saved cyc_shot_"); at != std::string::npos; at = out.find("saved cyc_shot_", at + 1))
    ++saved;
  for (size_t at = out.find(" menu open"); at != std::string::npos; at = out.find(" menu open", at + 1)) ++opened;
  for (size_t at = out.find(" menu closed"); at != std::string::npos; at = out.find(" menu closed", at + 1)) ++closed;
  EXPECT_EQ(saved, taps) << out;
  EXPECT_EQ(captures(s.dir, "cyc_shot").size(), static_cast<size_t>(taps));
  EXPECT_EQ(opened, 2) << out;
  EXPECT_EQ(closed, 2) << out;
}

// While fast-forward (Tab) is held the picture carries a mark in its top-right
// corner; before and after, that corner is the game's own.
TEST(WindowPicture, FastForwardShowsAMarkOnlyWhileItRuns) {
  CYC_REQUIRE_TESTROM(cyc_testrom_path(kButtons));
  WinScratch s;
  WinXSession k;
  std::string why;
  if (!x_tools(&why)) GTEST_SKIP() << why;
  ASSERT_TRUE(k.open(s, cyc_testrom_path(kButtons), "test_buttons",
                     {"--exit-after", "100000", "--scale", "1", "--present-out", s.file("ff.png"), "--present-every",
                      "4"},
                     &why))
      << why;
  k.wait_frames(30);
  const size_t before = captures(s.dir, "ff").size();
  k.xdo("keydown Tab");
  k.wait_frames(120);
  const size_t during = captures(s.dir, "ff").size();
  k.xdo("keyup Tab");
  k.wait_frames(30);
  k.game().terminate();
  k.game().wait();
  const std::vector<std::string> names = captures(s.dir, "ff");
  ASSERT_GT(during, before + 15);
  // The mark's plate covers console pixels 236..251 x 4..14.
  auto white_in_corner = [&](const std::string& name) {
    const Picture p = decode_png(win_read_file(s.file(name)));
    int white = 0;
    for (int y = 4; y < 15 && y < p.h; ++y)
      for (int x = 236; x < 252 && x < p.w; ++x) white += p.at(x, y) == 0xFFFFFF;
    return white;
  };
  EXPECT_EQ(white_in_corner(names[before > 0 ? before - 1 : 0]), 0) << "a mark before fast-forward";
  EXPECT_GT(white_in_corner(names[(before + during) / 2]), 30) << "no mark while fast-forward runs";
  EXPECT_EQ(white_in_corner(names.back()), 0) << "a mark after fast-forward";
}
