// The disk shortcut through a real window (a private Xvfb, the real D key
// typed with xdotool): the first press shows the drive on the status line,
// the second ejects and the chosen side goes in thirty frames later; the
// status line reaches the menu's message box and the "state" reply. The
// window's clock is one the test moves, so the three seconds between the
// presses are the window's, never the loaded machine's wall time.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fds/disk_builder.h"
#include "window/window_process.h"

namespace {

// "key":value of a reply: a JSON string with its quotes, or the text up to
// the next comma or brace.
std::string reply_value(const std::string& line, const std::string& key) {
  const std::string k = "\"" + key + "\":";
  const size_t at = line.find(k);
  if (at == std::string::npos) return "<none>";
  const size_t from = at + k.size();
  size_t end = from;
  if (line[from] == '"') {
    for (end = from + 1; end < line.size() && line[end] != '"'; ++end)
      if (line[end] == '\\') ++end;
    return line.substr(from, end + 1 - from);
  }
  while (end < line.size() && line[end] != ',' && line[end] != '}') ++end;
  return line.substr(from, end - from);
}

}  // namespace

TEST(WindowDisk, ShortcutShowsTheDriveThenSwapsTheSide) {
  for (const char* built : {"standin_bios.bin", "swap.bin"})
    ASSERT_TRUE(std::filesystem::exists(fds_file(built))) << "not built: " << fds_file(built);
  WinScratch s;
  write_binary(s.file("disk.fds"), build_disk(two_sided_disk(read_binary(fds_file("swap.bin")))));
  // The side changes are the player's alone.
  win_write_file(s.file("config.ini"), "[FDS]\nAutoSwap = off\n");
  WinXSession x;
  x.keep_presentation();
  // The window's clock stands still unless the test moves it: the second
  // press falls within the shortcut's three seconds however much wall time
  // a loaded machine takes between the two presses.
  const std::string clock = s.file("clock");
  win_write_file(clock, "100000\n");
  x.use_program(win_program("cyc_interp_test_clock"));
  x.use_environment({"CYC_TEST_CLOCK=" + clock});
  std::string why;
  if (!win_tool_exists("Xvfb") || !win_tool_exists("xdotool")) GTEST_SKIP() << "Xvfb and xdotool are needed";
  // The disk save (and its lock) in the scratch folder, not beside the program.
  ASSERT_TRUE(x.open(s, s.file("disk.fds"), "disk",
                     {"--fds-bios", fds_file("standin_bios.bin"), "--save-file", s.file("disk.fdssave"), "--exit-after",
                      "100000"},
                     &why))
      << why;
  x.wait_frames(30);
  std::string state = x.call("\"cmd\":\"state\"");
  ASSERT_EQ(reply_value(state, "fds"), "true") << state;
  EXPECT_EQ(reply_value(state, "side"), "0");
  EXPECT_EQ(reply_value(state, "visible"), "false") << "no status before the first press";
  const std::string label = reply_value(state, "disk_binding");

  // First press: the drive as it is, and what the next press would do.
  x.tap("d");
  ASSERT_TRUE(x.wait_for_output("disk action: peek", 10)) << x.game().out();
  state = x.call("\"cmd\":\"state\"");
  EXPECT_EQ(reply_value(state, "visible"), "true") << state;
  EXPECT_EQ(reply_value(state, "title"), "\"DISK 1 SIDE A\"") << state;
  const std::string body = reply_value(state, "body");
  EXPECT_NE(body.find("AGAIN: DISK 1 SIDE B"), std::string::npos) << state;
  ASSERT_GE(label.size(), 3u) << state;
  EXPECT_NE(body.find(label.substr(1, label.size() - 2) + " AGAIN: DISK 1 SIDE B"), std::string::npos)
      << "the shortcut's key names the next press: " << state;

  // Second press while the status is up: out at once, side B thirty frames later.
  x.xdo("keydown d");
  ASSERT_TRUE(x.wait_for_output("disk action: swap", 10)) << x.game().out();
  state = x.call("\"cmd\":\"state\"");
  x.xdo("keyup d");
  EXPECT_EQ(reply_value(state, "title"), "\"SWAPPING TO DISK 1 SIDE B\"") << state;
  EXPECT_EQ(reply_value(state, "side"), "-1") << state;
  x.wait_frames(40);
  state = x.call("\"cmd\":\"state\"");
  EXPECT_EQ(reply_value(state, "side"), "1") << state;
  EXPECT_EQ(reply_value(state, "title"), "\"DISK 1 SIDE B\"") << state;
  EXPECT_NE(x.game().out().find("insert side 1B (disk action)"), std::string::npos) << x.game().out();

  // Three seconds on, by the window's clock, the box is gone and a press
  // only shows the drive again.
  win_write_file(clock, "103000\n");
  x.wait_frames(2);
  state = x.call("\"cmd\":\"state\"");
  EXPECT_EQ(reply_value(state, "visible"), "false") << state;
  x.tap("d");
  ASSERT_TRUE(x.wait_for_output("disk action: peek (side 1B", 10)) << x.game().out();
  state = x.call("\"cmd\":\"state\"");
  EXPECT_EQ(reply_value(state, "title"), "\"DISK 1 SIDE B\"") << state;
  EXPECT_EQ(reply_value(state, "side"), "1") << state;

  // The drive's box is up (the clock stands still). Under a panel (the menu,
  // the F7 browser) the shortcut does nothing, as the game's keys: a press
  // the player cannot see never changes the disk, now or when the panel closes.
  const struct {
    const char* key;
    std::string open;  // in the state reply while the panel is up
  } panels[] = {{"Escape", "\"menu_open\":true"}, {"F7", "\"state_panel\":\"states\""}};
  for (const auto& panel : panels) {
    SCOPED_TRACE(panel.key);
    const size_t before = x.game().out().size();
    x.tap(panel.key);
    ASSERT_TRUE(x.wait_pass());
    state = x.call("\"cmd\":\"state\"");
    ASSERT_NE(state.find(panel.open), std::string::npos) << state;
    for (int press = 0; press < 3; ++press) x.tap("d");
    ASSERT_TRUE(x.wait_pass());
    state = x.call("\"cmd\":\"state\"");
    EXPECT_EQ(reply_value(state, "side"), "1") << state;
    x.tap("Escape");
    ASSERT_TRUE(x.wait_pass());
    x.wait_frames(40);
    state = x.call("\"cmd\":\"state\"");
    EXPECT_EQ(reply_value(state, "menu_open"), "false") << state;
    EXPECT_EQ(reply_value(state, "state_panel"), "\"closed\"") << state;
    EXPECT_EQ(reply_value(state, "side"), "1") << state;
    EXPECT_EQ(x.game().out().find("disk action", before), std::string::npos) << x.game().out().substr(before);
  }
  // With the panel gone, the shortcut acts again.
  x.tap("d");
  ASSERT_TRUE(x.wait_for_output("disk action: swap", 10)) << x.game().out();
}
