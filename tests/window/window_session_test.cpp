// Whole window sessions of the built programs under SDL's dummy video driver:
// what the window shows and plays equals the headless run of the same input.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "support/long_folder.h"
#include "support/readme_text.h"
#include "support/testroms.h"
#include "window/window_process.h"

namespace {

const char kButtons[] = "read_joy3/test_buttons.nes";

// The samples of a WAV file written by --wav-out (44-byte header).
std::vector<int16_t> wav_samples(const std::string& bytes) {
  std::vector<int16_t> v;
  for (size_t i = 44; i + 1 < bytes.size(); i += 2)
    v.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  return v;
}

std::vector<int16_t> raw_samples(const std::string& bytes) {
  std::vector<int16_t> v(bytes.size() / 2);
  std::memcpy(v.data(), bytes.data(), v.size() * 2);
  return v;
}

// The disk driver also writes silence while the queue runs dry, so both
// streams are compared without their zero samples.
std::vector<int16_t> without_zeros(std::vector<int16_t> v) {
  v.erase(std::remove(v.begin(), v.end(), 0), v.end());
  return v;
}

// Whether played (without its zeros) is expected with whole blocks left out:
// the window drops a pass's block when the device's queue is full, and a
// block holds at least `block` samples of expected (zeros included), so
// where played skips ahead, at least that many samples of expected lie
// between the kept samples on either side of the gap. The end may be cut
// anywhere (dropped, or still in flight). Counts the gaps in *gaps; on a
// mismatch says where played has no explanation.
class DroppedBlocks {
 public:
  DroppedBlocks(const std::vector<int16_t>& played, const std::vector<int16_t>& expected, size_t block)
      : played_(played), block_(block) {
    for (size_t i = 0; i < expected.size(); i++) {
      if (!expected[i]) continue;
      places_[expected[i]].push_back(kept_.size());
      kept_.push_back({i, expected[i]});
    }
  }

  bool explained(int* gaps, std::string* why) {
    *gaps = 0;
    if (played_.empty()) return true;
    for (const size_t m : places_[played_[0]]) {
      if (m > 0 && kept_[m].at < block_) continue;
      *gaps = m > 0;
      if (from(0, m, gaps)) return true;
    }
    *gaps = 0;
    *why = "played sample " + std::to_string(worst_) + " of " + std::to_string(played_.size()) + " (" +
           std::to_string(played_[worst_]) + ") follows no whole dropped block";
    return false;
  }

 private:
  struct Sample {
    size_t at;
    int16_t value;
  };

  // Whether played from k on follows expected from its kept sample m on,
  // with gaps of whole blocks.
  bool from(size_t k, size_t m, int* gaps) {
    if (!visited_.insert({k, m}).second) return false;
    size_t t = 0;
    while (k + t < played_.size() && m + t < kept_.size() && played_[k + t] == kept_[m + t].value) t++;
    if (k + t == played_.size()) return true;
    worst_ = std::max(worst_, k + t);
    // The gap begins where the match ends, or a few samples before it when
    // those matched by chance.
    for (size_t u = t; u >= 1 && u + 32 >= t; u--) {
      const size_t after = kept_[m + u - 1].at + block_;
      for (const size_t n : places_[played_[k + u]]) {
        if (kept_[n].at <= after) continue;
        ++*gaps;
        if (from(k + u, n, gaps)) return true;
        --*gaps;
      }
    }
    return false;
  }

  const std::vector<int16_t>& played_;
  std::vector<Sample> kept_;  // expected's samples other than zero, with their places
  std::map<int16_t, std::vector<size_t>> places_;  // where in kept_ each value is
  size_t block_;
  size_t worst_ = 0;  // the furthest played sample reached
  std::set<std::pair<size_t, size_t>> visited_;
};

}  // namespace

TEST(WindowSession, PresentOutAtScaleOneEqualsHeadlessScreenshots) {
  const std::string rom = cyc_testrom_path(kButtons);
  CYC_REQUIRE_TESTROM(rom);
  WinScratch s;
  win_write_file(s.file("in.txt"), "20 A\n30 -\n");
  std::vector<std::string> args = {rom, "--config", s.file("config.ini"), "--scale", "1", "--exit-after", "40",
                                   "--present-out", s.file("win.png"), "--present-every", "10", "--window-input",
                                   s.file("in.txt")};
  WinResult w = win_run(win_program("cyc_interp"), args, win_environment({}), s.dir);
  ASSERT_EQ(w.code, 0) << w.err;
  WinResult h = win_run(win_program("cyc_interp"),
                        {rom, "--frames", "40", "--screenshot", s.file("head.png"), "--shot-every", "10", "--input",
                         s.file("in.txt")},
                        win_environment({}), s.dir);
  ASSERT_EQ(h.code, 0) << h.err;
  // Both number a picture after the frame it shows, from 0: the same names
  // hold the same pictures.
  for (int frame : {0, 10, 20, 30}) {
    char win_name[32], head_name[32];
    std::snprintf(win_name, sizeof win_name, "win_%05d.png", frame);
    std::snprintf(head_name, sizeof head_name, "head_%05d.png", frame);
    const std::string a = win_read_file(s.file(win_name)), b = win_read_file(s.file(head_name));
    ASSERT_FALSE(a.empty()) << win_name << "\n" << w.out << w.err;
    EXPECT_TRUE(a == b) << win_name << " differs from " << head_name;
  }
  for (const char* never : {"win_00001.png", "win_00040.png", "win_00041.png"})
    EXPECT_FALSE(std::filesystem::exists(s.file(never))) << never;
}

