// A window run refused for a file its options name leaves nothing behind:
// no config.ini, saves/ (a battery game's save, record and lock) or session
// log beside the program. The options are listed from the parser itself:
// every one that takes a file name and keeps the run a window run. The same
// for the start's other words that can refuse it (the window's own list).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "frontend/window.h"
#include "runtime/run_options.h"
#include "window_process.h"

namespace {

namespace fs = std::filesystem;

// The options of the usage text that name a file ("OPTION: the path is
// empty" for an empty value), each with whether it makes the run headless.
std::map<std::string, bool> file_options() {
  char* text = nullptr;
  size_t size = 0;
  FILE* usage = open_memstream(&text, &size);
  cyc_print_usage(usage, "cyc_interp");
  std::fclose(usage);
  const std::string words(text, size);
  std::free(text);
  std::set<std::string> names;
  const std::regex option("--[a-z0-9-]+");
  for (std::sregex_iterator m(words.begin(), words.end(), option), end; m != end; ++m) names.insert(m->str());
  std::map<std::string, bool> found;
  for (const std::string& name : names) {
    auto parse = [&](const char* value, CycRunOptions* o) {
      cyc_run_options_reset_lists();
      cyc_run_options_init(o);
      std::string a0 = "cyc_interp", a1 = name, a2 = value;
      char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
      testing::internal::CaptureStderr();
      const int code = cyc_run_options_parse(3, argv, o);
      return std::make_pair(code, testing::internal::GetCapturedStderr());
    };
    CycRunOptions o;
    if (parse("", &o) != std::make_pair(2, name + ": the path is empty\n")) continue;
    parse("/nowhere/file", &o);
    found[name] = o.headless;
  }
  cyc_run_options_reset_lists();
  return found;
}

// The names of what is in a folder, but the program and what the test put
// there to run it (its assets link and the run's captured output).
std::set<std::string> made_beside(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (n == "cyc_interp" || n == "cinderfist2" || n == "assets" || n.rfind("stdout", 0) == 0 || n.rfind("stderr", 0) == 0) continue;
    names.insert(n);
  }
  return names;
}

