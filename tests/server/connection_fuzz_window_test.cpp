// The connection fuzz in a window run of cyc_interp on the demo cartridge: a
// client presses every key, controller button and action it can name. The
// keys are those of SDL's scancode table that the bindings read back, the
// buttons SDL's controller buttons and the default shortcuts' chords, the
// actions each shortcut, NES button and game button of the bindings' own
// tables for both players; the keys once in the game and once with the menu
// open. The game must go on answering, quit cleanly, and write nothing
// outside the folder the program lives in (it is copied into a private
// folder and runs from another one, with HOME in a third).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <SDL.h>
#include <nlohmann/json.hpp>

#include "frontend/input_bindings.h"
#include "window/window_process.h"

namespace {

namespace fs = std::filesystem;

// A blocking line client to the program's server, with generous waits (the
// sanitizer build runs the program several times slower).
class PressClient {
 public:
  explicit PressClient(int port) {
    for (int tries = 0; tries < 200 && fd_ < 0; tries++) {
      fd_ = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<uint16_t>(port));
      if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) break;
      close(fd_);
      fd_ = -1;
      usleep(50000);
    }
  }
  ~PressClient() {
    if (fd_ >= 0) close(fd_);
  }
  bool connected() const { return fd_ >= 0; }
  // The reply to one request, "" when none came within 20 seconds.
  std::string ask(const nlohmann::json& request) {
    const std::string line = request.dump() + "\n";
    if (send(fd_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) return "";
    return win_read_line(fd_, &pending_, 20);
  }

 private:
  int fd_ = -1;
  std::string pending_;
};

// Every key a client can name: the scancodes whose SDL name the bindings'
// parser reads back as that key.
std::vector<std::string> nameable_keys() {
  std::vector<std::string> names;
  for (int32_t sc = 1; sc < CYC_KEY_COUNT; sc++) {
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(sc));
    int32_t code = 0;
    if (name && *name && parse_key_binding(name, &code) && code == sc) names.push_back(name);
  }
  return names;
}

// Every action a client can name, with the player it is pressed for.
std::vector<std::pair<std::string, int>> nameable_actions() {
  std::vector<std::pair<std::string, int>> actions;
  for (int32_t s = 0; s < CYC_SHORTCUT_COUNT; s++) actions.emplace_back(shortcut_name(s), 1);
  for (int player = 1; player <= CYC_PLAYER_COUNT; player++) {
    for (int32_t b = 0; b < CYC_NES_BUTTON_COUNT; b++) actions.emplace_back(binding_button_name(b), player);
    for (int32_t g = 0; *game_button_name(g); g++) actions.emplace_back(game_button_name(g), player);
  }
  return actions;
}

// Every controller button a client can name, then each chord the default
// bindings give a shortcut (F7's back+leftstick, say).
std::vector<std::string> nameable_pad_presses() {
  std::vector<std::string> names;
  for (int b = 0; b < CYC_CONTROLLER_BUTTONS; b++) {
    const char* name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(b));
    int32_t code = 0;
    if (name && *name && parse_pad_binding(name, &code) && code == b + 1) names.push_back(name);
  }
  CycBindings defaults{};
  default_bindings(&defaults);
  for (const CycButtonBinding& shortcut : defaults.shortcuts) {
    if (shortcut.pad < CYC_PAD_CHORD_BASE) continue;
    char chord[256];
    format_pad_binding(shortcut.pad, chord, sizeof chord);
    names.push_back(chord);
  }
  return names;
}

// The files under a folder, as paths relative to it.
std::vector<std::string> files_under(const fs::path& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    found.push_back(fs::relative(it->path(), folder).string());
  return found;
}

