// A state saved at frame 300 of a public test ROM and loaded into a fresh run
// gives the same hash lines for the following frames as the uninterrupted run.
#include <gtest/gtest.h>

#include <filesystem>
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
