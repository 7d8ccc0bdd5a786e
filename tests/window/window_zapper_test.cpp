// The Zapper through a real window (a private Xvfb, the real mouse moved with
// xdotool): the game window of cinderfist2 on the demo cartridge shows the
// game module's cropped and scaled picture, or a wider one in the widescreen
// modes, and wherever the mouse points the Zapper aims at the console pixel
// shown there; the crosshair the command server places lands on that pixel.
#include <stb/stb_image.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "window/window_process.h"

namespace {

std::string demo_rom() { return std::string(CYC_BINARY_DIR) + "/demo/demo.nes"; }

// "key":[a,b] of a reply.
bool reply_pair(const std::string& line, const char* key, int* a, int* b) {
  const std::string k = std::string("\"") + key + "\":[";
  const size_t at = line.find(k);
  return at != std::string::npos && std::sscanf(line.c_str() + at + k.size(), "%d,%d", a, b) == 2;
}

// How the console picture sits in the presented one: console pixel
// (crop_left, crop_top) at presented (origin_x, 0), scale presented pixels each.
struct Geometry {
  int origin_x, crop_left, crop_top, scale;
};

// The window of a session on the demo cartridge, with the program linked into
// the scratch folder so the command server's qa_output folder is there too.
class ZapperWindow : public ::testing::Test {
 protected:
  WinScratch scratch;
  WinXSession x;
  int window_w = 0, window_h = 0;

  void open(const std::vector<std::string>& module_args, const char* scale = "3") {
    for (const std::string& built : {win_program("cinderfist2"), demo_rom()})
      ASSERT_TRUE(std::filesystem::exists(built)) << "not built: " << built;
    std::error_code ec;
    std::filesystem::create_hard_link(win_program("cinderfist2"), scratch.file("cinderfist2"), ec);
    if (ec) std::filesystem::copy_file(win_program("cinderfist2"), scratch.file("cinderfist2"));
    // Scaled to fill the window (no whole-number steps), as the expectations assume.
    win_write_file(scratch.file("config.ini"), "[Display]\nIntegerScale = 0\n");
    x.use_program(scratch.file("cinderfist2"));
    x.keep_presentation();
    std::vector<std::string> args = {"--zapper-port", "2", "--scale", scale, "--exit-after", "100000"};
    args.insert(args.end(), module_args.begin(), module_args.end());
    std::string why;
    if (!win_tool_exists("Xvfb") || !win_tool_exists("xdotool")) GTEST_SKIP() << "Xvfb and xdotool are needed";
    ASSERT_TRUE(x.open(scratch, demo_rom(), "Cinderfist Duo 2.*", args, &why)) << why;
    read_window_size();
  }
  void read_window_size() {
    const std::string geometry = x.xdo("getwindowgeometry --shell " + x.window_id()).out;
    const size_t w = geometry.find("WIDTH="), h = geometry.find("HEIGHT=");
    ASSERT_TRUE(w != std::string::npos && h != std::string::npos) << geometry;
    window_w = std::atoi(geometry.c_str() + w + 6);
    window_h = std::atoi(geometry.c_str() + h + 7);
  }
  void picture_size(int* w, int* h) {
    const std::string state = x.call("\"cmd\":\"state\"");
    ASSERT_TRUE(reply_pair(state, "picture", w, h)) << state;
  }
  // The window position showing the middle of console pixel (cx, cy): SDL
  // fits the picture into the window keeping its aspect, centred.
  std::pair<int, int> window_point(int pw, int ph, double px, double py) const {
    const double f = std::min(static_cast<double>(window_w) / pw, static_cast<double>(window_h) / ph);
    const double ox = (window_w - pw * f) / 2, oy = (window_h - ph * f) / 2;
    return {static_cast<int>(std::floor(ox + px * f)), static_cast<int>(std::floor(oy + py * f))};
  }
  std::pair<int, int> console_point(const Geometry& g, int pw, int ph, int cx, int cy) const {
    return window_point(pw, ph, g.origin_x + (cx - g.crop_left + 0.5) * g.scale, (cy - g.crop_top + 0.5) * g.scale);
  }
  // Where the Zapper aims with the real mouse at window position (wx, wy).
  std::pair<int, int> aim_at(int wx, int wy) {
    x.xdo("mousemove --window " + x.window_id() + " " + std::to_string(wx) + " " + std::to_string(wy));
    x.wait_frames(3);
    int ax = -2, ay = -2;
    const std::string reply = x.call("\"cmd\":\"zapper\"");
    EXPECT_TRUE(reply_pair(reply, "aim", &ax, &ay)) << reply;
    return {ax, ay};
  }
};

// Centres of crosshairs in an RGB picture: a white 9-pixel cross on a black
// outline, drawn one window pixel per picture pixel.
std::vector<std::pair<int, int>> find_crosshairs(const unsigned char* rgb, int w, int h) {
  auto at = [&](int px, int py) {
    if (px < 0 || py < 0 || px >= w || py >= h) return -1;
    const unsigned char* p = rgb + (static_cast<size_t>(py) * w + px) * 3;
    if (p[0] == 255 && p[1] == 255 && p[2] == 255) return 1;
    return p[0] == 0 && p[1] == 0 && p[2] == 0 ? 0 : 2;
  };
  std::vector<std::pair<int, int>> found;
  for (int cy = 5; cy < h - 5; ++cy)
    for (int cx = 5; cx < w - 5; ++cx) {
      bool ok = at(cx, cy) == 1 && at(cx - 5, cy) == 0 && at(cx + 5, cy) == 0 && at(cx, cy - 5) == 0 &&
                at(cx, cy + 5) == 0;
      for (int d = 1; ok && d <= 4; ++d)
        ok = at(cx - d, cy) == 1 && at(cx + d, cy) == 1 && at(cx, cy - d) == 1 && at(cx, cy + d) == 1 &&
             at(cx - d, cy - 1) == 0 && at(cx + d, cy + 1) == 0 && at(cx - 1, cy + d) == 0 && at(cx + 1, cy - d) == 0;
      if (ok) found.push_back({cx, cy});
    }
  return found;
}

}  // namespace

