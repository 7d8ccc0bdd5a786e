// nestest in its automatic mode: every instruction from $C000 must match the
// golden log's registers and cycle count, unofficial opcodes included.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "cpu_fixture.h"
#include "support/testroms.h"
#include "support/nestest_log.h"

namespace {

TEST_F(CycCpuTest, NestestMatchesGoldenLog) {
  const std::string rom_path = cyc_testrom_path("other/nestest.nes");
  const std::string log_path = cyc_testrom_path("other/nestest.log");
  CYC_REQUIRE_TESTROM(rom_path);
  CYC_REQUIRE_TESTROM(log_path);
  std::ifstream rom(rom_path, std::ios::binary);
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(rom)), std::istreambuf_iterator<char>());
  ASSERT_GE(image.size(), 16u + 0x4000u);
  ASSERT_EQ(image[4], 1) << "nestest is one 16 KB program bank";
  prg.assign(image.begin() + 16, image.begin() + 16 + 0x4000);
  cyc_test_map_prg(prg.data(), 0x4000);

  std::ifstream log(log_path);
  std::string line;
  NestestLine expect{};
  ASSERT_TRUE(std::getline(log, line) && cyc_parse_nestest_line(line, &expect));
  // Automatic mode starts at $C000 as if just after reset: the log's first
  // cycle count is the reset sequence the run did not make.
  cyc_cpu.pc = 0xC000;
  cyc_cpu.s = 0xFD;
  cyc_cpu.i = 1;
  const unsigned long long offset = expect.cyc - cyc_hw.cycles;
  size_t line_no = 1;
  for (;;) {
    const unsigned p = cyc_cpu_status(0);
    char got[96], want[96];
    std::snprintf(got, sizeof got, "PC:%04X A:%02X X:%02X Y:%02X P:%02X SP:%02X CYC:%llu", cyc_cpu.pc, cyc_cpu.a,
                  cyc_cpu.x, cyc_cpu.y, p, cyc_cpu.s, static_cast<unsigned long long>(cyc_hw.cycles + offset));
    std::snprintf(want, sizeof want, "PC:%04X A:%02X X:%02X Y:%02X P:%02X SP:%02X CYC:%llu", expect.pc, expect.a,
                  expect.x, expect.y, expect.p, expect.sp, expect.cyc);
    ASSERT_STREQ(got, want) << "nestest.log line " << line_no << ": " << line;
    cyc_cpu_step();
    if (!std::getline(log, line)) break;
    line_no++;
    ASSERT_TRUE(cyc_parse_nestest_line(line, &expect)) << "unreadable log line " << line_no;
  }
  EXPECT_EQ(line_no, 8991u);
  // The ROM leaves its result codes at $02 and $03: zero means every test passed.
  EXPECT_EQ(cyc_hw.ram[2], 0);
  EXPECT_EQ(cyc_hw.ram[3], 0);
}

}  // namespace
