// Paths as long as the system takes them, in every layer a run keeps or says
// one: the window's options, its pictures, the refusals at start, the
// replay's settings copy and the records beside a save. Each path is kept and said whole, never cut into
// another name or a message that loses its reason.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../driver/cartridges.h"
#include "../driver/run_program.h"
#include "../support/long_folder.h"

namespace fs = std::filesystem;

namespace {

class LongPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("TEST_TMPDIR");
    std::string tmpl = std::string(base ? base : "/tmp") + "/cyc_long_XXXXXX";
    dir_ = mkdtemp(tmpl.data());
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("BRASSLYRE_NO_LAUNCHER", "1", 1);
    setenv("BRASSLYRE_REPLAY_RECORD", "0", 1);
    setenv("BRASSLYRE_DIAGNOSTICS_DIR", (dir_ + "/diag").c_str(), 1);
    demo_ = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  }
  void TearDown() override {
    unsetenv("BRASSLYRE_DIAGNOSTICS_DIR");
    unsetenv("BRASSLYRE_REPLAY_DIR");
    setenv("BRASSLYRE_REPLAY_RECORD", "0", 1);
    fs::remove_all(dir_);
  }
  std::string folder(size_t length) const { return cyc_long_folder(dir_, length); }
  ProgramResult run(const char* program, std::vector<std::string> args) const {
    args.insert(args.begin(), {"-k", "2", "60", binary_path(program)});
    return run_program("/usr/bin/timeout", args);
  }
  std::string dir_, demo_;
};