// A crop of 8 left, 12 right, 6 top and 10 bottom at three times: 708 x 672,
// in a window three console pixels to the pixel.
TEST_F(ZapperWindow, MouseAimsThroughTheCropScaleAndWidthOfEveryMode) {
  open({"--overscan", "6,10,8,12", "--present-scale", "3", "--smooth", "0", "--char-smooth", "0"});
  if (HasFatalFailure() || IsSkipped()) return;
  const Geometry module{0, 8, 6, 3};
  struct Mode {
    const char* name;
    int width;  // 0: fitted to a wide window
  };
  for (const Mode& m : {Mode{"stock", 708}, Mode{"16:9", 426}, Mode{"21:9", 560}, Mode{"32:9", 854}, Mode{"fit", 0}}) {
    SCOPED_TRACE(m.name);
    if (!m.width) {
      // A wide window: the fitted width follows its aspect (2 x 120 x aspect, even).
      ASSERT_NE(x.call("\"cmd\":\"window_size\",\"w\":1200,\"h\":600").find("\"ok\":true"), std::string::npos);
      x.wait_frames(3);
      read_window_size();
      ASSERT_EQ(window_w, 1200);
    }
    const std::string reply = x.call(std::string("\"cmd\":\"video\",\"mode\":\"") + m.name + "\"");
    ASSERT_NE(reply.find("\"ok\":true"), std::string::npos) << reply;
    x.wait_frames(3);
    int pw = 0, ph = 0;
    picture_size(&pw, &ph);
    EXPECT_EQ(pw, m.width ? m.width : 2 * static_cast<int>(std::floor(120.0 * window_w / window_h + 0.5)));
    const bool composed = std::string(m.name) == "stock";
    EXPECT_EQ(ph, composed ? 672 : 240);
    // The widescreen pictures hold the console picture between pillars.
    const Geometry g = composed ? module : Geometry{(pw - 256) / 2, 0, 0, 1};
    const int right = composed ? 255 - 12 : 255, bottom = composed ? 239 - 10 : 239;
    // The middle, the corners one pixel in (SDL's letterbox rounds the very
    // edge either way), and one more point.
    const int left = g.crop_left + 1, top = g.crop_top + 1;
    for (const auto& [cx, cy] : std::vector<std::pair<int, int>>{
             {128, 120}, {left, top}, {right - 1, bottom - 1}, {left, bottom - 1}, {right - 1, top}, {200, 40}}) {
      const auto [wx, wy] = console_point(g, pw, ph, cx, cy);
      const auto [ax, ay] = aim_at(wx, wy);
      EXPECT_NEAR(ax, cx, 1) << "console " << cx << "," << cy << " shown at window " << wx << "," << wy;
      EXPECT_NEAR(ay, cy, 1) << "console " << cx << "," << cy << " shown at window " << wx << "," << wy;
    }
    if (!composed) {
      // The pillar beside the console picture and the letterbox above it are no target.
      const auto pillar = window_point(pw, ph, g.origin_x / 2.0, 120);
      EXPECT_EQ(aim_at(pillar.first, pillar.second), std::make_pair(-1, -1));
      const auto top = window_point(pw, ph, pw / 2.0, 0);
      if (top.second > 2) {
        EXPECT_EQ(aim_at(top.first, top.second / 2), std::make_pair(-1, -1));
      }
    }
  }
}

// At window scale 1 a console pixel is a window pixel, and so is the cross.
TEST_F(ZapperWindow, CrosshairOfTheServerSitsOnTheAimedPixel) {
  open({"--overscan", "6,10,8,12", "--present-scale", "3", "--smooth", "0", "--char-smooth", "0"}, "1");
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_EQ(window_w, 236);
  ASSERT_EQ(window_h, 224);
  const std::string aimed = x.call("\"cmd\":\"zapper\",\"x\":128,\"y\":120,\"trigger\":false");
  ASSERT_NE(aimed.find("\"aim\":[128,120]"), std::string::npos) << aimed;
  x.wait_frames(2);
  const std::string shot = x.call("\"cmd\":\"screenshot\",\"layer\":\"ui\",\"path\":\"cross.png\"");
  ASSERT_NE(shot.find("\"ok\":true"), std::string::npos) << shot;
  int w = 0, h = 0, n = 0;
  unsigned char* rgb = stbi_load(scratch.file("qa_output/cross.png").c_str(), &w, &h, &n, 3);
  ASSERT_NE(rgb, nullptr) << stbi_failure_reason();
  const auto found = find_crosshairs(rgb, w, h);
  stbi_image_free(rgb);
  // Console (128, 120) less the crop of 8 and 6.
  ASSERT_EQ(found.size(), 1u) << "crosshairs found: " << found.size();
  EXPECT_EQ(found[0], std::make_pair(120, 114));
}

// The program's own presentation, whatever its defaults: the middle of the
// window is the middle of the console picture.
TEST_F(ZapperWindow, DefaultPresentationAimsAtTheMiddleFromTheWindowMiddle) {
  open({});
  if (HasFatalFailure() || IsSkipped()) return;
  const auto [ax, ay] = aim_at(window_w / 2, window_h / 2);
  EXPECT_NEAR(ax, 128, 3);
  EXPECT_NEAR(ay, 120, 3);
}
