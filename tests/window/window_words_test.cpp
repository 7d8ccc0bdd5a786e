// Short words over the game in a window session (SDL's dummy driver, whose
// window never has input focus): "PAUSED" while --pause-unfocused holds the
// machine, and the screenshot shortcut's result with the file's name. The
// "state" reply of the command server carries the status line the window
// shows in its message box.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "../server/loopback_client.h"
#include "fds/disk_builder.h"
#include "support/testroms.h"
#include "window/window_process.h"

namespace {

const char kButtons[] = "read_joy3/test_buttons.nes";

nlohmann::json call(LoopbackClient& c, const std::string& fields) {
  return nlohmann::json::parse(c.request("{" + fields + ",\"id\":1}"), nullptr, false);
}

// Polls the state reply for up to `seconds` until the status line has the title.
nlohmann::json wait_for_word(LoopbackClient& c, const std::string& title, int seconds) {
  nlohmann::json state;
  for (int i = 0; i < seconds * 10; ++i) {
    state = call(c, "\"cmd\":\"state\"");
    if (state.is_object() && state["toast"]["title"] == title) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return state;
}

TEST(WindowWords, PausedMarkAndTheScreenshotShortcutsResult) {
  const std::string rom = cyc_testrom_path(kButtons);
  CYC_REQUIRE_TESTROM(rom);
  WinScratch s;
  const std::string run = s.file("run");  // the session's folder, where the player's screenshots go
  std::filesystem::create_directory(run);
  // A copy of the program, so that its qa_output folder (where a client's
  // screenshots go) is the scratch folder's.
  const std::string program = s.file("cyc_interp");
  std::error_code linked;
  std::filesystem::create_hard_link(win_program("cyc_interp"), program, linked);
  if (linked) std::filesystem::copy_file(win_program("cyc_interp"), program);
  const int port = win_free_port();
  WinProcess p;
  ASSERT_TRUE(p.start(program,
                      {rom, "--config", s.file("config.ini"), "--exit-after", "36000", "--tcp", std::to_string(port),
                       "--pause-unfocused"},
                      win_environment({}), run));
  for (int i = 0; i < 600 && p.out().find("[cyc tcp] listening") == std::string::npos && p.running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  LoopbackClient c(port);
  ASSERT_TRUE(c.connected()) << p.out() << p.err();

  nlohmann::json state = wait_for_word(c, "PAUSED", 30);
  ASSERT_TRUE(state.is_object());
  EXPECT_EQ(state["toast"]["visible"], true);
  EXPECT_EQ(state["toast"]["title"], "PAUSED") << state.dump();
  EXPECT_EQ(state["toast"]["body"], "");
  EXPECT_EQ(state["frame"], 0) << "the machine waits for the focus";

  // The screenshot shortcut (F12) names its file on screen; pressed by a
  // client, it is written in the qa_output folder. A hold of one frame is a
  // press too.
  ASSERT_EQ(call(c, "\"cmd\":\"action\",\"name\":\"screenshot\",\"frames\":1")["ok"], true);
  state = wait_for_word(c, "SCREENSHOT SAVED", 10);
  EXPECT_EQ(state["toast"]["title"], "SCREENSHOT SAVED") << state.dump();
  // The game is still held: the word says so first.
  EXPECT_EQ(state["toast"]["body"], "PAUSED\nqa_output/cyc_shot_0000.png");
  EXPECT_TRUE(std::filesystem::is_regular_file(s.file("qa_output/cyc_shot_0000.png")));
  EXPECT_FALSE(std::filesystem::exists(run + "/cyc_shot_0000.png"));

  // A screenshot that cannot be written says so, and why: the folder is gone.
  // A shortcut still held from the last request is no new press (as with a
  // real key), and nothing says when the hold has run out, so press again
  // until the word shows; a press taken twice only moves the number on.
  std::filesystem::remove_all(s.file("qa_output"));
  for (int i = 0; i < 20 && state["toast"]["title"] != "NO SCREENSHOT"; ++i) {
    ASSERT_EQ(call(c, "\"cmd\":\"action\",\"name\":\"screenshot\"")["ok"], true);
    state = wait_for_word(c, "NO SCREENSHOT", 1);
  }
  EXPECT_EQ(state["toast"]["title"], "NO SCREENSHOT") << state.dump();
  const std::string body = state["toast"]["body"].is_string() ? state["toast"]["body"].get<std::string>() : "";
  EXPECT_EQ(body.rfind("PAUSED\ncannot write qa_output/cyc_shot_", 0), 0u) << body;
  EXPECT_NE(body.find("No such file or directory"), std::string::npos) << body;
  EXPECT_EQ(body.find("cyc_shot_0000.png"), std::string::npos) << "an existing name is never reused";

  // Once the word has had its moment, the pause mark is back.
  state = wait_for_word(c, "PAUSED", 10);
  EXPECT_EQ(state["toast"]["title"], "PAUSED") << state.dump();
}

// A start notice up while --pause-unfocused holds the game (SDL's dummy
// window never has the focus) says the game is held: the player is never
// left with a still game and no mark for the notice's 8 seconds.
TEST(WindowWords, PausedShowsWhileAStartNoticeIsUp) {
  WinScratch s;
  const int port = win_free_port();
  WinProcess p;
  ASSERT_TRUE(p.start(win_program("cyc_interp"),
                      {std::string(CYC_BINARY_DIR) + "/demo/demo.nes", "--config", s.file("config.ini"),
                       "--exit-after", "36000", "--tcp", std::to_string(port), "--pause-unfocused"},
                      win_environment({"SDL_AUDIODRIVER=no-such-driver"}), s.dir));
  for (int i = 0; i < 600 && p.out().find("[cyc tcp] listening") == std::string::npos && p.running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  LoopbackClient c(port);
  ASSERT_TRUE(c.connected()) << p.out() << p.err();
  const nlohmann::json state = wait_for_word(c, "NO SOUND DEVICE", 60);
  EXPECT_EQ(state["toast"]["title"], "NO SOUND DEVICE") << state.dump();
  EXPECT_EQ(state["toast"]["body"], "PAUSED\nThe game runs without sound.") << state.dump();
  EXPECT_EQ(state["frame"], 0) << "the machine waits for the focus";
  call(c, "\"cmd\":\"quit\"");
  EXPECT_EQ(p.wait(), 0) << p.err();
}

// On an X server with no window manager a switch to fullscreen is never
// made: the window keeps its size, the picture and the UI are laid out for
// it (not for the screen), the player is told, and config.ini keeps the
// window a window for the next start.
TEST(WindowWords, AFullscreenTheDisplayDoesNotMakeIsTakenBackAndSaid) {
  CYC_REQUIRE_X_TOOLS(false);
  CycXServer x;
  ASSERT_TRUE(x.start("1920x1080x24")) << "Xvfb is installed but did not start";
  WinScratch s;
  const int port = win_free_port();
  WinProcess p;
  ASSERT_TRUE(p.start(win_program("cyc_interp"),
                      {std::string(CYC_BINARY_DIR) + "/demo/demo.nes", "--config", s.file("config.ini"),
                       "--exit-after", "36000", "--tcp", std::to_string(port)},
                      win_environment({"DISPLAY=" + x.display(), "SDL_VIDEODRIVER=x11"}), s.dir));
  for (int i = 0; i < 600 && p.out().find("[cyc tcp] listening") == std::string::npos && p.running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  LoopbackClient c(port);
  ASSERT_TRUE(c.connected()) << p.out() << p.err();
  // The window answers once it is open (the server listens before).
  nlohmann::json before;
  for (int i = 0; i < 600 && !(before.is_object() && before["drawable"].is_array()); ++i)
    before = call(c, "\"cmd\":\"video\"");
  ASSERT_TRUE(before.is_object() && before["drawable"].is_array()) << p.err();
  ASSERT_EQ(call(c, "\"cmd\":\"action\",\"name\":\"fullscreen\",\"frames\":1")["ok"], true);
  const nlohmann::json state = wait_for_word(c, "NO FULLSCREEN", 60);
  EXPECT_EQ(state["toast"]["title"], "NO FULLSCREEN") << state.dump() << p.err();
  nlohmann::json after;
  for (int i = 0; i < 600 && !(after.is_object() && after["drawable"].is_array()); ++i)
    after = call(c, "\"cmd\":\"video\"");
  ASSERT_TRUE(after.is_object()) << p.err();
  EXPECT_EQ(after["drawable"], before["drawable"]) << after.dump();
  call(c, "\"cmd\":\"quit\"");
  EXPECT_EQ(p.wait(), 0) << p.err();
  const std::string ini = win_read_file(s.file("config.ini"));
  EXPECT_NE(ini.find("Fullscreen = 0\n"), std::string::npos) << ini;
}

// A window whose game's save states another window of the same program
// uses already is told so at start, on stderr and on screen, once: their
// slots may change under it. The first window is told nothing; a third
// started after the first has gone still finds the second.
TEST(WindowWords, ASecondWindowOnTheSameSaveStatesIsToldSo) {
  WinScratch s;
  const std::string program = s.file("cyc_interp");
  std::error_code linked;
  std::filesystem::create_hard_link(win_program("cyc_interp"), program, linked);
  if (linked) std::filesystem::copy_file(win_program("cyc_interp"), program);
  const std::string rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  const std::string told_err =
      "another copy of the program uses this game's save states in " + s.file("saves") +
      ": its slots may change under this window\n";
  struct Window {
    WinProcess process;
    int port = 0;
  } windows[3];
  // Starts window i and waits until it takes requests; false when it does not.
  auto start = [&](int i) {
    windows[i].port = win_free_port();
    if (!windows[i].process.start(program,
                                  {rom, "--config", s.file("config" + std::to_string(i) + ".ini"), "--exit-after",
                                   "36000", "--tcp", std::to_string(windows[i].port)},
                                  win_environment({}), s.dir))
      return false;
    for (int t = 0; t < 600 && windows[i].process.out().find("[cyc tcp] listening") == std::string::npos; ++t) {
      if (!windows[i].process.running()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (windows[i].process.out().find("[cyc tcp] listening") == std::string::npos) return false;
    // The server listens before the window opens, and the window takes its
    // share of the save states after that: only an answer says it holds it,
    // so the next window cannot get there first on a busy machine.
    LoopbackClient ready(windows[i].port);
    if (!ready.connected()) return false;
    ready.send_raw("{\"cmd\":\"ping\",\"id\":1}\n");
    for (int t = 0; t < 60 && windows[i].process.running(); ++t) {
      const std::string reply = ready.read_line();  // about a second each
      if (!reply.empty()) return reply.find("\"ok\":true") != std::string::npos;
    }
    return false;
  };
  auto count = [](const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  ASSERT_TRUE(start(0)) << windows[0].process.err();
  for (int i : {1, 2}) {
    SCOPED_TRACE(i);
    if (i == 2) {  // the first has gone; the second still uses the states
      windows[0].process.terminate();
      EXPECT_EQ(windows[0].process.wait(), 0);
    }
    ASSERT_TRUE(start(i)) << windows[i].process.err();
    LoopbackClient c(windows[i].port);
    ASSERT_TRUE(c.connected());
    const nlohmann::json state = wait_for_word(c, "SAVES SHARED", 30);
    EXPECT_EQ(state["toast"]["title"], "SAVES SHARED") << state.dump();
    EXPECT_EQ(state["toast"]["body"], "Another window uses this game's save slots: they may change under this one.");
    EXPECT_EQ(count(windows[i].process.err(), told_err), 1u) << windows[i].process.err();
  }
  for (int i : {2, 1}) {
    windows[i].process.terminate();
    EXPECT_EQ(windows[i].process.wait(), 0) << windows[i].process.err();
  }
  EXPECT_EQ(windows[0].process.err().find("another copy"), std::string::npos) << windows[0].process.err();
  // A window alone after them all is told nothing.
  const WinResult alone = win_run(program, {rom, "--config", s.file("config.ini"), "--exit-after", "3"},
                                  win_environment({}), s.dir);
  EXPECT_EQ(alone.code, 0) << alone.err;
  EXPECT_EQ(alone.err.find("another copy"), std::string::npos) << alone.err;
  // The lock that told them is gone with the last of them: the saves folder
  // keeps only saves.
  for (const auto& entry : std::filesystem::directory_iterator(s.file("saves")))
    ADD_FAILURE() << "left in the saves folder: " << entry.path();
}

}  // namespace

// A word the start-up has for the player reaches the status line whole: its
// title, its text with the file's name however long the path.
TEST(WindowWords, TheStartsWordsReachTheStatusLineWhole) {
  for (const char* built : {"standin_bios.bin", "swap.bin"})
    ASSERT_TRUE(std::filesystem::exists(fds_file(built))) << "not built: " << fds_file(built);
  const std::vector<uint8_t> image = build_disk(two_sided_disk(read_binary(fds_file("swap.bin"))));
  const struct {
    const char* name;
    std::string file;
    std::vector<uint8_t> bytes;
    std::string title, body;
    std::vector<uint8_t> patch = {};  // given as --fds-import-ips when not empty
  } cases[] = {
      {"a side counted, not held", "disk.fds",
       [&] {
         std::vector<uint8_t> b = image;
         b[4] = 3;
         return b;
       }(),
       "SHORT DISK IMAGE",
       "disk.fds: the header counts 3 sides, but the file holds 2 whole sides; what is missing (65500 bytes) reads "
       "as blank disk"},
      {"a long name, a side cut", std::string(240, 'd') + ".fds",
       std::vector<uint8_t>(image.begin(), image.begin() + 16 + 65500 + 1000), "SHORT DISK IMAGE",
       std::string(240, 'd') +
           ".fds: the header counts 2 sides, but the file holds 1 whole side and 1000 of the 65500 bytes of side 1B; "
           "what is missing (64500 bytes) reads as blank disk"},
      {"a side held, not counted", "disk.fds",
       [&] {
         std::vector<uint8_t> b = image;
         b[4] = 1;
         return b;
       }(),
       "LONG DISK IMAGE",
       "disk.fds: the header counts 1 side, but the file holds 65500 more bytes after it (1 whole side); they are "
       "not loaded"},
      {"a patch reaching past the sides", "disk.fds", image, "PATCH PART UNUSED",
       "p.ips: 4 bytes of it lie past the disk's 2 sides (from offset 131016) and were not applied",
       {'P', 'A', 'T', 'C', 'H', 0x03, 0x0D, 0x40, 0x00, 0x04, 1, 2, 3, 4, 'E', 'O', 'F'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WinScratch s;
    // A long folder above the game, so that its path alone fills a line.
    const std::string folder = s.file(std::string(200, 'f') + "/" + std::string(200, 'g'));
    std::filesystem::create_directories(folder);
    const std::string game = folder + "/" + c.file;
    write_binary(game, c.bytes);
    std::vector<std::string> args = {game, "--fds-bios", fds_file("standin_bios.bin"), "--save-file",
                                     s.file("disk.fdssave"), "--config", s.file("config.ini"), "--exit-after", "36000"};
    if (!c.patch.empty()) {
      write_binary(s.file("p.ips"), c.patch);
      args.insert(args.end(), {"--fds-import-ips", s.file("p.ips")});
    }
    const int port = win_free_port();
    args.insert(args.end(), {"--tcp", std::to_string(port)});
    WinProcess p;
    ASSERT_TRUE(p.start(win_program("cyc_interp"), args, win_environment({}), s.dir));
    for (int i = 0; i < 600 && p.out().find("[cyc tcp] listening") == std::string::npos && p.running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    LoopbackClient client(port);
    ASSERT_TRUE(client.connected()) << p.out() << p.err();
    const nlohmann::json state = wait_for_word(client, c.title, 30);
    EXPECT_EQ(state["toast"]["title"], c.title) << state.dump();
    EXPECT_EQ(state["toast"]["body"], c.body) << state.dump();
    // The terminal's line keeps the whole path.
    const std::string told = c.patch.empty() ? "fds: " + game + ": " : "--fds-import-ips " + s.file("p.ips") + ": ";
    EXPECT_NE(p.err().find(told), std::string::npos) << p.err();
    call(client, "\"cmd\":\"quit\"");
    EXPECT_EQ(p.wait(), 0) << p.err();
  }
}

// A disk save that fails in play is told on screen at once, with what failed
// and why: the player would otherwise learn it only from the terminal. Every
// temporary name the program's writer may use is taken, so each try fails.
TEST(WindowWords, ADiskSaveThatFailsInPlayIsToldOnScreen) {
  for (const char* built : {"standin_bios.bin", "swap_write.bin"})
    ASSERT_TRUE(std::filesystem::exists(fds_file(built))) << "not built: " << fds_file(built);
  WinScratch s;
  // The test disk asks for its other side and writes to both: the helper swaps.
  write_binary(s.file("disk.fds"), build_disk(two_sided_disk(read_binary(fds_file("swap_write.bin")))));
  win_write_file(s.file("config.ini"), "[FDS]\nAutoSwap = on\n");
  const std::string save = s.file("disk.fdssave");
  const int port = win_free_port();
  WinProcess p;
  ASSERT_TRUE(p.start(win_program("cyc_interp"),
                      {s.file("disk.fds"), "--fds-bios", fds_file("standin_bios.bin"), "--save-file", save,
                       "--config", s.file("config.ini"), "--exit-after", "100000", "--tcp", std::to_string(port)},
                      win_environment({}), s.dir, 120));
  long pid = 0;
  for (int i = 0; i < 600 && (pid = p.program_pid()) <= 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GT(pid, 0);
  for (int n = 0; n < 100; ++n)
    win_write_file(save + ".cyctmp-" + std::to_string(pid) + "-" + std::to_string(n), "");
  for (int i = 0; i < 600 && p.out().find("[cyc tcp] listening") == std::string::npos && p.running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  LoopbackClient client(port);
  ASSERT_TRUE(client.connected()) << p.out() << p.err();
  const nlohmann::json state = wait_for_word(client, "DISK NOT SAVED", 90);
  EXPECT_EQ(state["toast"]["title"], "DISK NOT SAVED") << state.dump() << p.err();
  EXPECT_EQ(state["toast"]["body"], "cannot write disk.fdssave (File exists); there is no previous file; the disk's "
                                    "writes wait in memory for the next try (folder: " + s.dir + ")")
      << state.dump();
  // A later try that works takes the word back at once.
  for (int n = 0; n < 100; ++n)
    std::filesystem::remove(save + ".cyctmp-" + std::to_string(pid) + "-" + std::to_string(n));
  const nlohmann::json saved = wait_for_word(client, "DISK SAVED", 90);
  EXPECT_EQ(saved["toast"]["body"], "disk.fdssave written: the disk's writes are kept") << saved.dump();
  call(client, "\"cmd\":\"quit\"");
  EXPECT_EQ(p.wait(), 0) << p.err();
}

// Every notice the start has reaches the screen, one after the other: a
// cartridge whose header marks a battery its board cannot keep, started with
// no sound device, says both NO SAVE KEPT and NO SOUND DEVICE (the second once
// the first has had its time on the window's clock, which the test drives).
TEST(WindowWords, EveryStartNoticeIsShownInTurn) {
  const std::string rom = cyc_testrom_path(kButtons);
  CYC_REQUIRE_TESTROM(rom);
  WinScratch s;
  std::vector<uint8_t> image = read_binary(rom);
  ASSERT_GT(image.size(), 16u);
  image[6] |= 0x02;  // the battery mark on NROM, which keeps no memory
  write_binary(s.file("game.nes"), image);
  const std::string clock = s.file("clock");
  win_write_file(clock, "100000\n");
  const int port = win_free_port();
  WinProcess p;
  ASSERT_TRUE(p.start(win_program("cyc_interp_test_clock"),
                      {s.file("game.nes"), "--config", s.file("config.ini"), "--exit-after", "100000", "--tcp",
                       std::to_string(port)},
                      win_environment({"SDL_AUDIODRIVER=no-such-driver", "CYC_TEST_CLOCK=" + clock}), s.dir));
  for (int i = 0; i < 600 && p.out().find("[cyc tcp] listening") == std::string::npos && p.running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  LoopbackClient c(port);
  ASSERT_TRUE(c.connected()) << p.out() << p.err();
  nlohmann::json state = wait_for_word(c, "NO SAVE KEPT", 60);
  ASSERT_TRUE(state.is_object()) << p.err();
  EXPECT_EQ(state["toast"]["title"], "NO SAVE KEPT") << state.dump() << p.err();
  // Each notice keeps the screen for its time, then the next one shows.
  win_write_file(clock, "109000\n");
  state = wait_for_word(c, "NO SOUND DEVICE", 60);
  ASSERT_TRUE(state.is_object()) << p.err();
  EXPECT_EQ(state["toast"]["title"], "NO SOUND DEVICE") << state.dump() << p.err();
  EXPECT_EQ(state["toast"]["body"], "The game runs without sound.");
  win_write_file(clock, "118000\n");
  state = wait_for_word(c, "", 60);
  ASSERT_TRUE(state.is_object()) << p.err();
  EXPECT_EQ(state["toast"]["visible"], false) << state.dump();
  call(c, "\"cmd\":\"quit\"");
  EXPECT_EQ(p.wait(), 0) << p.err();
}

// A settings file in a folder that does not exist can never be written: the
// player is told so on screen at start, and each change made in the menu by a
// client (the route whose write waits for the window) is told it is not kept,
// never left unsaid while the menu had said "Saved".
TEST(WindowWords, ASettingsFileThatCannotBeWrittenIsToldAtStartAndAtEachChange) {
  WinScratch s;
  const std::string config = s.file("nodir/x.ini");
  const std::string clock = s.file("clock");
  win_write_file(clock, "100000\n");
  const int port = win_free_port();
  WinProcess p;
  ASSERT_TRUE(p.start(win_program("cyc_interp_test_clock"),
                      {std::string(CYC_BINARY_DIR) + "/demo/demo.nes", "--config", config, "--exit-after", "100000",
                       "--tcp", std::to_string(port)},
                      win_environment({"CYC_TEST_CLOCK=" + clock}), s.dir));
  for (int i = 0; i < 600 && p.out().find("[cyc tcp] listening") == std::string::npos && p.running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  LoopbackClient c(port);
  ASSERT_TRUE(c.connected()) << p.out() << p.err();
  nlohmann::json state = wait_for_word(c, "NOT SAVED", 60);
  EXPECT_EQ(state["toast"]["title"], "NOT SAVED") << state.dump() << p.err();
  EXPECT_EQ(state["toast"]["body"],
            "x.ini cannot be written (its folder does not exist): changes made in this session will not be kept")
      << state.dump();
  // The start's word has had its time; then Display > Integer scaling, three
  // presses in a row, each told.
  win_write_file(clock, "109000\n");
  state = wait_for_word(c, "", 60);
  EXPECT_EQ(state["toast"]["visible"], false) << state.dump();
  for (const char* step : {"\"open\":true", "\"nav\":\"down\"", "\"nav\":\"accept\""})
    ASSERT_EQ(call(c, std::string("\"cmd\":\"menu\",") + step)["ok"], true) << step;
  for (int press = 0; press < 3; ++press) {
    SCOPED_TRACE(press);
    ASSERT_EQ(call(c, "\"cmd\":\"menu\",\"nav\":\"accept\"")["ok"], true);
    state = wait_for_word(c, "NOT SAVED", 60);
    EXPECT_EQ(state["toast"]["title"], "NOT SAVED") << state.dump() << p.err();
    EXPECT_EQ(state["toast"]["body"], "x.ini cannot be written (its folder does not exist)") << state.dump();
    // Taken off by the next moment of the window's clock.
    win_write_file(clock, std::to_string(120000 + press * 10000) + "\n");
    state = wait_for_word(c, "", 60);
    EXPECT_EQ(state["toast"]["visible"], false) << state.dump();
  }
  call(c, "\"cmd\":\"quit\"");
  EXPECT_EQ(p.wait(), 0) << p.err();
  EXPECT_FALSE(std::filesystem::exists(s.file("nodir")));
}