void write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A window run's files under a folder past the old 1,024-byte fields: the
// controller script is read by its whole name (the cut name, which may be
// another file, is never read), the numbered pictures are written, and the
// replay copies the settings file --config names.
TEST_F(LongPaths, AWindowRunKeepsItsFilesWholeUnderALongFolder) {
  const std::string long_folder = folder(1300);
  const std::string pad = long_folder + "/pad.txt", config = long_folder + "/config.ini";
  write(pad, "# no steps\n");
  write(config, "[Audio]\nVolume = 40\n");
  // What the old field cut the script's name to: a file there is another one.
  const std::string cut = pad.substr(0, 1023);
  fs::create_directories(fs::path(cut).parent_path());
  write(cut, "this is not a controller script\n");
  setenv("BRASSLYRE_REPLAY_RECORD", "1", 1);
  setenv("BRASSLYRE_REPLAY_DIR", (dir_ + "/replays").c_str(), 1);
  const ProgramResult r = run("cyc_interp", {demo_, "--exit-after", "5", "--config", config, "--virtual-pad", pad,
                                             "--present-out", long_folder + "/shot.png", "--present-every", "2"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err.find("cannot"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(long_folder + "/shot_00000.png")) << r.err;
  EXPECT_TRUE(fs::exists(long_folder + "/shot_00002.png")) << r.err;
  bool copied = false;
  for (const auto& e : fs::directory_iterator(dir_ + "/replays"))
    if (e.path().string().ends_with(".cycreplay.config.ini"))
      copied = read_whole(e.path().string()) == "[Audio]\nVolume = 40\n";
  EXPECT_TRUE(copied) << "the segment's copy of the settings file --config names";
}

// A window picture that cannot be written ends the run with 2, saying which.
TEST_F(LongPaths, AWindowPictureThatCannotBeWrittenEndsWithTwo) {
  const std::string long_folder = folder(1300);
  fs::create_directories(long_folder + "/shot_00000.png");  // a folder where the first picture goes
  const ProgramResult r = run("cyc_interp", {demo_, "--exit-after", "3", "--config", dir_ + "/config.ini",
                                             "--present-out", long_folder + "/shot.png", "--present-every", "2"});
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_NE(r.err.find("cannot write --present-every " + long_folder + "/shot_00000.png: "), std::string::npos) << r.err;
}

// Refusals at start name a long path whole and end with their reason and
// advice; nothing is written.
TEST_F(LongPaths, RefusalsAtStartSayTheirReasonAfterALongPath) {
  const std::string long_folder = folder(3800);
  const std::string out = long_folder + "/out.txt", fifo = long_folder + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {"two outputs, one file",
       {"--hash-out", out, "--frame-log", out},
       "(" + out + "); give each output its own file\n"},
      {"standard output is the output",
       {"--hash-out", out, "--stdout-to", out},
       "--hash-out " + out + " is the file standard output goes to; give the output its own file, or send the run's "
                             "lines elsewhere\n"},
      {"a FIFO nobody reads", {"--hash-out", fifo}, "--hash-out " + fifo + ": no process is reading this FIFO\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {binary_path("cyc_interp"), demo_, "--frames", "2"};
    bool to_stdout = false;
    for (size_t i = 0; i < c.args.size(); ++i) {
      if (c.args[i] == "--stdout-to") {
        to_stdout = true;
        ++i;
      } else {
        args.push_back(c.args[i]);
      }
    }
    ProgramResult r;
    if (to_stdout) {
      // The shell sends standard output into the file the output names.
      std::vector<std::string> shell = {"-c", "f=$1; shift; exec \"$@\" > \"$f\"", "sh", out};
      shell.insert(shell.end(), args.begin(), args.end());
      r = run_program("/bin/sh", shell);
    } else {
      args.erase(args.begin());
      r = run("cyc_interp", args);
    }
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_TRUE(r.err.ends_with(c.said)) << r.err.substr(r.err.size() > 300 ? r.err.size() - 300 : 0);
    if (!to_stdout) {
      EXPECT_FALSE(fs::exists(out));
    }
    fs::remove(out);
  }
}

// A save whose records beside it (SAVE.lock, SAVE.owner) would be past the
// 4,095 characters a path may have is refused before the run, as an output
// over the limit is: nothing is made where no tool could name it.
TEST_F(LongPaths, ASaveWhoseRecordsCannotBeNamedIsRefused) {
  write(dir_ + "/bat.nes", battery_cartridge(0x42));
  const std::string save = folder(4085) + "/b.sav";  // 4,091 characters
  ASSERT_EQ(save.size(), 4091u);
  const ProgramResult r = run("cyc_interp", {dir_ + "/bat.nes", "--frames", "2", "--save-file", save});
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_NE(r.err.find("cannot keep save " + save + ": the save's owner record (b.sav.owner) is 4,097 "
                       "characters, 2 more than a path may have (4,095)"),
            std::string::npos)
      << r.err;
  // Nothing made beside it (its records' names are too long to look up).
  EXPECT_TRUE(fs::is_empty(fs::path(save).parent_path()));
}

// Every option that names a file, as the usage texts list them (FILE, F:FILE,
// DIR, and the game program's own options whose value is a FILE), and the
// game path and the folders the environment names, given a path past what
// the system takes: each refusal says so in the one set of words ("its path
// is N characters, M more than a path may have (4,095)"), never the system's
// "File name too long". An option a run does not use says that it does not
// read the file. Headless first; an option a headless run does not read is
// tried in a window run. The file the path cut to 4,095 bytes would name is
// there, and no run touches it.
TEST_F(LongPaths, EveryFileOptionTellsAnOverlongPathInOneWording) {
  const std::string path = folder(4090) + "/o.txt";
  ASSERT_EQ(path.size(), 4096u);
  const std::string words = "its path is 4,096 characters, 1 more than a path may have (4,095)";
  const std::string cut = path.substr(0, 4095), cut_bytes = "# another file, at the cut name\n";
  write(cut, cut_bytes);
  const std::string disk = dir_ + "/d.fds", bios = std::string(CYC_BINARY_DIR) + "/testfds/standin_bios.bin";
  std::string side(65500, '\0');
  side.replace(0, 15, "\x01*NINTENDO-HVC*");
  write(disk, side);
  struct Option {
    std::string program, name;
    bool frame;  // its value is F:FILE
    bool operator==(const Option&) const = default;
  };
  std::vector<Option> options;
  for (const char* program : {"cyc_interp", "cinderfist2"}) {
    const ProgramResult help = run(program, {"--help"});
    const std::string usage = help.out + help.err;
    // The game program's own options: "--name VALUE  FILE: what it does".
    const size_t game = usage.find("game options:");
    for (size_t at = usage.find("[--"); at != std::string::npos && at < game; at = usage.find("--", at + 2)) {
      const size_t end = usage.find_first_of(" ]|\n", at);
      const std::string name = usage.substr(at, end - at);
      const std::string rest = usage.substr(end, 8);
      const bool frame = rest.rfind(" F:FILE", 0) == 0;
      const Option o{program, name, frame};
      const bool known = std::find_if(options.begin(), options.end(), [&](const Option& k) {
                           return k.name == o.name && k.frame == o.frame;
                         }) != options.end();
      if ((frame || rest.rfind(" FILE", 0) == 0 || rest.rfind(" DIR", 0) == 0) && !known) options.push_back(o);
    }
    for (size_t at = usage.find("\n         --", game); game != std::string::npos && at != std::string::npos;
         at = usage.find("\n         --", at + 1)) {
      const size_t start = at + 10, end = usage.find(' ', start);
      if (usage.compare(end, 14, " VALUE  FILE: ") == 0) options.push_back({program, usage.substr(start, end - start), false});
    }
  }
  ASSERT_GE(options.size(), 22u);
  ASSERT_TRUE(std::find(options.begin(), options.end(), Option{"cinderfist2", "--oam-log", false}) != options.end());
  // Options that need a partner to be taken at all.
  const std::map<std::string, std::vector<std::string>> partners = {
      {"--trace-out", {"--trace-frame", "1"}}, {"--state-out", {"--state-frame", "1"}},
      {"--mem-out", {"--mem-frame", "1"}}};
  // A refusal names the path whole, and the rest of its line says why in those words.
  auto check = [&](const std::string& what, const ProgramResult& r) {
    EXPECT_EQ(read_whole(cut), cut_bytes) << what;
    const std::string end = r.err.substr(r.err.size() > 300 ? r.err.size() - 300 : 0);
    EXPECT_EQ(r.err.find("File name too long"), std::string::npos) << what << ": " << end;
    if (r.code == 0) return;
    EXPECT_EQ(r.code, 2) << what;
    const size_t at = r.err.find(path);
    const std::string line = at == std::string::npos ? "" : r.err.substr(at, r.err.find('\n', at) - at);
    EXPECT_NE(line.find(words), std::string::npos) << what << ": " << end;
  };
  for (const Option& o : options) {
    const std::string& option = o.name;
    const bool frame = o.frame;
    SCOPED_TRACE(o.program + " " + option);
    const bool fds = option.rfind("--fds-", 0) == 0;
    std::vector<std::string> tail = {option, (frame ? "1:" : "") + path};
    if (auto p = partners.find(option); p != partners.end()) tail.insert(tail.end(), p->second.begin(), p->second.end());
    if (fds && option != "--fds-bios") tail.insert(tail.end(), {"--fds-bios", bios});
    std::vector<std::string> headless = {fds ? disk : demo_, "--frames", "2"};
    headless.insert(headless.end(), tail.begin(), tail.end());
    ProgramResult r = run(o.program.c_str(), headless);
    if (r.code == 0) {
      std::vector<std::string> window = {fds ? disk : demo_, "--hidden", "--exit-after", "2"};
      if (option != "--config") window.insert(window.end(), {"--config", dir_ + "/config.ini"});
      window.insert(window.end(), tail.begin(), tail.end());
      r = run(o.program.c_str(), window);
    }
    if (r.code == 0) {
      EXPECT_TRUE(r.err.find(" is not read") != std::string::npos || r.err.find(option + ": not used") == 0) << r.err;
    }
    check(option, r);
  }
  const ProgramResult game = run("cyc_interp", {path, "--frames", "2"});
  EXPECT_EQ(game.code, 2);
  check("the game", game);
  setenv("BRASSLYRE_REPLAY_RECORD", "1", 1);
  setenv("BRASSLYRE_REPLAY_DIR", path.c_str(), 1);
  const ProgramResult replay = run("cyc_interp", {demo_, "--hidden", "--exit-after", "2", "--config", dir_ + "/config.ini"});
  EXPECT_NE(replay.err.find("[replay] not in " + path + ": " + words + "\n"), std::string::npos) << replay.err;
  unsetenv("BRASSLYRE_REPLAY_DIR");
  setenv("BRASSLYRE_REPLAY_RECORD", "0", 1);
  setenv("BRASSLYRE_DIAGNOSTICS_DIR", path.c_str(), 1);
  const ProgramResult log = run("cyc_interp", {demo_, "--hidden", "--exit-after", "2", "--config", dir_ + "/config.ini"});
  EXPECT_NE(log.err.find("[diagnostics] cannot write the session log " + path + "/brasslyre-"), std::string::npos)
      << log.err;
  EXPECT_NE(log.err.find(" more than a path may have (4,095); this run keeps no session log"), std::string::npos)
      << log.err;
}

}  // namespace
