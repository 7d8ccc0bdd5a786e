// The desktop going away under a window session (a logout, a desktop crash:
// the X server ends) ends the session as its close button does, whatever the
// window was doing: the battery save holds what was played, with its owner
// record, config.ini is written, the reason is said on stderr and in the
// session log (that it is ending at once, that it ended once the saves are
// written), and no thread takes the program down on its way out.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "driver/cartridges.h"
#include "window/window_process.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMarker = 0xAB;
const char kEnded[] = ": the session ended as if the window were closed";

// Whether the file is a whole PNG: its last chunk is IEND.
bool whole_png(const std::string& bytes) {
  return bytes.size() > 20 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 &&
         bytes.compare(bytes.size() - 8, 4, "IEND") == 0;
}

std::string session_logs(const std::string& folder) {
  std::string all;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.path().extension() == ".log") all += win_read_file(e.path().string());
  return all;
}

// The whole line of text that holds what.
std::string line_with(const std::string& text, const std::string& what) {
  const size_t at = text.find(what);
  if (at == std::string::npos) return "";
  const size_t start = text.rfind('\n', at) + 1;  // 0 without a newline before it
  return text.substr(start, text.find('\n', at) - start);
}

// Waits until the machine stops running frames (the save-state panel pauses it).
bool machine_paused(WinXSession& x) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
    const int64_t before = x.frame();
    WinXSession::pause(300);
    if (before >= 0 && x.frame() == before) return true;
  }
  return false;
}

struct Moment {
  const char* name;
  const char* program;  // cyc_interp plays the battery cartridge; cinderfist2 its own (no battery)
  int sig;              // how the X server ends
  bool old_xlib;        // as with libX11 before 1.8: the session ends from Xlib's handler
  std::function<void(WinXSession&)> reach;  // what the window is doing when the display goes
  bool shot = false;                        // a screenshot is being written then
  bool replay = false;
};

}  // namespace

