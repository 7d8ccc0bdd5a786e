// Outputs that fail while a run goes on: a stream whose reader leaves, a log
// on a full device, a numbered picture that cannot be made, the window's
// last picture, a settings file that can never be written, and a program
// folder too long for the old fixed buffers. None may end with exit 0 as if
// all was written, and a run that stops early still writes its saves.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../driver/cartridges.h"
#include "../driver/run_program.h"
#include "tests/support/loopback_port.h"

namespace fs = std::filesystem;

namespace {

class RunOutputs : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("TEST_TMPDIR");
    std::string tmpl = std::string(base ? base : "/tmp") + "/cyc_routs_XXXXXX";
    dir_ = mkdtemp(tmpl.data());
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("BRASSLYRE_NO_LAUNCHER", "1", 1);
    setenv("BRASSLYRE_REPLAY_RECORD", "0", 1);
    setenv("BRASSLYRE_DIAGNOSTICS_DIR", file("diag").c_str(), 1);
    demo_ = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  }
  void TearDown() override {
    unsetenv("BRASSLYRE_DIAGNOSTICS_DIR");
    fs::remove_all(dir_);
  }
  std::string file(const std::string& name) const { return dir_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(file(name), std::ios::binary) << bytes;
  }
  // A program run with a time limit: one that should stop early and does not
  // ends with 124.
  ProgramResult run(const char* program, std::vector<std::string> args, const std::string& cwd = "") const {
    args.insert(args.begin(), {"-k", "2", "30", binary_path(program)});
    return run_program("/usr/bin/timeout", args, cwd);
  }
  std::string dir_, demo_;
};

// Opens a FIFO for reading before the program does, reads `bytes` of what it
// writes and leaves. (Not inherited: a program holding the read end itself
// would never see its reader leave.)
class LeavingReader {
 public:
  LeavingReader(const std::string& path, size_t bytes)
      : fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    thread_ = std::thread([this, bytes] {
      char buffer[4096];
      size_t got = 0;
      for (int waited = 0; got < bytes && waited < 20000; ++waited) {
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n > 0) got += static_cast<size_t>(n);
        else usleep(1000);
      }
      close(fd_);
    });
  }
  ~LeavingReader() { thread_.join(); }

 private:
  int fd_;
  std::thread thread_;
};

// The reader of a stream output leaves: the run stops writing it, ends the way
// quitting does (the battery save is written) and exits 2 naming the output.
// A SIGPIPE used to kill it and lose the save.
TEST_F(RunOutputs, AStreamWhoseReaderLeavesEndsTheRunAndKeepsTheSave) {
  write("bat.nes", battery_cartridge(0x42));
  const std::string pipe = file("pipe");
  struct Stream {
    const char* option;
    std::vector<std::string> args;
  } streams[] = {
      {"--hash-out", {"--hash-out", pipe}},
      {"--wav-out", {"--wav-out", pipe}},
      {"--frame-log", {"--frame-log", pipe}},
  };
  for (const Stream& s : streams) {
    SCOPED_TRACE(s.option);
    fs::remove(file("bat.sav"));
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    ProgramResult r;
    {
      LeavingReader reader(pipe, 8192);
      std::vector<std::string> args = {file("bat.nes"), "--frames", "1000000", "--save-file", file("bat.sav")};
      args.insert(args.end(), s.args.begin(), s.args.end());
      r = run("cyc_interp", args);
    }
    fs::remove(pipe);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find(std::string(s.option) + " " + pipe + ": the process reading it has gone; the run ends here"),
              std::string::npos)
        << r.err;
    const std::string save = read_whole(file("bat.sav"));
    ASSERT_EQ(save.size(), 8192u) << "the battery save is written at the end";
    EXPECT_EQ(uint8_t(save[0]), 0x42);
  }
  // The window ends the same way when the reader of its log leaves.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  ProgramResult r;
  {
    LeavingReader reader(pipe, 2000);
    r = run("cinderfist2", {demo_, "--exit-after", "100000", "--config", file("settings.ini"), "--scroll-log", pipe});
  }
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_NE(r.err.find("--scroll-log " + pipe + ": the process reading it has gone"), std::string::npos) << r.err;
}

