// The pieces of the window's set-up that need no window: names, sizes, the
// virtual controller file, the server port, the screenshot names and the
// sound volume.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "frontend/audio_queue.h"
#include "frontend/config_ini.h"
#include "frontend/window.h"
#include "frontend/window_loop.h"
#include "frontend/window_present.h"
#include "support/readme_text.h"
#include "window/window_process.h"

// The run name yields three strings. The title drops the folder and, only when a folder was given,
// the extension. The state file name ends in ".state" for a disk and ".cycstate" otherwise. A name
// with nothing after its last slash gives an empty title but falls back to "game" for the state
// file and the stem.
TEST(WindowSetup, TitleAndQuickSaveNameFromTheRunName) {
  struct Case {
    const char* name;
    bool disk;
    const char* title;
    const char* state;
    const char* stem;  // the saves' and the replays' name
  };
  // "/x/game.nes" gives title "game", while "game.nes" with no folder keeps "game.nes" as its
  // title. Both give stem "game". A leading dot, as in ".hidden", is kept and not taken for an
  // extension.
  const Case cases[] = {
      {"/x/game.nes", false, "game", "game.cycstate", "game"},
      {"game.nes", false, "game.nes", "game.cycstate", "game"},
      {"C:\\roms\\duo.fds", true, "duo", "duo.state", "duo"},
      {"Cinderfist Duo 2", false, "Cinderfist Duo 2", "Cinderfist Duo 2.cycstate", "Cinderfist Duo 2"},
      {"/x/", false, "", "game.cycstate", "game"},
      {".hidden", false, ".hidden", ".hidden.cycstate", ".hidden"},
  };
  for (const Case& c : cases) {
    char title[256], state[600], stem[512];
    cyc_win_title_from_name(c.name, title, sizeof title);
    cyc_win_state_file_name(c.name, c.disk, state, sizeof state);
    cyc_win_save_stem(c.name, stem, sizeof stem);
    EXPECT_STREQ(title, c.title) << c.name;
    EXPECT_STREQ(state, c.state) << c.name;
    EXPECT_STREQ(stem, c.stem) << c.name;
  }
}

// The window size is the base picture times the asked scale, lowered until it fits the bounds.
TEST(WindowSetup, WindowSizeFitsTheDisplay) {
  struct Case {
    int32_t scale, bounds_w, bounds_h, w, h;
  };
  // Case one: 5x would be 1280x1200, taller than the 1032 usable, so 4x gives 1024x960. Case
  // three: height 152, width 256*152/240 = 162.13, stored as 162.
  const Case cases[] = {
      {8, 1920, 1080, 1024, 960},  // usable height 1032: 4x
      {3, 1920, 1080, 768, 720},
      {1, 200, 200, 162, 152},     // even 1x does not fit: scaled by 152 / 240
      {3, 0, 0, 768, 720},         // no bounds: the size as asked
  };
  for (const Case& c : cases) {
    int32_t w = 0, h = 0;
    // 256x240 is the base size the scale multiplies; zero bounds mean no display limit.
    cyc_win_fit_size(c.scale, 256, 240, c.bounds_w, c.bounds_h, &w, &h);
    EXPECT_EQ(w, c.w) << c.scale << " in " << c.bounds_w << "x" << c.bounds_h;
    EXPECT_EQ(h, c.h) << c.scale << " in " << c.bounds_w << "x" << c.bounds_h;
  }
}

