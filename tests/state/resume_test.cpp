// A state saved at frame 300 of a public test ROM and loaded into a fresh run
// gives the same hash lines for the following frames as the uninterrupted run.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run_program.h"
#include "support/testroms.h"

namespace {
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  for (std::string line; std::getline(ss, line);) out.push_back(line);
  return out;
}

struct ResumeCase {
  const char* rom;
  bool audio;
};

class ResumeTest : public ::testing::TestWithParam<ResumeCase> {};
}  // namespace

TEST_P(ResumeTest, SameHashLinesAfterLoading) {
  const std::string rom = cyc_testrom_path(GetParam().rom);
  CYC_REQUIRE_TESTROM(rom);
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("cyc_resume_" + std::to_string(::getpid()) + "_" +
                                              std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                              fs::path(rom).stem().string());
  fs::create_directories(dir);
  const std::string state = (dir / "f300.state").string();
  const std::string full = (dir / "full.txt").string(), resumed = (dir / "resumed.txt").string();
  std::vector<std::string> first = {rom, "--frames", "330", "--hash-out", full, "--save-state", "300:" + state};
  std::vector<std::string> second = {rom, "--frames", "330", "--hash-out", resumed, "--load-state", state};
  if (GetParam().audio) {
    for (auto* args : {&first, &second}) {
      args->push_back("--wav-out");
      args->push_back((dir / (args == &first ? "a.wav" : "b.wav")).string());
    }
  }
  ProgramResult a = run_program(binary_path("cyc_interp"), first);
  ASSERT_EQ(a.code, 0) << a.err;
  ProgramResult b = run_program(binary_path("cyc_interp"), second);
  ASSERT_EQ(b.code, 0) << b.err;
  EXPECT_NE(b.out.find("state: loaded"), std::string::npos) << b.out;

  std::vector<std::string> whole = lines_of(read_whole(full)), after = lines_of(read_whole(resumed));
  ASSERT_EQ(whole.size(), 330u);
  ASSERT_FALSE(after.empty());
  ASSERT_LE(after.size(), whole.size());
  // The resumed run's lines are the last lines of the uninterrupted run.
  std::vector<std::string> tail(whole.end() - static_cast<long>(after.size()), whole.end());
  EXPECT_EQ(after, tail);
  EXPECT_GE(after.size(), 29u);
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(PublicRoms, ResumeTest,
                         ::testing::Values(ResumeCase{"AccuracyCoin/AccuracyCoin.nes", false},
                                           ResumeCase{"mmc3_test_2/rom_singles/4-scanline_timing.nes", false},
                                           ResumeCase{"mmc3_test_2/rom_singles/4-scanline_timing.nes", true},
                                           ResumeCase{"apu_test/apu_test.nes", true}));

// The report of a run that continues from a state: its native share is this
// run's native cycles over this run's cycles, not over the machine's count the
// state brought with it; the advice on interpreted code goes by the same.
TEST(ResumeReport, NativeShareIsOfThisRunsCycles) {
  namespace fs = std::filesystem;
  const std::string rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  const fs::path dir = fs::temp_directory_path() / ("cyc_resume_share_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string state = (dir / "f100.state").string();
  const ProgramResult a =
      run_program(binary_path("cinderfist2"), {rom, "--frames", "101", "--save-state", "100:" + state});
  ASSERT_EQ(a.code, 0) << a.err;
  const ProgramResult b = run_program(binary_path("cinderfist2"), {rom, "--frames", "150", "--load-state", state});
  ASSERT_EQ(b.code, 0) << b.err;
  fs::remove_all(dir);
  // "mode=native frames=F cycles=C native_cycles=N (P%)": C is the machine's count.
  const std::regex report("mode=native frames=([0-9]+) cycles=([0-9]+) native_cycles=([0-9]+) \\(([0-9.]+)%\\)");
  std::smatch first, second;
  ASSERT_TRUE(std::regex_search(a.out, first, report)) << a.out;
  ASSERT_TRUE(std::regex_search(b.out, second, report)) << b.out;
  EXPECT_EQ(second[1], "150");
  // The state was saved at the end of the first run.
  const uint64_t ran = std::stoull(second[2]) - std::stoull(first[2]);
  const uint64_t native = std::stoull(second[3]);
  ASSERT_GT(ran, 0u);
  ASSERT_LE(native, ran);
  char share[32];
  std::snprintf(share, sizeof share, "%.1f", static_cast<double>(native) * 100.0 / static_cast<double>(ran));
  EXPECT_EQ(second[4].str(), std::string(share)) << b.out;
  EXPECT_EQ(b.out.find("  interpreted:") != std::string::npos, native != ran) << b.out;
}
