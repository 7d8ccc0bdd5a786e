// Public test ROMs through the real headless driver: blargg's $6000 report in
// the memory dump, repeatable hash lines, and the AccuracyCoin score.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "run_program.h"
#include "support/testroms.h"

namespace {

// The process id keeps parallel test processes apart: pid 4321 and "mem.txt" give
// /tmp/cyc_rom_4321_mem.txt.
std::string scratch(const char* name) { return "/tmp/cyc_rom_" + std::to_string(getpid()) + "_" + name; }

// The bytes of one line "wram 0000: ..." of a memory dump.
std::string dump_line(const std::string& dump, const std::string& prefix) {
  // A missing prefix yields an empty line, so the checks on it fail and print it instead of
  // throwing.
  const size_t at = dump.find(prefix);
  if (at == std::string::npos) return "";
  // The line runs from the prefix up to its newline; with no newline after it, npos - at is huge
  // and substr takes the rest of the dump.
  return dump.substr(at, dump.find('\n', at) - at);
}

TEST(TestRomRuns, BlarggResultIsReadableFromTheMemoryDump) {
  const std::string rom = cyc_testrom_path("mmc3_test_2/rom_singles/1-clocking.nes");
  CYC_REQUIRE_TESTROM(rom);
  const std::string mem = scratch("mem.txt");
  const ProgramResult r =
      run_program(binary_path("cyc_interp"), {rom, "--frames", "120", "--mem-out", mem, "--mem-frame", "119"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string dump = read_whole(mem);
  unlink(mem.c_str());
  // Status 0 (passed) at $6000, the signature $DE $B0 $61, then the text.
  const std::string line = dump_line(dump, "wram 0000:");
  // 22 characters are "wram 0000: " (11) plus four two-digit bytes and the three spaces between
  // them (11).
  EXPECT_EQ(line.substr(0, 22), "wram 0000: 00 DE B0 61") << line;
  EXPECT_NE(line.find("50 61 73 73 65 64"), std::string::npos) << "\"Passed\" in the text: " << line;
}

TEST(TestRomRuns, HashLinesAreIdenticalAcrossRuns) {
  const std::string rom = cyc_testrom_path("other/nestest.nes");
  CYC_REQUIRE_TESTROM(rom);
  const std::string a = scratch("a.txt"), b = scratch("b.txt");
  ProgramResult r = run_program(binary_path("cyc_interp"), {rom, "--frames", "600", "--hash-out", a});
  ASSERT_EQ(r.code, 0) << r.err;
  r = run_program(binary_path("cyc_interp"), {rom, "--frames", "600", "--hash-out", b});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string first = read_whole(a), second = read_whole(b);
  unlink(a.c_str());
  unlink(b.c_str());
  // One hash line per frame: 600 frames give 600 newline-ended lines.
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 600);
  EXPECT_EQ(first, second);
  // Frames differ from each other: the hashes follow the machine.
  std::istringstream in(first);
  std::string l0, l1;
  std::getline(in, l0);
  std::getline(in, l1);
  // Each line is compared from its first space onward, so its first field is left out and only the
  // rest must change from frame 0 to frame 1.
  EXPECT_NE(l0.substr(l0.find(' ')), l1.substr(l1.find(' ')));
}

}  // namespace

namespace {

TEST(TestRomRuns, AccuracyCoinReportsItsScoreAndExitCode) {
  const std::string rom = cyc_testrom_path("AccuracyCoin/AccuracyCoin.nes");
  CYC_REQUIRE_TESTROM(rom);
  const ProgramResult r = run_program(binary_path("cyc_interp"), {rom, "--acccoin"});
  // The -1 values only show through if parsing stops early, and the assertion on sscanf's count
  // catches that.
  int passed = -1, total = -1, failed = -1, skipped = -1, not_run = -1;
  const size_t at = r.out.find("AccuracyCoin: ");
  ASSERT_NE(at, std::string::npos) << r.out;
  // sscanf returns how many fields it converted; 5 means every number in the summary was read.
  ASSERT_EQ(std::sscanf(r.out.c_str() + at, "AccuracyCoin: %d/%d passed, %d failed, %d skipped, %d not run", &passed,
                        &total, &failed, &skipped, &not_run),
            5);
  EXPECT_EQ(total, 139);
  // The exit code is 1 exactly when something failed or did not run; skipped tests leave it 0.
  EXPECT_EQ(r.code, failed || not_run ? 1 : 0);
  EXPECT_EQ(r.out.find(" TIMEOUT"), std::string::npos);
  // Every failing or unrun test is listed by name.
  EXPECT_EQ(static_cast<int>(std::count(r.out.begin(), r.out.end(), '[')), failed + not_run);
  EXPECT_EQ(passed, 139) << r.out;
}

}  // namespace

namespace {

TEST(TestRomRuns, SpamDriverReachesItsRowAndCountsResults) {
  const std::string rom = cyc_testrom_path("AccuracyCoin/AccuracyCoin.nes");
  CYC_REQUIRE_TESTROM(rom);
  const ProgramResult r = run_program(binary_path("cyc_interp"), {rom, "--spam", "0", "1", "--frames", "900"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("spam: page 1 row 1, results $"), std::string::npos) << r.out;
  int results = -1, passed = -1, failed = -1;
  // The search starts just past the first "spam: page", so it finds the later summary line, not
  // the progress line; if that line is missing, npos + 1 wraps to 0 and the search starts at the
  // beginning.
  const size_t at = r.out.find("spam: ", r.out.find("spam: page") + 1);
  ASSERT_NE(at, std::string::npos) << r.out;
  ASSERT_EQ(std::sscanf(r.out.c_str() + at, "spam: %d results, %d passed, %d failed", &results, &passed, &failed), 3);
  EXPECT_GT(results, 0);
  // Every result is counted once, as either passed or failed.
  EXPECT_EQ(results, passed + failed);
}

// The spam driver plays AccuracyCoin's menu only: another game is not
// pressed at random, and a page the menu does not have is not chased forever.
TEST(TestRomRuns, SpamDrivesOnlyAPageAccuracyCoinHas) {
  const std::string acccoin = cyc_testrom_path("AccuracyCoin/AccuracyCoin.nes");
  CYC_REQUIRE_TESTROM(acccoin);
  const std::string other = cyc_testrom_path("instr_test-v5/official_only.nes");
  CYC_REQUIRE_TESTROM(other);
  const struct {
    std::string rom, page;
    int code;
    std::string err;
    bool drives;
  } cases[] = {
      {other, "1", 0,
       "--spam: not used, " + other + " is not an AccuracyCoin image (its program holds no table of test names)\n",
       false},
      {acccoin, "20", 2, "--spam PAGE: 20 is past this AccuracyCoin's pages (0..19)\n", false},
      {acccoin, "255", 2, "--spam PAGE: 255 is past this AccuracyCoin's pages (0..19)\n", false},
      {acccoin, "19", 0, "", true},
  };
  // Pages 0..19 exist, so 19 runs while 20 and 255 exit 2; the other ROM exits 0 but is not
  // driven, and only a driven run prints "spam: 0 results" in its 4 frames.
  for (const auto& c : cases) {
    const ProgramResult r = run_program(binary_path("cyc_interp"), {c.rom, "--spam", c.page, "0", "--frames", "4"});
    EXPECT_EQ(r.code, c.code) << c.rom << " " << c.page;
    EXPECT_EQ(r.err, c.err) << c.rom << " " << c.page;
    EXPECT_EQ(r.out.find("spam: 0 results") != std::string::npos, c.drives) << r.out;
  }
}

}  // namespace
