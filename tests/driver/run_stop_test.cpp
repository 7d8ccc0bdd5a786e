// Signals end a run the way quitting does: the frame loop ends, the battery
// save is written, and the exit code says how the run ended (the window's
// session ends as its close button ends it; a headless run did not run what
// it was asked to and exits 128 + the signal).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <string>

#include <fstream>
#include <sstream>
#include <sys/resource.h>

#include "background_job.h"
#include "cartridges.h"
#include "save_process.h"
#include "../fds/disk_builder.h"
#include "runtime/fds_ips.h"
#include "runtime/run_stop.h"

namespace {

struct SignalCase {
  int sig;
  const char* name;
  bool window;
  int code;
};

TEST(RunStop, EachSignalEndsTheRunWithTheSaveWritten) {
  const SignalCase cases[] = {
      {SIGINT, "SIGINT", false, 128 + SIGINT},   {SIGTERM, "SIGTERM", false, 128 + SIGTERM},
      {SIGHUP, "SIGHUP", false, 128 + SIGHUP},   {SIGQUIT, "SIGQUIT", false, 128 + SIGQUIT},
      {SIGINT, "SIGINT", true, 0},
      {SIGTERM, "SIGTERM", true, 0},             {SIGHUP, "SIGHUP", true, 0},
      {SIGQUIT, "SIGQUIT", true, 0},
      // Their default action ends the process too.
      {SIGUSR1, "SIGUSR1", false, 128 + SIGUSR1}, {SIGUSR2, "SIGUSR2", false, 128 + SIGUSR2},
      {SIGALRM, "SIGALRM", false, 128 + SIGALRM}, {SIGUSR1, "SIGUSR1", true, 0},
  };
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.window ? " window" : " headless"));
    SaveScratch s;
    s.write("game.nes", battery_cartridge(0x42));
    SaveProcess p;
    std::string save;
    if (c.window) {
      // The window's save is saves/game.sav beside the program.
      save = s.file("saves/game.sav");
      ASSERT_TRUE(save_window_started(&p, s)) << p.err();
    } else {
      save = s.file("game.sav");
      ASSERT_TRUE(p.start(binary_path("cyc_interp"),
                          {s.file("game.nes"), "--save-file", save, "--frames", "1000000000", "--hash-out",
                           s.file("hashes.txt")},
                          {}, s.dir));
      ASSERT_TRUE(p.wait_until([&] { return save_file_size_above(s.file("hashes.txt"), 0); })) << p.err();
    }
    p.signal(c.sig);
    EXPECT_EQ(p.wait(), c.code) << p.err();
    EXPECT_FALSE(p.killed_by_signal());
    const std::string written = read_whole(save);
    ASSERT_EQ(written.size(), 8192u) << p.err();
    EXPECT_EQ(uint8_t(written[0]), 0x42) << "the game's writes are in the save";
    EXPECT_NE(read_whole(save + ".owner").find("cartridge-sha256 = "), std::string::npos);
    const std::string said = c.window ? std::string(c.name) + ": the session ended as if the window were closed"
                                      : std::string(c.name) + ": run stopped after ";
    EXPECT_NE(p.err().find(said), std::string::npos) << p.err();
  }
}

// The clock the handlers time a repetition by, moved by the test.
std::atomic<int64_t> g_now_ns{0};
int64_t test_now() { return g_now_ns.load(); }