TEST(WindowSession, ExitAfterZeroStopsAfterTheFirstPass) {
  const std::string rom = cyc_testrom_path(kButtons);
  CYC_REQUIRE_TESTROM(rom);
  WinScratch s;
  WinResult w = win_run(win_program("cyc_interp"),
                        {rom, "--config", s.file("config.ini"), "--exit-after", "0", "--present-out",
                         s.file("p.png"), "--present-every", "1"},
                        win_environment({}), s.dir);
  ASSERT_EQ(w.code, 0) << w.err;
  EXPECT_TRUE(std::filesystem::exists(s.file("p_00000.png")));
  EXPECT_FALSE(std::filesystem::exists(s.file("p_00001.png")));
  // docs/command-line.md says what 0 does, not just "stop after N frames".
  EXPECT_NE(cyc_doc_words("docs/command-line.md").find("Stop after N frames. 0 stops after the first, as 1 does"),
            std::string::npos);
}

TEST(WindowSession, QueuedSoundEqualsHeadlessWavOutScaledByVolumeAndSilentWhileFastForwarding) {
  const std::string rom = cyc_testrom_path("apu_test/rom_singles/1-len_ctr.nes");
  CYC_REQUIRE_TESTROM(rom);
  WinScratch s;
  WinResult h = win_run(win_program("cyc_interp"), {rom, "--frames", "90", "--wav-out", s.file("head.wav")},
                        win_environment({}), s.dir);
  ASSERT_EQ(h.code, 0) << h.err;
  const auto head = wav_samples(win_read_file(s.file("head.wav")));
  struct Case {
    const char* name;
    int volume;
    const char* pad;  // virtual controller file, or null
    int delay_ms;     // the disk driver's time per buffer
  };
  // The fast-forward shortcut's default controller input is the right trigger.
  // The disk driver takes a buffer every SDL_DISKAUDIODELAY ms: 2 ms is much
  // faster than real time, yet a loaded machine may starve its thread and
  // the 100 ms cap then drops blocks; at 500 ms (a twentieth of real time)
  // the cap drops for certain.
  const Case cases[] = {{"full", 100, nullptr, 2},
                        {"half", 50, nullptr, 2},
                        {"fast", 100, "0 righttrigger+\n", 2},
                        {"slow device", 50, nullptr, 500}};
  for (const Case& c : cases) {
    win_write_file(s.file("config.ini"), "[Audio]\nVolume = " + std::to_string(c.volume) + "\n");
    std::vector<std::string> args = {rom, "--config", s.file("config.ini"), "--exit-after", "90"};
    if (c.pad) {
      // Hidden: SDL passes controller input to a window without focus only then.
      win_write_file(s.file("pad.txt"), c.pad);
      args.insert(args.end(), {"--virtual-pad", s.file("pad.txt"), "--hidden"});
    }
    const std::string disk = s.file(std::string(c.name) + ".raw");
    WinResult w = win_run(win_program("cyc_interp"), args,
                          win_environment({"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + disk,
                                           "SDL_DISKAUDIODELAY=" + std::to_string(c.delay_ms)}),
                          s.dir);
    ASSERT_EQ(w.code, 0) << c.name << ": " << w.err;
    std::vector<int16_t> expected = head;
    for (auto& v : expected) v = static_cast<int16_t>(v * c.volume / 100);
    const auto played = without_zeros(raw_samples(win_read_file(disk)));
    if (c.pad) {
      // The trigger is seen from the first pass on: nothing is queued.
      EXPECT_EQ(played.size(), 0u) << c.name;
      continue;
    }
    const size_t sounding = without_zeros(expected).size();
    ASSERT_GT(sounding, 1000u);
    // A pass queues one frame's samples (90 frames were run); a dropped block
    // is taken as at least 7/8 of that.
    int gaps = 0;
    std::string why;
    EXPECT_TRUE(DroppedBlocks(played, expected, head.size() / 90 * 7 / 8).explained(&gaps, &why))
        << c.name << ": " << why;
    if (c.delay_ms > 2) EXPECT_LT(played.size(), sounding) << c.name << ": nothing was dropped";
    // Something to compare: at full speed everything is played.
    else EXPECT_GE(played.size() * 2, sounding) << c.name << ": most of the sound was dropped";
    std::fprintf(stderr, "%s: %zu of %zu samples played, %d gaps\n", c.name, played.size(), sounding, gaps);
  }
}

