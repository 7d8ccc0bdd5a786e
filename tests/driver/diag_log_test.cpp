// Diagnostics session log: file name, one new file per opening, warnings
// written once, the exit record, and the crash line on SIGABRT.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "mods/mods_double.h"
#include "run_program.h"
#include "frontend/launcher_handoff.h"
#include "runtime/diag_log.h"
#include "runtime/files/line_out.h"

namespace {

std::vector<std::string> log_files(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).rfind("brasslyre-", 0) == 0) out.push_back(dir + "/" + e->d_name);
    closedir(d);
  }
  return out;
}

struct DiagDir {
  std::string path;
  DiagDir() {
    char tmpl[] = "/tmp/cyc_diag_XXXXXX";
    path = mkdtemp(tmpl);
    setenv("BRASSLYRE_DIAGNOSTICS_DIR", path.c_str(), 1);
  }
  ~DiagDir() {
    unsetenv("BRASSLYRE_DIAGNOSTICS_DIR");
    std::system(("rm -rf '" + path + "'").c_str());
  }
};

// What a program built from this tree must report: the checkout's revision,
// or "unknown" where the tree is no git repository.
std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    if (pclose(p) != 0) return "";
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::string source_revision() {
  const std::string rev = command_output("git -C '" CYC_SOURCE_DIR "' rev-parse --verify --quiet HEAD 2>/dev/null");
  return rev.empty() ? "unknown" : rev;
}

TEST(DiagLog, NameCarriesPidAndOpenCount) {
  DiagDir d;
  char path[4096];
  ASSERT_TRUE(diag_log_path(path, sizeof path, 4242, 7));
  const std::string p(path);
  EXPECT_EQ(p.rfind(d.path + "/brasslyre-", 0), 0u);
  EXPECT_EQ(p.substr(p.size() - 11), "-4242-7.log");
  // brasslyre-YYYYMMDD-HHMMSS-...
  EXPECT_EQ(p[d.path.size() + 1 + 10 + 8], '-');
  char tiny[16];
  EXPECT_FALSE(diag_log_path(tiny, sizeof tiny, 1, 1));
}

// Only session logs count and go, oldest first; the open one always stays.
TEST(DiagLog, PruneKeepsTheNewestSessionLogsOnly) {
  DiagDir d;
  std::vector<std::string> logs;
  for (int i = 0; i < 12; ++i) {
    logs.push_back(d.path + "/brasslyre-20260101-0000" + std::to_string(10 + i) + "-77-" + std::to_string(i) + ".log");
    std::ofstream(logs.back()) << "log";
    const timespec times[2] = {{1000 + i, 0}, {1000 + i, 0}};  // log i is older than log i + 1
    ASSERT_EQ(utimensat(AT_FDCWD, logs.back().c_str(), times, 0), 0);
  }
  const std::vector<std::string> others = {"brasslyre-notes.log", "brasslyre-20260101-000000-1-1.log.bak",
                                           "brasslyre-2026-000000-1-1.log", "keep.txt"};
  for (const std::string& name : others) {
    std::ofstream(d.path + "/" + name) << "mine";
    const timespec old[2] = {{1, 0}, {1, 0}};
    utimensat(AT_FDCWD, (d.path + "/" + name).c_str(), old, 0);
  }
  ASSERT_EQ(symlink("keep.txt", (d.path + "/brasslyre-20200101-000000-1-1.log").c_str()), 0);
  // The open log is the oldest here: it stays, and the next two oldest go.
  EXPECT_EQ(diag_prune_logs(d.path.c_str(), logs[0].c_str(), 10), 2);
  EXPECT_EQ(access(logs[0].c_str(), F_OK), 0);
  EXPECT_NE(access(logs[1].c_str(), F_OK), 0);
  EXPECT_NE(access(logs[2].c_str(), F_OK), 0);
  for (int i = 3; i < 12; ++i) EXPECT_EQ(access(logs[i].c_str(), F_OK), 0) << i;
  for (const std::string& name : others) EXPECT_EQ(access((d.path + "/" + name).c_str(), F_OK), 0) << name;
  EXPECT_EQ(diag_prune_logs(d.path.c_str(), logs[0].c_str(), 10), 0);
}