// A run that does not reach its next frame still ends when the same signal
// comes again a second or more after the first; within that second it is the
// first delivered twice (a wrapper handing on what its sender also sent) and
// changes nothing, and so does another signal; a signal ignored from the
// start stays ignored.
TEST(RunStop, TheSameSignalASecondLaterEndsARunThatDoesNotStop) {
  int reached[2];
  ASSERT_EQ(pipe(reached), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(reached[0]);
    cyc_run_stop_reset();
    cyc_run_stop_set_clock_for_tests(test_now);
    g_now_ns = 5'000'000'000;
    // The others at their defaults, whatever this test was started with (a
    // background job ignores SIGINT and SIGQUIT).
    for (int sig : {SIGINT, SIGTERM, SIGQUIT}) signal(sig, SIG_DFL);
    // A signal the run was started ignoring stays ignored (nohup).
    signal(SIGHUP, SIG_IGN);
    cyc_run_stop_on_signals(CYC_STOP_HEADLESS);
    raise(SIGHUP);
    if (cyc_run_stop_requested()) _exit(2);
    raise(SIGINT);
    g_now_ns += 999'999'999;
    raise(SIGINT);
    raise(SIGTERM);
    if (!cyc_run_stop_requested() || cyc_run_stop_exit_code(0) != 128 + SIGINT || cyc_run_stop_signal() != SIGINT)
      _exit(3);
    // Alive here: only the last delivery may end it.
    if (write(reached[1], "k", 1) != 1) _exit(5);
    g_now_ns += 1;
    raise(SIGINT);
    _exit(4);
  }
  close(reached[1]);
  char mark = 0;
  const ssize_t got = read(reached[0], &mark, 1);
  close(reached[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(got, 1) << "ended before the delivery a second later";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "exit " << WEXITSTATUS(status);
}

// The lines the handlers say, from a process of its own. The window's and
// the launcher's first signal say at once that they are closing; the same
// signal a second later ends the run there and names the files its end had
// still to write, and only those (a headless run says it stopped after its
// frame, from the loop; the launcher's own files are what was changed in it).
TEST(RunStop, TheSecondSignalNamesWhatWasNotWritten) {
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM};
  // Which of the two saves are still to write when the signals come; -1: none
  // registered; 4 and 5: only the last picture, written and not (no save).
  const int unwritten_cases[] = {1, 3, 0, -1, 4, 5};  // bit 0 the save, bit 1 the disk save
  const struct rlimit no_core = {0, 0};
  for (const CycRunStopSignals mode : {CYC_STOP_WINDOW, CYC_STOP_HEADLESS, CYC_STOP_LAUNCHER}) {
    for (const int sig : signals) {
      for (const int unwritten : unwritten_cases) {
        // The launcher closes before the saves are known.
        if (mode == CYC_STOP_LAUNCHER && unwritten >= 0) continue;
        const std::string name = sigabbrev_np(sig) ? std::string("SIG") + sigabbrev_np(sig) : "?";
        SCOPED_TRACE(name + " mode " + std::to_string(mode) + " unwritten " + std::to_string(unwritten));
        char path[] = "/tmp/cyc_stop_lines_XXXXXX";
        const int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
          setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT's default action, without a core file
          dup2(fd, STDERR_FILENO);
          for (int s : signals) signal(s, SIG_DFL);
          cyc_run_stop_reset();
          cyc_run_stop_set_clock_for_tests(test_now);
          if (unwritten >= 4) {
            cyc_run_exit_write_add("the picture /tmp/last.png", (unwritten & 1) != 0, false);
          } else if (unwritten >= 0) {
            const int save = cyc_run_exit_write_add("the save /games/zelda.sav", true, true);
            const int disk = cyc_run_exit_write_add("the disk save /games/dq.fdssave (its writes)", false, true);
            // Both change after they were added, as the run writes them.
            cyc_run_exit_write_pending(save, (unwritten & 1) != 0);
            cyc_run_exit_write_pending(disk, (unwritten & 2) != 0);
          }
          cyc_run_stop_on_signals(mode);
          raise(sig);
          if (!cyc_run_stop_requested()) _exit(3);
          g_now_ns += 1'000'000'000;
          raise(sig);
          _exit(4);
        }
        close(fd);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "exit " << WEXITSTATUS(status);
        const std::string said = read_whole(path);
        unlink(path);
        const std::string again = " again a second or more later ends it at once";
        std::string expected;
        const bool saves = unwritten >= 0 && unwritten < 4;
        if (mode == CYC_STOP_WINDOW) {
          expected = name + ": the session is ending as if the window were closed" +
                     (saves ? ", its saves written first (" : " (") + name + again +
                     (saves ? ", without them)\n" : ")\n");
        }
        if (mode == CYC_STOP_LAUNCHER) {
          expected = name + ": the launcher is closing as if its window were closed, keeping what was changed in it (" +
                     name + again + ", without that)\n";
        }
        switch (mode) {
          case CYC_STOP_HEADLESS: expected += name + " again: the run ended at once"; break;
          case CYC_STOP_WINDOW: expected += name + " again: the session ended at once"; break;
          case CYC_STOP_LAUNCHER:
            expected += name + " again: the launcher ended at once, without what was changed in it";
            break;
        }
        if (unwritten == 0) expected += ", its saves written";
        if (unwritten == 4) expected += ", its files written";
        if (unwritten == 5) expected += "; not written: the picture /tmp/last.png";
        if (unwritten == 1) expected += "; not written: the save /games/zelda.sav";
        if (unwritten == 3)
          expected += "; not written: the save /games/zelda.sav, the disk save /games/dq.fdssave (its writes)";
        expected += "\n";
        EXPECT_EQ(said, expected);
      }
    }
  }
}