// No sound, whatever the reason, is said once and the game plays silent.
TEST(WindowSession, WithoutASoundDeviceTheRunGoesOn) {
  WinScratch s;
  const struct {
    const char* why;
    std::vector<std::string> env;
    const char* said;
  } cases[] = {
      // The disk driver cannot open a file in a folder that does not exist.
      {"no device", {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + s.file("no/such/disk.raw")}, "SDL audio: "},
      // SDL's sound cannot even start.
      {"no such driver", {"SDL_AUDIODRIVER=nosuchdriver"}, "nosuchdriver"},
  };
  const std::string rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  for (const auto& c : cases) {
    for (const char* program : {"cyc_interp", "cinderfist2"}) {
      SCOPED_TRACE(std::string(c.why) + ", " + program);
      WinResult w = win_run(win_program(program), {rom, "--config", s.file("config.ini"), "--exit-after", "3"},
                            win_environment(c.env), s.dir);
      EXPECT_EQ(w.code, 0) << w.err;
      const size_t at = w.err.find(" (continuing without sound)\n");
      ASSERT_NE(at, std::string::npos) << w.err;
      EXPECT_EQ(w.err.find(" (continuing without sound)", at + 1), std::string::npos) << "said more than once";
      EXPECT_NE(w.err.rfind(c.said, at), std::string::npos) << w.err;
    }
  }
}

TEST(WindowSession, UncappedRunsPrintTheBenchmarkLines) {
  const std::string rom = cyc_testrom_path(kButtons);
  CYC_REQUIRE_TESTROM(rom);
  WinScratch s;
  WinResult w = win_run(win_program("cyc_interp"),
                        {rom, "--config", s.file("config.ini"), "--uncapped", "--exit-after", "600"},
                        win_environment({}), s.dir);
  ASSERT_EQ(w.code, 0) << w.err;
  EXPECT_NE(w.out.find("window benchmark: ppu="), std::string::npos) << w.out;
  EXPECT_NE(w.out.find(" frames=600 seconds="), std::string::npos) << w.out;
  EXPECT_NE(w.out.find("\nnative_intervals: cycles="), std::string::npos) << w.out;

  WinResult bad = win_run(win_program("cyc_interp"), {rom, "--config", s.file("config.ini"), "--uncapped"},
                          win_environment({}), s.dir);
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.err.find("--uncapped requires a positive --exit-after frame limit\n"), std::string::npos) << bad.err;
}

// Every window run ends with the native-interval counters, hidden or shown,
// paced or uncapped: right after its benchmark line where it has one, as a
// headless run of the same frames prints them right after its summary line.
TEST(WindowSession, EveryRunPrintsTheNativeIntervalCounters) {
  WinScratch s;
  const std::string rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  const std::string counters = "native_intervals: cycles=";
  for (const char* program : {"cyc_interp", "cinderfist2"}) {
    const WinResult h = win_run(win_program(program), {rom, "--headless", "--frames", "30"}, win_environment({}), s.dir);
    ASSERT_EQ(h.code, 0) << h.err;
    const size_t summary = h.out.find("\nmode=");
    ASSERT_NE(summary, std::string::npos) << h.out;
    const size_t headless_at = h.out.find(counters);
    EXPECT_EQ(h.out.find('\n', summary + 1) + 1, headless_at) << h.out;
    const std::string headless_line = h.out.substr(headless_at, h.out.find('\n', headless_at) - headless_at);
    for (const std::vector<std::string>& how : std::vector<std::vector<std::string>>{{"--hidden"}, {}, {"--uncapped"}}) {
      SCOPED_TRACE(std::string(program) + (how.empty() ? " shown" : " " + how[0]));
      std::vector<std::string> args = {rom, "--config", s.file("config.ini"), "--exit-after", "30"};
      args.insert(args.end(), how.begin(), how.end());
      const WinResult w = win_run(win_program(program), args, win_environment({}), s.dir);
      ASSERT_EQ(w.code, 0) << w.err;
      const size_t at = w.out.find("\n" + counters);
      ASSERT_NE(at, std::string::npos) << w.out;
      EXPECT_EQ(w.out.find(counters, at + 2), std::string::npos) << "printed twice\n" << w.out;
      unsigned long long cycles = 0, spans = 0;
      char end = 0;
      EXPECT_EQ(std::sscanf(w.out.c_str() + at + 1, "native_intervals: cycles=%llu spans=%llu%c", &cycles, &spans, &end),
                3)
          << w.out;
      EXPECT_EQ(end, '\n');
      EXPECT_GT(spans, 0u);
      // The same 30 frames from power-on batch the same cycles.
      EXPECT_EQ(w.out.substr(at + 1, headless_line.size() + 1), headless_line + "\n");
      if (how == std::vector<std::string>{"--uncapped"}) {
        const size_t bench = w.out.find("window benchmark: ");
        ASSERT_NE(bench, std::string::npos) << w.out;
        EXPECT_EQ(w.out.find('\n', bench), at) << w.out;
      }
    }
  }
}

// A start refused as every other: exit code 2.
TEST(WindowSession, FailedVideoStartEndsWithTwoAndNoBox) {
  const std::string rom = cyc_testrom_path(kButtons);
  CYC_REQUIRE_TESTROM(rom);
  WinScratch s;
  // SDL cannot start with a video driver it does not have; --hidden keeps the
  // error box away (a box would wait for a click until the timeout).
  WinResult w = win_run(win_program("cyc_interp"), {rom, "--config", s.file("config.ini"), "--exit-after", "3", "--hidden"},
                        win_environment({"SDL_VIDEODRIVER=no-such-driver"}), s.dir, 20);
  EXPECT_EQ(w.code, 2) << w.err;
  EXPECT_NE(w.err.find("SDL initialization failed: "), std::string::npos) << w.err;
}

