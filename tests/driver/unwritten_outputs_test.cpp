// An output the user asks for is written, or the run says why not and exits 2:
// at start-up where the options alone show it can never be written, at the
// end where only the run shows it (a loaded state starts after its frame).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cartridges.h"
#include "run_in_process.h"
#include "run_program.h"
#include "runtime/files/run_files.h"
#include "support/scratch_dir.h"

namespace {

using Scratch = CycScratchDir;

std::string demo_rom() { return std::string(CYC_BINARY_DIR) + "/demo/demo.nes"; }

struct Result {
  int code;
  std::string err;
};

Result run_here(const std::vector<std::string>& args) {
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  const int code = run_in_process(args);
  testing::internal::GetCapturedStdout();
  return {code, testing::internal::GetCapturedStderr()};
}

TEST(UnwrittenOutputs, RefusedAtStartUpWhenTheOptionsShowIt) {
  Scratch s;
  const std::string rom = demo_rom();
  ASSERT_EQ(access(rom.c_str(), F_OK), 0) << "demo cartridge not built: " << rom;
  const std::string out = s.file("out.txt");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      // A frame after the last one.
      {{"--frames", "3", "--mem-frame", "10", "--mem-out", out}, "--mem-frame 10: the run ends after frame 2 (--frames 3)\n"},
      {{"--frames", "3", "--state-frame", "3", "--state-out", out},
       "--state-frame 3: the run ends after frame 2 (--frames 3)\n"},
      {{"--frames", "3", "--trace-frame", "5", "--trace-out", out},
       "--trace-frame 5: the run ends after frame 2 (--frames 3)\n"},
      {{"--frames", "3", "--save-state", "10:" + out}, "--save-state 10:" + out + ": the run ends after frame 2 (--frames 3)\n"},
      {{"--frames", "0", "--mem-frame", "0", "--mem-out", out}, "--mem-frame 0: no frame runs (--frames 0)\n"},
      // Frame -1 is the default, none: the dump has no frame.
      {{"--mem-frame", "-1", "--mem-out", out}, "--mem-out needs --mem-frame N, the frame after which it is written\n"},
      {{"--save-state", "-1:" + out}, "--save-state FRAME: -1 is out of range (0 or more)\n"},
      // A dump without its frame, or a frame without its file.
      {{"--mem-out", out}, "--mem-out needs --mem-frame N, the frame after which it is written\n"},
      {{"--trace-out", out}, "--trace-out needs --trace-frame N, the frame after which it is written\n"},
      {{"--state-out", out}, "--state-out needs --state-frame N, the frame after which it is written\n"},
      {{"--state-frame", "1"}, "--state-frame needs --state-out FILE\n"},
      // A series without the file it numbers.
      {{"--shot-every", "2"}, "--shot-every needs --screenshot FILE\n"},
      {{"--present-every", "2"}, "--present-every needs --present-out FILE\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {rom};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = run_here(args);
    EXPECT_EQ(r.code, 2) << c.message;
    EXPECT_EQ(r.err, c.message);
    EXPECT_FALSE(s.has("out.txt")) << c.message;
  }
}

// A loaded state decides the first frame: a dump due before it is reported
// at the end, and the run fails, while the outputs it did write stay.
TEST(UnwrittenOutputs, ReportedAtTheEndWhenOnlyTheRunShowsIt) {
  Scratch s;
  const std::string rom = demo_rom();
  ASSERT_EQ(access(rom.c_str(), F_OK), 0) << "demo cartridge not built: " << rom;
  ASSERT_EQ(run_here({rom, "--frames", "5", "--save-state", "4:" + s.file("a.state")}).code, 0);
  const Result r = run_here({rom, "--frames", "8", "--load-state", s.file("a.state"), "--mem-frame", "2", "--mem-out",
                             s.file("m.txt"), "--save-state", "1:" + s.file("b.state"), "--state-frame", "6",
                             "--state-out", s.file("st.txt")});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "--mem-out " + s.file("m.txt") + ": frame 2 did not run (this run ran frames 5..7); not written\n" +
                       "--save-state " + s.file("b.state") +
                       ": frame 1 did not run (this run ran frames 5..7); not written\n");
  EXPECT_FALSE(s.has("m.txt"));
  EXPECT_FALSE(s.has("b.state"));
  EXPECT_TRUE(s.has("st.txt")) << "the dump whose frame ran is written";
}