// A FIFO the test holds, full (or filled later): whoever writes there finds
// no room, as with a pager left on its first page.
class FullPipe {
 public:
  // empty: filled later (fill()), once the program has started.
  explicit FullPipe(const std::string& path, bool empty = false) : path_(path) {
    if (mkfifo(path.c_str(), 0600) != 0) return;
    read_fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // One page: a few lines fill it.
    if (read_fd_ >= 0) fcntl(read_fd_, F_SETPIPE_SZ, 4096);
    if (!empty) fill();
  }
  // Fills what room the pipe has left.
  void fill() {
    const int fill = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fill < 0) return;
    const std::string block(4096, 'x');
    for (size_t size : {block.size(), size_t{1}})
      while (write(fill, block.data(), size) == static_cast<ssize_t>(size)) {
      }
    close(fill);
  }
  ~FullPipe() {
    if (read_fd_ >= 0) close(read_fd_);
  }
  bool ready() const { return read_fd_ >= 0; }
  // Takes what the pipe holds: the writer goes on.
  void drain() {
    char block[4096];
    while (read(read_fd_, block, sizeof block) > 0) {
    }
  }
  // Reads until what was read (from now) holds text after start (npos: not
  // within 60 s); the text read is in taken().
  size_t read_until(const std::string& text, size_t start = 0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      const size_t at = read_.find(text, start);
      if (at != std::string::npos) return at;
      pollfd ready{read_fd_, POLLIN, 0};
      if (poll(&ready, 1, 100) != 1) continue;
      char block[4096];
      const ssize_t n = read(read_fd_, block, sizeof block);
      if (n > 0) read_.append(block, static_cast<size_t>(n));
    }
    return std::string::npos;
  }
  const std::string& taken() const { return read_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int read_fd_ = -1;
  std::string read_;
};

// Every session log of the folder, together.
std::string session_logs_in(const std::string& folder) {
  std::string log;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) log += read_whole(e.path());
  return log;
}

// The window's output writer (the one thread at nice 10) holds a job, asleep
// in the stall BRASSLYRE_WRITER_TEST_STALL_MS asks for: the session's end
// waits for it before the saves.
bool writer_stalls(pid_t pid) {
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream stat(task.path() / "stat");
    std::string text;
    std::getline(stat, text);
    const size_t name_end = text.rfind(')');
    if (name_end == std::string::npos) continue;
    std::istringstream fields(text.substr(name_end + 2));
    std::vector<std::string> f;
    for (std::string word; fields >> word;) f.push_back(word);
    if (f.size() < 17 || f[16] != "10") continue;  // the nice value, field 19
    std::ifstream syscall(task.path() / "syscall");
    std::string number;
    return (syscall >> number) && (number == "230" || number == "35");  // clock_nanosleep, nanosleep
  }
  return false;
}

// Holds the window's end: a screenshot request whose writer stalls (the
// reply comes only once it is written). The process runs with the stall set.
bool hold_the_end(SaveProcess& p, SaveClient& client, int port) {
  if (!client.connect_to(port, p)) return false;
  if (client.call("\"cmd\":\"ping\"").find("\"ok\":true") == std::string::npos) return false;
  client.send_only("\"cmd\":\"screenshot\",\"layer\":\"picture\",\"path\":\"held.png\"");
  return p.wait_until([&] { return writer_stalls(p.pid()); });
}