TEST(WindowSession, VirtualControllerPlaysLikeTheSameHeadlessInput) {
  const std::string rom = cyc_testrom_path(kButtons);
  CYC_REQUIRE_TESTROM(rom);
  WinScratch s;
  // The ROM asks for A, B, Select, Start, Up, Down, Left, Right in turn; the
  // default controller bindings put NES B on the controller's x button.
  const char* pad_names[] = {"a", "x", "back", "start", "dpup", "dpdown", "dpleft", "dpright"};
  const char* script_names[] = {"A", "B", "SELECT", "START", "UP", "DOWN", "LEFT", "RIGHT"};
  std::string pad, script;
  for (int i = 0; i < 8; ++i) {
    const int frame = 60 + 30 * i;
    pad += std::to_string(frame) + " " + pad_names[i] + "\n" + std::to_string(frame + 10) + "\n";
    script += std::to_string(frame) + " " + script_names[i] + "\n" + std::to_string(frame + 10) + " -\n";
  }
  win_write_file(s.file("pad.txt"), pad);
  win_write_file(s.file("in.txt"), script);
  // Hidden: SDL passes controller input to a window without focus only then.
  std::vector<std::string> args = {rom, "--config", s.file("config.ini"), "--scale", "1", "--hidden", "--uncapped",
                                   "--exit-after", "360", "--virtual-pad", s.file("pad.txt"), "--present-out",
                                   s.file("w.png"), "--present-every", "359"};
  WinResult w = win_run(win_program("cyc_interp"), args, win_environment({}), s.dir);
  ASSERT_EQ(w.code, 0) << w.err;
  EXPECT_NE(w.out.find("[cyc input] virtual controller attached (16 steps)\n"), std::string::npos) << w.out;
  // The controller is said once, as it comes, however often the set is opened again.
  const std::string said = "[cyc input] controller 0: Brasslyre virtual controller";
  const size_t first = w.out.find(said);
  EXPECT_NE(first, std::string::npos) << w.out;
  EXPECT_EQ(w.out.find(said, first + 1), std::string::npos) << "said twice:\n" << w.out;
  WinResult h = win_run(win_program("cyc_interp"),
                        {rom, "--frames", "360", "--input", s.file("in.txt"), "--screenshot", s.file("h.png"),
                         "--shot-every", "359"},
                        win_environment({}), s.dir);
  ASSERT_EQ(h.code, 0) << h.err;
  const std::string shown = win_read_file(s.file("w_00359.png"));
  ASSERT_FALSE(shown.empty()) << w.out << w.err;
  EXPECT_TRUE(shown == win_read_file(s.file("h_00359.png"))) << "the window shows another picture than the headless run";
}

TEST(WindowSession, PacingRestartsAfterAStopInsteadOfRacing) {
  const std::string rom = cyc_testrom_path(kButtons);
  CYC_REQUIRE_TESTROM(rom);
  WinScratch s;
  // 120 frames are two seconds at the console's pace; the program is stopped
  // for two seconds in between, as in a debugger.
  WinProcess p;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(p.start(win_program("cyc_interp"), {rom, "--config", s.file("config.ini"), "--exit-after", "120"},
                      win_environment({}), s.dir));
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  ASSERT_TRUE(p.signal_program(SIGSTOP));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ASSERT_TRUE(p.signal_program(SIGCONT));
  EXPECT_EQ(p.wait(), 0) << p.err();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Racing to catch up would end at about two seconds after the stop began;
  // restarting the schedule keeps the full two seconds of play after it.
  EXPECT_GT(seconds, 3.6);
}

TEST(WindowSession, PauseUnfocusedHoldsTheMachineWhileTheWindowHasNoFocus) {
  const std::string rom = cyc_testrom_path(kButtons);
  CYC_REQUIRE_TESTROM(rom);
  WinScratch s;
  // The dummy driver's window never has input focus. VSync on: the software
  // renderer can switch it, and the window says so.
  win_write_file(s.file("config.ini"), "[Display]\nVSync = 1\n");
  WinProcess p;
  ASSERT_TRUE(p.start(win_program("cyc_interp"),
                      {rom, "--config", s.file("config.ini"), "--exit-after", "300", "--pause-unfocused",
                       "--present-out", s.file("p.png"), "--present-every", "1"},
                      win_environment({}), s.dir));
  // The first picture comes once the window is up, which takes a while on a
  // loaded machine; then a second and a half in which a running machine would
  // present about ninety more.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!std::filesystem::exists(s.file("p_00000.png")) && p.running() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(std::filesystem::exists(s.file("p_00000.png"))) << p.err();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  p.terminate();
  p.wait();
  EXPECT_FALSE(std::filesystem::exists(s.file("p_00001.png")));
  EXPECT_NE(p.err().find("vsync available: disabled while fast-forwarding or uncapped\n"), std::string::npos)
      << p.err();
}