TEST(DiagLog, LinesWarningsAndReopen) {
  DiagDir d;
  EXPECT_FALSE(cyc_diag_is_open());
  cyc_diag_log("dropped while closed");
  ASSERT_TRUE(diag_open());
  ASSERT_TRUE(cyc_diag_is_open());
  cyc_diag_log("value=%d", 5);
  testing::internal::CaptureStderr();
  cyc_diag_warn("careful %s\n", "now");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "careful now\n");
  cyc_diag_heartbeat(300, 1234, 0x8000);
  diag_close();
  EXPECT_FALSE(cyc_diag_is_open());
  ASSERT_TRUE(diag_open());
  diag_close();
  const auto files = log_files(d.path);
  ASSERT_EQ(files.size(), 2u) << "each opening makes a new file";
  std::string first = read_whole(files[0]);
  if (first.find("value=5") == std::string::npos) first = read_whole(files[1]);
  EXPECT_NE(first.find("[diagnostics] session version=v1.0.0 revision=" + source_revision() + " pointer_bits=64"),
            std::string::npos)
      << first << "\n(a build older than the checkout's last commit stamps the older revision: rebuild)";
  EXPECT_NE(first.find("[diagnostics] POSIX pid="), std::string::npos);
  EXPECT_NE(first.find("[diagnostics] value=5\n"), std::string::npos);
  EXPECT_EQ(first.find("dropped while closed"), std::string::npos);
  // The warning reaches the log once (stderr is not a terminal here).
  const size_t at = first.find("careful now\n");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(first.find("careful now\n", at + 1), std::string::npos);
  EXPECT_NE(first.find("[diagnostics] heartbeat frame=300 cycles=1234 pc=8000\n"), std::string::npos);
  EXPECT_NE(first.find("[diagnostics] diagnostics stopped frame=300 cycles=1234 pc=8000\n"), std::string::npos);
}

// A log's name taken by a file already there (left by an earlier process
// with this pid) costs that name only: the log is made under the next one,
// and nothing says the run keeps none.
TEST(DiagLog, ATakenNameGivesTheNextNameNotNoLog) {
  DiagDir d;
  ASSERT_TRUE(diag_open());
  diag_close();
  auto files = log_files(d.path);
  ASSERT_EQ(files.size(), 1u);
  // ...-PID-N.log: the next opening uses N + 1.
  const std::string first = files[0];
  const size_t dash = first.rfind('-');
  const unsigned next = static_cast<unsigned>(std::stoul(first.substr(dash + 1))) + 1;
  std::vector<std::string> taken;
  for (int second = 0; second < 3; ++second)  // the clock may tick over meanwhile
    for (unsigned count = next; count < next + 2; ++count) {
      char path[4096];
      ASSERT_TRUE(diag_log_path(path, sizeof path, static_cast<long>(getpid()), count));
      std::string name(path);
      if (second > 0) {  // the same name a second or two later
        const time_t later = time(nullptr) + second;
        struct tm t;
        gmtime_r(&later, &t);
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                      t.tm_hour, t.tm_min, t.tm_sec);
        name.replace(d.path.size() + 1 + 10, 15, stamp);
      }
      std::ofstream(name) << "mine";
      taken.push_back(name);
    }
  testing::internal::CaptureStderr();
  EXPECT_TRUE(diag_open());
  const std::string err = testing::internal::GetCapturedStderr();
  diag_close();
  EXPECT_EQ(err.find("session log"), std::string::npos) << err;
  for (const std::string& name : taken) EXPECT_EQ(read_whole(name), "mine") << name;
  files = log_files(d.path);
  size_t made = 0;
  for (const std::string& f : files)
    if (f != first && read_whole(f).find("[diagnostics] session version=") != std::string::npos) ++made;
  EXPECT_EQ(made, 1u) << "one new log under a free name";
}