// The game module's logs are outputs like any other: a write that fails
// (a full device) is reported and the run ends with 2, headless and in the
// window.
TEST_F(RunOutputs, LogWritesThatFailEndTheRunWithTwo) {
  for (const char* option : {"--scroll-log", "--oam-log"}) {
    for (const bool window : {false, true}) {
      SCOPED_TRACE(std::string(option) + (window ? " window" : " headless"));
      std::vector<std::string> args = {demo_, option, "/dev/full"};
      if (window) args.insert(args.end(), {"--exit-after", "5", "--config", file("settings.ini")});
      else args.insert(args.end(), {"--frames", "5"});
      const ProgramResult r = run("cinderfist2", args);
      EXPECT_EQ(r.code, 2) << r.err;
      EXPECT_NE(r.err.find(std::string("cannot write ") + option + " /dev/full: No space left on device"),
                std::string::npos)
          << r.err;
    }
  }
}

// A regular file the system stops taking (here past the process's file size
// limit, as a full disk would) is said with its option and the system's
// reason, never "a write to it failed".
TEST_F(RunOutputs, AFileThatCannotBeWrittenIsSaidWithItsOptionAndTheSystemsReason) {
  for (const char* option : {"--wav-out", "--frame-log"}) {
    SCOPED_TRACE(option);
    const std::string out = file(std::string(option + 2) + ".out");
    // 64 KiB at most: a write past it fails with EFBIG (SIGXFSZ ignored).
    const ProgramResult r =
        run_program("/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 64; exec \"$0\" \"$@\"", binary_path("cyc_interp"),
                                demo_, "--frames", "60", option, out});
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("cannot write " + std::string(option) + " " + out + ": " + std::strerror(EFBIG) + "\n"),
              std::string::npos)
        << r.err;
  }
}

