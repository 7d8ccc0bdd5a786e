// run.sh started from another folder: the game path and the options' paths
// mean what they meant in the caller's folder. The script runs in a copy of
// the project's layout whose install, build and program are small stand-ins,
// so nothing is installed or built here.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "background_job.h"
#include "cartridges.h"
#include "run_program.h"
#include "save_process.h"

namespace {

void write_script(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
  chmod(path.c_str(), 0755);
}

TEST(RunScript, RelativeGamePathFromAnotherFolder) {
  char tmpl[] = "/tmp/cyc_runsh_XXXXXX";
  const std::string root = mkdtemp(tmpl);
  const std::string project = root + "/project", caller = root + "/caller";
  for (const std::string& d : {project, project + "/scripts", project + "/build", project + "/build/demo", caller,
                               caller + "/games"})
    mkdir(d.c_str(), 0755);
  for (const char* real : {"run.sh", "scripts/pass_lines.py"}) {
    std::ifstream in(std::string(CYC_SOURCE_DIR) + "/" + real, std::ios::binary);
    std::ofstream(project + "/" + real, std::ios::binary) << in.rdbuf();
    chmod((project + "/" + real).c_str(), 0755);
  }
  write_script(project + "/scripts/deps.sh", "#!/bin/sh\nexit 0\n");
  write_script(project + "/scripts/build.sh", "#!/bin/sh\nexit 0\n");
  // The stand-in program says where it runs, whether it can read the game and
  // what it was given; it writes the hash lines and the final picture it is
  // asked for, and no sound.
  write_script(project + "/build/cyc_interp",
               "#!/bin/sh\necho \"cwd=$PWD\"\necho \"args=$*\"\nif [ -f \"$1\" ]; then echo \"game=$1 readable\"; else "
               "echo \"game=$1 missing\"; exit 2; fi\n"
               "while [ $# -gt 0 ]; do case $1 in --hash-out|--screenshot) echo x > \"$2\";; esac; shift; done\n");
  std::ofstream(project + "/build/demo/demo.nes") << "demo";
  std::ofstream(caller + "/games/other.nes") << "other";

  const ProgramResult r = run_program(
      "/bin/sh", {"-c", "cd '" + caller + "' && env -u DISPLAY -u WAYLAND_DISPLAY ../project/run.sh games/other.nes"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("cwd=" + caller + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("game=games/other.nes readable\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("outputs in " + project + "/out/other/"), std::string::npos) << r.out;
  // Only the outputs the run wrote are listed.
  EXPECT_NE(r.out.find("  hashes.txt"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  last.png"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("  audio.wav"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("last_NNNNN"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("no display available (DISPLAY is not set): running headless instead\n"), std::string::npos)
      << r.out;

  // A display that does not answer (an X server's check that fails) is named
  // as the user set it.
  mkdir((root + "/tools").c_str(), 0755);
  write_script(root + "/tools/xdpyinfo", "#!/bin/sh\nexit 1\n");
  const ProgramResult silent = run_program(
      "/bin/sh", {"-c", "cd '" + caller + "' && PATH='" + root + "/tools':$PATH DISPLAY=:98 env -u WAYLAND_DISPLAY "
                        "../project/run.sh games/other.nes"});
  EXPECT_EQ(silent.code, 0) << silent.out << silent.err;
  EXPECT_NE(silent.out.find("no display available (DISPLAY :98 is not answering): running headless instead\n"),
            std::string::npos)
      << silent.out;

  // Started through a symbolic link elsewhere, with an output of its own: the
  // script finds its project, and the default of that option is left out
  // (an output option is given once).
  ASSERT_EQ(symlink((project + "/run.sh").c_str(), (caller + "/play").c_str()), 0);
  const ProgramResult linked = run_program(
      "/bin/sh", {"-c", "cd '" + caller + "' && env -u DISPLAY -u WAYLAND_DISPLAY ./play games/other.nes --hash-out "
                        "mine.txt"});
  EXPECT_EQ(linked.code, 0) << linked.out << linked.err;
  EXPECT_NE(linked.out.find("game=games/other.nes readable\n"), std::string::npos) << linked.out;
  EXPECT_NE(linked.out.find("--hash-out mine.txt"), std::string::npos) << linked.out;
  EXPECT_EQ(linked.out.find("hashes.txt"), std::string::npos) << linked.out;
  std::system(("rm -rf '" + root + "'").c_str());
}

// A relative path in the environment the scripts take from their caller
// (the ROM to generate the native code from, the public test ROMs' folder)
// means what it means in the caller's folder, though every script moves to
// the project's folder to build. The project is a copy whose scripts are the
// real ones, with stand-ins for the install, the programs, and CMake and CTest
// (which say what they were given; CMake takes a relative path from its own
// folder, as the real one does, and refuses a ROM that is not there).
TEST(RunScript, RelativePathsInTheEnvironmentMeanTheCallersFolder) {
  char tmpl[] = "/tmp/cyc_runsh_env_XXXXXX";
  const std::string root = mkdtemp(tmpl);
  const std::string project = root + "/project", caller = root + "/caller", tools = root + "/tools";
  for (const std::string& d : {project, project + "/scripts", project + "/build", caller, caller + "/games",
                               caller + "/roms", tools})
    mkdir(d.c_str(), 0755);
  for (const char* real : {"run.sh", "test.sh", "scripts/build.sh", "scripts/caller_paths.sh", "scripts/pass_lines.py"}) {
    std::ifstream in(std::string(CYC_SOURCE_DIR) + "/" + real, std::ios::binary);
    std::ofstream(project + "/" + real, std::ios::binary) << in.rdbuf();
    chmod((project + "/" + real).c_str(), 0755);
  }
  write_script(project + "/scripts/deps.sh", "#!/bin/sh\nexit 0\n");
  std::ofstream(project + "/scripts/skip_summary.py") << "\n";
  for (const char* program : {"cinderfist2", "cyc_interp"})
    write_script(project + "/build/" + program, std::string("#!/bin/sh\necho program=") + program + "\n");
  write_script(tools + "/cmake",
               "#!/bin/sh\n"
               "echo \"cmake in $PWD: $*\" >>\"$CALLS\"\n"
               "case \" $* \" in *' --build '*) echo \"build sees CYC_TESTROMS_DIR=$CYC_TESTROMS_DIR\" >>\"$CALLS\"; "
               "exit 0;; esac\n"
               "rom=\n"
               "for a; do case $a in -DCINDERFIST2_ROM=*) rom=$(realpath -ms -- \"${a#-DCINDERFIST2_ROM=}\");; esac; done\n"
               "if [ -n \"$rom\" ] && [ ! -f \"$rom\" ]; then echo \"CMake Error: $rom not found\" >&2; exit 1; fi\n"
               "mkdir -p build && printf 'CINDERFIST2_ROM:FILEPATH=%s\\n' \"$rom\" >build/CMakeCache.txt && "
               ": >build/build.ninja\n");
  write_script(tools + "/ctest", "#!/bin/sh\necho \"ctest in $PWD sees CYC_TESTROMS_DIR=$CYC_TESTROMS_DIR\" >>\"$CALLS\"\n");
  std::ofstream(caller + "/games/mine.nes") << "mine";
  const std::string calls = root + "/calls.txt";
  const auto run_in = [&](const std::string& folder, const std::string& command) {
    std::ofstream(calls, std::ios::trunc).flush();
    return run_program("/bin/sh", {"-c", "cd '" + folder + "' && PATH='" + tools + "':$PATH CALLS='" + calls +
                                             "' env -u DISPLAY -u WAYLAND_DISPLAY " + command});
  };
  const struct {
    const char* name;
    std::string folder, command;
    std::vector<std::string> called, said;
  } cases[] = {
      {"run.sh: the ROM to build from", caller, "CINDERFIST2_ROM=games/mine.nes ../project/run.sh games/mine.nes",
       {"cmake in " + project + ": -S . -B build -DCMAKE_BUILD_TYPE=Release -DCINDERFIST2_ROM=" + caller +
        "/games/mine.nes\n"},
       // Built from the game given: the game program plays it.
       {"program=cinderfist2\n"}},
      {"scripts/build.sh, with ..", caller + "/games", "CINDERFIST2_ROM=../games/./mine.nes ../../project/scripts/build.sh",
       {"-DCINDERFIST2_ROM=" + caller + "/games/mine.nes\n"},
       {}},
      {"test.sh: the public test ROMs", caller, "CYC_TESTROMS_DIR=roms ../project/test.sh",
       {"build sees CYC_TESTROMS_DIR=" + caller + "/roms\n",
        "ctest in " + project + "/build sees CYC_TESTROMS_DIR=" + caller + "/roms\n"},
       {"Public test ROMs: read from " + caller + "/roms "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove((project + "/build/CMakeCache.txt").c_str());
    const ProgramResult r = run_in(c.folder, c.command);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    const std::string called = read_whole(calls);
    for (const std::string& call : c.called) EXPECT_NE(called.find(call), std::string::npos) << called << r.err;
    for (const std::string& line : c.said) EXPECT_NE(r.out.find(line), std::string::npos) << r.out << r.err;
  }
  // The tree built from that ROM is not configured again at the next start
  // from the same folder.
  run_in(caller, "CINDERFIST2_ROM=games/mine.nes ../project/run.sh games/mine.nes");
  const ProgramResult again = run_in(caller, "CINDERFIST2_ROM=games/mine.nes ../project/run.sh games/mine.nes");
  EXPECT_EQ(again.code, 0) << again.out << again.err;
  EXPECT_NE(again.out.find("program=cinderfist2\n"), std::string::npos) << again.out;
  EXPECT_EQ(read_whole(calls).find(" -S "), std::string::npos) << read_whole(calls);
  std::system(("rm -rf '" + root + "'").c_str());
}

// The process ids of a process's children.
std::vector<pid_t> children_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> ids;
  for (pid_t id; in >> id;) ids.push_back(id);
  return ids;
}

bool alive(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

// A process and every process under it, parents first.
std::vector<pid_t> family_of(pid_t pid) {
  std::vector<pid_t> family = {pid};
  for (size_t k = 0; k < family.size(); ++k)
    for (pid_t child : children_of(family[k])) family.push_back(child);
  return family;
}

std::string exe_of(pid_t pid) {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
}

// A copy of the project's layout whose install and build are stand-ins (the
// build says build_says) and whose program is a hard link of the real one
// (its saves/ is the copy's).
std::string stand_in_project(const SaveScratch& s, const std::string& build_says = "") {
  const std::string project = s.file("project");
  for (const std::string& d : {project, project + "/scripts", project + "/build"}) mkdir(d.c_str(), 0755);
  for (const char* real : {"run.sh", "scripts/pass_lines.py"}) {
    std::ifstream in(std::string(CYC_SOURCE_DIR) + "/" + real, std::ios::binary);
    std::ofstream(project + "/" + real, std::ios::binary) << in.rdbuf();
    chmod((project + "/" + real).c_str(), 0755);
  }
  write_script(project + "/scripts/deps.sh", "#!/bin/sh\nexit 0\n");
  write_script(project + "/scripts/build.sh", "#!/bin/sh\n" + build_says + "exit 0\n");
  link(binary_path("cyc_interp").c_str(), (project + "/build/cyc_interp").c_str());
  return project;
}

// A stand-in for an install or build step that is busy: it says a line,
// starts a helper in its group (as a build tool starts its jobs) and waits,
// having written both process ids into STEP.pids.
const std::string kBusyStep =
    "#!/bin/sh\necho '[1/25] Stamping the source revision'\nsleep 100000 &\necho $$ $! >\"$0.pids\"\nwait\n";

// The script's environment: the window on SDL's dummy driver (a Wayland
// display is taken as given), or no display at all (headless).
std::map<std::string, std::string> script_env(const SaveScratch& s, bool window) {
  std::map<std::string, std::string> env = save_window_env(s);
  env["WAYLAND_DISPLAY"] = window ? "cyc-test" : "";
  env["DISPLAY"] = "";
  return env;
}

// A signal sent to the script (a task manager, kill of its PID) reaches the
// game, which ends as docs/files.md says, with its save written: in the window
// the script has become the game; headless it hands the signal on, ends
// after the game with its exit code and lists the outputs, as after a run
// that ended by itself. No game is left running on its own. Sent to the
// script and the game alike (`pkill -f`, a process tree ended), it is still
// one request, and the save is written.
// Every signal docs/ending-a-session.md lists, in the window (a display the script takes
// for one, SDL's dummy driver) and headless. The project is a copy of the
// layout whose install and build are stand-ins and whose program is a hard
// link of the real one (its saves/ is the copy's).
TEST(RunScript, ASignalToTheScriptEndsTheGameWithItsSave) {
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM};
  // Headless, the signal goes to the script alone (kill of its PID, a task
  // manager) or to the game too (a terminal's Ctrl+C reaches the group).
  const struct {
    bool window;
    bool to_game_too;
  } ways[] = {{true, false}, {false, false}, {false, true}};
  for (const auto [window, to_game_too] : ways) {
    for (const int sig : signals) {
      const std::string name = std::string("SIG") + sigabbrev_np(sig);
      SCOPED_TRACE(name + (window ? " window" : to_game_too ? " headless, to the script and the game"
                                                            : " headless, to the script alone"));
      SaveScratch s;
      const std::string project = stand_in_project(s);
      s.write("game.nes", battery_cartridge(0x42));
      const std::map<std::string, std::string> env = script_env(s, window);
      std::vector<std::string> args = {s.file("game.nes")};
      if (window)
        args.insert(args.end(), {"--config", s.file("settings.ini"), "--exit-after", "100000000", "--present-out",
                                 s.file("p.png"), "--present-every", "100000000"});
      else
        args.insert(args.end(), {"--save-file", s.file("game.sav"), "--frames", "1000000000"});
      // Headless, the default outputs.
      const std::string outputs = project + "/out/game/";
      SaveProcess p;
      ASSERT_TRUE(p.start(project + "/run.sh", args, env, s.dir));
      // Running: its first picture, or its first hash line.
      ASSERT_TRUE(p.wait_until([&] {
        return window ? save_window_presented(s.dir, "p") : save_file_size_above(outputs + "hashes.txt", 0);
      })) << p.out() << p.err();
      // Headless the game runs under the script; a window game is the script itself.
      const std::vector<pid_t> family = family_of(p.pid());
      pid_t game = 0;
      for (pid_t member : family)
        if (exe_of(member) == project + "/build/cyc_interp") game = member;
      if (window) EXPECT_EQ(game, p.pid()) << "the script did not become the game";
      else EXPECT_NE(game, 0) << p.out() << p.err();
      p.signal(sig);
      if (to_game_too && game > 0) kill(game, sig);
      const int code = p.wait();
      bool left = false;
      for (size_t k = 1; k < family.size(); ++k) {
        if (!alive(family[k])) continue;
        left = true;
        kill(family[k], SIGKILL);
      }
      EXPECT_FALSE(left) << "the game runs on without the script";
      EXPECT_FALSE(p.killed_by_signal()) << "the script ended before the game";
      EXPECT_EQ(code, window ? 0 : 128 + sig) << p.out() << p.err();
      const std::string save = window ? project + "/build/saves/game.sav" : s.file("game.sav");
      const std::string written = read_whole(save);
      ASSERT_EQ(written.size(), 8192u) << p.err();
      EXPECT_EQ(uint8_t(written[0]), 0x42) << "the game's writes are in its save";
      const std::string said = window ? name + ": the session ended as if the window were closed"
                                      : name + ": run stopped after ";
      EXPECT_NE(p.err().find(said), std::string::npos) << p.err();
      EXPECT_EQ(p.err().find(name + " again:"), std::string::npos) << p.err();
      if (window) continue;
      EXPECT_EQ(p.err().find("failed"), std::string::npos) << p.err();
      EXPECT_NE(p.out().find(name + " stopped " + project + "/build/cyc_interp " + s.file("game.nes") +
                             " (headless; exit code " + std::to_string(code) + "); outputs in " + outputs + ":\n" +
                             "  last.png (final picture)\n"),
                std::string::npos)
          << p.out();
      for (const char* listed : {"  hashes.txt", "  audio.wav"}) EXPECT_NE(p.out().find(listed), std::string::npos) << p.out();
    }
  }
}

// `./run.sh game.nes | head -1`: the reader leaves after one line, whether
// the build says one line or thousands. The start goes on (a closed output
// is neither the build's failure nor the script's), the game runs as asked
// and ends by itself, and nothing is said of a failure.
TEST(RunScript, AReaderThatLeavesAfterOneLineDoesNotStopTheStart) {
  for (const bool window : {true, false}) {
    for (const std::string& build_says : {std::string("echo 'ninja: no work to do.'\n"), std::string("seq 1 20000\n")}) {
      SCOPED_TRACE(std::string(window ? "window, " : "headless, ") + build_says);
      SaveScratch s;
      const std::string project = stand_in_project(s, build_says);
      s.write("game.nes", battery_cartridge(0x42));
      const std::string fifo = s.file("stdout.fifo");
      ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
      int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(reader, 0);
      std::vector<std::string> args = {s.file("game.nes")};
      if (window)
        args.insert(args.end(), {"--config", s.file("settings.ini"), "--exit-after", "30"});
      else
        args.insert(args.end(), {"--save-file", s.file("game.sav"), "--frames", "30"});
      SaveProcess p;
      p.stdout_to = fifo;
      ASSERT_TRUE(p.start(project + "/run.sh", args, script_env(s, window), s.dir));
      // head -1: one line, then gone.
      std::string first;
      ASSERT_TRUE(p.wait_until([&] {
        char c;
        while (first.find('\n') == std::string::npos && read(reader, &c, 1) == 1) first += c;
        return first.find('\n') != std::string::npos;
      })) << p.err();
      close(reader);
      EXPECT_EQ(p.wait(), 0) << first << p.err();
      EXPECT_FALSE(p.killed_by_signal());
      for (const char* failure : {"failed", "Error", "error"})
        EXPECT_EQ(p.err().find(failure), std::string::npos) << p.err();
      // The game ran: its save is written.
      const std::string save = window ? project + "/build/saves/game.sav" : s.file("game.sav");
      EXPECT_EQ(read_whole(save).size(), 8192u) << p.err();
    }
  }
}

// Started as a background job of a terminal that stops the writers of
// background jobs (`stty tostop`), neither the script nor the game is stopped
// by its lines: the game runs to its end with its save, and the script lists
// the outputs.
// The build's tools may put SIGTTOU back to its default (cmake --build does
// for ninja): its lines too reach the terminal without stopping it.
TEST(RunScript, ABackgroundJobOnATerminalRunsToItsEnd) {
  const struct {
    const char* name;
    std::string says, said;
  } builds[] = {
      {"a build that keeps SIGTTOU ignored", "echo 'ninja: no work to do.'\n", "ninja: no work to do.\n"},
      {"a build whose tool puts SIGTTOU back",
       "exec python3 -c 'import os, signal; signal.signal(signal.SIGTTOU, signal.SIG_DFL); "
       "os.write(1, b\"[0/2] Re-checking globbed directories...\\n\")'\n",
       "[0/2] Re-checking globbed directories...\n"},
  };
  for (const auto& build : builds)
  for (const bool window : {true, false}) {
    SCOPED_TRACE(std::string(window ? "window, " : "headless, ") + build.name);
    SaveScratch s;
    const std::string project = stand_in_project(s, build.says);
    s.write("game.nes", battery_cartridge(0x42));
    std::vector<std::string> args = {s.file("game.nes")};
    // The window's lines go into its session log, but for its warnings (the
    // scale asked for is lowered).
    if (window) args.insert(args.end(), {"--config", s.file("settings.ini"), "--exit-after", "30", "--scale", "99"});
    else args.insert(args.end(), {"--save-file", s.file("game.sav"), "--frames", "30"});
    const BackgroundJob job = run_as_background_job(project + "/run.sh", args, script_env(s, window), s.dir);
    ASSERT_TRUE(job.started);
    EXPECT_EQ(job.stop_signal, 0) << "stopped by " << sigabbrev_np(job.stop_signal) << "\n" << job.terminal;
    EXPECT_FALSE(job.timed_out) << job.terminal;
    EXPECT_EQ(job.code, 0) << job.terminal;
    EXPECT_NE(job.terminal.find(build.said), std::string::npos) << job.terminal;
    EXPECT_NE(job.terminal.find(window ? "--scale: 99 is more than 8" : "ppu: implementation="), std::string::npos)
        << job.terminal;
    if (!window) {
      EXPECT_NE(job.terminal.find("ran " + project + "/build/cyc_interp " + s.file("game.nes") + " (headless)"),
                std::string::npos)
          << job.terminal;
    }
    const std::string save = read_whole(window ? project + "/build/saves/game.sav" : s.file("game.sav"));
    EXPECT_EQ(save.size(), 8192u) << job.terminal;
    if (save.size() == 8192u) {
      EXPECT_EQ(uint8_t(save[0]), 0x42);
    }
  }
}

// A FIFO whose reader takes nothing until the test reads: its reading end,
// -1 when it cannot be made.
int fifo_nobody_reads(const std::string& path) {
  if (mkfifo(path.c_str(), 0600) != 0) return -1;
  return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

// The script started headless on the battery cartridge and its save
// game.sav, with more options, its stdout into out.fifo, which nobody reads
// until the test reads *reader; false when it could not start.
bool start_unread(SaveScratch& s, const std::string& project, const std::vector<std::string>& more, SaveProcess* p,
                  int* reader) {
  s.write("game.nes", battery_cartridge(0x42));
  const std::string fifo = s.file("out.fifo");
  *reader = fifo_nobody_reads(fifo);
  if (*reader < 0) return false;
  std::vector<std::string> args = {s.file("game.nes"), "--save-file", s.file("game.sav")};
  args.insert(args.end(), more.begin(), more.end());
  p->stdout_to = fifo;
  return p->start(project + "/run.sh", args, script_env(s, false), s.dir);
}

// A pipe nobody reads (a pager left on its first page, a stalled log
// collector) holds neither the script nor its build: the build says far more
// than a pipe holds, on stdout and stderr, the game starts, runs as asked and
// ends with its save, and the script ends with it.
TEST(RunScript, AReaderThatTakesNothingHoldsNeitherTheBuildNorTheGame) {
  for (const bool window : {true, false}) {
    SCOPED_TRACE(window ? "window" : "headless");
    SaveScratch s;
    const std::string project = stand_in_project(s, "seq 1 100000\nseq 1 100000 >&2\n");
    s.write("game.nes", battery_cartridge(0x42));
    const std::string fifo = s.file("out.fifo");
    const int reader = fifo_nobody_reads(fifo);
    ASSERT_GE(reader, 0);
    std::vector<std::string> args = {s.file("game.nes")};
    if (window) args.insert(args.end(), {"--config", s.file("settings.ini"), "--exit-after", "30"});
    else args.insert(args.end(), {"--save-file", s.file("game.sav"), "--frames", "30"});
    SaveProcess p;
    p.stdout_to = p.stderr_to = fifo;
    ASSERT_TRUE(p.start(project + "/run.sh", args, script_env(s, window), s.dir));
    EXPECT_EQ(p.wait(), 0) << "held by its reader";
    const std::string save = window ? project + "/build/saves/game.sav" : s.file("game.sav");
    EXPECT_EQ(read_whole(save).size(), 8192u);
    close(reader);
  }
}

// Read at last, the pipe gives what it held, then the count of the lines
// nobody took, before the lines said after them (the script's closing lines),
// as the programs say theirs.
TEST(RunScript, LinesNobodyTookAreCountedWhereTheyWereDropped) {
  SaveScratch s;
  const std::string project = stand_in_project(s, "seq 1 100000\n");
  SaveProcess p;
  int reader = -1;
  ASSERT_TRUE(start_unread(s, project, {"--frames", "1000000000"}, &p, &reader));
  // The game runs (its first hash line) while nobody reads.
  ASSERT_TRUE(p.wait_until([&] { return save_file_size_above(project + "/out/game/hashes.txt", 0); }))
      << p.err();
  p.signal(SIGTERM);
  // Read now, to the end.
  std::string text;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (bool running = true; std::chrono::steady_clock::now() < until;) {
    char buffer[65536];
    const ssize_t n = read(reader, buffer, sizeof buffer);
    if (n > 0) text.append(buffer, size_t(n));
    else if (!running) break;
    else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    running = p.running();
  }
  close(reader);
  EXPECT_EQ(p.wait(), 128 + SIGTERM) << p.err();
  EXPECT_EQ(text.rfind("1\n2\n3\n", 0), 0u) << text.substr(0, 200);
  const size_t count = text.find("\n[output] ");
  ASSERT_NE(count, std::string::npos) << text.substr(text.size() > 400 ? text.size() - 400 : 0);
  size_t digits = 0;
  EXPECT_GT(std::stoll(text.substr(count + 10), &digits), 0);
  EXPECT_EQ(text.compare(count + 10 + digits, 45, " lines dropped here: nobody was reading them\n"), 0)
      << text.substr(count, 100);
  EXPECT_LT(count, text.find("SIGTERM stopped ")) << text.substr(count);
}

// Stopped while nobody reads its output (`--hash-out /dev/stdout` into a
// stalled pipe, full to its last byte): the game gives that output up and
// ends with its save, and the script's own closing lines do not hold it: it
// ends with the game's code.
TEST(RunScript, AfterAStopTheScriptsOwnLinesDoNotHoldIt) {
  SaveScratch s;
  const std::string project = stand_in_project(s, "echo 'ninja: no work to do.'\n");
  SaveProcess p;
  int reader = -1;
  ASSERT_TRUE(start_unread(s, project, {"--frames", "100000000", "--hash-out", "/dev/stdout"}, &p, &reader));
  const std::string fifo = s.file("out.fifo");
  // The game waits on its output, and the pipe is full to its last byte.
  ASSERT_TRUE(p.wait_until([&] {
    int held = 0;
    return ioctl(reader, FIONREAD, &held) == 0 && held >= 60000;
  })) << p.err();
  const int filler = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(filler, 0);
  while (write(filler, "x", 1) == 1) {
  }
  close(filler);
  p.signal(SIGTERM);
  // The output given up makes it 2.
  EXPECT_EQ(p.wait(), 2) << p.err();
  EXPECT_FALSE(p.killed_by_signal());
  for (const char* said : {"SIGTERM: run stopped after ", "cannot write --hash-out /dev/stdout: its reader took nothing",
                           " failed (exit code 2)"})
    EXPECT_NE(p.err().find(said), std::string::npos) << p.err();
  EXPECT_EQ(read_whole(s.file("game.sav")).size(), 8192u);
  close(reader);
}

// A process's state letter from /proc ('T' when stopped), or 0 once it is gone.
char state_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t end = stat.rfind(')');
  return end == std::string::npos || end + 2 >= stat.size() ? 0 : stat[end + 2];
}

// Suspended as a job (Ctrl+Z: SIGTSTP to the script's group), the headless
// script holds its game too, whose group the terminal does not reach; fg or
// bg (SIGCONT) lets both go on, twice over, and the game then ends as asked
// with its save.
TEST(RunScript, ASuspendedScriptHoldsItsGameUntilItGoesOn) {
  SaveScratch s;
  const std::string project = stand_in_project(s, "echo 'ninja: no work to do.'\n");
  s.write("game.nes", battery_cartridge(0x42));
  SaveProcess p;
  p.own_group = true;
  ASSERT_TRUE(p.start(project + "/run.sh", {s.file("game.nes"), "--save-file", s.file("game.sav"), "--frames",
                                            "1000000000"},
                      script_env(s, false), s.dir));
  const std::string hashes = project + "/out/game/hashes.txt";
  ASSERT_TRUE(p.wait_until([&] { return save_file_size_above(hashes, 0); })) << p.err();
  pid_t game = 0;
  for (pid_t q : family_of(p.pid()))
    if (exe_of(q) == project + "/build/cyc_interp") game = q;
  ASSERT_GT(game, 0);
  const auto until = [](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("suspended " + std::to_string(round + 1) + " times");
    p.signal_group(SIGTSTP);
    EXPECT_TRUE(until([&] { return state_of(game) == 'T' && state_of(p.pid()) == 'T'; }))
        << "the game plays on while its job is stopped: " << state_of(game);
    p.signal_group(SIGCONT);
    const auto size = std::filesystem::file_size(hashes);
    EXPECT_TRUE(until([&] { return state_of(game) != 'T' && std::filesystem::file_size(hashes) > size; }))
        << "the game did not go on";
  }
  p.signal(SIGTERM);
  EXPECT_EQ(p.wait(), 128 + SIGTERM) << p.err();
  EXPECT_EQ(read_whole(s.file("game.sav")).size(), 8192u);
}

// Suspended while it builds (Ctrl+Z), the script holds its build with it,
// though the build runs in a group of its own, and fg lets both go on.
TEST(RunScript, ASuspendedScriptHoldsItsBuildToo) {
  SaveScratch s;
  const std::string project = stand_in_project(s);
  const std::string build = project + "/scripts/build.sh";
  write_script(build, kBusyStep);
  s.write("game.nes", battery_cartridge(0x42));
  SaveProcess p;
  p.own_group = true;
  ASSERT_TRUE(p.start(project + "/run.sh", {s.file("game.nes"), "--frames", "30"}, script_env(s, false), s.dir));
  ASSERT_TRUE(p.wait_until([&] { return read_whole(build + ".pids").find('\n') != std::string::npos; })) << p.err();
  pid_t step = 0, helper = 0;
  std::istringstream(read_whole(build + ".pids")) >> step >> helper;
  const auto until = [](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
  };
  p.signal_group(SIGTSTP);
  EXPECT_TRUE(until([&] { return state_of(step) == 'T' && state_of(helper) == 'T' && state_of(p.pid()) == 'T'; }))
      << "the build goes on while its job is stopped: " << state_of(step) << state_of(helper);
  p.signal_group(SIGCONT);
  EXPECT_TRUE(until([&] { return state_of(step) != 'T' && state_of(helper) != 'T'; })) << "the build did not go on";
  p.signal(SIGTERM);
  EXPECT_EQ(p.wait(), 128 + SIGTERM) << p.err();
}

// `./run.sh --help` (or -h), with a display or without: the usage, and
// nothing said of a run that did not happen.
TEST(RunScript, AskedForTheUsageItSaysOnlyThat) {
  for (const bool window : {true, false}) {
    for (const char* option : {"--help", "-h"}) {
      SCOPED_TRACE(std::string(window ? "window, " : "headless, ") + option);
      SaveScratch s;
      const std::string project = stand_in_project(s);
      SaveProcess p;
      ASSERT_TRUE(p.start(project + "/run.sh", {option}, script_env(s, window), s.dir));
      EXPECT_EQ(p.wait(), 0) << p.out() << p.err();
      EXPECT_NE(p.out().find("usage: "), std::string::npos) << p.out();
      for (const char* untrue : {"ran ", "outputs in", "playing ", "running headless", "no display"})
        EXPECT_EQ((p.out() + p.err()).find(untrue), std::string::npos) << untrue << "\n" << p.out() << p.err();
      EXPECT_FALSE(std::filesystem::exists(project + "/out")) << "the default outputs' folder was made";
    }
  }
}

// A headless run that fails after writing (a sound output on a full device)
// still lists what it wrote, after saying it failed, and keeps its exit code.
TEST(RunScript, AHeadlessRunThatFailsListsWhatItWrote) {
  SaveScratch s;
  const std::string project = stand_in_project(s);
  s.write("game.nes", battery_cartridge(0x42));
  SaveProcess p;
  ASSERT_TRUE(p.start(project + "/run.sh", {s.file("game.nes"), "--frames", "120", "--wav-out", "/dev/full"},
                      script_env(s, false), s.dir));
  EXPECT_EQ(p.wait(), 2) << p.out() << p.err();
  const std::string outputs = project + "/out/game/";
  EXPECT_NE(p.err().find(project + "/build/cyc_interp " + s.file("game.nes") +
                         " failed (exit code 2); see the messages above."),
            std::string::npos)
      << p.err();
  EXPECT_NE(p.out().find("what it wrote in " + outputs + ":\n  last.png (final picture)\n"
                         "  last_NNNNN.png (2 pictures, one every 60 frames)\n"
                         "  hashes.txt (one machine hash line per frame)\n"),
            std::string::npos)
      << p.out();
  EXPECT_EQ(p.out().find("audio.wav"), std::string::npos) << p.out();
}

// Running: a process that is there and not a zombie (an orphan its new
// parent has not reaped yet has ended).
bool running_process(pid_t pid) {
  const char state = state_of(pid);
  return state != 0 && state != 'Z';
}

// A folder of links to every command on the system but python3: a PATH
// without it.
std::string path_without_python(const SaveScratch& s) {
  const std::string dir = s.file("nopython");
  mkdir(dir.c_str(), 0755);
  for (const char* system : {"/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(system, ec)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("python", 0) == 0) continue;
      symlink(e.path().c_str(), (dir + "/" + name).c_str());
    }
  }
  return dir;
}

// A stop signal sent to the script alone (kill of its PID, a task manager,
// a closed terminal) while it installs, builds or looks for a display: what
// it started ends with it (the step's whole group, the passers of its lines),
// nothing of it is left in the temporary folder, it says where it stopped,
// ends with the signal's code, and no game is started.
TEST(RunScript, AStopBeforeTheGameEndsAllTheStartStarted) {
  const struct {
    const char* where;
    const char* step;  // the stand-in that is busy when the signal comes
    const char* said;
    bool python;
    std::vector<int> signals;
  } phases[] = {
      {"install", "scripts/deps.sh", "while it installed packages (scripts/deps.sh)", true, {SIGTERM}},
      {"build", "scripts/build.sh", "while it built the programs (scripts/build.sh)", true, {SIGTERM, SIGHUP, SIGINT}},
      {"display probe", "tools/xdpyinfo", "after the build", true, {SIGINT}},
      {"build without python3", "scripts/build.sh", "while it built the programs (scripts/build.sh)", false,
       {SIGHUP}},
  };
  for (const auto& phase : phases) {
    for (const int sig : phase.signals) {
      const std::string name = std::string("SIG") + sigabbrev_np(sig);
      SCOPED_TRACE(std::string(phase.where) + ", " + name);
      SaveScratch s;
      const std::string project = stand_in_project(s);
      const std::string tools = s.file("tools"), temporary = s.file("tmp");
      for (const std::string& d : {tools, temporary}) mkdir(d.c_str(), 0755);
      const std::string step = std::string(phase.step).rfind("tools/", 0) == 0 ? s.file(phase.step)
                                                                               : project + "/" + phase.step;
      write_script(step, kBusyStep);
      s.write("game.nes", battery_cartridge(0x42));
      std::map<std::string, std::string> env = script_env(s, false);
      env["TMPDIR"] = temporary;
      env["DISPLAY"] = ":98";  // asked of the stand-in xdpyinfo
      env["PATH"] = tools + ":" + (phase.python ? std::string(std::getenv("PATH")) : path_without_python(s));
      SaveProcess p;
      ASSERT_TRUE(p.start(project + "/run.sh", {s.file("game.nes"), "--frames", "1000000000"}, env, s.dir));
      ASSERT_TRUE(p.wait_until([&] { return read_whole(step + ".pids").find('\n') != std::string::npos; }))
          << p.out() << p.err();
      const std::vector<pid_t> family = family_of(p.pid());
      p.signal(sig);
      EXPECT_EQ(p.wait(), 128 + sig) << p.out() << p.err();
      EXPECT_FALSE(p.killed_by_signal());
      EXPECT_NE(p.err().find(name + " stopped the start " + phase.said + "; no game was started\n"),
                std::string::npos)
          << p.err();
      // What the install or the build said is shown (without python3, from its file).
      if (std::string(phase.step).rfind("scripts/", 0) == 0) {
        EXPECT_NE(p.out().find("[1/25] Stamping the source revision\n"), std::string::npos) << p.out();
      }
      std::string left;
      for (size_t k = 1; k < family.size(); ++k) {
        if (!running_process(family[k])) continue;
        left += " " + std::to_string(family[k]) + " (" + exe_of(family[k]) + ")";
        kill(family[k], SIGKILL);
      }
      EXPECT_EQ(left, "") << "left running";
      std::vector<std::string> files;
      for (const auto& e : std::filesystem::directory_iterator(temporary)) files.push_back(e.path().string());
      EXPECT_TRUE(files.empty()) << files.front();
      EXPECT_FALSE(std::filesystem::exists(project + "/out")) << "a game was started";
    }
  }
}

// An X server that takes the connection and never answers (a stopped one, a
// hung remote desktop, a dead forwarded display): here a socket on
// 127.0.0.1 that is listened on and never read. The display probe gives up
// after its few seconds, the script names the display that did not answer
// and runs headless, as with no display at all.
TEST(RunScript, ADisplayThatNeverAnswersIsGivenUpAndTheRunIsHeadless) {
  if (std::system("command -v xdpyinfo >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xdpyinfo not installed (x11-utils, scripts/deps.sh installs it)";
  // Display N listens on TCP port 6000 + N: one that is free.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  int display = -1;
  for (int n = 100; n < 1000 && display < 0; ++n) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(6000 + n));
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) display = n;
  }
  ASSERT_GE(display, 0) << "no free port for a display";
  ASSERT_EQ(listen(listener, 8), 0);
  SaveScratch s;
  const std::string project = stand_in_project(s);
  s.write("game.nes", battery_cartridge(0x42));
  std::map<std::string, std::string> env = script_env(s, false);
  const std::string name = "127.0.0.1:" + std::to_string(display);
  env["DISPLAY"] = name;
  SaveProcess p;
  ASSERT_TRUE(p.start(project + "/run.sh", {s.file("game.nes"), "--frames", "3"}, env, s.dir));
  // (On a script that waits for ever, the probe's connection is reset
  // when the socket closes.)
  const int code = p.wait();
  close(listener);
  EXPECT_EQ(code, 0) << p.out() << p.err();
  EXPECT_NE(p.out().find("no display available (DISPLAY " + name +
                         " did not answer within 5 seconds): running headless instead\n"),
            std::string::npos)
      << p.out() << p.err();
  EXPECT_NE(p.out().find("(headless); outputs in "), std::string::npos) << p.out();
}

// The program's own spelling of a name: what it says of a folder of that
// name it was given as the game.
std::string spelled_by_the_program(const SaveScratch& s, const std::string& name) {
  const std::string folder = s.file("spelled");
  mkdir(folder.c_str(), 0755);
  mkdir((folder + "/" + name).c_str(), 0755);
  const ProgramResult r = run_program(binary_path("cyc_interp"), {folder + "/" + name, "--frames", "1"});
  const std::string before = "cannot load selected ROM " + folder + "/", after = ": is a directory";
  const size_t from = r.err.find(before);
  const size_t to = r.err.find(after, from);
  if (from == std::string::npos || to == std::string::npos) return "(not said: " + r.err + ")";
  return r.err.substr(from + before.size(), to - from - before.size());
}

// The script's own lines spell a name out as the programs' lines do (a line
// break, a terminal's escape sequence, bytes that are no UTF-8, invisible
// marks), in every line that names it; the numbered pictures are counted by
// their files, whatever the outputs' folder is called.
TEST(RunScript, ItsLinesSpellNamesAsTheProgramsDo) {
  const std::string stem = "line\nfeed \x1b[31mred\x1b[0m \xff\xc0\xaf \xc2\x85\xe2\x80\xae\xe2\x81\xa6 \xe6\xb8\xb8\t\x7f";
  const std::string name = stem + ".nes";
  const struct {
    const char* how;
    bool window;
    std::vector<std::string> options;
    std::vector<std::string> said;  // with NAME, PROGRAM and OUT for the spelled names
  } cases[] = {
      {"headless", false, {"--frames", "120"},
       {"ran PROGRAM NAME (headless); outputs in OUT/:\n  last.png (final picture)\n"
        "  last_NNNNN.png (2 pictures, one every 60 frames)\n"}},
      {"headless, failing", false, {"--frames", "120", "--wav-out", "/dev/full"},
       {"PROGRAM NAME failed (exit code 2); see the messages above.\n", "what it wrote in OUT/:\n"}},
      {"window", true, {"--exit-after", "30"}, {"playing NAME in a window (PROGRAM); keys: "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    SaveScratch s;
    const std::string project = stand_in_project(s);
    s.write(name, battery_cartridge(0x42));
    const std::string spelled = spelled_by_the_program(s, name);
    ASSERT_EQ(spelled.find('\n'), std::string::npos) << spelled;
    ASSERT_EQ(spelled.find('\x1b'), std::string::npos) << spelled;
    std::vector<std::string> args = {s.file(name)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    if (c.window) args.insert(args.end(), {"--config", s.file("settings.ini")});
    SaveProcess p;
    ASSERT_TRUE(p.start(project + "/run.sh", args, script_env(s, c.window), s.dir));
    p.wait();
    const std::string all = p.out() + p.err();
    for (std::string line : c.said) {
      const struct {
        const char* mark;
        std::string is;
      } marks[] = {{"NAME", s.file(spelled)},
                   {"PROGRAM", project + "/build/cyc_interp"},
                   {"OUT", project + "/out/" + spelled.substr(0, spelled.size() - 4)}};
      for (const auto& m : marks)
        for (size_t at; (at = line.find(m.mark)) != std::string::npos;) line.replace(at, strlen(m.mark), m.is);
      EXPECT_NE(all.find(line), std::string::npos) << line << "\n---\n" << all;
    }
    // Neither the raw line break nor the escape sequence reaches the output.
    EXPECT_EQ(all.find('\x1b'), std::string::npos) << all;
    EXPECT_EQ(all.find("line\nfeed"), std::string::npos) << all;
  }
}

// A stop that comes while the passers finish the start's lines, just before
// the game (a reader slow to take them): the line that says where it stopped
// comes after those lines, as the last, never ahead of them.
TEST(RunScript, AStopWhileItsLinesAreFinishedIsSaidLast) {
  SaveScratch s;
  // More than the pipe below holds: the test reads it only after the stop,
  // so the passer still holds lines when the script waits for it.
  const std::string project = stand_in_project(s, "seq 1 20000\n");
  s.write("game.nes", battery_cartridge(0x42));
  std::map<std::string, std::string> env = script_env(s, false);
  env["TMPDIR"] = s.file("tmp");
  mkdir(s.file("tmp").c_str(), 0755);
  int lines[2];
  ASSERT_EQ(pipe2(lines, O_CLOEXEC), 0);
  const ExecArgs exec_args(project + "/run.sh", {s.file("game.nes"), "--frames", "30"}, env);
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    dup2(lines[1], 1);
    dup2(lines[1], 2);
    if (chdir(s.dir.c_str()) != 0) _exit(120);
    job_signal_defaults();
    execve(exec_args.all[0].c_str(), exec_args.argv.data(), exec_args.envp.data());
    _exit(127);
  }
  close(lines[1]);
  ASSERT_GT(child, 0);
  // The script waits, with no child but its passers: it lets them finish.
  const auto finishing = [&] {
    const std::vector<pid_t> children = children_of(child);
    if (children.empty() || read_whole("/proc/" + std::to_string(child) + "/wchan") != "do_wait") return false;
    for (const pid_t id : children)
      if (read_whole("/proc/" + std::to_string(id) + "/comm") != "python3\n") return false;
    return true;
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool reached = false;
  while (!(reached = finishing()) && std::chrono::steady_clock::now() < end && waitpid(child, nullptr, WNOHANG) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  kill(child, SIGTERM);
  std::string all;
  char buffer[65536];
  for (ssize_t n; (n = read(lines[0], buffer, sizeof buffer)) > 0;) all.append(buffer, size_t(n));
  close(lines[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(reached) << "the script never waited for its passers alone";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
  const std::string said = "SIGTERM stopped the start after the build; no game was started\n";
  ASSERT_GE(all.size(), said.size());
  EXPECT_EQ(all.substr(all.size() - said.size()), said) << all.substr(all.size() > 600 ? all.size() - 600 : 0);
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::is_empty(s.file("tmp"), ec));
}

// `./run.sh -dash.nes` with a file of that name: a first word that begins
// with a dash is an option, so the script refuses it before building,
// saying how to name the file, and never speaks of the demo cartridge it
// was not asked for; `./-dash.nes` plays it. An empty game path is refused
// the same way.
TEST(RunScript, AGameNamedWithALeadingDashIsRefusedNotTakenForTheDemo) {
  SaveScratch s;
  const std::string project = stand_in_project(s, "echo built >\"$0.ran\"\n");
  // The script from the game's folder, headless.
  const auto run_here = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"-c", "cd \"$1\" && shift && exec env -u DISPLAY -u WAYLAND_DISPLAY \"$@\"", "sh",
                               s.dir, project + "/run.sh"});
    return run_program("/bin/sh", args);
  };
  const auto as_option = [](const std::string& spelled) {
    return "run.sh: " + spelled + " begins with - and is read as an option; to play the file of that name, write ./" +
           spelled + "\n";
  };
  const struct {
    std::string name, said;
  } games[] = {
      {"-dash.nes", as_option("-dash.nes")},
      {"-\x1b[1mbold.nes", as_option("-\\x1B[1mbold.nes")},
      // `./run.sh "$GAME"` with GAME empty names no file; the default game was not asked for.
      {"", "run.sh: the game path is empty; name the game's file, or nothing for the default game\n"},
  };
  for (const auto& game : games) {
    SCOPED_TRACE(game.said);
    if (!game.name.empty()) s.write(game.name, battery_cartridge(0x42));
    std::remove((project + "/scripts/build.sh.ran").c_str());
    const ProgramResult refused = run_here({game.name, "--frames", "120"});
    EXPECT_EQ(refused.code, 2) << refused.out << refused.err;
    EXPECT_NE(refused.err.find(game.said), std::string::npos) << refused.err;
    const std::string all = refused.out + refused.err;
    EXPECT_EQ(all.find("demo"), std::string::npos) << all;
    EXPECT_FALSE(std::filesystem::exists(project + "/scripts/build.sh.ran")) << "built for a refused start";
    EXPECT_FALSE(std::filesystem::exists(project + "/out")) << all;
  }
  const ProgramResult played = run_here({"./-dash.nes", "--frames", "60"});
  EXPECT_EQ(played.code, 0) << played.out << played.err;
  EXPECT_NE(played.out.find("ran " + project + "/build/cyc_interp ./-dash.nes (headless); outputs in " + project +
                            "/out/-dash/:\n"),
            std::string::npos)
      << played.out;
}

// What reached a terminal held with Ctrl+S while a program ran on it in the
// foreground, and how the program ended.
struct HeldTerminal {
  bool started = false;
  bool released_by_the_test = false;  // held_until never held
  int code = -1;
  std::string terminal;  // "\r\n" read as "\n"
};

// Runs exe with args in dir (the environment's entries in env replaced or
// added) as the foreground of a pseudo-terminal held with Ctrl+S from the
// start, until held_until() holds (or 60 s passed); then Ctrl+Q lets the
// output go on, and the program's end is waited for.
HeldTerminal run_on_a_held_terminal(const std::string& exe, const std::vector<std::string>& args,
                                    const std::map<std::string, std::string>& env, const std::string& dir,
                                    const std::function<bool()>& held_until) {
  HeldTerminal run;
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
    if (master >= 0) close(master);
    return run;
  }
  fcntl(master, F_SETFL, O_NONBLOCK);
  const int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios mode{};
  if (slave < 0 || tcgetattr(slave, &mode) != 0) {
    close(master);
    return run;
  }
  mode.c_iflag |= IXON;
  tcsetattr(slave, TCSANOW, &mode);
  // Ctrl+S: the terminal takes no more output.
  if (write(master, "\x13", 1) != 1) {
    close(slave);
    close(master);
    return run;
  }
  const ExecArgs exec_args(exe, args, env);
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    if (ioctl(slave, TIOCSCTTY, 0) != 0 || chdir(dir.c_str()) != 0) _exit(120);
    for (int fd = 0; fd <= 2; ++fd) dup2(slave, fd);
    job_signal_defaults();
    execve(exe.c_str(), exec_args.argv.data(), exec_args.envp.data());
    _exit(127);
  }
  close(slave);
  if (child < 0) {
    close(master);
    return run;
  }
  run.started = true;
  const auto read_terminal = [&] {
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) run.terminal.append(buffer, size_t(n));
  };
  const auto until = [](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
  };
  run.released_by_the_test = !until(held_until);
  // Ctrl+Q, then what the program says, to its end.
  if (write(master, "\x11", 1) != 1) run.released_by_the_test = true;
  int status = 0;
  until([&] {
    read_terminal();
    return waitpid(child, &status, WNOHANG) == child;
  }) || (kill(child, SIGKILL), waitpid(child, &status, 0));
  read_terminal();
  close(master);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::string plain;
  for (char c : run.terminal)
    if (c != '\r') plain += c;
  run.terminal = plain;
  return run;
}

// Without python3 on the PATH (before deps.sh has installed it), the
// script says once that its lines go straight, and a terminal held with
// Ctrl+S still does not hold the build, which says far more than a terminal
// holds: it ends while the terminal is held, and its lines are shown once
// the terminal goes on, before the game's.
TEST(RunScript, WithoutPython3AHeldTerminalDoesNotHoldTheBuild) {
  SaveScratch s;
  const std::string project = stand_in_project(s, "seq 1 20000\necho '[25/25] Linking CXX executable cyc_interp'\n"
                                                  "echo to stderr >&2\ntouch \"$0.done\"\n");
  s.write("game.nes", battery_cartridge(0x42));
  std::map<std::string, std::string> env = script_env(s, false);
  env["PATH"] = path_without_python(s);
  env["TMPDIR"] = s.file("tmp");
  mkdir(s.file("tmp").c_str(), 0755);
  const std::string done = project + "/scripts/build.sh.done";
  const HeldTerminal run = run_on_a_held_terminal(project + "/run.sh", {s.file("game.nes"), "--frames", "30"}, env,
                                                  s.dir, [&] { return std::filesystem::exists(done); });
  ASSERT_TRUE(run.started);
  EXPECT_FALSE(run.released_by_the_test) << "the build waited for the held terminal";
  EXPECT_EQ(run.code, 0) << run.terminal.substr(0, 2000);
  // One line, as docs/files.md quotes it.
  const std::string note = "[run.sh] python3 is not on PATH: lines go straight to their reader, the build's through "
                           "a file, so the build never waits for the terminal\n";
  const size_t said = run.terminal.find(note);
  EXPECT_NE(said, std::string::npos) << run.terminal.substr(0, 2000);
  EXPECT_EQ(run.terminal.find(note, said + 1), std::string::npos) << "said twice";
  const size_t built = run.terminal.find("19999\n20000\n[25/25] Linking CXX executable cyc_interp\n");
  EXPECT_NE(built, std::string::npos);
  EXPECT_NE(run.terminal.find("to stderr\n"), std::string::npos);
  EXPECT_LT(built, run.terminal.find("ppu: implementation="));
  EXPECT_NE(run.terminal.find("ran " + project + "/build/cyc_interp " + s.file("game.nes") + " (headless)"),
            std::string::npos)
      << run.terminal.substr(run.terminal.size() > 2000 ? run.terminal.size() - 2000 : 0);
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::is_empty(s.file("tmp"), ec));
}

}  // namespace
