// Replay recording end to end: segment files and their header, the per-frame
// lines, why segments begin, the history limits, and a recorded segment that
// reproduces every hash line when replayed from its checkpoint.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/event_ring.h"
#include "core/machine.h"
#include "core/zapper.h"
#include "core/exec.h"
#include "runtime/replay.h"
#include "runtime/state/state.h"
#include "state/state_fixture.h"
#include "support/rom_runner.h"
#include "support/testroms.h"

namespace fs = std::filesystem;

namespace {

struct Env {
  std::map<std::string, std::string> saved;
  void set(const char* name, const char* value) {
    if (!saved.count(name)) saved[name] = std::getenv(name) ? std::getenv(name) : std::string("\x01");
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~Env() {
    for (auto& [k, v] : saved) {
      if (v == "\x01") unsetenv(k.c_str());
      else setenv(k.c_str(), v.c_str(), 1);
    }
  }
};

class Recorder : public ::testing::Test {
 protected:
  fs::path dir;
  Env env;
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("cyc-replay-" + std::to_string(getpid()) + "-" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir);
    env.set("BRASSLYRE_REPLAY_DIR", dir.c_str());
    env.set("BRASSLYRE_REPLAY_RECORD", nullptr);
    env.set("BRASSLYRE_REPLAY_SEGMENT_FRAMES", nullptr);
    env.set("BRASSLYRE_REPLAY_HISTORY_MIB", nullptr);
    env.set("BRASSLYRE_REPLAY_TEST_STALL_MS", nullptr);
    cyc_replay_set_config_path((dir / "none.ini").c_str());
    cyc_replay_set_video(0, 256, 768, 720);
    cyc_replay_set_settings_generation(0, 0);
    cyc_replay_set_policy(0);
    cyc_replay_set_options_text("");
  }
  void TearDown() override {
    cyc_replay_stop();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // A cartridge that spins in a loop.
  static void boot_tiny() {
    StateImage image(0, 2, 1);
    image.put(0x8000, {0x4C, 0x00, 0x80});
    image.vectors(0x8000);
    ASSERT_TRUE(image.load());
  }
  static void frame(uint8_t pad = 0) {
    const uint8_t pads[2] = {pad, 0}, raw[4] = {pad, 0, 0, 0}, latched[2] = {pad, 0};
    cyc_replay_before_frame(pads, raw, latched);
    cyc_pad_set(0, pad);
    cyc_exec_run_frame();
    cyc_replay_after_frame();
  }
  std::vector<fs::path> segments() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".cycreplay") out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::vector<std::string> lines(const fs::path& p) {
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  // Replays a segment from its checkpoint: the hash lines it reproduces
  // (every one is checked).
  static int replayed_hash_lines(const fs::path& segment) {
    char message[256];
    EXPECT_TRUE(cyc_state_load_file((segment.string() + ".state").c_str(), message, sizeof message)) << message;
    int checked = 0;
    for (const std::string& l : lines(segment)) {
      unsigned frame_no = 0, v[8];
      if (std::sscanf(l.c_str(), "I %u %x %x %x %x %x %x %x %x", &frame_no, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                      &v[6], &v[7]) == 9) {
        EXPECT_EQ(frame_no, cyc_ring_frame());
        cyc_pad_set(0, static_cast<uint8_t>(v[6]));
        cyc_pad_set(1, static_cast<uint8_t>(v[7]));
        cyc_exec_run_frame();
      } else if (l[0] == 'H') {
        unsigned long long mem = 0, hw = 0;
        EXPECT_EQ(std::sscanf(l.c_str(), "H %u %llx %llx", &frame_no, &mem, &hw), 3);
        EXPECT_EQ(mem, cyc_machine_hash_memory()) << l;
        EXPECT_EQ(hw, cyc_machine_hash_hw()) << l;
        ++checked;
      }
    }
    return checked;
  }
  static std::string header_value(const fs::path& p, const std::string& key) {
    for (const std::string& l : lines(p)) {
      if (l == "BEGIN") break;
      if (l.rfind(key + " ", 0) == 0) return l.substr(key.size() + 1);
    }
    return "<none>";
  }
};

}  // namespace

TEST_F(Recorder, SegmentFilesHeaderAndFrameLines) {
  boot_tiny();
  env.set("BRASSLYRE_REPLAY_SEGMENT_FRAMES", "2");
  cyc_replay_set_options_text("--camera smooth\n--glide");
  ASSERT_TRUE(cyc_replay_start("My Game!"));
  EXPECT_TRUE(cyc_replay_is_recording() == false) << "no segment before the first frame";
  for (int f = 0; f < 5; f++) frame(static_cast<uint8_t>(0x10 + f));
  EXPECT_TRUE(cyc_replay_is_recording());
  EXPECT_NE(std::string(cyc_replay_segment_path()).find("My-Game--replay-"), std::string::npos);
  cyc_replay_stop();

  const auto segs = segments();
  ASSERT_EQ(segs.size(), 3u) << "five frames in segments of two";
  const std::vector<std::string> first = lines(segs[0]);
  ASSERT_GE(first.size(), 17u);
  EXPECT_EQ(first[0], "CYCREPLAY 2");
  EXPECT_EQ(first[1], "SEGMENT 1");
  EXPECT_EQ(header_value(segs[0], "WHY"), "start");
  EXPECT_EQ(header_value(segs[1], "WHY"), "segment length");
  EXPECT_EQ(header_value(segs[0], "REGION"), "ntsc");
  EXPECT_EQ(header_value(segs[0], "VIDEO"), "0 256 768 720");
  EXPECT_EQ(header_value(segs[0], "MODS"), "0");
  EXPECT_EQ(header_value(segs[0], "PROGRAM"), " prg=00000000 cart=00000000");
  std::vector<std::string> options;
  for (const std::string& l : first)
    if (l.rfind("OPTION ", 0) == 0) options.push_back(l);
  EXPECT_EQ(options, (std::vector<std::string>{"OPTION --camera smooth", "OPTION --glide"}));
  EXPECT_TRUE(fs::exists(segs[0].string() + ".state"));
  EXPECT_FALSE(fs::exists(segs[0].string() + ".config.ini")) << "the settings file does not exist";

  // After BEGIN: E, I, H per frame, in that order, with the frame number.
  size_t begin = 0;
  while (first[begin] != "BEGIN") ++begin;
  const std::string fnum = header_value(segs[0], "FIRST_FRAME");
  ASSERT_EQ(first.size(), begin + 1 + 6);
  EXPECT_EQ(first[begin + 1], "E " + fnum + " 00000000 00000000 00000000 00000000");
  EXPECT_EQ(first[begin + 2], "I " + fnum + " 10 00 10 00 00 00 10 00");
  EXPECT_EQ(first[begin + 3].rfind("H " + fnum + " ", 0), 0u);
  std::istringstream h(first[begin + 3]);
  std::string tag, frame_s, mem, hw, pc, a, x, y, s, p, cycles;
  h >> tag >> frame_s >> mem >> hw >> pc >> a >> x >> y >> s >> p >> cycles;
  EXPECT_EQ(mem.size(), 16u);
  EXPECT_EQ(pc.size(), 4u);
  EXPECT_EQ(std::stoul(p, nullptr, 16) & 0x30, 0u) << "bits 4 and 5 of P are clear";
  EXPECT_GT(std::stoull(cycles), 0u);
}

TEST_F(Recorder, SegmentLengthSettingOutsideItsRangeIsIgnored) {
  struct Case {
    const char* value;
    size_t segments_after_five_frames;
    const char* said;  // the start's line for an ignored value
  };
  const char* const range = "; ignored, 600 stays\n";
  for (const Case& c : {Case{"1", 1, "1 is out of range (2..600)"}, Case{"601", 1, "601 is out of range (2..600)"},
                        Case{"3x", 1, "\"3x\" is not a whole decimal number (2..600)"}, Case{"", 1, "\"\" is not a whole decimal number (2..600)"},
                        Case{"2", 3, nullptr}, Case{"3", 2, nullptr}}) {
    SCOPED_TRACE(c.value);
    for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
    boot_tiny();
    env.set("BRASSLYRE_REPLAY_SEGMENT_FRAMES", c.value);
    testing::internal::CaptureStderr();
    cyc_replay_report_environment();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              c.said ? std::string("BRASSLYRE_REPLAY_SEGMENT_FRAMES: ") + c.said + range : std::string());
    ASSERT_TRUE(cyc_replay_start("t"));
    for (int f = 0; f < 5; f++) frame();
    cyc_replay_stop();
    EXPECT_EQ(segments().size(), c.segments_after_five_frames);
  }
}