// Every output of a headless run in one run that continues from a state
// saved after frame 4: a one-shot output whose frame (2) did not run leaves
// its file as it was, an existing one untouched and a missing one unmade;
// every other output is written. The table must hold every output the
// driver registers, so an output added later is walked too.
TEST(UnwrittenOutputs, AnOutputWhoseFrameDidNotRunLeavesItsFileAsItWas) {
  Scratch s;
  const std::string rom = demo_rom();
  ASSERT_EQ(access(rom.c_str(), F_OK), 0) << "demo cartridge not built: " << rom;
  ASSERT_EQ(run_here({rom, "--frames", "5", "--save-state", "4:" + s.file("at5.state")}).code, 0);
  struct Output {
    const char* option;     // as the run's table names it
    const char* file;       // null: not an output of a cartridge's headless run
    std::vector<std::string> frame;  // a one-shot output: its frame option
  };
  const Output outputs[] = {
      {"--trace-out", "trace.txt", {"--trace-frame", "2"}},
      {"--state-out", "dump.txt", {"--state-frame", "2"}},
      {"--mem-out", "mem.txt", {"--mem-frame", "2"}},
      {"--save-state", "two.state", {"2"}},
      {"--hash-out", "hash.txt", {}},
      {"--wav-out", "a.wav", {}},
      {"--ring-out", "ring.bin", {}},
      {"--frame-log", "frames.bin", {}},
      {"--miss-log", "miss.txt", {}},
      {"--capture-log", "capture.txt", {}},
      {"--ram-view-list", "views.txt", {}},
      {"--screenshot", "shot.png", {}},
      {"--present-out", "present.png", {}},
      {"BRASSLYRE_CYC_RING_DUMP", nullptr, {}},  // once a process: HeadlessRun.RingExitDump* run it
      {"--fds-export-ips", nullptr, {}},  // disk images only
      {"HALDEN_NETPLAY_LAUNCH", nullptr, {}},  // the window's launcher only
  };
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "files there before" : "no files before");
    std::vector<std::string> args = {rom, "--frames", "8", "--load-state", s.file("at5.state")};
    std::string refusals;
    for (const Output& out : outputs) {
      if (!out.file) continue;
      const std::string path = s.file(out.file);
      std::remove(path.c_str());
      if (out.frame.empty()) {
        args.insert(args.end(), {out.option, path});
        continue;
      }
      if (existing) std::ofstream(path) << "old\n";
      if (out.frame.size() == 1) {
        args.insert(args.end(), {out.option, out.frame[0] + ":" + path});
      } else {
        args.insert(args.end(), {out.option, path});
        args.insert(args.end(), out.frame.begin(), out.frame.end());
      }
      refusals += std::string(out.option) + " " + path + ": frame 2 did not run (this run ran frames 5..7); not written\n";
    }
    const Result r = run_here(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, refusals);
    for (const Output& out : outputs) {
      if (!out.file) continue;
      SCOPED_TRACE(out.option);
      if (out.frame.empty()) EXPECT_TRUE(s.has(out.file)) << "written: its frames ran";
      else if (existing) EXPECT_EQ(read_whole(s.file(out.file)), "old\n");
      else EXPECT_FALSE(s.has(out.file));
    }
    for (int k = 0; k < cyc_run_files_output_count(); ++k) {
      const std::string option = cyc_run_files_output_option(k);
      bool listed = false;
      for (const Output& out : outputs) listed = listed || option == out.option;
      EXPECT_TRUE(listed) << option << " is an output this test does not walk";
    }
  }
}