TEST(WindowDisplayLoss, TheSessionEndsAsClosingDoesWhateverTheWindowWasDoing) {
  if (!win_tool_exists("Xvfb") || !win_tool_exists("xdotool")) GTEST_SKIP() << "Xvfb and xdotool are needed";
  auto playing = [](WinXSession&) {};
  auto menu = [](WinXSession& x) {
    x.tap("Escape");
    ASSERT_TRUE(x.wait_for_output("menu open", 20)) << x.game().out();
  };
  auto states = [](WinXSession& x) {
    x.tap("F7");
    ASSERT_TRUE(machine_paused(x)) << "the save-state panel did not open";
  };
  // A state holding the marker loaded over other bytes: the loaded ones are kept.
  auto state_load = [](WinXSession& x) {
    ASSERT_NE(x.call("\"cmd\":\"save_state\",\"path\":\"kept.cycstate\"").find("\"ok\":true"), std::string::npos);
    ASSERT_NE(x.call("\"cmd\":\"write_ram\",\"addr\":24576,\"val\":17").find("\"ok\":true"), std::string::npos);
    ASSERT_NE(x.call("\"cmd\":\"load_state\",\"path\":\"kept.cycstate\"").find("\"ok\":true"), std::string::npos);
  };
  // The writer holds the picture for a while: the display goes while it writes.
  // Two frames after the key: a pass has read it, well inside the writer's hold.
  auto screenshot = [](WinXSession& x) {
    x.tap("F12", 150, 0);
    ASSERT_GE(x.wait_frames(2), 0) << "the window stopped running frames";
  };
  const Moment moments[] = {
      {"playing", "cyc_interp", SIGTERM, false, playing},
      {"playing, the server killed outright", "cyc_interp", SIGKILL, false, playing},
      {"menu open", "cyc_interp", SIGTERM, false, menu},
      {"save-state panel open", "cyc_interp", SIGTERM, false, states},
      {"a state just loaded", "cyc_interp", SIGKILL, false, state_load},
      {"a screenshot being written", "cyc_interp", SIGTERM, false, screenshot, true, true},
      {"playing, old libX11", "cyc_interp", SIGKILL, true, playing, false, true},
      {"a screenshot being written, old libX11", "cyc_interp", SIGTERM, true, screenshot, true},
      {"the game, playing", "cinderfist2", SIGTERM, false, playing},
  };
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.name);
    WinScratch s;
    const bool battery = std::string(m.program) == "cyc_interp";
    // The program in the scratch folder: its saves/, qa_output/ and diagnostics/ stay there.
    std::error_code ec;
    fs::create_hard_link(win_program(m.program), s.file(m.program), ec);
    if (ec) fs::copy_file(win_program(m.program), s.file(m.program));
    win_write_file(s.file("game.nes"), battery_cartridge(0x42));
    const std::string rom = battery ? s.file("game.nes") : std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
    WinXSession x;
    x.use_program(s.file(m.program));
    std::vector<std::string> env;
    if (m.shot) env.push_back("BRASSLYRE_WRITER_TEST_STALL_MS=1500");
    if (m.old_xlib) env.push_back("BRASSLYRE_X_TEST_OLD_XLIB=1");
    if (m.replay) env.insert(env.end(), {"BRASSLYRE_REPLAY_RECORD=1", "BRASSLYRE_REPLAY_DIR=" + s.file("replays")});
    x.use_environment(env);
    std::string why;
    ASSERT_TRUE(x.open(s, rom, battery ? "game" : "Cinderfist Duo 2.*", {"--exit-after", "100000000"}, &why)) << why;
    if (battery) {
      ASSERT_NE(x.call("\"cmd\":\"write_ram\",\"addr\":24576,\"val\":" + std::to_string(kMarker)).find("\"ok\":true"),
                std::string::npos);
    }
    // Written again at the end, as when the window is closed.
    fs::remove(s.file("config.ini"));
    m.reach(x);
    if (HasFatalFailure()) return;
    x.stop_display(m.sig);
    const int code = x.game().wait();
    const std::string err = x.game().err();

    EXPECT_EQ(code, 0) << err;
    EXPECT_EQ(err.find("terminate called"), std::string::npos) << err;
    const std::string line = line_with(err, kEnded);
    EXPECT_NE(line.find("the X display :"), std::string::npos) << err;
    // Said at once that it ends, and that it ended only by the end of the
    // run, once the saves are written.
    const size_t ending = err.find(": the session is ending as if the window were closed");
    EXPECT_NE(ending, std::string::npos) << err;
    EXPECT_LT(ending, err.find(kEnded)) << err;
    if (!line.empty()) {
      EXPECT_NE(session_logs(s.file("diagnostics")).find(line), std::string::npos) << "the session log does not say it";
    }
    EXPECT_TRUE(fs::exists(s.file("config.ini"))) << err;
    if (battery) {
      const std::string save = win_read_file(s.file("saves/game.sav"));
      EXPECT_TRUE(save.size() == 8192 && static_cast<uint8_t>(save[0]) == kMarker)
          << "the save holds " << save.size() << " bytes, not what was played";
      EXPECT_NE(win_read_file(s.file("saves/game.sav.owner")).find("cartridge-sha256 = "), std::string::npos);
    }
    if (m.shot) {
      EXPECT_TRUE(whole_png(win_read_file(s.file("cyc_shot_0000.png")))) << err;
    }
    if (m.replay) {
      EXPECT_NE(x.game().out().find("[replay] "), std::string::npos) << "the replay was not ended";
    }
  }
}

namespace {

// The window system closing the window (a window manager's close, xdotool
// windowclose) destroys it under the program: the session ends as the close
// button ends it, with its saves, exit 0 and its result lines on stdout.
TEST(WindowDisplayLoss, AWindowClosedByTheWindowSystemEndsWithItsResultLines) {
  if (!win_tool_exists("Xvfb") || !win_tool_exists("xdotool")) GTEST_SKIP() << "Xvfb and xdotool are needed";
  for (const std::vector<std::string>& how :
       std::vector<std::vector<std::string>>{{}, {"--uncapped"}}) {
    SCOPED_TRACE(how.empty() ? "paced" : how[0]);
    WinScratch s;
    win_write_file(s.file("game.nes"), battery_cartridge(0x42));
    WinXSession x;
    std::vector<std::string> args = {"--exit-after", "100000000"};
    args.insert(args.end(), how.begin(), how.end());
    std::string why;
    ASSERT_TRUE(x.open(s, s.file("game.nes"), "game", args, &why)) << why;
    x.xdo("windowclose " + x.window_id());
    const int code = x.game().wait();
    const std::string out = x.game().out();
    EXPECT_EQ(code, 0) << x.game().err();
    EXPECT_NE(out.find("native_intervals: cycles="), std::string::npos) << out << x.game().err();
    EXPECT_EQ(out.find("window benchmark: ppu=") != std::string::npos, !how.empty()) << out;
    EXPECT_TRUE(fs::exists(s.file("saves/game.sav"))) << x.game().err();
  }
}

}  // namespace