// The pad file holds lines of a frame number, then inputs joined by "+". A trailing "+" or "-" on
// an axis pushes it to its top or bottom.
TEST(WindowSetup, VirtualControllerFile) {
  WinScratch s;
  win_write_file(s.file("pad.txt"),
                 "# comment\n\n  5 righttrigger+\n"
                 "120 a+start leftx- - b\n"
                 "127\n");
  ASSERT_TRUE(cyc_win_read_pad_file(s.file("pad.txt").c_str()));
  // The comment line and the blank line make no step, so three lines give three steps.
  ASSERT_EQ(cyc_win.pad_steps.size(), 3u);
  // "righttrigger+" sets axis 5 to its maximum at frame 5; leading spaces are allowed.
  EXPECT_EQ(cyc_win.pad_steps[0].axes[5], 32767);
  const CycPadStep& second = cyc_win.pad_steps[1];
  EXPECT_EQ(second.frame, 120);
  EXPECT_EQ(second.buttons, (1u << 0) | (1u << 6));  // a and start; the b after the dash is not read
  // "leftx-" sets axis 0 to its minimum, -32768.
  EXPECT_EQ(second.axes[0], -32768);
  // A bare frame number is a step with no button held.
  EXPECT_EQ(cyc_win.pad_steps[2].buttons, 0u);

  // A line that cannot run as written stops the file, with its place and why.
  struct Bad {
    std::string text;
    const char* message;  // after "FILE:"
  };
  // Frames must be whole decimals of 0 or more and may not go back. Lines stop at 255 characters,
  // and a NUL byte ends the read.
  const Bad bad[] = {
      {"10 a\n30 turbo\n", "2: unknown controller input turbo\n"},
      {"10 a\n30 jump+fly\n", "2: unknown controller input jump+fly\n"},
      {"no frame here\n", "1: frame: \"no\" is not a whole decimal number (0 or more)\n"},
      {"12abc a\n", "1: frame: \"12abc\" is not a whole decimal number (0 or more)\n"},
      {"-5 a\n", "1: frame: -5 is out of range (0 or more)\n"},
      {"99999999999999999999 a\n", "1: frame: 99999999999999999999 is out of range (0..9223372036854775807)\n"},
      {"120 a\n5 b\n", "2: frames out of order\n"},
      {"1 " + std::string(300, 'a') + "\n", "1: line longer than 255 characters\n"},
      {std::string("10 a\0 b\n", 8), "1: a NUL byte: not a line of text\n"},
  };
  for (const Bad& b : bad) {
    win_write_file(s.file("bad.txt"), b.text);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cyc_win_read_pad_file(s.file("bad.txt").c_str())) << b.text;
    // Each message starts with the file's path and a colon, then the line number.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), s.file("bad.txt") + ":" + b.message);
    // A refused file leaves no steps at all, not the lines read before the bad one.
    EXPECT_TRUE(cyc_win.pad_steps.empty());
  }
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cyc_win_read_pad_file(s.file("none.txt").c_str()));
  // A file that cannot be opened is reported under the option's name, with the system's reason.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "--virtual-pad: cannot read " + s.file("none.txt") + ": No such file or directory\n");
}