TEST(WindowRefusals, AFileOptionRefusedLeavesNothingBesideTheProgram) {
  WinScratch s;
  const std::string in = s.file("in");
  fs::create_directory(in);
  // A battery game: its window run keeps a save, a record and a lock.
  std::string rom = win_read_file(std::string(CYC_BINARY_DIR) + "/demo/demo.nes");
  ASSERT_GT(rom.size(), 16u);
  rom[6] = static_cast<char>(rom[6] | 2);
  win_write_file(in + "/bat.nes", rom);
  win_write_file(in + "/foo.txt", "0 FOO\n");
  win_write_file(in + "/script.txt", "0 START\n5 JUMP\n");
  win_write_file(in + "/foreign.ini", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  const std::string missing = in + "/nope.txt", nodir = in + "/nodir/x";
  struct Case {
    std::string value, said;
  };
  // Each bad value, with what the refusal says.
  const std::map<std::string, std::vector<Case>> cases = {
      {"--virtual-pad",
       {{missing, "--virtual-pad: cannot read " + missing + ": No such file or directory\n"},
        {in + "/foo.txt", in + "/foo.txt:1: unknown controller input FOO\n"}}},
      {"--window-input",
       {{missing, "--window-input: cannot read " + missing + ": No such file or directory\n"},
        {in + "/script.txt", in + "/script.txt:2: unknown button: JUMP\n"}}},
      {"--config", {{in + "/foreign.ini", "--config " + in + "/foreign.ini: not a settings file\n"}}},
      {"--save-file", {{nodir + ".sav", "the folder " + in + "/nodir does not exist\n"}}},
      {"--datach-save-file", {{nodir + ".sav", "the folder " + in + "/nodir does not exist\n"}}},
      {"--present-out", {{nodir + ".png", "--present-out " + nodir + ".png: "}}},
      {"--fds-export-ips", {{nodir + ".ips", "--fds-export-ips " + nodir + ".ips: "}}},
  };
  // Judged once the game is read, which the launcher may still choose: the
  // disk system's files (for a cartridge they are refused as disk input), and
  // the mods folder, which a window run does not read (its mods are beside
  // the program).
  const std::set<std::string> with_the_game = {"--fds-bios", "--fds-import-ips", "--mods-root"};
  const std::map<std::string, bool> options = file_options();
  ASSERT_FALSE(options.empty());
  for (const auto& [option, headless] : options) {
    if (headless || with_the_game.count(option)) continue;
    SCOPED_TRACE(option);
    ASSERT_TRUE(cases.count(option)) << "a file option of the window with no bad value here";
    for (const Case& c : cases.at(option)) {
      SCOPED_TRACE(c.value);
      const std::string run = s.file("run" + std::to_string(std::hash<std::string>{}(option + c.value) % 100000));
      fs::create_directory(run);
      WinResult w = win_run(win_program("cyc_interp"), {in + "/bat.nes", option, c.value, "--exit-after", "3"},
                            win_environment({}), run, 60);
      EXPECT_EQ(w.code, 2) << w.err;
      EXPECT_NE(w.err.find(c.said), std::string::npos) << w.err;
      EXPECT_EQ(made_beside(run), std::set<std::string>()) << w.err;
    }
  }
}

// Every word of the options or the environment that refuses a window start
// whatever the game (the window's own list of them) refuses it before
// anything is written, in both programs: no config.ini, session log, saves/
// or replay folder, wherever the variables put them. The launcher's words are
// judged where the launcher may show; they used to be judged only as its
// window opened, after the session log and config.ini were made.
TEST(WindowRefusals, AStartWordRefusedLeavesNothingBehind) {
  WinScratch s;
  std::string rom = win_read_file(std::string(CYC_BINARY_DIR) + "/demo/demo.nes");
  ASSERT_GT(rom.size(), 16u);
  win_write_file(s.file("demo.nes"), rom);
  rom[6] = static_cast<char>(rom[6] | 2);
  win_write_file(s.file("bat.nes"), rom);
  std::string many, lengthy = "text:" + std::string(2100, 'a') + ";quit";
  for (int i = 0; i < 65; ++i) many += "wait:1;";
  const std::string launcher = "BRASSLYRE_NO_LAUNCHER=0";
  struct Case {
    std::vector<std::string> env, args;
    std::string said;
  };
  const std::map<std::string, std::vector<Case>> cases = {
      {"--uncapped", {{{}, {"--uncapped"}, "--uncapped requires a positive --exit-after frame limit\n"},
                      {{}, {"--uncapped", "--exit-after", "0"}, "--uncapped requires a positive --exit-after"}}},
      {"BRASSLYRE_CYC_TCP",
       {{{"BRASSLYRE_CYC_TCP=x"}, {}, "BRASSLYRE_CYC_TCP: \"x\" is not a whole decimal number"},
        {{"BRASSLYRE_CYC_TCP=70000"}, {}, "BRASSLYRE_CYC_TCP: 70000 is out of range"}}},
      {"LNG_SMOKE_FRAMES",
       {{{launcher, "LNG_SMOKE_FRAMES=12x"}, {}, "[launcher] LNG_SMOKE_FRAMES: \"12x\" is not a whole decimal number"}}},
      {"LNG_SCRIPT",
       {{{launcher, "LNG_SCRIPT=" + many + "quit"}, {}, "[launcher] LNG_SCRIPT has 66 commands, more than 64"},
        {{launcher, "LNG_SCRIPT=" + lengthy}, {}, "[launcher] LNG_SCRIPT is 2110 bytes, more than 2047"},
        {{launcher, "LNG_SCRIPT=wait:1;shot: ;quit"}, {"--launcher"}, "LNG_SCRIPT command 2, shot:, names no file"}}},
  };
  const std::vector<const char*> names = cyc_win_start_word_names();
  ASSERT_FALSE(names.empty());
  int runs = 0;
  for (const char* program : {"cyc_interp", "cinderfist2"}) {
    SCOPED_TRACE(program);
    const bool own = std::string(program) == "cinderfist2";
    const auto start = [&](const std::string& folder, std::vector<std::string> env, std::vector<std::string> args) {
      const std::string run = s.file(folder);
      fs::create_directory(run);
      env.insert(env.begin(), {"BRASSLYRE_REPLAY_RECORD=1", "BRASSLYRE_REPLAY_DIR=" + run + "/replays"});
      // One program's session log beside it, the other's in a folder the variable names.
      if (own) env.insert(env.begin(), "BRASSLYRE_DIAGNOSTICS_DIR=" + run + "/logs/deep");
      args.insert(args.begin(), s.file(own ? "demo.nes" : "bat.nes"));
      if (std::find(args.begin(), args.end(), "--uncapped") == args.end())
        args.insert(args.end(), {"--exit-after", "3"});
      return std::make_pair(run, win_run(win_program(program), args, win_environment(env), run, 60));
    };
    // The same start with nothing refused makes what is looked for.
    const auto [played, p] = start(std::string("played-") + program, {}, {});
    EXPECT_EQ(p.code, 0) << p.err;
    const std::set<std::string> made = made_beside(played);
    EXPECT_TRUE(made.count("config.ini") && made.count("replays") && made.count(own ? "logs" : "diagnostics"))
        << p.err;
    for (const char* name : names) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(cases.count(name)) << "a start word of the window with no bad value here";
      for (const Case& c : cases.at(name)) {
        SCOPED_TRACE(c.said);
        const auto [run, w] = start("run" + std::to_string(runs++), c.env, c.args);
        EXPECT_EQ(w.code, 2) << w.err;
        EXPECT_NE(w.err.find(c.said), std::string::npos) << w.err;
        EXPECT_EQ(made_beside(run), std::set<std::string>()) << w.err;
      }
    }
  }
}

}  // namespace
