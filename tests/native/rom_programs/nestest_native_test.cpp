// nestest's automatic mode run through the execution step with its code
// compiled to native code: the instruction trace (registers and cycle count
// at every opcode fetch) must match the golden log line by line.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <vector>
#include <string>

#include "core/bus.h"
#include "core/exec.h"
#include "core/trace.h"
#include "native/program.h"
#include "native/rom_programs/rom_modes.h"
#include "core/hooks.h"
#include "support/testroms.h"
#include "support/nestest_log.h"

namespace {

TEST(NativeNestest, TraceOfTheNativeRunMatchesTheGoldenLog) {
  const std::string rom = cyc_testrom_path("other/nestest.nes");
  const std::string log_path = cyc_testrom_path("other/nestest.log");
  CYC_REQUIRE_TESTROM(rom);
  CYC_REQUIRE_TESTROM(log_path);
  ASSERT_GT(cyc_program_descriptor.bank_count, 0u)
      << rom << " is there now but was missing when this test was built: build again (./test.sh does)";
  std::vector<NestestLine> expect;
  std::ifstream log(log_path);
  std::string line;
  while (std::getline(log, line)) {
    NestestLine l{};
    if (cyc_parse_nestest_line(line, &l)) expect.push_back(l);
  }
  ASSERT_EQ(expect.size(), 8991u);

  // The compiled code traces every instruction at its exact opcode fetch, as
  // the interpreter does; the trace lines carry the cycle and the registers.
  cyc_native_enabled = 1;
  cyc_trace_reset();
  ASSERT_TRUE(cyc_nestest_boot(rom));
  FILE* trace = std::tmpfile();
  ASSERT_NE(trace, nullptr);
  cyc_trace_file = trace;
  cyc_trace_on = 1;
  const uint64_t native_before = cyc_exec_stats.native_cycles;
  const unsigned long long offset = expect[0].cyc - cyc_hw.cycles;
  while (cyc_hw.cycles + offset <= expect.back().cyc) cyc_exec_step();
  cyc_trace_on = 0;
  cyc_trace_file = nullptr;
  EXPECT_GT(cyc_exec_stats.native_cycles, native_before) << "no native code ran";

  std::rewind(trace);
  char buf[256];
  size_t n = 0;
  while (n < expect.size() && std::fgets(buf, sizeof buf, trace)) {
    unsigned long long cyc;
    unsigned pc, a, x, y, s, p;
    if (std::sscanf(buf, "%llu INSN PC=%x A=%x X=%x Y=%x S=%x P=%x", &cyc, &pc, &a, &x, &y, &s, &p) != 7) continue;
    const NestestLine& e = expect[n];
    char got[96], want[96];
    std::snprintf(got, sizeof got, "PC:%04X A:%02X X:%02X Y:%02X P:%02X SP:%02X CYC:%llu", pc, a, x, y, p, s,
                  cyc + expect[0].cyc);
    std::snprintf(want, sizeof want, "PC:%04X A:%02X X:%02X Y:%02X P:%02X SP:%02X CYC:%llu", e.pc, e.a, e.x, e.y,
                  e.p & 0xCF, e.sp, e.cyc);
    ASSERT_STREQ(got, want) << "nestest.log line " << n + 1;
    n++;
  }
  std::fclose(trace);
  EXPECT_EQ(n, expect.size());
}

}  // namespace