// No display and no driver asked for: SDL would fall back to an invisible
// window that nobody can see or close. The run ends with the reason instead.
TEST(WindowSession, NoDisplayEndsWithTheReasonInsteadOfAnInvisibleWindow) {
  const std::string rom = cyc_testrom_path(kButtons);
  CYC_REQUIRE_TESTROM(rom);
  WinScratch s;
  WinProcess p;
  ASSERT_TRUE(p.start(win_program("cyc_interp"), {rom, "--config", s.file("config.ini"), "--exit-after", "60"},
                      win_environment({"SDL_VIDEODRIVER=", "WAYLAND_DISPLAY="}), s.dir, 30));
  EXPECT_EQ(p.wait(), 2) << p.err();
  EXPECT_NE(p.err().find("no display to open a window on"), std::string::npos) << p.err();
}

namespace {

std::string demo_rom() { return std::string(CYC_BINARY_DIR) + "/demo/demo.nes"; }

// The diagnostics log of the one session that wrote into folder.
std::string session_log(const std::string& folder) {
  std::string text;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().rfind("brasslyre-", 0) == 0) text += win_read_file(e.path().string());
  return text;
}

}  // namespace

// --scale sizes this run's window; config.ini keeps the scale the player chose.
TEST(WindowSession, ScaleOptionLastsOneRun) {
  WinScratch s;
  win_write_file(s.file("config.ini"), "[Display]\nWindowScale = 5\n");
  WinResult w = win_run(win_program("cyc_interp"),
                        {demo_rom(), "--config", s.file("config.ini"), "--scale", "2", "--exit-after", "3", "--hidden"},
                        win_environment({}), s.dir);
  ASSERT_EQ(w.code, 0) << w.err;
  const std::string config = win_read_file(s.file("config.ini"));
  EXPECT_NE(config.find("WindowScale = 5\n"), std::string::npos) << config;
  // Beyond the scales the window offers: the largest, and the window says
  // the scale it got on SDL's dummy display of 1024 x 768; 0 or less is no
  // override. Neither is stored.
  for (const char* scale : {"9", "-1"}) {
    w = win_run(win_program("cyc_interp"),
                {demo_rom(), "--config", s.file("config.ini"), "--scale", scale, "--exit-after", "3", "--hidden"},
                win_environment({}), s.dir);
    EXPECT_EQ(w.code, 0) << scale << ": " << w.err;
    EXPECT_EQ(w.err.find("--scale: 9 is more than 8, and 8 does not fit the display (1024x768); the window is 3x\n") !=
                  std::string::npos,
              scale[0] == '9')
        << w.err;
    EXPECT_EQ(w.err.find("--scale") != std::string::npos, scale[0] == '9') << w.err;
    EXPECT_NE(win_read_file(s.file("config.ini")).find("WindowScale = 5\n"), std::string::npos) << scale;
  }
}

// A controller script that cannot run as written stops the start, as a bad
// --window-input does; no frame runs without it.
TEST(WindowSession, VirtualPadFaultsFailTheStart) {
  WinScratch s;
  win_write_file(s.file("fly.txt"), "10 a\n20 jump+fly\n");
  win_write_file(s.file("junk.txt"), "1e3 a\n");
  ASSERT_EQ(mkfifo(s.file("fifo").c_str(), 0600), 0);
  struct Case {
    std::string file, message;
  } cases[] = {
      {s.file("missing.txt"), "--virtual-pad: cannot read " + s.file("missing.txt") + ": No such file or directory\n"},
      {s.file("fifo"), "--virtual-pad: cannot read " + s.file("fifo") + ": is a FIFO\n"},
      {s.file("fly.txt"), s.file("fly.txt") + ":2: unknown controller input jump+fly\n"},
      {s.file("junk.txt"), s.file("junk.txt") + ":1: frame: \"1e3\" is not a whole decimal number (0 or more)\n"},
  };
  for (const Case& c : cases) {
    WinResult w = win_run(win_program("cyc_interp"),
                          {demo_rom(), "--config", s.file("config.ini"), "--exit-after", "30", "--hidden",
                           "--virtual-pad", c.file},
                          win_environment({}), s.dir, 30);
    EXPECT_EQ(w.code, 2) << c.file << "\n" << w.err;
    EXPECT_NE(w.err.find(c.message), std::string::npos) << w.err;
    EXPECT_EQ(w.out.find("virtual controller attached"), std::string::npos) << w.out;
  }
}

