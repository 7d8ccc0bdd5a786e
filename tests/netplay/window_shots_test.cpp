// The lobby list, the lobby room and the Host Lobby form in a real launcher
// window (Xvfb, software OpenGL) with the provider double, each against its
// reviewed picture in golden/.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../launcher/window_support.h"
#include "../support/golden_png.h"

namespace fs = std::filesystem;

namespace {
// A fresh folder for the host's files.
fs::path fresh_dir(const char* prefix) {
  fs::path dir = fs::temp_directory_path() / (prefix + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Runs the shot host on the private display with a debug script; its files
// (the window size among them) go beside a settings file of this run's own.
HostRun run_script(const PrivateXvfb& xvfb, const fs::path& dir, const std::string& script,
                   std::vector<std::string> args) {
  static int runs = 0;
  const fs::path settings = dir / ("cfg" + std::to_string(++runs)) / "config.ini";
  fs::create_directories(settings.parent_path());
  args.insert(args.end(), {"--settings", settings.string()});
  return run_host(dir, xvfb.env({"LNG_SCRIPT=" + script}), args, 60);
}
}  // namespace

TEST(NetplayWindow, LobbyRoomAndHostFormScreenshots) {
  PrivateXvfb xvfb;
  VOG_START_XVFB(xvfb);
  fs::path dir = fresh_dir("netplay_shots_");
  const struct {
    const char* view;
    const char* name;
    std::vector<std::string> args;
    const char* then;  // script steps after the first frames, before the shot
  } shots[] = {{"netplay", "lobby_list.png", {}, ""},
               {"lobby", "lobby_room.png", {"--in-room"}, ""},
               {"lobby", "disc_console_room.png", {"--in-room", "--disc-console"}, ""},
               {"netplay", "host_form.png", {"--host-form"}, ""},
               // A narrow window: the footer's actions open from one menu.
               {"netplay", "actions_menu.png", {}, "size:700x880;wait:3;click:100,818;wait:3;"}};
  for (const auto& s : shots) {
    fs::path shot = dir / s.name;
    std::string script = std::string("view:") + s.view + ";wait:3;" + s.then + "shot:" + shot.string() + ";quit";
    HostRun r = run_script(xvfb, dir, script, s.args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_TRUE(fs::exists(shot)) << r.err;
    cyc_expect_golden_png(shot, fs::path(VOG_NETPLAY_GOLDEN_DIR) / s.name);
  }
  // The pictures of a failed run stay to be looked at.
  if (!testing::Test::HasFailure()) fs::remove_all(dir);
}

TEST(NetplayWindow, LobbyListButtonsReachTheirActions) {
  PrivateXvfb xvfb;
  VOG_START_XVFB(xvfb);
  fs::path dir = fresh_dir("netplay_buttons_");
  // Entering the LAN list refreshes once; "Refresh" in the narrow footer's
  // Actions menu once more. The header's name button opens the name editor.
  const struct {
    const char* steps;
    const char* printed;
  } cases[] = {{"size:700x880;wait:3;", "refresh_lobbies=1"},
               {"size:700x880;wait:3;click:100,818;wait:3;click:150,746;wait:3;", "refresh_lobbies=2"},
               {"wait:3;", "name_editor_open=0"},
               {"wait:3;click:874,47;wait:3;", "name_editor_open=1"}};
  for (const auto& c : cases) {
    HostRun r = run_script(xvfb, dir, std::string("view:netplay;") + c.steps + "quit", {});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find(c.printed), std::string::npos) << c.steps << r.out;
  }
  fs::remove_all(dir);
}

// A second launcher session in the same process starts afresh: it reads the
// network settings and sets the list options again, and no dialog of the
// first (here the Host Lobby form) is still open.
TEST(NetplayWindow, SecondSessionStartsAfresh) {
  PrivateXvfb xvfb;
  VOG_START_XVFB(xvfb);
  fs::path dir = fresh_dir("netplay_sessions_");
  HostRun r = run_script(xvfb, dir, "view:netplay;wait:3;quit", {"--sessions", "2", "--host-form"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("list_option_a=2\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("host_form_sessions=1\n"), std::string::npos) << "the form shows in the first session only\n"
                                                                     << r.out;
  fs::remove_all(dir);
}