// A display that stops answering (the X server stopped, as a hung compositor
// or a frozen remote desktop is) holds the window inside a call to it, and
// may never answer again: a stop signal still writes the battery save, as
// the last whole frame left it, and ends the session, with the display
// still stopped. Before the window exists (the X server stopped before the
// program asks it for one), the signal ends the start as well.
TEST(WindowDisplayLoss, AStopSignalEndsTheSessionWithItsSavesWhileTheDisplayDoesNotAnswer) {
  if (!win_tool_exists("Xvfb") || !win_tool_exists("xdotool")) GTEST_SKIP() << "Xvfb and xdotool are needed";
  // With a picture asked of the session's end (--present-out), which the held
  // display keeps it from writing: the save is written all the same, the
  // picture is named as not written, and the run does not end with 0. With a
  // replay recorded: its writer finishes what was queued and closes the
  // segment, and the line says at which frame the replay was cut.
  enum Extra { kNone, kPicture, kReplay };
  for (const Extra extra : {kNone, kPicture, kReplay}) {
    const bool picture = extra == kPicture;
    SCOPED_TRACE(picture ? "playing, with a last picture to write" : extra == kReplay ? "playing, recorded" : "playing");
    WinScratch s;
    std::error_code ec;
    fs::create_hard_link(win_program("cyc_interp"), s.file("cyc_interp"), ec);
    if (ec) fs::copy_file(win_program("cyc_interp"), s.file("cyc_interp"));
    win_write_file(s.file("game.nes"), battery_cartridge(0x42));
    WinXSession x;
    x.use_program(s.file("cyc_interp"));
    if (extra == kReplay) x.use_environment({"BRASSLYRE_REPLAY_RECORD=1", "BRASSLYRE_REPLAY_DIR=" + s.file("replays")});
    std::vector<std::string> args = {"--exit-after", "100000000"};
    if (picture) args.insert(args.end(), {"--present-out", s.file("last.png")});
    std::string why;
    ASSERT_TRUE(x.open(s, s.file("game.nes"), "game", args, &why, 120)) << why;
    ASSERT_NE(x.call("\"cmd\":\"write_ram\",\"addr\":24576,\"val\":" + std::to_string(kMarker)).find("\"ok\":true"),
              std::string::npos);
    // A whole frame holds it.
    ASSERT_GE(x.wait_frames(2), 0);
    x.signal_display(SIGSTOP);
    x.game().terminate();
    const int code = x.game().wait();
    const std::string err = x.game().err();
    x.signal_display(SIGCONT);
    EXPECT_EQ(code, picture ? 2 : 0) << "held by the display (124: ended by the test's timeout)\n" << err;
    // Its result lines too, as every window run prints them.
    EXPECT_NE(x.game().out().find("native_intervals: cycles="), std::string::npos) << x.game().out();
    const std::string save = win_read_file(s.file("saves/game.sav"));
    EXPECT_TRUE(save.size() == 8192 && static_cast<uint8_t>(save[0]) == kMarker)
        << "the save holds " << save.size() << " bytes, not what was played\n" << err;
    EXPECT_NE(win_read_file(s.file("saves/game.sav.owner")).find("cartridge-sha256 = "), std::string::npos);
    const std::string unwritten = picture ? "; not written: the picture " + s.file("last.png") : "";
    const std::string said = "SIGTERM: the session did not end within 5 seconds (held by a display, a driver or a "
                             "disk that does not answer); its saves were written from its last whole frame" + unwritten;
    if (extra != kReplay) {
      EXPECT_NE(err.find(said + ", and it ended\n"), std::string::npos) << err;
      continue;
    }
    const std::string cut = said + "; its replay was cut at frame ";
    const size_t at = err.find(cut);
    ASSERT_NE(at, std::string::npos) << err;
    const std::string frame = err.substr(at + cut.size(), err.find(',', at + cut.size()) - at - cut.size());
    EXPECT_EQ(err.find(", and it ended\n", at), at + cut.size() + frame.size()) << err;
    // The segment holds every frame up to that one, its last line that frame's.
    std::string newest;  // the segments are numbered
    for (const auto& e : fs::recursive_directory_iterator(s.file("replays")))
      if (e.path().extension() == ".cycreplay" && e.path().string() > newest) newest = e.path().string();
    const std::string segment = win_read_file(newest);
    ASSERT_FALSE(segment.empty()) << "no replay segment";
    const size_t last = segment.rfind('\n', segment.size() - 2) + 1;
    EXPECT_EQ(segment.substr(last, 3 + frame.size()), "H " + frame + " ") << segment.substr(last);
  }
  {
    SCOPED_TRACE("before the window exists");
    WinScratch s;
    win_write_file(s.file("game.nes"), battery_cartridge(0x42));
    WinXServer x;
    ASSERT_TRUE(x.start());
    kill(x.pid(), SIGSTOP);
    WinProcess p;
    ASSERT_TRUE(p.start(win_program("cyc_interp"), {s.file("game.nes"), "--config", s.file("config.ini")},
                        win_environment({"DISPLAY=" + x.display(), "SDL_VIDEODRIVER=x11"}), s.dir, 120));
    // Powered on: next it asks the display for its window.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (p.out().find("ppu: implementation=") == std::string::npos && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(p.out().find("ppu: implementation="), std::string::npos) << p.err();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    p.terminate();
    const int code = p.wait();
    kill(x.pid(), SIGCONT);
    EXPECT_EQ(code, 0) << "held by the display (124: ended by the test's timeout)\n" << p.err();
    EXPECT_NE(p.err().find("with nothing to save\n"), std::string::npos) << p.err();
  }
}