// A game file that does not load says which file and why, in the terminal and
// in the error box; only the game, which runs one cartridge, sends the player
// to the launcher for it. The reason never contradicts the hint: an image of
// the disk system's board is told that the disk system starts from disk
// images.
TEST(WindowSession, LoadFailureSaysWhyAndWhatToDo) {
  WinScratch s;
  std::string disk_number = win_read_file(demo_rom());
  disk_number[6] = static_cast<char>((disk_number[6] & 0x0F) | 0x40);  // mapper 20
  disk_number[7] = static_cast<char>((disk_number[7] & 0x0F) | 0x10);
  std::string short_nes2 = win_read_file(demo_rom());
  short_nes2[7] = static_cast<char>((short_nes2[7] & 0xF3) | 0x08);
  short_nes2.pop_back();
  const struct {
    const char* name;
    std::string bytes;  // empty: no file
    std::string why;
  } cases[] = {
      {"missing.nes", "", "No such file or directory"},
      {"disk-number.nes", disk_number,
       "its cartridge (mapper 20, as its header describes it) is not supported: the disk system starts from disk "
       "images"},
      {"short.nes", short_nes2,
       "it is 1 byte shorter than its NES 2.0 header says (a 16-byte header, PRG ROM 128 KiB and CHR ROM 8 KiB "
       "make 139280 bytes)"},
  };
  for (const auto& c : cases) {
    const std::string file = s.file(c.name);
    if (!c.bytes.empty()) win_write_file(file, c.bytes);
    for (const char* program : {"cyc_interp", "cinderfist2"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + program);
      const std::string logs = s.file(std::string("diag-") + program + "-" + c.name);
      WinResult w = win_run(win_program(program), {file, "--config", s.file("config.ini"), "--hidden"},
                            win_environment({"BRASSLYRE_DIAGNOSTICS_DIR=" + logs}), s.dir, 30);
      EXPECT_EQ(w.code, 2);
      EXPECT_NE(w.err.find("cannot load selected ROM " + file + ": " + c.why + "\n"), std::string::npos) << w.err;
      const std::string log = session_log(logs);
      const size_t box = log.find("error title=Cannot start game text=Cannot load " + file + ": " + c.why + ".\n");
      ASSERT_NE(box, std::string::npos) << log;
      const std::string hint = log.substr(box, log.find('\n', log.find('\n', box) + 1) - box);
      const bool game = std::string(program) == "cinderfist2";
      EXPECT_EQ(hint.find("launcher") != std::string::npos, game) << hint;
      if (!game) {
        EXPECT_NE(hint.find("cyc_interp runs iNES, NES 2.0 and Famicom Disk System images."), std::string::npos);
      }
    }
  }
}

// An empty game path is said as the path options say theirs, by both
// programs, in the window (terminal and error box) and headless alike: never
// as a file without a name.
TEST(WindowSession, AnEmptyGamePathIsSaidAsEmpty) {
  WinScratch s;
  for (const char* program : {"cyc_interp", "cinderfist2"}) {
    const std::string logs = s.file(std::string("diag-empty-") + program);
    const WinResult w = win_run(win_program(program), {"", "--config", s.file("config.ini"), "--hidden"},
                                win_environment({"BRASSLYRE_DIAGNOSTICS_DIR=" + logs}), s.dir, 30);
    EXPECT_EQ(w.code, 2) << program;
    EXPECT_NE(w.err.find("game file: the path is empty\n"), std::string::npos) << program << ": " << w.err;
    EXPECT_EQ(w.err.find("cannot load"), std::string::npos) << program << ": " << w.err;
    const std::string log = session_log(logs);
    const size_t box = log.find("error title=Cannot start game text=The game file's path is empty.\n");
    EXPECT_NE(box, std::string::npos) << log;
    const WinResult h = win_run(win_program(program), {"", "--frames", "1"}, win_environment({}), s.dir, 30);
    EXPECT_EQ(h.code, 2) << program;
    EXPECT_EQ(h.err, "game file: the path is empty\n") << program;
    EXPECT_EQ(h.out, "") << program;
  }
}

// --present-size sets the size a headless run composes its pictures for and
// --mods-root the mods folder of a headless run; a window gives its own size
// as it opens and reads the mods beside its config.ini, and says each option
// is not used.
TEST(WindowSession, HeadlessRunOptionsAreSaidUnusedInAWindowRun) {
  WinScratch s;
  const struct {
    std::vector<std::string> option;
    std::string said;
  } cases[] = {
      {{"--present-size", "512x480"},
       "--present-size: not used, a window run's pictures are composed for the window's own size\n"},
      {{"--mods-root", "mods"}, "--mods-root: not used, a window run reads the mods folder beside its config.ini\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {demo_rom(), "--config", s.file("config.ini"), "--hidden", "--exit-after", "2",
                                     "--present-out", s.file("p.png")};
    args.insert(args.end(), c.option.begin(), c.option.end());
    const WinResult w = win_run(win_program("cyc_interp"), args, win_environment({}), s.dir, 30);
    EXPECT_EQ(w.code, 0) << w.err;
    EXPECT_NE(w.err.find(c.said), std::string::npos) << w.err;
    EXPECT_FALSE(win_read_file(s.file("p.png")).empty()) << "the window's own picture is written";
  }
}

