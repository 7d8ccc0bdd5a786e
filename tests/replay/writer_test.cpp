// The replay writer's ring and thread: size limits, a full ring that fails
// instead of blocking, messages split across the ring's end, draining on stop,
// and the file operations. Built a second time under ThreadSanitizer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/replay_writer.h"

namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("cyc-writer-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> open_payload(const std::string& segment, const std::string& settings, const std::string& header) {
  std::vector<uint8_t> p(CYC_REPLAY_OPEN_PAYLOAD, 0);
  std::copy(segment.begin(), segment.end(), p.begin());
  std::copy(settings.begin(), settings.end(), p.begin() + CYC_REPLAY_PATH_FIELD);
  std::copy(header.begin(), header.end(), p.begin() + 3 * CYC_REPLAY_PATH_FIELD);
  return p;
}

}  // namespace

TEST(ReplayWriter, SizeLimitAndFirstFailureSticks) {
  CycReplayWriter* w = replay_writer_start();
  ASSERT_NE(w, nullptr);
  // A delete message of a missing file: harmless, so the thread keeps going.
  std::vector<uint8_t> big(CYC_REPLAY_MAX_MESSAGE - 8, 'x');
  EXPECT_TRUE(replay_queue_push(w, CYC_REPLAY_MSG_CLOSE, big.data(), static_cast<uint32_t>(big.size())))
      << "a message of exactly the limit fits an empty ring";
  big.push_back('x');
  EXPECT_FALSE(replay_queue_push(w, CYC_REPLAY_MSG_CLOSE, big.data(), static_cast<uint32_t>(big.size())));
  EXPECT_EQ(replay_writer_status(w), CYC_REPLAY_INVALID_WRITE);
  EXPECT_FALSE(replay_queue_push(w, CYC_REPLAY_MSG_CLOSE, nullptr, 0)) << "every push after a failure fails";
  uint32_t peak = 0;
  EXPECT_EQ(replay_writer_stop(w, &peak), CYC_REPLAY_INVALID_WRITE);
  EXPECT_GE(peak, CYC_REPLAY_MAX_MESSAGE);
  EXPECT_STREQ(replay_writer_status_text(CYC_REPLAY_INVALID_WRITE), "an invalid or oversized replay write");
}

TEST(ReplayWriter, FullRingFailsWithoutBlocking) {
  setenv("BRASSLYRE_REPLAY_TEST_STALL_MS", "5000", 1);
  CycReplayWriter* w = replay_writer_start();
  unsetenv("BRASSLYRE_REPLAY_TEST_STALL_MS");
  ASSERT_NE(w, nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<uint8_t> chunk(4u << 20, 'y');
  int accepted = 0;
  while (replay_queue_push(w, CYC_REPLAY_MSG_CLOSE, chunk.data(), static_cast<uint32_t>(chunk.size()))) ++accepted;
  EXPECT_EQ(accepted, 3) << "three 4 MiB messages fit a 16 MiB ring that keeps one byte free";
  EXPECT_EQ(replay_writer_status(w), CYC_REPLAY_QUEUE_FULL);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3)) << "the producer never waits";
  EXPECT_EQ(replay_writer_stop(w, nullptr), CYC_REPLAY_QUEUE_FULL);
}

