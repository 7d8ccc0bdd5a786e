// A window run refused for a file its options name leaves nothing behind:
// no config.ini, saves/ (a battery game's save, record and lock) or session
// log beside the program. The options are listed from the parser itself:
// every one that takes a file name and keeps the run a window run.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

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
    if (n == "cyc_interp" || n == "assets" || n.rfind("stdout", 0) == 0 || n.rfind("stderr", 0) == 0) continue;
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

}  // namespace
