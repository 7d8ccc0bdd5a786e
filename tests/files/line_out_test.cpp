// The line writer: lines to a pipe nobody reads never wait; what the pipe
// cannot take waits in memory up to a bound, past it whole lines are dropped,
// and their count is said in their place once the reader takes lines again.
// The shared description is left as it was; a reader that left costs nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "runtime/files/line_out.h"

namespace {

// A pipe of one page, the smallest the system makes.
struct SmallPipe {
  int read_end = -1, write_end = -1;
  SmallPipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    read_end = fds[0];
    write_end = fds[1];
    fcntl(write_end, F_SETPIPE_SZ, 4096);
  }
  ~SmallPipe() {
    if (read_end >= 0) close(read_end);
    if (write_end >= 0) close(write_end);
  }
  // What the pipe holds until it stays empty for wait_ms.
  std::string drain(int wait_ms = 300) const {
    std::string got;
    char block[4096];
    for (;;) {
      pollfd ready{read_end, POLLIN, 0};
      if (poll(&ready, 1, wait_ms) != 1) return got;
      const ssize_t n = read(read_end, block, sizeof block);
      if (n <= 0) return got;
      got.append(block, static_cast<size_t>(n));
    }
  }
};

// Runs work on a thread; false when it did not return within a minute (it waited for the reader).
bool returns(const std::function<void()>& work) {
  auto done = std::async(std::launch::async, work);
  if (done.wait_for(std::chrono::seconds(60)) == std::future_status::ready) return true;
  // Leave it: the test has failed, and the process ends with it.
  new std::future<void>(std::move(done));
  return false;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
    lines.push_back(text.substr(from, end - from));
  return lines;
}

TEST(LineOut, APipeNobodyReadsDropsLinesAndSaysHowManyOnceReadAgain) {
  SmallPipe p;
  ASSERT_GE(p.write_end, 0);
  const int flags = fcntl(p.write_end, F_GETFL);
  const uint64_t dropped_before = cyc_lines_dropped();
  constexpr int kLines = 20000;  // some 1.2 MB: past the pipe and the bound
  ASSERT_TRUE(returns([&] {
    for (int i = 0; i < kLines; ++i) {
      const std::string line = "[cyc ui] f=" + std::to_string(i) + " menu open, a line of some sixty bytes\n";
      cyc_lines_write(p.write_end, line.data(), line.size());
    }
  })) << "a line waited for the reader";
  EXPECT_EQ(fcntl(p.write_end, F_GETFL), flags) << "the shared description changed";
  const uint64_t dropped = cyc_lines_dropped() - dropped_before;
  EXPECT_GT(dropped, 0u);
  EXPECT_LT(dropped, static_cast<uint64_t>(kLines));
  // The reader comes back: what waited comes out in order, then the count.
  std::string got = p.drain();
  const std::string after = "after the reader came back\n";
  cyc_lines_write(p.write_end, after.data(), after.size());
  got += p.drain();
  const std::vector<std::string> lines = lines_of(got);
  ASSERT_GE(lines.size(), 3u) << got.substr(0, 400);
  const size_t kept = lines.size() - 2;
  for (size_t i = 0; i < kept; ++i)
    ASSERT_EQ(lines[i], "[cyc ui] f=" + std::to_string(i) + " menu open, a line of some sixty bytes") << i;
  EXPECT_EQ(kept + dropped, static_cast<uint64_t>(kLines));
  EXPECT_EQ(lines[kept], "[output] " + std::to_string(dropped) + " lines dropped here: nobody was reading them");
  EXPECT_EQ(lines[kept + 1], "after the reader came back");
}

// Lines from several threads at once, to a reader slower than they: each
// line that comes out is whole, and every line is either out or counted.
TEST(LineOut, LinesFromManyThreadsStayWhole) {
  SmallPipe p;
  ASSERT_GE(p.write_end, 0);
  const uint64_t dropped_before = cyc_lines_dropped();
  constexpr int kThreads = 4, kLines = 3000;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&p, t] {
      for (int i = 0; i < kLines; ++i) {
        const std::string line = "thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                                 std::string(static_cast<size_t>(i % 50), '.') + "|\n";
        cyc_lines_write(p.write_end, line.data(), line.size());
      }
    });
  std::string got;
  char block[512];
  for (int reads = 0; reads < 100; ++reads) {
    pollfd ready{p.read_end, POLLIN, 0};
    if (poll(&ready, 1, 100) != 1) break;
    const ssize_t n = read(p.read_end, block, sizeof block);
    if (n > 0) got.append(block, static_cast<size_t>(n));
  }
  for (std::thread& w : writers) w.join();
  got += p.drain();
  uint64_t counted = 0, whole = 0;
  for (const std::string& line : lines_of(got)) {
    if (line.rfind("[output] ", 0) == 0) {
      counted += std::stoull(line.substr(9));
      continue;
    }
    ASSERT_EQ(line.rfind("thread ", 0), 0u) << line;
    ASSERT_EQ(line.back(), '|') << line;
    ++whole;
  }
  EXPECT_EQ(counted, cyc_lines_dropped() - dropped_before);
  EXPECT_EQ(whole + counted, static_cast<uint64_t>(kThreads * kLines));
}