// The stall is a number of milliseconds read whole: 0 or less (and unset) is
// no stall; anything else that is no decimal number, empty too, is refused,
// never a writer that stalls for its leading digits or not at all.
TEST(ReplayWriter, StallValuesAreReadWhole) {
  struct Case {
    const char* value;
    const char* why;  // null: the writer starts
  };
  const Case cases[] = {
      {"", "BRASSLYRE_REPLAY_TEST_STALL_MS: \"\" is not a whole decimal number (a 64-bit number)"},
      {"0", nullptr},
      {"-5", nullptr},
      {"12abc", "BRASSLYRE_REPLAY_TEST_STALL_MS: \"12abc\" is not a whole decimal number (a 64-bit number)"},
      {"abc", "BRASSLYRE_REPLAY_TEST_STALL_MS: \"abc\" is not a whole decimal number (a 64-bit number)"},
      {"1e3", "BRASSLYRE_REPLAY_TEST_STALL_MS: \"1e3\" is not a whole decimal number (a 64-bit number)"},
      {" 50", "BRASSLYRE_REPLAY_TEST_STALL_MS: \" 50\" is not a whole decimal number (a 64-bit number)"},
      {"99999999999999999999",
       "BRASSLYRE_REPLAY_TEST_STALL_MS: 99999999999999999999 is out of range (a 64-bit number)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    setenv("BRASSLYRE_REPLAY_TEST_STALL_MS", c.value, 1);
    char why[200] = "";
    CycReplayWriter* w = replay_writer_start(why, sizeof why);
    unsetenv("BRASSLYRE_REPLAY_TEST_STALL_MS");
    if (!c.why) {
      ASSERT_NE(w, nullptr) << why;
      EXPECT_EQ(replay_writer_stop(w, nullptr), CYC_REPLAY_OK);
    } else {
      EXPECT_EQ(w, nullptr);
      EXPECT_STREQ(why, c.why);
    }
  }
}

TEST(ReplayWriter, WrappedMessagesArriveIntactAndStopDrainsTheRing) {
  TempDir dir;
  const fs::path segment = dir.path / "s-000001.cycreplay";
  CycReplayWriter* w = replay_writer_start();
  ASSERT_NE(w, nullptr);
  auto open = open_payload(segment.string(), "", "CYCREPLAY 2\n");
  ASSERT_TRUE(replay_queue_push(w, CYC_REPLAY_MSG_OPEN, open.data(), static_cast<uint32_t>(open.size())));
  // More than the ring holds in total, in odd sizes, so headers and payloads
  // split at every kind of offset across the ring's end.
  std::string expected = "CYCREPLAY 2\n";
  uint32_t seed = 12345;
  size_t total = 0;
  while (total < 40u << 20) {
    seed = seed * 1103515245u + 12345u;
    const size_t n = 1 + (seed >> 8) % 300000;
    std::string text(n, static_cast<char>('a' + (seed >> 3) % 26));
    text[0] = static_cast<char>('A' + total % 26);
    while (!replay_queue_push(w, CYC_REPLAY_MSG_TEXT, text.data(), static_cast<uint32_t>(n))) {
      ASSERT_EQ(replay_writer_status(w), CYC_REPLAY_QUEUE_FULL);
      FAIL() << "the ring filled although the writer drains it";
    }
    expected += text;
    total += n;
    if (total % 7 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Give the consumer time when the ring gets close to full.
    while (w->write_pos.load() != w->read_pos.load() &&
           ((w->write_pos.load() - w->read_pos.load()) & (CYC_REPLAY_RING_SIZE - 1)) > (CYC_REPLAY_RING_SIZE / 2))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Queued work is written before the thread ends.
  ASSERT_TRUE(replay_queue_push(w, CYC_REPLAY_MSG_TEXT, "END\n", 4));
  expected += "END\n";
  EXPECT_EQ(replay_writer_stop(w, nullptr), CYC_REPLAY_OK);
  const std::string got = slurp(segment);
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

TEST(ReplayWriter, FileOperations) {
  TempDir dir;
  const fs::path segment = dir.path / "s-000002.cycreplay";
  const fs::path settings = dir.path / "config.ini";
  {
    std::ofstream(settings) << "[Video]\nScale = 3\n";
  }
  CycReplayWriter* w = replay_writer_start();
  ASSERT_NE(w, nullptr);
  // Open with a settings copy, a checkpoint, text, close; then a second
  // segment whose settings file is missing; delete a missing file.
  auto open = open_payload(segment.string(), settings.string(), "HEADER\n");
  ASSERT_TRUE(replay_queue_push(w, CYC_REPLAY_MSG_OPEN, open.data(), static_cast<uint32_t>(open.size())));
  std::vector<uint8_t> checkpoint(CYC_REPLAY_PATH_FIELD, 0);
  const std::string seg = segment.string();
  std::copy(seg.begin(), seg.end(), checkpoint.begin());
  for (const char c : std::string("CYCSTATE-blob")) checkpoint.push_back(static_cast<uint8_t>(c));
  ASSERT_TRUE(replay_queue_push(w, CYC_REPLAY_MSG_CHECKPOINT, checkpoint.data(), static_cast<uint32_t>(checkpoint.size())));
  ASSERT_TRUE(replay_queue_push(w, CYC_REPLAY_MSG_TEXT, "I 1\n", 4));
  ASSERT_TRUE(replay_queue_push(w, CYC_REPLAY_MSG_CLOSE, nullptr, 0));
  const fs::path second = dir.path / "s-000003.cycreplay";
  auto open2 = open_payload(second.string(), (dir.path / "missing.ini").string(), "H2\n");
  ASSERT_TRUE(replay_queue_push(w, CYC_REPLAY_MSG_OPEN, open2.data(), static_cast<uint32_t>(open2.size())));
  const std::string missing = (dir.path / "never-there").string();
  ASSERT_TRUE(replay_queue_push(w, CYC_REPLAY_MSG_DELETE, missing.data(), static_cast<uint32_t>(missing.size())));
  const std::string doomed = seg + ".state";
  ASSERT_TRUE(replay_queue_push(w, CYC_REPLAY_MSG_TEXT, "x\n", 2));
  EXPECT_EQ(replay_writer_stop(w, nullptr), CYC_REPLAY_OK);
  EXPECT_EQ(slurp(segment), "HEADER\nI 1\n");
  EXPECT_EQ(slurp(seg + ".config.ini"), "[Video]\nScale = 3\n");
  EXPECT_EQ(slurp(doomed), "CYCSTATE-blob");
  EXPECT_EQ(slurp(second), "H2\nx\n");
  EXPECT_FALSE(fs::exists(second.string() + ".config.ini"));

  // A text message with no open segment is a file error, reported once.
  CycReplayWriter* w2 = replay_writer_start();
  ASSERT_NE(w2, nullptr);
  ASSERT_TRUE(replay_queue_push(w2, CYC_REPLAY_MSG_TEXT, "orphan\n", 7));
  EXPECT_EQ(replay_writer_stop(w2, nullptr), CYC_REPLAY_FILE_ERROR);
}

// A segment's settings copy is made only from a settings file the run could
// read: one that is a FIFO, a device, a folder or past the settings cap (the
// run played on the defaults) leaves none, and the segment is written all the
// same. No segment gets a mod-state copy: these programs keep no mod state.
TEST(ReplayWriter, SettingsCopyOnlyOfAReadableFile) {
  TempDir dir;
  const fs::path fifo = dir.path / "fifo.ini";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path large = dir.path / "large.ini";
  std::ofstream(large) << "[Video]\n" << std::string(2 * 1024 * 1024, '#') << "\n";
  const fs::path folder = dir.path / "folder.ini";
  fs::create_directory(folder);
  const fs::path kept = dir.path / "config.ini";
  std::ofstream(kept) << "[Audio]\nVolume = 40\n";
  const struct {
    std::string settings;
    bool copied;
  } cases[] = {
      {fifo.string(), false}, {"/dev/null", false}, {folder.string(), false},
      {large.string(), false}, {kept.string(), true},
  };
  CycReplayWriter* w = replay_writer_start();
  ASSERT_NE(w, nullptr);
  std::vector<std::string> segments;
  for (const auto& c : cases) {
    segments.push_back((dir.path / ("s-" + std::to_string(segments.size() + 1) + ".cycreplay")).string());
    auto open = open_payload(segments.back(), c.settings, "H\n");
    ASSERT_TRUE(replay_queue_push(w, CYC_REPLAY_MSG_OPEN, open.data(), static_cast<uint32_t>(open.size())));
  }
  EXPECT_EQ(replay_writer_stop(w, nullptr), CYC_REPLAY_OK);
  for (size_t k = 0; k < segments.size(); ++k) {
    SCOPED_TRACE(cases[k].settings);
    EXPECT_EQ(slurp(segments[k]), "H\n");
    EXPECT_EQ(fs::exists(segments[k] + ".config.ini"), cases[k].copied);
    EXPECT_FALSE(fs::exists(segments[k] + ".mods.toml"));
  }
  EXPECT_EQ(slurp(segments.back() + ".config.ini"), "[Audio]\nVolume = 40\n");
}