// The display stops answering during a session, a stop signal comes, and the
// display answers again just before the held end's bound: the session closes
// late. One thread ends the program and says how, never two: the session's
// own end, or (under load, its end coming after the bound) the held end; the
// save holds what was played either way.
TEST(WindowDisplayLoss, ADisplayBackJustBeforeTheBoundEndsTheSessionOnce) {
  if (!win_tool_exists("Xvfb") || !win_tool_exists("xdotool")) GTEST_SKIP() << "Xvfb and xdotool are needed";
  WinScratch s;
  win_write_file(s.file("game.nes"), battery_cartridge(0x42));
  WinXSession x;
  std::string why;
  ASSERT_TRUE(x.open(s, s.file("game.nes"), "game", {"--exit-after", "100000000"}, &why, 120)) << why;
  ASSERT_NE(x.call("\"cmd\":\"write_ram\",\"addr\":24576,\"val\":" + std::to_string(kMarker)).find("\"ok\":true"),
            std::string::npos);
  ASSERT_GE(x.wait_frames(2), 0);
  x.signal_display(SIGSTOP);
  x.game().terminate();
  std::this_thread::sleep_for(std::chrono::milliseconds(4800));
  x.signal_display(SIGCONT);
  const int code = x.game().wait();
  const std::string err = x.game().err();
  EXPECT_EQ(code, 0) << err;
  const bool by_end = err.find(std::string("SIGTERM") + kEnded) != std::string::npos;
  const bool by_held_end = err.find("within 5 seconds") != std::string::npos;
  EXPECT_NE(by_end, by_held_end) << "one account of the end, not " << (by_end ? "two" : "none") << "\n" << err;
  const std::string save = win_read_file(s.file("saves/game.sav"));
  EXPECT_TRUE(save.size() == 8192 && static_cast<uint8_t>(save[0]) == kMarker)
      << "the save holds " << save.size() << " bytes, not what was played\n" << err;
}