// Every start-up refusal of the game program's game file shows the player in
// its error box why, then where the game's ROM is chosen: a file that cannot
// be read or is no image, a cartridge it does not run, the game's own data
// under a header it does not start with, a disk image (told before any BIOS
// is asked for: the game never runs a disk), and an empty path.
TEST(WindowSession, EveryGameFileRefusalOfTheGameSaysTheLauncherChoosesIt) {
  WinScratch s;
  std::string demo = win_read_file(demo_rom());
  ASSERT_GT(demo.size(), 16u) << "demo cartridge not built: " << demo_rom();
  std::string battery = demo;
  battery[6] = static_cast<char>(battery[6] | 2);
  win_write_file(s.file("battery.nes"), battery);
  std::string nrom = std::string("NES\x1A\x01\x01", 6) + std::string(10, '\0') + std::string(16384 + 8192, '\xEA');
  win_write_file(s.file("other.nes"), nrom);
  std::string unsupported = nrom;
  unsupported[6] = static_cast<char>(0xF0);  // mapper 255
  unsupported[7] = static_cast<char>(0xF0);
  win_write_file(s.file("unsupported.nes"), unsupported);
  std::string side(65500, '\0');
  side[0] = 1;
  side.replace(1, 14, "*NINTENDO-HVC*");
  win_write_file(s.file("disk.fds"), std::string("FDS\x1A\x01", 5) + std::string(11, '\0') + side);
  win_write_file(s.file("junk.nes"), "this is not a cartridge\n");
  const std::string game = "Cinderfist Duo 2 (demo cartridge)";
  const struct {
    std::string path;
    std::string why;  // the box's text before the hint
  } cases[] = {
      {s.file("missing.nes"), "Cannot load " + s.file("missing.nes") + ": No such file or directory."},
      {s.file("junk.nes"), "Cannot load " + s.file("junk.nes") + ": not an iNES, NES 2.0 or disk image."},
      {s.file("unsupported.nes"), "Cannot load " + s.file("unsupported.nes") + ": mapper 255 is not supported."},
      {s.file("other.nes"), "This program runs only " + game + ", and " + s.file("other.nes") +
                                " is another cartridge. Other cartridges run with cyc_interp."},
      {s.file("disk.fds"), "This program runs only " + game + ", and " + s.file("disk.fds") +
                               " is another cartridge. Other cartridges run with cyc_interp."},
      {s.file("battery.nes"), s.file("battery.nes") + " holds the game data of " + game + ", but it does not start: "},
      {"", "The game file's path is empty."},
  };
  const std::string hint = "\nSelect your copy of the game in the launcher (--launcher shows it).\n";
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string logs = s.file("diag-" + std::to_string(n++));
    const WinResult w = win_run(win_program("cinderfist2"), {c.path, "--config", s.file("config.ini"), "--hidden"},
                                win_environment({"BRASSLYRE_DIAGNOSTICS_DIR=" + logs}), s.dir, 30);
    EXPECT_EQ(w.code, 2) << w.err;
    EXPECT_EQ(w.err.find("BIOS"), std::string::npos) << w.err;
    const std::string log = session_log(logs);
    const size_t box = log.find("error title=Cannot start game text=" + c.why);
    if (box == std::string::npos) {
      ADD_FAILURE() << log;
      continue;
    }
    const size_t end = log.find('\n', box);
    EXPECT_EQ(log.compare(end, hint.size(), hint), 0) << log.substr(box);
  }
}

// The recorder's history bound from the environment is a whole number of MiB
// in 2..256; any other value, an empty one too, is ignored (256 stays), and
// the start says so.
TEST(WindowSession, ReplayHistoryBoundOutsideItsRangeIsIgnoredWithALine) {
  WinScratch s;
  for (const char* value : {"lots", "512", ""}) {
    WinResult w = win_run(win_program("cyc_interp"),
                          {demo_rom(), "--config", s.file("config.ini"), "--hidden", "--exit-after", "5"},
                          win_environment({"BRASSLYRE_REPLAY_RECORD=1", "BRASSLYRE_REPLAY_DIR=" + s.file("replays"),
                                           std::string("BRASSLYRE_REPLAY_HISTORY_MIB=") + value}),
                          s.dir, 30);
    EXPECT_EQ(w.code, 0) << value << ": " << w.err;
    EXPECT_EQ(w.err.rfind("BRASSLYRE_REPLAY_HISTORY_MIB: ", 0), 0u) << value << ": " << w.err;
    EXPECT_NE(w.err.find("; ignored, 256 stays\n"), std::string::npos) << w.err;
  }
}