// A window session that a signal is ending, met by the same signal again a
// second or more later: it ends at once, and stderr and the session log say
// that it was ending and which save was not written: a disk game's writes not
// yet in its disk save (here a Mesen save put back at start, which the policy
// has not written yet), a cartridge's battery save. The same signal delivered
// twice together (a wrapper handing it on, a group and its member both
// signalled) is one request: the session ends with its saves. The end is held
// by a screenshot its writer stalls on; standard output is a pipe nobody
// reads, which holds nothing.
TEST(RunStop, TheSameSignalAgainDuringTheEndSaysWhichSaveWasNotWritten) {
  if (access("/proc/self/syscall", R_OK) != 0) GTEST_SKIP() << "no /proc/PID/syscall to see the program wait";
  const std::string boot = fds_file("boot.bin"), bios = fds_file("standin_bios.bin");
  for (const std::string& built : {boot, bios}) ASSERT_TRUE(std::filesystem::exists(built)) << "not built: " << built;
  // SIGQUIT's default action, without a core file.
  struct rlimit core;
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &core), 0);
  struct Restore {
    struct rlimit kept;
    ~Restore() { setrlimit(RLIMIT_CORE, &kept); }
  } restore{core};
  core.rlim_cur = 0;
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &core), 0);
  const struct {
    int sig;
    bool disk;
    bool later;  // the second delivery a second or more after the first
  } cases[] = {{SIGTERM, true, true},  {SIGINT, true, true},  {SIGHUP, true, true},   {SIGQUIT, true, true},
               {SIGUSR1, true, true},  {SIGUSR2, true, true}, {SIGALRM, true, true},  {SIGTERM, false, true},
               {SIGTERM, true, false}, {SIGHUP, false, false}};
  for (const auto& c : cases) {
    const std::string name = std::string("SIG") + sigabbrev_np(c.sig);
    SCOPED_TRACE(name + (c.disk ? " disk" : " cartridge") + (c.later ? " later" : " together"));
    SaveScratch s;
    std::vector<std::string> args;
    std::string save;
    if (c.disk) {
      const std::vector<uint8_t> image = build_disk(boot_disk(read_binary(boot)));
      std::vector<uint8_t> changed = image;
      const uint8_t block[] = {0x04, 0x77};  // the data file's byte
      const auto at = std::search(changed.begin(), changed.end(), std::begin(block), std::end(block));
      ASSERT_NE(at, changed.end());
      at[1] = 0x55;
      write_binary(s.file("g.fds"), image);
      write_binary(s.file("g.ips"), cyc_ips_encode(image.data(), image.size(), changed.data(), changed.size()));
      args = {s.file("g.fds"), "--fds-bios", bios, "--fds-import-ips", s.file("g.ips")};
      save = s.file("saves/g.fdssave");
    } else {
      s.write("game.nes", battery_cartridge(0x42));
      args = {s.file("game.nes")};
      save = s.file("saves/game.sav");
    }
    const int port = free_port();
    ASSERT_NE(port, 0);
    args.insert(args.end(), {"--config", s.file("settings.ini"), "--tcp", std::to_string(port)});
    FullPipe out(s.file("stdout.fifo"));
    ASSERT_TRUE(out.ready());
    SaveProcess p;
    p.stdout_to = out.path();
    std::map<std::string, std::string> env = save_window_env(s);
    // Together: the stall ends, and the session with it.
    env["BRASSLYRE_WRITER_TEST_STALL_MS"] = c.later ? "600000" : "3000";
    ASSERT_TRUE(p.start(s.program("cyc_interp"), args, env, s.dir));
    SaveClient client;
    ASSERT_TRUE(hold_the_end(p, client, port)) << p.err();
    p.signal(c.sig);
    const std::string ending = name + ": the session is ending as if the window were closed";
    ASSERT_TRUE(p.wait_until([&] { return p.err().find(ending) != std::string::npos; })) << p.err();
    if (!c.later) {
      // The first was taken (its line is out): the second is a repetition.
      p.signal(c.sig);
      out.drain();
      EXPECT_EQ(p.wait(), 0) << p.err();
      EXPECT_FALSE(p.killed_by_signal());
      EXPECT_TRUE(std::filesystem::exists(save)) << p.err();
      EXPECT_EQ(p.err().find(name + " again:"), std::string::npos) << p.err();
      // Ended by itself once the stall is over, or, past the bound a held end
      // has (a loaded machine), with its saves written by the held end.
      EXPECT_TRUE(p.err().find(name + ": the session ended as if the window were closed") != std::string::npos ||
                  p.err().find(name + ": the session did not end within 5 seconds") != std::string::npos)
          << p.err();
      continue;
    }
    // The handler read its clock before its line came out.
    std::this_thread::sleep_for(std::chrono::milliseconds(1010));
    p.signal(c.sig);
    EXPECT_EQ(p.wait(), 128 + c.sig) << p.err();
    EXPECT_TRUE(p.killed_by_signal());
    const std::string unwritten = name + " again: the session ended at once; not written: " +
                                  (c.disk ? "the disk save " + save + " (the disk's writes since it was last written)"
                                          : "the save " + save) + "\n";
    EXPECT_NE(p.err().find(ending), std::string::npos) << p.err();
    EXPECT_NE(p.err().find(unwritten), std::string::npos) << p.err();
    EXPECT_FALSE(std::filesystem::exists(save)) << "said to be unwritten";
    std::string log;
    for (const auto& e : std::filesystem::directory_iterator(s.file("diag"))) log += read_whole(e.path());
    EXPECT_NE(log.find(ending), std::string::npos) << log;
    EXPECT_NE(log.find(unwritten), std::string::npos) << log;
  }
}