TEST(ConnectionFuzz, NoKeyOrActionAClientCanNameWritesOutsideTheProgramsFolderOrStopsTheGame) {
  const std::string program = win_program("cyc_interp");
  const std::string rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  ASSERT_EQ(access(program.c_str(), X_OK), 0) << "not built: " << program;
  ASSERT_EQ(access(rom.c_str(), R_OK), 0) << "demo cartridge not built: " << rom;
  const std::vector<std::string> keys = nameable_keys();
  const std::vector<std::pair<std::string, int>> actions = nameable_actions();
  ASSERT_GT(keys.size(), 100u);
  ASSERT_EQ(actions.size(), static_cast<size_t>(CYC_SHORTCUT_COUNT + CYC_PLAYER_COUNT * (CYC_NES_BUTTON_COUNT + 2)));

  WinScratch s;
  const fs::path prog = s.file("program"), run = s.file("run"), home = s.file("home");
  for (const fs::path& d : {prog, run, home}) fs::create_directory(d);
  fs::copy_file(program, prog / "cyc_interp");
  fs::copy_file(rom, prog / "demo.nes");
  const int port = win_free_port();
  WinProcess p;
  ASSERT_TRUE(p.start((prog / "cyc_interp").string(),
                      {(prog / "demo.nes").string(), "--tcp", std::to_string(port), "--hidden", "--exit-after",
                       "200000"},
                      win_environment({"HOME=" + home.string()}), run.string(), 600));
  PressClient c(port);
  ASSERT_TRUE(c.connected()) << p.err();
  int id = 0;
  auto expect_ok = [&](nlohmann::json request, const std::string& what) {
    request["id"] = ++id;
    const nlohmann::json reply = nlohmann::json::parse(c.ask(request), nullptr, false);
    EXPECT_TRUE(reply.is_object() && reply.value("id", -1) == id && reply.value("ok", false)) << what << ": "
                                                                                               << reply.dump();
    return reply.is_object();
  };
  // Whatever a press opened (the menu, the state panel) is closed again. In
  // the menu the press is let reach it first (the window handles it after
  // the server's poll); elsewhere a later close does as well.
  auto settle = [&](const std::string& what, bool wait = false) {
    if (wait) usleep(20000);
    return expect_ok({{"cmd", "menu"}, {"open", false}}, what + ", then closing the menu");
  };
  bool alive = true;
  for (bool in_menu : {false, true}) {
    for (const std::string& key : keys) {
      const std::string what = std::string(in_menu ? "in the menu, " : "") + "key " + key;
      if (in_menu) alive = alive && expect_ok({{"cmd", "menu"}, {"open", true}}, what);
      alive = alive && expect_ok({{"cmd", "key"}, {"name", key}, {"frames", 2}}, what) && settle(what, in_menu);
      ASSERT_TRUE(alive) << "the game stopped answering at " << what << "\n" << p.err();
    }
  }
  for (const std::string& buttons : nameable_pad_presses()) {
    const std::string what = "pad " + buttons;
    alive = expect_ok({{"cmd", "pad"}, {"buttons", buttons}, {"frames", 2}}, what) && settle(what);
    ASSERT_TRUE(alive) << "the game stopped answering at " << what << "\n" << p.err();
  }
  for (const auto& [name, player] : actions) {
    const std::string what = "action " + name + " of player " + std::to_string(player);
    alive = expect_ok({{"cmd", "action"}, {"name", name}, {"player", player}, {"frames", 2}}, what) && settle(what);
    ASSERT_TRUE(alive) << "the game stopped answering at " << what << "\n" << p.err();
  }
  expect_ok({{"cmd", "quit"}}, "quit");
  EXPECT_EQ(p.wait(), 0) << p.err();
  const std::string err = p.err();
  EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
  EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
  // The screenshot shortcut was among the presses: its pictures are the
  // client's files, in qa_output.
  size_t shots = 0;
  for (const std::string& f : files_under(prog / "qa_output")) shots += f.rfind("cyc_shot_", 0) == 0;
  EXPECT_GT(shots, 0u) << "no screenshot in " << (prog / "qa_output").string();
  // Only the run's own output captures in the folder it ran from.
  for (const std::string& f : files_under(run))
    EXPECT_TRUE(f.rfind("stdout", 0) == 0 || f.rfind("stderr", 0) == 0) << "written outside the program's folder: "
                                                                         << (run / f).string();
  for (const std::string& f : files_under(home)) ADD_FAILURE() << "written into HOME: " << (home / f).string();
  for (const std::string& f : files_under(s.dir))
    EXPECT_TRUE(f.rfind("program", 0) == 0 || f.rfind("run", 0) == 0 || f.rfind("home", 0) == 0)
        << "written beside the program's folder: " << f;
}

}  // namespace