// Replays fall back to the per-user data folder when the program's own
// diagnostics folder cannot be made (a file by that name here); on a fresh
// account that folder's parents do not exist yet and are made as mkdir -p
// does. The session log's folder named by BRASSLYRE_DIAGNOSTICS_DIR is made
// whole the same way.
TEST(WindowSession, ReplayAndLogFoldersAreMadeWhole) {
  WinScratch s;
  const std::string program = s.file("cyc_interp");
  std::filesystem::copy_file(win_program("cyc_interp"), program);
  win_write_file(s.file("diagnostics"), "not a folder");
  const struct {
    std::string variable, folder;
  } cases[] = {
      {"HOME=" + s.file("home"), s.file("home/.local/share/Brasslyre/diagnostics")},
      {"XDG_DATA_HOME=" + s.file("data/new"), s.file("data/new/Brasslyre/diagnostics")},
      // Relative: not a place the XDG rules allow, so ignored (never below the current folder).
      {"XDG_DATA_HOME=rel/data", s.file("other-home/.local/share/Brasslyre/diagnostics")},
  };
  for (const auto& c : cases) {
    WinResult w = win_run(program, {demo_rom(), "--config", s.file("config.ini"), "--hidden", "--exit-after", "5"},
                          win_environment({"BRASSLYRE_REPLAY_RECORD=1", "BRASSLYRE_REPLAY_DIR=",
                                           "BRASSLYRE_DIAGNOSTICS_DIR=", "XDG_DATA_HOME=",
                                           "HOME=" + s.file("other-home"), c.variable}),
                          s.dir, 30);
    EXPECT_FALSE(std::filesystem::exists(s.file("rel"))) << c.variable;
    EXPECT_EQ(w.code, 0) << c.variable << ": " << w.err;
    std::error_code ec;
    bool recorded = false;
    for (const auto& e : std::filesystem::directory_iterator(c.folder, ec))
      recorded = recorded || e.path().extension() == ".cycreplay";
    EXPECT_TRUE(recorded) << c.variable << ": nothing in " << c.folder << "\n" << w.err;
  }
  const std::string logs = s.file("logs/deeper/still");
  WinResult w = win_run(program, {demo_rom(), "--config", s.file("config.ini"), "--hidden", "--exit-after", "3"},
                        win_environment({"BRASSLYRE_DIAGNOSTICS_DIR=" + logs}), s.dir, 30);
  EXPECT_EQ(w.code, 0) << w.err;
  std::error_code ec;
  EXPECT_FALSE(std::filesystem::is_empty(logs, ec) || ec) << w.err;
}

// A settings file named by a path past what the system takes is refused
// whole, and no place the run hands that path on keeps a second, cut copy:
// cut to 4,095 bytes it names another file here, whose bytes no copy may
// carry, and cut any shorter it would be named in the run's words. Each place
// is looked at in turn.
TEST(WindowSession, ASettingsPathPastTheLimitIsNeverCopiedOrOpenedCut) {
  WinScratch s;
  const std::string theirs = "[Video]\nScale = 2\n# the cut name's own file\n";
  for (size_t length : {size_t{4096}, size_t{4300}}) {
    SCOPED_TRACE(length);
    const std::string folder = cyc_long_folder(s.file("long" + std::to_string(length)), 4090);
    const std::string config = folder + "/" + std::string(length - 4095, 'c') + ".ini";
    ASSERT_EQ(config.size(), length);
    const std::string cut = config.substr(0, 4095);
    if (length == 4096) win_write_file(cut, theirs);
    const std::string replays = s.file("replays" + std::to_string(length)), logs = s.file("logs" + std::to_string(length));
    WinResult w = win_run(win_program("cyc_interp"),
                          {demo_rom(), "--no-launcher", "--hidden", "--exit-after", "20", "--config", config},
                          win_environment({"BRASSLYRE_REPLAY_RECORD=1", "BRASSLYRE_REPLAY_DIR=" + replays,
                                           "BRASSLYRE_DIAGNOSTICS_DIR=" + logs}),
                          s.dir, 60);
    EXPECT_EQ(w.code, 0) << w.err;
    // Every mention of the path's first 4,095 bytes goes on to its end.
    auto only_whole = [&](const std::string& text) {
      for (size_t at = text.find(cut); at != std::string::npos; at = text.find(cut, at + 1))
        if (text.compare(at, config.size(), config) != 0) return false;
      return text.find(cut.substr(0, 4000)) != std::string::npos;
    };
    const struct {
      const char* place;
      std::function<bool()> holds;
    } places[] = {
        {"the run's words on stderr", [&] { return only_whole(w.err); }},
        {"the session log", [&] { return only_whole(session_log(logs)); }},
        {"the replay's copy of the settings file (none: the run could not read it)",
         [&] {
           bool recorded = false, copied = false;
           std::error_code ec;
           for (const auto& e : std::filesystem::directory_iterator(replays, ec)) {
             const std::string name = e.path().filename().string();
             recorded = recorded || e.path().extension() == ".cycreplay";
             copied = copied || name.find(".config.ini") != std::string::npos;
           }
           return recorded && !copied;
         }},
        {"the file at the cut name, untouched",
         [&] { return length != 4096 || win_read_file(cut) == theirs; }},
    };
    for (const auto& p : places) EXPECT_TRUE(p.holds()) << p.place << "\n" << w.err;
  }
}

// This program reads no mods: a start says so only when the player put a
// mods folder beside it, and is quiet about one nobody made.
TEST(WindowSession, TheModsLineComesOnlyWithAModsFolder) {
  const std::string rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  for (const bool made : {false, true}) {
    SCOPED_TRACE(made ? "a mods folder" : "no mods folder");
    WinScratch s;
    if (made) std::filesystem::create_directory(s.file("mods"));
    const WinResult w =
        win_run(win_program("cyc_interp"), {rom, "--config", s.file("config.ini"), "--exit-after", "1"},
                win_environment({}), s.dir);
    ASSERT_EQ(w.code, 0) << w.err;
    const size_t at = w.err.find("[mods] ");
    if (!made) {
      EXPECT_EQ(at, std::string::npos) << w.err;
      continue;
    }
    ASSERT_NE(at, std::string::npos) << w.err;
    EXPECT_NE(w.err.find("without mod support; " + s.file("mods") + " is not read\n", at), std::string::npos)
        << w.err;
  }
}