// --frames counts from power-on: a state at or past it leaves no frame to
// run. The run is refused as it loads the state, before any output is made,
// and the battery save stays as it was (the state's work RAM never replaces it).
TEST(UnwrittenOutputs, AStateAtOrPastTheLastFrameIsRefused) {
  Scratch s;
  const std::string rom = s.file("battery.nes"), save = s.file("game.sav");
  std::ofstream(rom, std::ios::binary) << battery_cartridge();
  ASSERT_EQ(run_here({rom, "--frames", "601", "--no-save", "--save-state", "4:" + s.file("at5.state"), "--save-state",
                      "599:" + s.file("at600.state")})
                .code,
            0);
  const std::string players(8192, '\x77');
  const struct {
    const char* state;      // "atN.state": saved after frame N - 1
    std::vector<std::string> frames;
    std::string refusal;    // empty: it runs
  } cases[] = {
      {"at5.state", {"--frames", "3"}, "--load-state " + s.file("at5.state") + ": the state continues at frame 5, and "
                                       "--frames 3 ends the run before it; no frame would run (give --frames above 5)\n"},
      {"at5.state", {"--frames", "5"}, "--load-state " + s.file("at5.state") + ": the state continues at frame 5, and "
                                       "--frames 5 ends the run before it; no frame would run (give --frames above 5)\n"},
      {"at600.state", {}, "--load-state " + s.file("at600.state") + ": the state continues at frame 600, and --frames "
                          "600 (the default) ends the run before it; no frame would run (give --frames above 600)\n"},
      {"at5.state", {"--frames", "6"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.state) + (c.frames.empty() ? "" : " --frames " + c.frames[1]));
    std::ofstream(save, std::ios::binary) << players;
    std::vector<std::string> args = {rom, "--load-state", s.file(c.state), "--save-file", save, "--hash-out",
                                     s.file("h.txt"), "--wav-out", s.file("a.wav"), "--screenshot", s.file("p.png")};
    args.insert(args.end(), c.frames.begin(), c.frames.end());
    const Result r = run_here(args);
    if (c.refusal.empty()) {
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_FALSE(read_whole(save) == players) << "a frame ran: the save is the run's";
      continue;
    }
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, c.refusal);
    for (const char* output : {"h.txt", "a.wav", "p.png"}) EXPECT_FALSE(s.has(output)) << output;
    EXPECT_TRUE(read_whole(save) == players) << "the player's save was replaced by a run that ran no frame";
  }
}

// Options of the game module: the game writes its logs or refuses them at
// start-up; cyc_interp, which never shows the game's presentation, has none.
TEST(UnwrittenOutputs, GameLogsAreTheGamesAndAreWrittenOrRefused) {
  Scratch s;
  const std::string rom = demo_rom();
  ASSERT_EQ(access(rom.c_str(), F_OK), 0) << "demo cartridge not built: " << rom;
  ProgramResult r = run_program(binary_path("cyc_interp"), {rom, "--frames", "1", "--scroll-log", s.file("s.txt")});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "unknown argument: --scroll-log\n");
  EXPECT_FALSE(s.has("s.txt"));
  for (const char* option : {"--scroll-log", "--oam-log"}) {
    r = run_program(binary_path("cinderfist2"), {rom, "--frames", "1", option, s.path});
    EXPECT_EQ(r.code, 2) << option;
    EXPECT_EQ(r.err.rfind(std::string(option) + " " + s.path + ": is a directory\n", 0), 0u) << r.err;
    r = run_program(binary_path("cinderfist2"), {rom, "--frames", "1", option, s.file("no/such/log.txt")});
    EXPECT_EQ(r.code, 2) << option;
    EXPECT_EQ(r.err.rfind(std::string(option) + " " + s.file("no/such/log.txt") + ": its folder does not exist\n", 0),
              0u)
        << r.err;
  }
  r = run_program(binary_path("cinderfist2"), {rom, "--frames", "2", "--scroll-log", s.file("s.txt")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(s.has("s.txt"));
}

}  // namespace