// With stdout and stderr both holding files of the run (data streams), a
// line of the run has nowhere to go but the log: it reaches it, once.
TEST(DiagLog, ALineWithNeitherStreamLeftReachesTheLog) {
  DiagDir d;
  // In a child: the line writer, once installed, stays for the process.
  const int kept = open((d.path + "/streams").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(kept, 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(kept, STDOUT_FILENO);
    dup2(kept, STDERR_FILENO);
    cyc_lines_install();  // as every program's main does
    if (!diag_open()) _exit(9);
    cyc_lines_keep_off(true, true);
    cyc_diag_warn("cannot write %s: a reason\n", "shot_00007.png");
    std::fprintf(stderr, "a plain line on stderr\n");
    std::fprintf(stdout, "the report\n");
    std::fflush(stdout);
    cyc_lines_keep_off(false, false);
    diag_close();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  struct stat st;
  ASSERT_EQ(fstat(kept, &st), 0);
  close(kept);
  EXPECT_EQ(st.st_size, 0) << "a line reached stdout or stderr";
  const auto files = log_files(d.path);
  ASSERT_EQ(files.size(), 1u);
  const std::string log = read_whole(files[0]);
  for (const char* line : {"cannot write shot_00007.png: a reason\n", "a plain line on stderr\n", "the report\n"}) {
    const size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << line << " is not in the log:\n" << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << line << " is in the log twice";
  }
}

// Started from a terminal, stdout and stderr go into the log and the terminal
// keeps a copy of the warnings and the result lines: whole, with a path of
// 4,095 bytes and what is said of it (the copy was cut at 4,095 bytes).
TEST(DiagLog, TheTerminalsCopyOfALineIsWhole) {
  DiagDir d;
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const std::string path = "/" + std::string(4094, 'p');
  const pid_t pid = fork();
  if (pid == 0) {
    const int slave = open(ptsname(terminal), O_RDWR | O_NOCTTY);
    termios raw{};
    if (slave < 0 || tcgetattr(slave, &raw) != 0) _exit(8);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    dup2(slave, STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
    if (!diag_open()) _exit(9);
    cyc_diag_warn("cannot write %s: No space left on device\n", path.c_str());
    cyc_diag_result("ring: saved %s\n", path.c_str());
    diag_close();
    _exit(0);
  }
  std::string seen;
  char buf[4096];
  int status = 0;
  for (;;) {
    // Read until the terminal is quiet (or hung up: read fails) with the child gone.
    pollfd p{terminal, POLLIN, 0};
    const ssize_t n = poll(&p, 1, 200) > 0 ? read(terminal, buf, sizeof buf) : 0;
    if (n > 0) {
      seen.append(buf, size_t(n));
      continue;
    }
    if (waitpid(pid, &status, n < 0 ? 0 : WNOHANG) == pid) break;
  }
  close(terminal);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (const std::string& line : {"cannot write " + path + ": No space left on device\n", "ring: saved " + path + "\n"})
    EXPECT_NE(seen.find(line), std::string::npos)
        << "a line of " << line.size() << " bytes is not on the terminal whole";
}

TEST(DiagLog, AbortLeavesTheCrashLine) {
  DiagDir d;
  const pid_t pid = fork();
  if (pid == 0) {
    diag_start();
    std::abort();
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 134);
  const auto files = log_files(d.path);
  ASSERT_EQ(files.size(), 1u);
  const std::string text = read_whole(files[0]);
  EXPECT_NE(text.find("startup: entered main; initializing host\n"), std::string::npos);
  const std::string tail = "[diagnostics] CRASH signal=SIGABRT\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(DiagLog, ExitWithoutRecordIsNoted) {
  DiagDir d;
  const pid_t pid = fork();
  if (pid == 0) {
    diag_start();
    std::exit(3);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const auto files = log_files(d.path);
  ASSERT_EQ(files.size(), 1u);
  const std::string text = read_whole(files[0]);
  const size_t note = text.find("[diagnostics] process exit without recorded return code\n");
  ASSERT_NE(note, std::string::npos);
  EXPECT_LT(note, text.find("[diagnostics] diagnostics stopped"));
}

// A log that stops taking writes (a full disk, here a file size limit) is
// said on the terminal and makes the exit code 2, whichever writer hit it:
// the log's own lines, a warning, or the output moved into the log.
TEST(DiagLog, AWriteThatFailsIsSaidAndFailsTheExit) {
  const struct {
    const char* name;
    bool full;
    std::function<void()> write;
  } cases[] = {
      {"room left", false, [] { cyc_diag_log("more"); }},
      {"a log line", true, [] { cyc_diag_log("more"); }},
      {"a warning", true, [] { cyc_diag_warn("careful\n"); }},
      {"output moved into the log", true, [] { std::printf("game output\n"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DiagDir d;
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      // stderr a pipe (the terminal's stand-in, kept), stdout a device (moved into the log).
      dup2(pipe_fds[1], STDERR_FILENO);
      dup2(open("/dev/null", O_WRONLY), STDOUT_FILENO);
      close(pipe_fds[0]);
      if (!diag_open()) _exit(9);
      if (c.full) {
        const auto files = log_files(d.path);
        struct stat st;
        if (files.size() != 1 || stat(files[0].c_str(), &st) != 0) _exit(8);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(st.st_size), static_cast<rlim_t>(st.st_size)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(7);
      }
      c.write();
      _exit(diag_exit(0));
    }
    close(pipe_fds[1]);
    std::string err;
    char buf[512];
    for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) err.append(buf, static_cast<size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    const auto files = log_files(d.path);
    ASSERT_EQ(files.size(), 1u);
    if (c.full) {
      EXPECT_EQ(WEXITSTATUS(status), 2);
      EXPECT_NE(err.find("[diagnostics] cannot write the session log " + files[0] + ": File too large\n"),
                std::string::npos)
          << err;
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(err.find("cannot write"), std::string::npos) << err;
    }
  }
}

// A log that cannot be made (its folder is a file, or cannot be entered) is
// said once on stderr, with its path and why, and the run goes on without
// one: a window run of a game still ends with exit code 0. Each case runs a
// copy of the program in a folder of its own, under /tmp so that another
// account reaches it.
TEST(DiagLog, ALogThatCannotBeMadeIsToldOnceWithItsPathAndTheRunGoesOn) {
  const struct {
    const char* name;
    const char* diagnostics_dir;  // below the world; null: beside the program
    mode_t umask;                 // with another account when run as root
    const char* reason;           // FOLDER stands for the log's folder
    int code;
  } cases[] = {
      {"a file named diagnostics beside the program", nullptr, 022, "its folder FOLDER cannot be made (Not a directory)",
       0},
      {"BRASSLYRE_DIAGNOSTICS_DIR naming a file", "notes.txt", 022, "its folder FOLDER cannot be made (Not a directory)",
       0},
      {"a folder below a file", "notes.txt/logs", 022, "its folder FOLDER cannot be made (Not a directory)", 0},
      // The settings file this run made cannot be read back at the end
      // either: the settings are not kept, which the exit code says.
      {"umask 0777: the folder made cannot be entered", nullptr, 0777, "Permission denied", 2},
  };
  const char* saved = std::getenv("BRASSLYRE_DIAGNOSTICS_DIR");
  const std::string kept = saved ? saved : "";
  for (const char* v : {"SDL_VIDEODRIVER", "SDL_AUDIODRIVER"}) setenv(v, "dummy", 1);
  setenv("BRASSLYRE_NO_LAUNCHER", "1", 1);
  setenv("BRASSLYRE_REPLAY_RECORD", "0", 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char tmpl[] = "/tmp/cyc_nolog_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string world = tmpl;
    chmod(world.c_str(), 0777);
    ASSERT_EQ(std::system(("cp '" + binary_path("cyc_interp") + "' '" + world + "/'").c_str()), 0);
    { std::ofstream(world + "/game.nes", std::ios::binary) << read_whole(binary_path("demo/demo.nes")); }
    { std::ofstream(world + "/notes.txt") << "mine"; }
    if (!c.diagnostics_dir && c.umask != 0777) std::ofstream(world + "/diagnostics") << "mine";
    for (const char* f : {"/game.nes", "/notes.txt"}) chmod((world + f).c_str(), 0644);
    const std::string folder = c.diagnostics_dir ? world + "/" + c.diagnostics_dir : world + "/diagnostics";
    if (c.diagnostics_dir) setenv("BRASSLYRE_DIAGNOSTICS_DIR", folder.c_str(), 1);
    else unsetenv("BRASSLYRE_DIAGNOSTICS_DIR");
    std::vector<std::string> args = {"30"};
    if (geteuid() == 0 && c.umask == 0777)
      args.insert(args.end(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    args.insert(args.end(), {world + "/cyc_interp", world + "/game.nes", "--exit-after", "3"});
    const mode_t previous = umask(c.umask);
    const ProgramResult r = run_program("/usr/bin/timeout", args, world);
    umask(previous);
    std::system(("chmod -R u+rwX '" + world + "'").c_str());
    const std::string notes = read_whole(world + "/notes.txt");
    std::system(("rm -rf '" + world + "'").c_str());

    EXPECT_EQ(r.code, c.code) << r.err;
    if (c.code != 0) {
      EXPECT_NE(r.err.find("cannot write the settings file " + world + "/config.ini"), std::string::npos) << r.err;
    }
    std::string reason = c.reason;
    if (const size_t at = reason.find("FOLDER"); at != std::string::npos) reason.replace(at, 6, folder);
    const std::string told = "[diagnostics] cannot write the session log " + folder + "/brasslyre-";
    const size_t at = r.err.find(told);
    ASSERT_NE(at, std::string::npos) << r.err;
    const size_t end = r.err.find('\n', at);
    const std::string line = r.err.substr(at, end - at);
    const std::string tail = ".log: " + reason + "; this run keeps no session log";
    ASSERT_GE(line.size(), tail.size()) << line;
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
    EXPECT_EQ(r.err.find("session log", end), std::string::npos) << "said once:\n" << r.err;
    EXPECT_EQ(notes, "mine") << "the file in the way is left as it was";
  }
  if (saved) setenv("BRASSLYRE_DIAGNOSTICS_DIR", kept.c_str(), 1);
  else unsetenv("BRASSLYRE_DIAGNOSTICS_DIR");
}

// The revision stamp outside a repository.
TEST(DiagLog, RevisionStampSaysUnknownOutsideARepository) {
  DiagDir d;  // a fresh folder under /tmp, in no repository
  const std::string header = d.path + "/rev.h";
  ASSERT_EQ(std::system(("cmake -DSOURCE_DIR='" + d.path + "' -DOUT='" + header + "' -P '" CYC_SOURCE_DIR
                         "/cmake/source_revision.cmake'")
                            .c_str()),
            0);
  EXPECT_NE(read_whole(header).find("#define CYC_SOURCE_REVISION \"unknown\"\n"), std::string::npos)
      << read_whole(header);
}

// The launcher gets (from the front end) a copy of the host's mod table whose
// commit and enable-feature entries log around the host's own.
TEST(DiagLog, WrappedModProviderLogsFeaturesPlayAndSwitches) {
  DiagDir d;
  static ModDouble mods;
  mods.features.clear();
  mods.log.clear();
  std::snprintf(mods.add_feature("pkg.a", "fx.on", "On", false, true).package_version, 32, "2.1");
  mods.add_feature("pkg.a", "fx.off", "Off", false, false);
  static int commit_result;
  static std::string committed;
  mods.table.commit = [](void*, const char* selection) {
    committed = selection;
    return commit_result;
  };
  EXPECT_EQ(cyc_diag_wrap_launcher_callbacks(nullptr), nullptr);

  ASSERT_TRUE(diag_open());
  const HaldenLauncherCModProvider* copy = cyc_diag_wrap_launcher_callbacks(&mods.table);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, &mods.table) << "the launcher gets a copy, the host's table stays as it was";
  EXPECT_EQ(copy->user_data, mods.table.user_data);
  EXPECT_EQ(copy->get_feature, mods.table.get_feature);
  EXPECT_EQ(copy->set_feature_option, mods.table.set_feature_option);
  ASSERT_NE(copy->commit, mods.table.commit);
  ASSERT_NE(copy->set_feature_enabled, mods.table.set_feature_enabled);

  commit_result = 1;
  EXPECT_EQ(copy->commit(copy->user_data, "game.nes"), 1);
  EXPECT_EQ(committed, "game.nes");
  commit_result = 0;
  mods.error = "ROM mismatch";
  EXPECT_EQ(copy->commit(copy->user_data, "other.nes"), 0);
  EXPECT_EQ(copy->set_feature_enabled(copy->user_data, "pkg.a", "fx.off", 1), 1);
  EXPECT_EQ(mods.features[1].enabled, 1) << "the host's operation ran";
  diag_close();

  const auto files = log_files(d.path);
  ASSERT_EQ(files.size(), 1u);
  const std::string text = read_whole(files[0]);
  const std::string enabled = "[diagnostics] enabled mod package=pkg.a version=2.1 feature=fx.on\n";
  const size_t at_wrap = text.find(enabled);
  ASSERT_NE(at_wrap, std::string::npos) << text;
  EXPECT_EQ(text.find("feature=fx.off\n"), std::string::npos) << "disabled features are not listed at PLAY";
  const size_t play = text.find("[diagnostics] PLAY: committing selected mods and verifying ROM\n");
  ASSERT_NE(play, std::string::npos) << text;
  EXPECT_NE(text.find(enabled, play), std::string::npos) << "the features are listed again at PLAY";
  const size_t ok = text.find("[diagnostics] PLAY commit result=1\n", play);
  ASSERT_NE(ok, std::string::npos) << text;
  EXPECT_NE(text.find("[diagnostics] PLAY commit result=0 error=ROM mismatch\n", ok), std::string::npos) << text;
  EXPECT_NE(text.find("[diagnostics] launcher feature package=pkg.a feature=fx.off enabled=1 result=1\n"),
            std::string::npos)
      << text;

  // Without a commit operation the copy has none either.
  HaldenLauncherCModProvider bare = mods.table;
  bare.commit = nullptr;
  bare.set_feature_enabled = nullptr;
  const HaldenLauncherCModProvider* bare_copy = cyc_diag_wrap_launcher_callbacks(&bare);
  EXPECT_EQ(bare_copy->commit, nullptr);
  EXPECT_EQ(bare_copy->set_feature_enabled, nullptr);
  EXPECT_EQ(bare_copy->get_feature, bare.get_feature);
}

}  // namespace