// The option wins over BRASSLYRE_CYC_TCP. A debug.ini beside the config turns a zero or unset port
// into 4370, and a negative port anywhere means no server.
TEST(WindowSetup, CommandServerPort) {
  char debug[1100];
  ASSERT_TRUE(cyc_config_sibling_path(debug, sizeof debug, "debug.ini"));
  // The loop writes and deletes this file, so one left from elsewhere must not be there.
  ASSERT_FALSE(std::filesystem::exists(debug)) << debug;
  struct Case {
    int32_t option;
    const char* env;  // null: unset
    bool debug_ini;
    int32_t port;     // when chosen
    const char* why;  // the refusal, null: chosen
  };
  // With option 0, env "-1" and debug.ini present, the result is -1: the negative value stands
  // over the 4370 default. An option of 5000 is used even beside the malformed "47141x".
  const Case cases[] = {
      {0, nullptr, false, 0, nullptr},    {0, nullptr, true, 4370, nullptr}, {0, "0", true, 4370, nullptr},
      {0, "", true, 4370, nullptr},       {0, "-1", true, -1, nullptr},      {0, "5001", false, 5001, nullptr},
      {5000, "5001", true, 5000, nullptr}, {5000, "47141x", true, 5000, nullptr},
      // A negative port, given or in the variable, is no server, debug.ini or not.
      {-1, nullptr, true, -1, nullptr},   {-1, "5001", true, -1, nullptr},
      // The variable is read as --tcp is: the whole text, no wrapping.
      {0, "47141x", true, 0, "BRASSLYRE_CYC_TCP: \"47141x\" is not a whole decimal number (-2147483648..65535)"},
      {0, " 47141", true, 0, "BRASSLYRE_CYC_TCP: \" 47141\" is not a whole decimal number (-2147483648..65535)"},
      {0, "0x10", false, 0, "BRASSLYRE_CYC_TCP: \"0x10\" is not a whole decimal number (-2147483648..65535)"},
      {0, "4295014437", false, 0, "BRASSLYRE_CYC_TCP: 4295014437 is out of range (-2147483648..65535)"},
      {0, "65536", false, 0, "BRASSLYRE_CYC_TCP: 65536 is out of range (-2147483648..65535)"},
  };
  for (const Case& c : cases) {
    cyc_win.tcp_port = c.option;
    if (c.env) setenv("BRASSLYRE_CYC_TCP", c.env, 1);
    else unsetenv("BRASSLYRE_CYC_TCP");
    if (c.debug_ini) win_write_file(debug, "");
    // Seeded with 12345 so a case that left the port unwritten would show.
    int32_t port = 12345;
    char why[160] = "";
    const bool chosen = cyc_win_choose_port(&port, why, sizeof why);
    EXPECT_EQ(chosen, c.why == nullptr) << c.option << " " << (c.env ? c.env : "(unset)") << " " << c.debug_ini;
    if (chosen) EXPECT_EQ(port, c.port) << c.option << " " << (c.env ? c.env : "(unset)") << " " << c.debug_ini;
    else EXPECT_STREQ(why, c.why);
    // Removed after each case so the next sees debug.ini only when it asks for it.
    std::remove(debug);
  }
  EXPECT_NE(cyc_doc_words("docs/command-line.md").find("a negative PORT, given or in the variable, starts no server, `debug.ini` or not"),
            std::string::npos);
  // Only a regular file counts: a folder or a FIFO of that name is none.
  unsetenv("BRASSLYRE_CYC_TCP");
  cyc_win.tcp_port = 0;
  // Kind 0 is a folder and kind 1 a FIFO. Port 0 shows neither was taken for debug.ini.
  for (int kind = 0; kind < 2; ++kind) {
    ASSERT_EQ(kind ? mkfifo(debug, 0600) : mkdir(debug, 0700), 0) << debug;
    int32_t port = 12345;
    char why[160] = "";
    EXPECT_TRUE(cyc_win_choose_port(&port, why, sizeof why)) << why;
    EXPECT_EQ(port, 0) << (kind ? "FIFO" : "folder");
    std::remove(debug);
  }
}

TEST(WindowSetup, WindowOptions) {
  // The driver refuses such a value; handed on by another host it sets no limit (not 0).
  cyc_win_parse_option("--exit-after", "abc");
  EXPECT_EQ(cyc_win.exit_after, -1);
  cyc_win_parse_option("--exit-after", "12abc");
  EXPECT_EQ(cyc_win.exit_after, -1);
  cyc_win_parse_option("--exit-after", "600");
  EXPECT_EQ(cyc_win.exit_after, 600);
  cyc_win_parse_option("--tcp", "4999");
  EXPECT_EQ(cyc_win.tcp_port, 4999);
  cyc_win_parse_option("--config", "/tmp/x.ini");
  EXPECT_STREQ(cyc_win.settings_path, "/tmp/x.ini");
  // An unknown option is ignored and changes no field.
  cyc_win_parse_option("--unknown", "1");
  EXPECT_FALSE(cyc_win.hidden);
  cyc_win_parse_option("--hidden", nullptr);
  EXPECT_TRUE(cyc_win.hidden);
  // cyc_win is shared by the tests, so it is put back to its defaults, with exit_after -1 for no
  // limit.
  cyc_win = CycWindowState{};
  cyc_win.exit_after = -1;
}