// A signal handler's line and a settle at exit never wait either; the exit
// gives a reader that takes nothing up, and does not wait for it again.
TEST(LineOut, HandlersAndTheExitGiveUpAReaderThatTakesNothing) {
  SmallPipe p;
  ASSERT_GE(p.write_end, 0);
  // Full to the last byte.
  fcntl(p.write_end, F_SETFL, O_NONBLOCK);
  while (write(p.write_end, "x", 1) == 1) {
  }
  fcntl(p.write_end, F_SETFL, 0);
  const std::string block(512, 'x');
  ASSERT_TRUE(returns([&] {
    for (int i = 0; i < 10; ++i) cyc_lines_write_from_handler(p.write_end, block.data(), block.size());
    const std::string line = "a line left waiting\n";
    for (int i = 0; i < 10; ++i) cyc_lines_write(p.write_end, line.data(), line.size());
    cyc_lines_settle();
    cyc_lines_settle();
  }));
  const std::string got = p.drain();
  EXPECT_EQ(got, std::string(got.size(), 'x'));
  EXPECT_EQ(got.find("a line left waiting"), std::string::npos) << "went out past a full pipe";
}

// The held end's settle (another thread may hold the streams' locks): what
// waits goes out while the reader takes it, and what a reader that takes
// nothing leaves is dropped once the bound has passed, and counted.
TEST(LineOut, TheHeldEndsSettleWritesWhatIsTakenAndCountsWhatIsNot) {
  for (const bool reading : {true, false}) {
    SCOPED_TRACE(reading ? "a reader that takes them" : "a reader that takes nothing");
    SmallPipe p;
    ASSERT_GE(p.write_end, 0);
    fcntl(p.write_end, F_SETFL, O_NONBLOCK);
    std::string filled;
    while (write(p.write_end, "x", 1) == 1) filled += 'x';
    fcntl(p.write_end, F_SETFL, 0);
    for (int i = 0; i < 10; ++i) {
      const std::string line = "waiting line " + std::to_string(i) + "\n";
      cyc_lines_write(p.write_end, line.data(), line.size());
    }
    std::future<std::string> read;
    if (reading) read = std::async(std::launch::async, [&p] { return p.drain(2000); });
    uint64_t dropped = 0;
    ASSERT_TRUE(returns([&] { dropped = cyc_lines_settle_within(reading ? 60000 : 100); }));
    const std::string got = reading ? read.get() : p.drain();
    const std::vector<std::string> lines = lines_of(got.substr(filled.size()));
    EXPECT_EQ(dropped, reading ? 0u : 10u);
    EXPECT_EQ(lines.size(), reading ? 10u : 0u) << got.substr(filled.size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], "waiting line " + std::to_string(i));
  }
}

// A handler's line while a line is half written into the pipe (the lines
// were more than it takes at once): it comes out after that line, never
// inside it, and every line comes out whole.
TEST(LineOut, AHandlersLineNeverLandsInsideAHalfWrittenLine) {
  SmallPipe p;
  ASSERT_GE(p.write_end, 0);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    std::string lines;
    for (int i = 0; i < 100; ++i) lines += "line " + std::to_string(i) + " " + std::string(50, '.') + "|\n";
    cyc_lines_write(p.write_end, lines.data(), lines.size());
    // The pipe took what it holds, ending inside a line; the reader takes
    // it, and the handler speaks at once.
    char block[4096];
    const ssize_t n = read(p.read_end, block, sizeof block);
    ASSERT_GT(n, 0);
    std::string got(block, static_cast<size_t>(n));
    const std::string said = "SIGTERM: a handler's line\n";
    cyc_lines_write_from_handler(p.write_end, said.data(), said.size());
    got += p.drain();
    size_t handler = 0;
    for (const std::string& line : lines_of(got)) {
      if (line == "SIGTERM: a handler's line") {
        ++handler;
        continue;
      }
      ASSERT_EQ(line.rfind("line ", 0), 0u) << line;
      ASSERT_EQ(line.back(), '|') << line;
    }
    EXPECT_EQ(handler, 1u) << got;
  }
}

// A reader that has left: nothing is written, nothing ends the process
// (SIGPIPE stays with the writer), and the lines are counted as dropped.
TEST(LineOut, AReaderThatLeftCostsNothing) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  close(fds[0]);
  const uint64_t before = cyc_lines_dropped();
  const std::string lines = "one\ntwo\n";
  cyc_lines_write(fds[1], lines.data(), lines.size());
  cyc_lines_write_from_handler(fds[1], lines.data(), lines.size());
  EXPECT_EQ(cyc_lines_dropped() - before, 4u);
  close(fds[1]);
}

}  // namespace

// A child forked from the program (the error box's) writes as a signal
// handler does, without the writer's locks: its lines still show what cannot
// be printed written out, on every route it has.
TEST(LineOut, AForkedChildWritesWhatCannotBePrintedSpelledOut) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  const pid_t program = fork();
  if (program == 0) {
    dup2(fds[1], STDERR_FILENO);
    cyc_lines_install();
    const pid_t box = fork();
    if (box == 0) {
      std::fprintf(stderr, "box: %s\n", "a\x1b]0;title\x07\r");
      const char line[] = "write: \x1b[31m\xff\n";
      cyc_lines_write(STDERR_FILENO, line, sizeof line - 1);
      const char handler[] = "handler: \x1b[2J\n";
      cyc_lines_write_from_handler(STDERR_FILENO, handler, sizeof handler - 1);
      _exit(0);
    }
    int status = 0;
    waitpid(box, &status, 0);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
  }
  close(fds[1]);
  std::string got;
  char block[512];
  for (ssize_t n; (n = read(fds[0], block, sizeof block)) > 0;) got.append(block, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(program, &status, 0), program);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(got, "box: a\\x1B]0;title\\x07\\r\nwrite: \\x1B[31m\\xFF\nhandler: \\x1B[2J\n");
}