// A session whose standard output and error both go into pipes nobody reads
// (a pager stopped, a log collector stuck), held at its end: the signals'
// lines cannot go out there, and the same signal a second later still ends
// it at once.
TEST(RunStop, TheSameSignalAgainEndsASessionWhoseStderrNobodyReads) {
  if (access("/proc/self/syscall", R_OK) != 0) GTEST_SKIP() << "no /proc/PID/syscall to see the program wait";
  SaveScratch s;
  s.write("game.nes", battery_cartridge(0x42));
  const int port = free_port();
  ASSERT_NE(port, 0);
  FullPipe out(s.file("stdout.fifo")), err(s.file("stderr.fifo"));
  ASSERT_TRUE(out.ready() && err.ready());
  SaveProcess p;
  p.stdout_to = out.path();
  p.stderr_to = err.path();
  std::map<std::string, std::string> env = save_window_env(s);
  env["BRASSLYRE_WRITER_TEST_STALL_MS"] = "600000";
  ASSERT_TRUE(p.start(s.program("cyc_interp"),
                      {s.file("game.nes"), "--config", s.file("settings.ini"), "--tcp", std::to_string(port)}, env,
                      s.dir));
  SaveClient client;
  ASSERT_TRUE(hold_the_end(p, client, port));
  p.signal(SIGTERM);
  // The handler read its clock before its line came out (in the session log).
  ASSERT_TRUE(p.wait_until([&] {
    return session_logs_in(s.file("diag")).find("SIGTERM: the session is ending") != std::string::npos;
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(1010));
  p.signal(SIGTERM);
  EXPECT_EQ(p.wait(), 128 + SIGTERM) << "still running 60 s after the second signal";
  EXPECT_TRUE(p.killed_by_signal());
}

// The window's end is said once it is so, after the saves: until then the
// same signal again could still end the session without them. A save the
// end cannot write (a folder took its name during the session) is said
// before it.
TEST(RunStop, TheSessionIsSaidToHaveEndedAfterItsSaves) {
  SaveScratch s;
  s.write("game.nes", battery_cartridge(0x42));
  SaveProcess p;
  ASSERT_TRUE(save_window_started(&p, s)) << p.err();
  ASSERT_EQ(mkdir(s.file("saves/game.sav").c_str(), 0755), 0);
  p.signal(SIGTERM);
  EXPECT_EQ(p.wait(), 2) << p.err();
  const std::string err = p.err();
  const size_t unwritten = err.find("cannot write save " + s.file("saves/game.sav"));
  const size_t ended = err.find("SIGTERM: the session ended as if the window were closed");
  ASSERT_NE(unwritten, std::string::npos) << err;
  ASSERT_NE(ended, std::string::npos) << err;
  EXPECT_LT(unwritten, ended) << err;
}

// A window whose output goes into a pipe nobody reads (stdout, stderr, or
// both into one, as `2>&1 | less` left on its first page) plays on: a
// scripted controller says a line every frame (run as fast as they go), and
// thousands of frames later the game still answers; the lines the pipe
// cannot take are dropped, and once the reader takes lines again their count
// is said where they were dropped, and in the session log. One stop signal
// then ends the session with its battery save.
TEST(OutputNobodyReads, TheWindowPlaysOnAndEndsWithItsSave) {
  const struct {
    const char* name;
    bool out, err;
  } cases[] = {{"stdout", true, false}, {"stderr", false, true}, {"both", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SaveScratch s;
    s.write("game.nes", battery_cartridge(0x42));
    std::string pad;
    for (int frame = 1; frame <= 100000; ++frame) pad += std::to_string(frame) + (frame % 2 ? " a\n" : "\n");
    s.write("pad.txt", pad);
    const int port = free_port();
    ASSERT_NE(port, 0);
    FullPipe pipe(s.file("output.fifo"));
    ASSERT_TRUE(pipe.ready());
    SaveProcess p;
    if (c.out) p.stdout_to = pipe.path();
    if (c.err) p.stderr_to = pipe.path();
    ASSERT_TRUE(p.start(s.program("cyc_interp"),
                        {s.file("game.nes"), "--config", s.file("settings.ini"), "--tcp", std::to_string(port),
                         "--virtual-pad", s.file("pad.txt"), "--uncapped", "--exit-after", "100000000"},
                        save_window_env(s), s.dir));
    SaveClient client;
    ASSERT_TRUE(client.connect_to(port, p));
    // Some 45 bytes a frame on stdout: far past a page, and past what may wait.
    for (long frame = 0; frame < 3000;) {
      const std::string reply = client.call("\"cmd\":\"ping\"");
      const size_t at = reply.find("\"frame\":");
      ASSERT_NE(at, std::string::npos) << "at frame " << frame << ": " << reply << p.err();
      frame = std::atol(reply.c_str() + at + 8);
    }
    ASSERT_NE(client.call("\"cmd\":\"write_ram\",\"addr\":24576,\"val\":66").find("\"ok\":true"), std::string::npos);
    if (c.out) {
      // The reader comes back: what waited, the count, then the lines that follow.
      const size_t count = pipe.read_until(" lines dropped here: nobody was reading them\n");
      ASSERT_NE(count, std::string::npos) << pipe.taken().substr(0, 2000);
      EXPECT_NE(pipe.read_until("virtual controller step", count), std::string::npos) << pipe.taken().substr(count);
    }
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait(), 0) << p.err();
    EXPECT_FALSE(p.killed_by_signal());
    const std::string save = read_whole(s.file("saves/game.sav"));
    ASSERT_EQ(save.size(), 8192u);
    EXPECT_EQ(uint8_t(save[0]), 66) << "what was played is in the save";
    if (c.out) {
      EXPECT_NE(session_logs_in(s.file("diag")).find(" dropped so far, nobody reading them"), std::string::npos);
    }
  }
}

// The same pipe full at start-up: a settings file with thousands of unknown
// keys, each said on stderr, still opens the window, and a stop signal ends
// it with its save.
TEST(OutputNobodyReads, AStartUpFullOfLinesOpensTheWindow) {
  SaveScratch s;
  s.write("game.nes", battery_cartridge(0x42));
  std::string settings = "# Brasslyre cycle-backend settings\n[Display]\nWindowScale = 3\n";
  for (int i = 0; i < 5000; ++i) settings += "NoSuchKey" + std::to_string(i) + " = 1\n";
  s.write("settings.ini", settings);
  const int port = free_port();
  ASSERT_NE(port, 0);
  FullPipe pipe(s.file("output.fifo"));
  ASSERT_TRUE(pipe.ready());
  SaveProcess p;
  p.stdout_to = p.stderr_to = pipe.path();
  ASSERT_TRUE(p.start(s.program("cyc_interp"),
                      {s.file("game.nes"), "--config", s.file("settings.ini"), "--tcp", std::to_string(port)},
                      save_window_env(s), s.dir));
  SaveClient client;
  ASSERT_TRUE(client.connect_to(port, p));
  ASSERT_NE(client.call("\"cmd\":\"write_ram\",\"addr\":24576,\"val\":66").find("\"ok\":true"), std::string::npos)
      << "the window did not open";
  // The reader comes back: what waited, then the count of what could not.
  EXPECT_NE(pipe.read_until(" lines dropped here: nobody was reading them\n"), std::string::npos)
      << pipe.taken().substr(0, 2000);
  p.signal(SIGTERM);
  EXPECT_EQ(p.wait(), 0);
  EXPECT_FALSE(p.killed_by_signal());
  const std::string save = read_whole(s.file("saves/game.sav"));
  ASSERT_EQ(save.size(), 8192u);
  EXPECT_EQ(uint8_t(save[0]), 66);
}

// A headless run whose stdout and stderr go into a pipe nobody reads runs its
// frames, and a stop signal ends it with its save (its report dropped).
TEST(OutputNobodyReads, AHeadlessRunEndsWithItsSave) {
  SaveScratch s;
  s.write("game.nes", battery_cartridge(0x42));
  FullPipe pipe(s.file("output.fifo"));
  ASSERT_TRUE(pipe.ready());
  SaveProcess p;
  p.stdout_to = p.stderr_to = pipe.path();
  const std::string save = s.file("game.sav");
  ASSERT_TRUE(p.start(binary_path("cyc_interp"),
                      {s.file("game.nes"), "--save-file", save, "--frames", "1000000000", "--hash-out",
                       s.file("hashes.txt")},
                      {}, s.dir));
  ASSERT_TRUE(p.wait_until([&] { return save_file_size_above(s.file("hashes.txt"), 0); }));
  p.signal(SIGTERM);
  EXPECT_EQ(p.wait(), 128 + SIGTERM);
  EXPECT_FALSE(p.killed_by_signal());
  const std::string written = read_whole(save);
  ASSERT_EQ(written.size(), 8192u);
  EXPECT_EQ(uint8_t(written[0]), 0x42);
}

// A game started as a background job of a terminal that stops the writers
// of background jobs (`stty tostop`): its first line would stop it until the
// shell brought it back. It runs to its end with its save, its lines on the
// terminal, headless and in the window, on cyc_interp and on the game
// program (its own cartridge has no battery: headless, its hash lines show
// the end).
TEST(OutputOnATerminal, ABackgroundJobRunsToItsEndWithItsSave) {
  const struct {
    const char* name;
    const char* program;
    bool window;
  } cases[] = {{"cyc_interp headless", "cyc_interp", false},
               {"cinderfist2 headless", "cinderfist2", false},
               {"cyc_interp window", "cyc_interp", true},
               {"cinderfist2 window", "cinderfist2", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SaveScratch s;
    const bool native = std::string(c.program) == "cinderfist2";
    if (native) s.write("game.nes", read_whole(binary_path("demo/demo.nes")));
    else s.write("game.nes", battery_cartridge(0x42));
    std::vector<std::string> args = {s.file("game.nes")};
    // The window's lines go into its session log, but for its warnings: one
    // at start (the scale asked for is lowered).
    if (c.window) args.insert(args.end(), {"--config", s.file("settings.ini"), "--exit-after", "30", "--scale", "99"});
    else args.insert(args.end(), {"--frames", "30", "--hash-out", s.file("hashes.txt")});
    if (!c.window && !native) args.insert(args.end(), {"--save-file", s.file("game.sav")});
    const BackgroundJob job =
        run_as_background_job(s.program(c.program), args, c.window ? save_window_env(s) : std::map<std::string, std::string>{},
                              s.dir);
    ASSERT_TRUE(job.started);
    EXPECT_EQ(job.stop_signal, 0) << "stopped by " << sigabbrev_np(job.stop_signal) << "\n" << job.terminal;
    EXPECT_FALSE(job.timed_out) << job.terminal;
    EXPECT_EQ(job.code, 0) << job.terminal;
    EXPECT_NE(job.terminal.find(c.window ? "--scale: 99 is more than 8" : "ppu: implementation="), std::string::npos)
        << job.terminal;
    if (!c.window) {
      std::istringstream hashes(read_whole(s.file("hashes.txt")));
      int lines = 0;
      for (std::string line; std::getline(hashes, line);) ++lines;
      EXPECT_EQ(lines, 30) << "ran to its end";
    }
    if (native) continue;
    const std::string save = read_whole(c.window ? s.file("saves/game.sav") : s.file("game.sav"));
    EXPECT_EQ(save.size(), 8192u) << job.terminal;
    if (save.size() == 8192u) {
      EXPECT_EQ(uint8_t(save[0]), 0x42) << "the game's writes are in its save";
    }
  }
}

// A headless run's data output is an output, not lines: nothing of it is
// dropped, and the run waits for its reader. A stop signal still ends the run
// with its save while that reader takes nothing: a second after the signal
// the output is given up, said, and, an output that failed, exit code 2.
TEST(OutputNobodyReads, AStopEndsAHeadlessRunWhoseDataOutputNobodyReads) {
  if (access("/proc/self/syscall", R_OK) != 0) GTEST_SKIP() << "no /proc/PID/syscall to see the program wait";
  SaveScratch s;
  s.write("game.nes", battery_cartridge(0x42));
  FullPipe hashes(s.file("hashes.fifo"));
  ASSERT_TRUE(hashes.ready());
  SaveProcess p;
  const std::string save = s.file("game.sav");
  ASSERT_TRUE(p.start(binary_path("cyc_interp"),
                      {s.file("game.nes"), "--save-file", save, "--frames", "1000000000", "--hash-out",
                       hashes.path()},
                      {}, s.dir));
  // Waiting for the reader (in a write, or in poll for room), seen three times running.
  int seen = 0;
  ASSERT_TRUE(p.wait_until([&] {
    std::ifstream syscall("/proc/" + std::to_string(p.pid()) + "/syscall");
    std::string number;
    seen = (syscall >> number) && (number == "1" || number == "7") ? seen + 1 : 0;
    return seen >= 3;
  })) << p.err();
  p.signal(SIGTERM);
  EXPECT_EQ(p.wait(), 2) << p.err();
  EXPECT_FALSE(p.killed_by_signal());
  const std::string written = read_whole(save);
  ASSERT_EQ(written.size(), 8192u) << p.err();
  EXPECT_EQ(uint8_t(written[0]), 0x42);
  EXPECT_NE(p.err().find("SIGTERM: run stopped after "), std::string::npos) << p.err();
  EXPECT_NE(p.err().find("cannot write --hash-out " + hashes.path() +
                         ": its reader took nothing for a second once the run was asked to stop"),
            std::string::npos)
      << p.err();
}

// The request other parts of the program make (an output whose reader left):
// the first code is kept, and a zero code keeps the run's own.
TEST(RunStop, TheFirstRequestDecidesTheExitCode) {
  cyc_run_stop_reset();
  EXPECT_FALSE(cyc_run_stop_requested());
  EXPECT_EQ(cyc_run_stop_exit_code(0), 0);
  cyc_run_request_stop(2);
  cyc_run_request_stop(130);
  EXPECT_TRUE(cyc_run_stop_requested());
  EXPECT_EQ(cyc_run_stop_exit_code(0), 2);
  EXPECT_EQ(cyc_run_stop_signal(), 0);
  cyc_run_stop_reset();
  cyc_run_request_stop(0);
  EXPECT_TRUE(cyc_run_stop_requested());
  EXPECT_EQ(cyc_run_stop_exit_code(1), 1);
  cyc_run_stop_reset();
}

}  // namespace