// An empty value is set and no number as well.
TEST_F(Recorder, AStallThatIsNoNumberKeepsRecordingOff) {
  for (const char* value : {"5s", ""}) {
    SCOPED_TRACE(value);
    boot_tiny();
    env.set("BRASSLYRE_REPLAY_TEST_STALL_MS", value);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cyc_replay_start("stall"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[replay] BRASSLYRE_REPLAY_TEST_STALL_MS: \"" + std::string(value) +
                  "\" is not a whole decimal number (a 64-bit number); replay recording is off\n");
    frame();
    EXPECT_TRUE(segments().empty());
  }
}

// The clock that spaces segments begun for a change, moved by the tests.
int64_t g_clock_ns = 0;
int64_t test_clock() { return g_clock_ns; }

TEST_F(Recorder, WhySegmentsBegin) {
  boot_tiny();
  // A second between the frames: every change is written.
  cyc_replay_set_clock_for_tests([] { return g_clock_ns += 1000000000; });
  ASSERT_TRUE(cyc_replay_start("why"));
  frame();
  frame();
  // A save state loaded between frames.
  uint8_t* blob = nullptr;
  size_t length = 0;
  char message[256];
  ASSERT_TRUE(state_write(&blob, &length, message, sizeof message)) << message;
  ASSERT_TRUE(cyc_state_read(blob, length, message, sizeof message)) << message;
  std::free(blob);
  frame();
  // The window resized.
  cyc_replay_set_video(0, 256, 1024, 960);
  frame();
  // A frame run without recording (frames skipped).
  cyc_exec_run_frame();
  frame();
  // Paused, then resumed.
  cyc_replay_pause(nullptr);
  EXPECT_FALSE(cyc_replay_is_recording());
  frame();
  cyc_replay_stop();
  cyc_replay_set_clock_for_tests(nullptr);
  std::vector<std::string> whys;
  for (const auto& s : segments()) whys.push_back(header_value(s, "WHY"));
  EXPECT_EQ(whys, (std::vector<std::string>{"start", "save state loaded", "settings changed",
                                            "frames skipped or machine replaced", "recording resumed"}));
}

