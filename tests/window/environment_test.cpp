// Every environment variable the programs read, listed from their sources:
// each is in this table with what an empty value does, the README or a page
// under docs/ names it,
// and the number variables do with an empty value what their sentences say.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/env_switch.h"
#include "frontend/window.h"
#include "launcher/shell/launcher_backend.h"
#include "launcher/toolkit/launcher_platform.h"
#include "runtime/replay.h"
#include "runtime/replay_writer.h"
#include "support/process_state_guard.h"

namespace {

namespace fs = std::filesystem;

// The project's own variables the sources name: every string that is one
// such name whole, read through getenv or a table of names (the system's, such
// as HOME or SDL_VIDEODRIVER, are not the documentation's to describe).
std::set<std::string> variables_in_sources() {
  const std::regex read(R"re("((?:BRASSLYRE|CYC|LNG|HALDEN|VOG|PSX)_[A-Z0-9_]+)")re");
  std::set<std::string> names;
  for (const char* folder : {"app", "core", "cart", "native", "runtime", "frontend", "launcher", "ui"}) {
    for (const auto& e : fs::recursive_directory_iterator(fs::path(CYC_SOURCE_DIR) / folder)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::ifstream in(e.path());
      std::stringstream text;
      text << in.rdbuf();
      const std::string body = text.str();
      for (std::sregex_iterator m(body.begin(), body.end(), read), end; m != end; ++m) names.insert((*m)[1].str());
    }
  }
  for (const CycSwitchVariable& v : cyc_switch_variables) names.insert(v.name);
  return names;
}

// The variable set for one check, and as it was afterwards.
struct EnvSet {
  std::string name, kept;
  bool had;
  EnvSet(const char* n, const char* value) : name(n) {
    const char* before = std::getenv(n);
    had = before != nullptr;
    if (had) kept = before;
    setenv(n, value, 1);
  }
  ~EnvSet() {
    if (had) setenv(name.c_str(), kept.c_str(), 1);
    else unsetenv(name.c_str());
  }
};

std::string stderr_of(const std::function<void()>& f) {
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

// What an empty value does, checked where it can be in this process.
struct Row {
  const char* empty;                      // what the README's sentence makes of it
  std::function<void(const char*)> check;  // the check of an empty value, or none
};

void switch_reads(const char* name, bool on) {
  for (const CycSwitchVariable& v : cyc_switch_variables) {
    if (!std::strcmp(v.name, name)) {
      EXPECT_EQ(cyc_switch_reads_on(v.reading, ""), on) << name;
    }
  }
}

const std::map<std::string, Row>& table() {
  static const std::map<std::string, Row> rows = {
      // Switches: the README's switch rule.
      {"BRASSLYRE_NO_LAUNCHER", {"off", [](const char* n) { switch_reads(n, false); }}},
      {"CYC_EXACT_PATHS", {"off", [](const char* n) { switch_reads(n, false); }}},
      {"LNG_BOOT_TIMING", {"off", [](const char* n) { switch_reads(n, false); }}},
      {"PSX_LAUNCHER_BOOT_TIMING", {"off", [](const char* n) { switch_reads(n, false); }}},
      {"BRASSLYRE_X_TEST_OLD_XLIB", {"off", [](const char* n) { switch_reads(n, false); }}},
      {"BRASSLYRE_REPLAY_RECORD", {"on", [](const char* n) { switch_reads(n, true); }}},
      {"CYC_MMC3_TRACE", {"on", [](const char* n) { switch_reads(n, true); }}},
      {"CYC_MMC5_TRACE", {"on", [](const char* n) { switch_reads(n, true); }}},
      {"LNG_TEST_HIDDEN", {"on", [](const char* n) { switch_reads(n, true); }}},
      {"LNG_NAV_ALWAYS", {"off", [](const char* n) { switch_reads(n, false); }}},
      {"HALDEN_UI_PICKER_SELFTEST", {"off", [](const char* n) { switch_reads(n, false); }}},
      {"HALDEN_UI_BUILTIN_FILE_PICKER", {"off", [](const char* n) { switch_reads(n, false); }}},
      // Numbers: set and not a whole number in range, said, the default stays.
      {"BRASSLYRE_REPLAY_HISTORY_MIB",
       {"said, 256 stays",
        [](const char* n) {
          const EnvSet set(n, "");
          EXPECT_EQ(stderr_of(cyc_replay_report_environment),
                    std::string(n) + ": \"\" is not a whole decimal number (2..256); ignored, 256 stays\n");
        }}},
      {"BRASSLYRE_REPLAY_SEGMENT_FRAMES",
       {"said, 600 stays",
        [](const char* n) {
          const EnvSet set(n, "");
          EXPECT_EQ(stderr_of(cyc_replay_report_environment),
                    std::string(n) + ": \"\" is not a whole decimal number (2..600); ignored, 600 stays\n");
        }}},
      {"BRASSLYRE_REPLAY_TEST_STALL_MS",
       {"refused: recording off",
        [](const char* n) {
          const EnvSet set(n, "");
          char why[200] = "";
          EXPECT_EQ(replay_writer_start(why, sizeof why), nullptr);
          EXPECT_STREQ(why, (std::string(n) + ": \"\" is not a whole decimal number (a 64-bit number)").c_str());
        }}},
      {"LNG_FORCE_SCALE",
       {"said, ignored",
        [](const char* n) {
          const EnvSet set(n, "");
          float v = 0;
          EXPECT_EQ(stderr_of([&] { EXPECT_FALSE(vog_platform_forced_scale(&v)); }),
                    "[launcher] LNG_FORCE_SCALE: \"\" is not a decimal number; ignored\n");
        }}},
      {"LNG_FORCE_USABLE_BOUNDS",
       {"said, ignored",
        [](const char* n) {
          const EnvSet set(n, "");
          int w = 0, h = 0;
          EXPECT_EQ(stderr_of([&] { EXPECT_FALSE(vog_platform_forced_usable_bounds(&w, &h)); }),
                    "[launcher] LNG_FORCE_USABLE_BOUNDS: \"\" is not WIDTHxHEIGHT (whole numbers above 0); ignored, "
                    "the display's usable area is used\n");
        }}},
      {"LNG_SMOKE_FRAMES",
       {"no limit",
        [](const char* n) {
          const EnvSet set(n, "");
          int frames = -1;
          EXPECT_TRUE(vog_smoke_frames(&frames));
          EXPECT_EQ(frames, 0);
        }}},
      {"BRASSLYRE_CYC_TCP",
       {"as not given",
        [](const char* n) {
          const EnvSet set(n, "");
          cyc_win.tcp_port = 0;
          int32_t port = -1;
          bool asked = true;
          char why[160] = "";
          EXPECT_TRUE(cyc_win_choose_port(&port, why, sizeof why, &asked)) << why;
          EXPECT_FALSE(asked);
        }}},
      // The writer's own test hook, not the README's: an empty value stalls nothing.
      {"BRASSLYRE_WRITER_TEST_STALL_MS", {"no stall", nullptr}},
      // Paths, words and hand-offs: an empty value names nothing.
      {"BRASSLYRE_REPLAY_DIR", {"as unset", nullptr}},
      {"BRASSLYRE_DIAGNOSTICS_DIR", {"as unset", nullptr}},
      {"BRASSLYRE_CYC_RING_DUMP", {"as unset", nullptr}},
      {"BRASSLYRE_FDS_HLE", {"no words", nullptr}},
      {"HALDEN_NETPLAY_LAUNCH", {"as unset", nullptr}},
      {"HALDEN_APPIMAGE_PATH", {"as unset", nullptr}},
      {"HALDEN_DISC_HINT", {"as unset", nullptr}},
      {"HALDEN_HOST_LD_LIBRARY_PATH", {"as unset", nullptr}},
      {"LNG_SCRIPT", {"no script", nullptr}},
  };
  return rows;
}

TEST(Environment, EveryVariableReadIsListedAndNamed) {
  // The README and every reference page beside it.
  std::stringstream text;
  std::vector<fs::path> pages{fs::path(CYC_SOURCE_DIR) / "README.md"};
  for (const auto& entry : fs::directory_iterator(fs::path(CYC_SOURCE_DIR) / "docs"))
    if (entry.path().extension() == ".md") pages.push_back(entry.path());
  for (const fs::path& page : pages) {
    std::ifstream in(page);
    ASSERT_TRUE(in) << page << " cannot be read";
    text << in.rdbuf() << '\n';
  }
  const std::string readme = text.str();
  const std::set<std::string> read = variables_in_sources();
  ASSERT_FALSE(read.empty());
  for (const std::string& name : read) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(table().count(name)) << "a variable the programs read without a row here";
    // The writer's test hook is the front end's own; every other is the documentation's.
    if (name != "BRASSLYRE_WRITER_TEST_STALL_MS") {
      EXPECT_NE(readme.find(name), std::string::npos) << "neither the README nor a page under docs/ names it";
    }
  }
  for (const auto& [name, row] : table()) EXPECT_TRUE(read.count(name)) << name << ": no longer read";
}

TEST(Environment, EmptyValuesDoWhatTheirSentencesSay) {
  for (const auto& [name, row] : table()) {
    SCOPED_TRACE(name + ": " + row.empty);
    if (row.check) row.check(name.c_str());
  }
}

}  // namespace