// The window writes its --present-out picture at the end as a headless run
// does, and a numbered picture it cannot write makes its exit code 2.
TEST_F(RunOutputs, WindowPresentOutIsWrittenOrTheRunFails) {
  const std::vector<std::string> base = {demo_, "--exit-after", "5", "--config", file("settings.ini")};
  std::vector<std::string> args = base;
  args.insert(args.end(), {"--present-out", file("last.png")});
  ProgramResult r = run("cinderfist2", args);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_whole(file("last.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");

  // Folders where two of the numbered pictures would go.
  for (const char* taken : {"pic_00001.png", "pic_00002.png", "pic_00003.png"}) fs::create_directory(file(taken));
  args = base;
  args.insert(args.end(), {"--present-out", file("pic.png"), "--present-every", "1"});
  r = run("cinderfist2", args);
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_NE(r.err.find("cannot write --present-every " + file("pic_0000")), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(file("pic_00004.png"))) << "the other pictures are written";
  EXPECT_TRUE(fs::exists(file("pic.png"))) << "and the last one";
}

// A settings file that can never be written (its folder is read-only) is told
// at the start of the session, not only when the window closes. Permissions
// bind only a user other than root: root runs it as uid 65534, which may not
// reach the build tree (a checkout in a folder only its owner enters), so the
// run gets a world of its own under /tmp with a copy of the program.
TEST_F(RunOutputs, UnwritableSettingsFileIsToldAtStart) {
  char tmpl[] = "/tmp/cyc_dropped_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string world = tmpl;
  auto in_world = [&](const char* name) { return world + "/" + name; };
  fs::copy_file(binary_path("cinderfist2"), in_world("cinderfist2"));
  fs::create_directory(in_world("ro"));
  fs::create_directory(in_world("diag"));
  std::ofstream(in_world("ro/config.ini"), std::ios::binary) << "[Display]\nWindowScale = 2\n";
  std::ofstream(in_world("game.nes"), std::ios::binary) << read_whole(demo_);
  for (const char* p : {"", "/diag"}) chmod((world + p).c_str(), 0777);
  chmod(in_world("cinderfist2").c_str(), 0755);
  chmod(in_world("ro/config.ini").c_str(), 0644);
  chmod(in_world("game.nes").c_str(), 0644);
  chmod(in_world("ro").c_str(), 0555);
  setenv("BRASSLYRE_DIAGNOSTICS_DIR", in_world("diag").c_str(), 1);
  std::vector<std::string> args = {"-k", "2", "30"};
  if (geteuid() == 0) args.insert(args.end(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  args.insert(args.end(), {in_world("cinderfist2"), in_world("game.nes"), "--exit-after", "3", "--config",
                           in_world("ro/config.ini")});
  const ProgramResult r = run_program("/usr/bin/timeout", args, world);
  chmod(in_world("ro").c_str(), 0755);
  const std::string config = read_whole(in_world("ro/config.ini"));
  fs::remove_all(world);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("cannot write the settings file " + world + "/ro/config.ini" +
                       ": Permission denied; changes made in this session will not be kept"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(config, "[Display]\nWindowScale = 2\n");
}

// A settings file in a folder that does not exist is told once, at start,
// not again at every write the session tries.
TEST_F(RunOutputs, SettingsFileInAMissingFolderIsToldOnceAtStart) {
  write("game.nes", read_whole(demo_));
  const std::string settings = file("gone/config.ini");
  const ProgramResult r = run_program("/usr/bin/timeout", {"-k", "2", "30", binary_path("cinderfist2"), file("game.nes"),
                                                           "--exit-after", "3", "--config", settings});
  EXPECT_EQ(r.code, 0) << r.err;
  const std::string told = "cannot write the settings file " + settings +
                           ": its folder does not exist; changes made in this session will not be kept\n";
  const size_t at = r.err.find(told);
  EXPECT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("cannot write the settings file", at + 1), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(file("gone")));
}

// A program in a folder whose path is longer than 900 characters keeps its
// settings and its saves beside it, not the settings in the folder it was
// started from.
TEST_F(RunOutputs, LongProgramFolderKeepsSettingsAndSavesBesideTheProgram) {
  // Past the old 1,000 characters the saves folder could take, within the
  // 4,095 the system names a program by.
  std::string folder = dir_;
  while (folder.size() < 3700) folder += "/" + std::string(200, 'p');
  fs::create_directories(folder);
  ASSERT_EQ(link(binary_path("cyc_interp").c_str(), (folder + "/cyc_interp").c_str()), 0);
  write("bat.nes", battery_cartridge(0x42));
  const ProgramResult r =
      run_program("/usr/bin/timeout", {"30", folder + "/cyc_interp", file("bat.nes"), "--exit-after", "3"}, dir_);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::exists(folder + "/config.ini")) << r.err;
  EXPECT_FALSE(fs::exists(file("config.ini")));
  const std::string save = read_whole(folder + "/saves/bat.sav");
  ASSERT_EQ(save.size(), 8192u) << r.err;
  EXPECT_EQ(uint8_t(save[0]), 0x42);
}

// Removes name in folder and all below it, one folder at a time: a path
// too long to name is taken apart from its open folders.
void remove_below(int folder, const char* name) {
  const int fd = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    unlinkat(folder, name, 0);
    return;
  }
  std::vector<std::string> names;
  if (DIR* dir = fdopendir(dup(fd))) {
    while (const dirent* e = readdir(dir))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(dir);
  }
  for (const std::string& n : names) remove_below(fd, n.c_str());
  close(fd);
  unlinkat(folder, name, AT_REMOVEDIR);
}

// Folders below dir, one name of part's letters at a time, until the path
// has length characters; chain holds each one open, the deepest last; path
// (when given) is the deepest one's path.
bool deep_folder(const std::string& dir, size_t length, const std::string& part, std::vector<int>* chain,
                 std::string* path = nullptr) {
  *chain = {open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (path) *path = dir;
  for (size_t reached = dir.size(); reached < length;) {
    size_t n = std::min(part.size(), length - reached - 1);
    if (length - reached - 1 - n == 1) --n;  // never a last part of no characters
    if (path) *path += "/" + part.substr(0, n);
    if (mkdirat(chain->back(), part.substr(0, n).c_str(), 0777) != 0) return false;
    chain->push_back(openat(chain->back(), part.substr(0, n).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (chain->back() < 0) return false;
    reached += n + 1;
  }
  return true;
}

// A program in a folder whose path is exactly so long (reached one folder at
// a time, as a path past what the system takes cannot be named) and started
// from there; the save, config.ini and the session log beside it need their
// own paths to fit too. Each path that does not is named with how much it is
// too long: the session log's is said once and the run goes on; the program's
// own or the save's stops a battery game's window with exit code 2.
TEST_F(RunOutputs, LongProgramFoldersSayWhichPathIsTooLongAndByHowMuch) {
  write("bat.nes", battery_cartridge(0x42));
  unsetenv("BRASSLYRE_DIAGNOSTICS_DIR");
  const struct {
    size_t folder;  // the program folder's length
    int code;
    const char* told;  // for the save; empty: kept
  } cases[] = {
      {4050, 0, ""},
      {4075, 0, ""},  // .../saves/bat.sav.owner is 4,095 characters
      // The path too long is named whole ("FOLDER" stands for the program's).
      {4076, 2, "the save's owner record (FOLDER/saves/bat.sav.owner) is 4,096 characters, 1 more"},
      {4081, 2, "the save's owner record (FOLDER/saves/bat.sav.owner) is 4,101 characters, 6 more"},
      {4082, 2, "the save's path (FOLDER/saves/bat.sav) is 4,096 characters, 1 more"},
      {4084, 2, "the save's path (FOLDER/saves/bat.sav) is 4,098 characters, 3 more"},
      {4085, 2, "the program's own path is 4,096 characters, 1 more"},
      {4400, 2, "the program's own path is 4,411 characters, 316 more"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string part(250, 'p');
    std::vector<int> chain;
    std::string folder;
    ASSERT_TRUE(deep_folder(dir_, c.folder, part, &chain, &folder));
    ASSERT_EQ(folder.size(), c.folder);
    std::string told = c.told;
    if (const size_t at = told.find("FOLDER"); at != std::string::npos) told.replace(at, 6, folder);
    const int deep = chain.back();
    ASSERT_EQ(linkat(AT_FDCWD, binary_path("cyc_interp").c_str(), deep, "cyc_interp", 0), 0);
    const std::string rom = file("bat.nes"), err = file("err.txt");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int out = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || dup2(out, 2) < 0 || fchdir(deep) != 0) _exit(127);
      alarm(30);
      execl("./cyc_interp", "./cyc_interp", rom.c_str(), "--exit-after", "3", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string said = read_whole(err);
    struct stat st;
    const bool saved = fstatat(deep, "saves/bat.sav", &st, 0) == 0 && st.st_size == 8192;
    const bool saves_made = fstatat(deep, "saves", &st, 0) == 0;
    remove_below(chain[0], part.substr(0, std::min(part.size(), c.folder - dir_.size() - 1)).c_str());
    for (int fd : chain) close(fd);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.code) << status << said;
    // The log's path: the folder, "/diagnostics/" and "brasslyre-YYYYMMDD-HHMMSS-PID-1.log".
    const size_t log = c.folder + 13 + 32 + std::to_string(child).size();
    const bool own = c.folder >= 4085;  // the program's own path is too long: no folder is known
    const std::string log_told =
        own ? "[diagnostics] cannot write the session log beside the program: " + std::string(c.told) +
                  " than a path may have (4,095); this run keeps no session log\n"
            : ".log: its path is " + std::to_string(log / 1000) + "," + std::to_string(log % 1000 + 1000).substr(1) +
                  " characters, " + std::to_string(log - 4095) +
                  " more than a path may have (4,095); this run keeps no session log\n";
    const size_t at = said.find(log_told);
    EXPECT_NE(at, std::string::npos) << log_told << "\n" << said;
    const std::string cannot = "cannot write the session log";
    EXPECT_EQ(said.find(cannot, said.find(cannot) + 1), std::string::npos) << "once:\n" << said;
    if (c.code == 0) {
      EXPECT_TRUE(saved) << said;
    } else {
      EXPECT_NE(said.find("cannot create cartridge save path: " + told +
                          " than a path may have (4,095)\n"),
                std::string::npos)
          << said;
      EXPECT_FALSE(saves_made) << "nothing is made for a save refused";
    }
  }
}

}  // namespace

namespace {

// A game without a battery in a folder so deep that neither its F7 slots nor
// the replays fit beside it: nothing is made for them there (no saves/), and
// the replays go to the next folder of docs/files.md's order with a line saying
// why the one beside the program was passed over.
TEST_F(RunOutputs, DeepProgramFoldersMakeNothingTheyCannotUse) {
  unsetenv("BRASSLYRE_DIAGNOSTICS_DIR");
  const std::string rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes", data = file("data");
  for (size_t target : {size_t{4081}, size_t{4400}}) {  // the slots' path too long; the program's own
    SCOPED_TRACE(target);
    const std::string part(250, 'q');
    std::vector<int> chain;
    ASSERT_TRUE(deep_folder(dir_, target, part, &chain));
    const int deep = chain.back();
    ASSERT_EQ(linkat(AT_FDCWD, binary_path("cyc_interp").c_str(), deep, "cyc_interp", 0), 0);
    const std::string err = file("err.txt");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int out = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || dup2(out, 2) < 0 || fchdir(deep) != 0) _exit(127);
      setenv("BRASSLYRE_REPLAY_RECORD", "1", 1);
      unsetenv("BRASSLYRE_REPLAY_DIR");
      setenv("XDG_DATA_HOME", data.c_str(), 1);
      alarm(30);
      execl("./cyc_interp", "./cyc_interp", rom.c_str(), "--exit-after", "3", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string said = read_whole(err);
    struct stat st;
    const bool saves_made = fstatat(deep, "saves", &st, 0) == 0;
    remove_below(chain[0], part.substr(0, std::min(part.size(), target - dir_.size() - 1)).c_str());
    for (int fd : chain) close(fd);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << said;
    EXPECT_FALSE(saves_made) << said;
    const std::string reason = target == 4400 ? "diagnostics/ beside the program: the program's own path is "
                                              : "/diagnostics: its path has ";
    const size_t at = said.find("[replay] not in ");
    ASSERT_NE(at, std::string::npos) << said;
    const std::string line = said.substr(at, said.find('\n', at) - at);
    EXPECT_NE(line.find(reason), std::string::npos) << line;
    EXPECT_NE(line.find("; using " + data + "/Brasslyre/diagnostics"), std::string::npos) << line;
    std::filesystem::remove_all(data);
  }
}

// A number of characters as the words say it: 4,096.
std::string grouped(size_t n) { return std::to_string(n / 1000) + "," + std::to_string(n % 1000 + 1000).substr(1); }

// The names of what is in an open folder, but one.
std::set<std::string> names_in(int folder, const std::string& but) {
  std::set<std::string> names;
  if (DIR* dir = fdopendir(dup(folder))) {
    while (const dirent* e = readdir(dir))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0 && e->d_name != but)
        names.insert(e->d_name);
    closedir(dir);
  }
  return names;
}

// config.ini beside a program in a folder so long that its path is past the
// 4,095 characters a path may have follows the session log's rule: it is
// refused, said with how much it is too long, and the window plays on with
// the default settings, keeping none; so is the command server's qa_output
// folder. Neither is looked for in the current folder instead, whether that
// is the program's folder or another; at exactly 4,095 characters each is
// made. config.ini used to be written (and read) as ./config.ini wherever the
// program's own path was too long.
TEST_F(RunOutputs, ConfigIniBesideALongProgramFolderFollowsTheSessionLogsRule) {
  unsetenv("BRASSLYRE_DIAGNOSTICS_DIR");
  const struct {
    const char* program;  // the build's program
    const char* name;     // the name it is linked as
    size_t folder;        // the program folder's length
    bool from_above;      // started from a folder above its own
    size_t config;        // config.ini's path length; up to 4,095 it is written
  } cases[] = {
      {"cyc_interp", "cyc_interp", 4084, false, 4095},
      {"cyc_interp", "cyc_interp", 4085, false, 4096},  // the program's own path is too long as well
      {"cyc_interp", "cyc_interp", 4090, false, 4101},
      {"cyc_interp", "c", 4084, false, 4095},
      {"cyc_interp", "c", 4085, false, 4096},  // the program's own path fits
      {"cinderfist2", "cinderfist2", 4084, false, 4095},
      {"cinderfist2", "cinderfist2", 4085, false, 4096},
      {"cyc_interp", "cyc_interp", 4400, true, 4411},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " in a folder of " + std::to_string(c.folder) +
                 (c.from_above ? ", started from above" : ""));
    const std::string part(250, 'k');
    std::vector<int> chain;
    std::string folder;
    ASSERT_TRUE(deep_folder(dir_, c.folder, part, &chain, &folder));
    const int deep = chain.back();
    ASSERT_EQ(linkat(AT_FDCWD, binary_path(c.program).c_str(), deep, c.name, 0), 0);
    // Started from its own folder, or from one some folders above it.
    const size_t above = c.from_above ? chain.size() / 2 : chain.size() - 1;
    size_t at = dir_.size();
    for (size_t i = 1; i <= above; ++i) at = folder.find('/', at + 1);
    const std::string started = (above + 1 < chain.size() ? folder.substr(at + 1) + "/" : std::string("./")) + c.name;
    const std::string err = file("err.txt");
    // With its command server, whose qa_output folder is beside it too.
    const std::string port = std::to_string(free_loopback_port());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int out = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || dup2(out, 2) < 0 || fchdir(chain[above]) != 0) _exit(127);
      alarm(30);
      execl(started.c_str(), started.c_str(), demo_.c_str(), "--exit-after", "3", "--tcp", port.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::string said = read_whole(err);
    for (size_t at; (at = said.find(folder)) != std::string::npos;) said.replace(at, folder.size(), "FOLDER");
    const std::set<std::string> beside = names_in(deep, c.name);
    const std::set<std::string> where_started =
        c.from_above ? names_in(chain[above], part.substr(0, 250)) : std::set<std::string>();
    remove_below(chain[0], part.substr(0, std::min(part.size(), c.folder - dir_.size() - 1)).c_str());
    for (int fd : chain) close(fd);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << said;
    EXPECT_EQ(where_started, std::set<std::string>()) << said;
    const std::string refused = "cannot use the settings file FOLDER/config.ini: its path is ";
    const size_t qa = c.folder + 10;  // "/qa_output"
    const std::string qa_said = "the qa_output folder beside the program: its path is ";
    if (qa > 4095)
      EXPECT_NE(said.find(qa_said + grouped(qa) + " characters, " + std::to_string(qa - 4095) + " more"),
                std::string::npos)
          << said;
    else
      EXPECT_EQ(said.find(qa_said), std::string::npos) << said;
    std::set<std::string> kept;
    if (c.config <= 4095) kept.insert("config.ini");
    if (qa <= 4095) kept.insert("qa_output");
    EXPECT_EQ(beside, kept) << said;
    if (c.config <= 4095) {
      EXPECT_EQ(said.find(refused), std::string::npos) << said;
      continue;
    }
    const std::string told = refused + grouped(c.config) + " characters, " + std::to_string(c.config - 4095) +
                             " more than a path may have (4,095); using the default settings, and changes made in "
                             "this session will not be kept\n";
    const size_t said_at = said.find(told);
    EXPECT_NE(said_at, std::string::npos) << told << "\n" << said;
    EXPECT_EQ(said.find("config.ini", said_at + told.size()), std::string::npos) << "once:\n" << said;
  }
}

}  // namespace

namespace {

// A replay folder that cannot be used turns recording off with the reason
// and the folder, as a folder passed over for the next one is said; the
// game plays on.
TEST_F(RunOutputs, AReplayFolderThatCannotBeUsedIsSaidWithItsReason) {
  write("plain", "a file, not a folder");
  // Only the named folder is tried: the diagnostics folders, which hold the
  // session log, are not said to be unwritable.
  const std::string deep = dir_ + "/" + std::string(4000 - dir_.size() - 1, 'r');
  const std::string past = dir_ + "/" + std::string(4096 - dir_.size() - 1, 'r');
  const struct {
    std::string dir, reason;
  } cases[] = {
      {file("plain/replays"), ": it cannot be made (Not a directory)"},
      {file("plain"), ""},
      {deep, ": its path has 4000 characters, a replay folder's at most 3968"},
      {past, ": its path is 4,096 characters, 1 more than a path may have (4,095)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    setenv("BRASSLYRE_REPLAY_RECORD", "1", 1);
    setenv("BRASSLYRE_REPLAY_DIR", c.dir.c_str(), 1);
    const ProgramResult r = run("cyc_interp", {demo_, "--exit-after", "3", "--config", file("settings.ini")});
    unsetenv("BRASSLYRE_REPLAY_DIR");
    setenv("BRASSLYRE_REPLAY_RECORD", "0", 1);
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string told = "[replay] not in " + c.dir + c.reason;
    const size_t at = r.err.find(told);
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("\n[replay] the folder BRASSLYRE_REPLAY_DIR names cannot be used; replay recording is off\n",
                         at),
              r.err.find('\n', at))
        << r.err;
    EXPECT_EQ(r.err.find("no writable diagnostics folder"), std::string::npos) << r.err;
  }
}

}  // namespace