TEST(WindowSetup, ScreenshotsSkipNamesThatExist) {
  WinScratch s;
  char here[1024];
  ASSERT_TRUE(getcwd(here, sizeof here));
  // Screenshot names are looked up in the current folder, so the test moves into the scratch one.
  ASSERT_EQ(chdir(s.dir.c_str()), 0);
  win_write_file("cyc_shot_0000.png", "");
  win_write_file("cyc_shot_0001.png", "");
  win_write_file("cyc_shot_0003.png", "");
  int32_t count = 0;
  char name[64];
  // Starting at 0, the names 0000 and 0001 exist, so 0002 is taken and count is left at 2.
  cyc_win_next_shot_name(&count, name, sizeof name);
  EXPECT_STREQ(name, "cyc_shot_0002.png");
  EXPECT_EQ(count, 2);
  count = 3;
  // From 3, the existing 0003 is skipped too, giving 0004.
  cyc_win_next_shot_name(&count, name, sizeof name);
  EXPECT_STREQ(name, "cyc_shot_0004.png");
  ASSERT_EQ(chdir(here), 0);
}

TEST(WindowSetup, VolumeScalesTowardsZero) {
  int16_t block[] = {100, -100, 3, -3, 1, -1, 32767, -32768};
  // The percentage scales each sample and truncates toward zero: 3 becomes 1.5, stored as 1; 1
  // becomes 0; -32768 becomes -16384.
  cyc_audio_scale_block(block, 8, 50);
  const int16_t half[] = {50, -50, 1, -1, 0, 0, 16383, -16384};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(block[i], half[i]) << i;
  int16_t same[] = {1234, -1234};
  // At 100 percent the samples are left as they are.
  cyc_audio_scale_block(same, 2, 100);
  EXPECT_EQ(same[0], 1234);
  EXPECT_EQ(same[1], -1234);
}

TEST(WindowSetup, ZapperMapsThroughThePresentedPicture) {
  struct Case {
    CycPictureGeometry g;
    double px, py;
    int32_t x, y;
  };
  // Cropped 11 and scaled 4: 935/4 = 233.75, kept as 233, plus 11 gives 244. For 980, 980/4 = 245
  // and 245 + 11 = 256 lies past the last column, 255, so the result is -1, -1.
  const Case cases[] = {
      {{0, 0, 1, 0, 0}, 0, 0, 0, 0},           // stock picture
      {{0, 0, 1, 0, 0}, 255.9, 239.9, 255, 239},
      {{0, 0, 1, 0, 0}, 256, 0, -1, -1},
      {{85, 0, 1, 0, 0}, 85, 10, 0, 10},       // 426 wide: the native picture from column 85
      {{85, 0, 1, 0, 0}, 84, 10, -1, -1},      // the left pillar
      {{85, 0, 1, 0, 0}, 340.5, 10, 255, 10},
      {{0, 0, 4, 11, 11}, 0, 0, 11, 11},       // cropped 11 and scaled 4 times
      {{0, 0, 4, 11, 11}, 935, 875, 244, 229},
      {{0, 0, 4, 11, 11}, 4 * 245, 0, -1, -1},  // past the console's right edge
  };
  for (const Case& c : cases) {
    // Seeded with 7 so a call that wrote neither coordinate would fail.
    int32_t x = 7, y = 7;
    cyc_win_presented_to_console(c.g, c.px, c.py, &x, &y);
    EXPECT_EQ(x, c.x) << c.px << "," << c.py << " origin " << c.g.origin_x << " scale " << c.g.scale;
    EXPECT_EQ(y, c.y) << c.px << "," << c.py << " origin " << c.g.origin_x << " scale " << c.g.scale;
    if (c.x >= 0) {
      // And back: the crosshair lands on the pixel the console position covers.
      int32_t px = 0, py = 0;
      // The reverse map gives the top-left of the scale-sized block. For console 244 that is (244
      // - 11) * 4 = 932, and 932 <= 935 < 936.
      cyc_win_console_to_presented(c.g, c.x, c.y, &px, &py);
      EXPECT_LE(px, c.px);
      EXPECT_GT(px + c.g.scale, c.px);
      EXPECT_LE(py, c.py);
      EXPECT_GT(py + c.g.scale, c.py);
    }
  }
}