TEST_F(Recorder, HistoryLimitKeepsTheNewestSegments) {
  boot_tiny();
  env.set("BRASSLYRE_REPLAY_SEGMENT_FRAMES", "2");
  env.set("BRASSLYRE_REPLAY_HISTORY_MIB", "2");
  ASSERT_TRUE(cyc_replay_start("hist"));
  for (int f = 0; f < 2 * 60; f++) {
    frame();
    // Sixty checkpoints can outrun a disk busy with other work and fill the
    // writer's bounded queue, which ends the recording: let each one land.
    const fs::path state = std::string(cyc_replay_segment_path()) + ".state";
    for (int ms = 0; ms < 10000 && !fs::exists(state); ms += 5) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(cyc_replay_is_recording());
  cyc_replay_stop();
  const auto segs = segments();
  uint64_t checkpoint_bytes = 0;
  for (const auto& s : segs) checkpoint_bytes += fs::file_size(s.string() + ".state");
  ASSERT_FALSE(segs.empty());
  EXPECT_LT(segs.size(), 60u) << "old segments were deleted";
  EXPECT_LE(checkpoint_bytes, 2u << 20);
  EXPECT_NE(segs.back().string().find("-000060.cycreplay"), std::string::npos) << "the newest segment is kept";
  // What is kept is a contiguous run ending at the newest.
  EXPECT_NE(segs.front().string().find(std::to_string(60 - segs.size() + 1) + ".cycreplay"), std::string::npos);
}

TEST_F(Recorder, StillZapperWritesOneZLine) {
  boot_tiny();
  ASSERT_TRUE(cyc_zapper_set_port(2));
  cyc_zapper_set(100, 120, 0);
  ASSERT_TRUE(cyc_replay_start("zap"));
  for (int f = 0; f < 4; f++) frame();
  cyc_zapper_set(101, 120, 1);
  frame();
  cyc_replay_stop();
  cyc_zapper_set_port(0);
  int z = 0;
  std::string last;
  for (const std::string& l : lines(segments().at(0)))
    if (l[0] == 'Z') {
      ++z;
      last = l;
    }
  EXPECT_EQ(z, 2);
  EXPECT_EQ(last.substr(last.find(' ', 2)), " 101 120 1");
}

TEST_F(Recorder, OffSwitchesAndFolders) {
  boot_tiny();
  // Every off word turns recording off, never read by its first character.
  for (const char* off : {"0", "off", "OFF", "false", "no"}) {
    env.set("BRASSLYRE_REPLAY_RECORD", off);
    EXPECT_FALSE(cyc_replay_start("off")) << off;
  }
  for (const char* on : {"1", "on", "", "yes"}) {
    env.set("BRASSLYRE_REPLAY_RECORD", on);
    EXPECT_TRUE(cyc_replay_start("on")) << on;
    cyc_replay_stop();
  }
  env.set("BRASSLYRE_REPLAY_RECORD", "1");
  // A named folder that cannot be made turns recording off, even though the
  // diagnostics folder would do.
  env.set("BRASSLYRE_DIAGNOSTICS_DIR", dir.c_str());
  env.set("BRASSLYRE_REPLAY_DIR", "/proc/cyc-no-such/folder");
  EXPECT_FALSE(cyc_replay_start("off"));
  frame();
  EXPECT_TRUE(segments().empty());
}

// A game's name in the replay files as its saves keep it: letters of any
// script, bytes that are no UTF-8 too; the blanks and signs between words
// become '-'; at most 63 bytes, cut between whole characters.
TEST_F(Recorder, SessionNameKeepsLettersAndDigits) {
  boot_tiny();
  std::string e63;
  for (int k = 0; k < 31; ++k) e63 += "\xC3\xA9";
  const struct {
    std::string name, session;
  } cases[] = {
      {std::string(100, 'a'), std::string(63, 'a')},
      {"", "game"},
      {"Caf\xC3\xA9 Racer!", "Caf\xC3\xA9-Racer-"},
      {"\xF0\x9F\x94\xA5 Fire", "\xF0\x9F\x94\xA5-Fire"},
      {"\xE9t\xE9 (1986)", "\xE9t\xE9--1986-"},
      {e63 + "\xC3\xA9\xC3\xA9", e63},
      {std::string(62, 'a') + "\xF0\x9F\x94\xA5", std::string(62, 'a')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(cyc_replay_start(c.name.c_str()));
    frame();
    const std::string name = fs::path(cyc_replay_segment_path()).filename().string();
    EXPECT_EQ(name.rfind(c.session + "-replay-", 0), 0u) << name;
    cyc_replay_stop();
  }
}

TEST_F(Recorder, SegmentReplayedFromItsCheckpointReproducesEveryHashLine) {
  const std::string rom = cyc_testrom_path("AccuracyCoin/AccuracyCoin.nes");
  CYC_REQUIRE_TESTROM(rom);
  ASSERT_TRUE(cyc_rom_boot(rom));
  env.set("BRASSLYRE_REPLAY_SEGMENT_FRAMES", "40");
  ASSERT_TRUE(cyc_replay_start("acc"));
  uint32_t seed = 7;
  for (int f = 0; f < 130; f++) {
    seed = seed * 1664525u + 1013904223u;
    // Menu movement and a test started now and then.
    frame(f % 9 == 0 ? static_cast<uint8_t>(1u << ((seed >> 24) % 8)) : 0);
  }
  cyc_replay_stop();
  const auto segs = segments();
  ASSERT_EQ(segs.size(), 4u);
  for (size_t n : {size_t(1), size_t(2)}) {
    SCOPED_TRACE(segs[n].string());
    EXPECT_EQ(replayed_hash_lines(segs[n]), 40);
  }
}

// A client loading states in a loop (ten a second here, by the recorder's
// clock): at most one segment a second is written, each one whole and
// replaying from its own checkpoint; the loads between replace each other
// unwritten. A load after a quiet second is written at once.
TEST_F(Recorder, LoadsInALoopWriteAtMostOneSegmentASecond) {
  boot_tiny();
  g_clock_ns = 1000000000;
  cyc_replay_set_clock_for_tests(test_clock);
  ASSERT_TRUE(cyc_replay_start("loads"));
  frame();
  uint8_t* blob = nullptr;
  size_t length = 0;
  char message[256];
  ASSERT_TRUE(state_write(&blob, &length, message, sizeof message)) << message;
  for (int load = 0; load < 30; load++) {
    ASSERT_TRUE(cyc_state_read(blob, length, message, sizeof message)) << message;
    frame(static_cast<uint8_t>(load));
    frame(static_cast<uint8_t>(load + 1));
    g_clock_ns += 100000000;
  }
  // A second on: the loop's last load has its turn; another second: a load
  // of the player's own.
  g_clock_ns += 1000000000;
  frame();
  g_clock_ns += 1000000000;
  ASSERT_TRUE(cyc_state_read(blob, length, message, sizeof message)) << message;
  frame();
  const fs::path quiet = std::string(cyc_replay_segment_path()) + ".state";
  for (int ms = 0; ms < 10000 && !fs::exists(quiet); ms += 5) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(fs::exists(quiet)) << "a lone load is written at once";
  frame();
  cyc_replay_stop();
  cyc_replay_set_clock_for_tests(nullptr);
  std::free(blob);
  const auto segs = segments();
  // The start, the first load of each later second of the loop, its last
  // load, and the lone load.
  ASSERT_EQ(segs.size(), 5u);
  for (size_t n = 0; n < segs.size(); n++) {
    SCOPED_TRACE(segs[n].string());
    EXPECT_EQ(header_value(segs[n], "SEGMENT"), std::to_string(n + 1)) << "numbered without gaps";
    EXPECT_EQ(header_value(segs[n], "WHY"), n == 0 ? "start" : "save state loaded");
    EXPECT_GT(replayed_hash_lines(segs[n]), 0);
  }
}
