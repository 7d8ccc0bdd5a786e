// Public test ROMs through the shared runner: the instruction trace against
// nestest's golden log, repeatable digests and dumps, and AccuracyCoin's score.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/bus.h"
#include "core/cpu.h"
#include "core/exec.h"
#include "core/machine.h"
#include "core/trace.h"
#include "support/rom_runner.h"
#include "support/testroms.h"
#include "support/stream_text.h"

namespace {

// Restores the global trace switch and detaches the trace file when the scope ends, so an ASSERT
// that returns early still leaves tracing off for the tests that follow.
struct TraceOff {
  ~TraceOff() {
    cyc_trace_on = 0;
    cyc_trace_file = nullptr;
  }
};

// nestest's automatic mode starts at $C000 after the reset sequence; each INSN
// line's cycle index is the log's CYC column (the 7 reset cycles included).
TEST(RomTest, NestestTraceAgreesWithGoldenLogOnEveryInstruction) {
  std::string rom = cyc_testrom_path("other/nestest.nes");
  CYC_REQUIRE_TESTROM(rom);
  std::ifstream log(cyc_testrom_path("other/nestest.log"));
  std::vector<std::string> expected;
  // Each usable log line is rebuilt in the trace's own INSN text, so the comparison below is plain
  // string equality.
  for (std::string line; std::getline(log, line);) {
    if (line.size() < 90) continue;
    unsigned pc, a, x, y, p, sp;
    unsigned long cyc;
    if (std::sscanf(line.c_str(), "%4x", &pc) != 1) continue;
    size_t at = line.find("A:");
    if (std::sscanf(line.c_str() + at, "A:%x X:%x Y:%x P:%x SP:%x", &a, &x, &y, &p, &sp) != 5) continue;
    if (std::sscanf(line.c_str() + line.find("CYC:"), "CYC:%lu", &cyc) != 1) continue;
    char buf[96];
    // The log gives P before SP while the trace prints S before P, and P is masked with 0xCF,
    // clearing bits 4 and 5: a line with PC C000, P:24, SP:FD and CYC:7 becomes "7 INSN PC=C000
    // ... S=FD P=04".
    std::snprintf(buf, sizeof buf, "%lu INSN PC=%04X A=%02X X=%02X Y=%02X S=%02X P=%02X", cyc, pc, a, x, y, sp,
                  p & 0xCF);
    expected.push_back(buf);
  }
  // An exact count catches a truncated or different log and also fixes how many instructions the
  // run below executes.
  ASSERT_EQ(expected.size(), 8991u);

  TraceOff off;
  ASSERT_TRUE(cyc_rom_boot(rom));
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  cyc_trace_on = 1;
  cyc_trace_file = f;
  // The PC is overwritten only after the reset entry, so execution starts at $C000 rather than
  // wherever the reset leaves it.
  cyc_cpu_reset_entry();
  cyc_cpu.pc = 0xC000;
  // One step per expected line; the size check after reading back confirms the run produced as
  // many INSN lines as the log has.
  for (size_t i = 0; i < expected.size(); i++) cyc_exec_step();
  // Detached before rewinding and closing, so nothing is written into the file while it is read
  // back or after it is closed.
  cyc_trace_file = nullptr;
  std::rewind(f);
  std::vector<std::string> got;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    std::string s(line);
    // Only INSN lines are compared, with the trailing newline that fgets keeps cut off.
    if (s.find(" INSN ") != std::string::npos) got.push_back(s.substr(0, s.size() - 1));
  }
  std::fclose(f);
  ASSERT_EQ(got.size(), expected.size());
  size_t mismatches = 0;
  // At most five differing instructions are reported, which keeps the output short when one
  // divergence is followed by many more.
  for (size_t i = 0; i < expected.size() && mismatches < 5; i++)
    if (got[i] != expected[i]) {
      ADD_FAILURE() << "instruction " << i << ": got \"" << got[i] << "\", log \"" << expected[i] << "\"";
      mismatches++;
    }
}

// Three digests per frame in lines, then both dumps taken after the last frame; a ROM that fails
// to boot yields an empty record, which the size check then rejects.
struct RunRecord {
  std::vector<uint64_t> lines;  // per frame: memory, hardware and trace digests
  std::string state_dump, memory_dump;
};

RunRecord record_run(const std::string& rom, int frames) {
  RunRecord r;
  TraceOff off;
  if (!cyc_rom_boot(rom)) return r;
  cyc_trace_on = 1;
  for (int f = 0; f < frames; f++) {
    // Button value 0x10 is held for eight frames out of every 24: frames 0-7 and 24-31 press it,
    // frames 8-23 and 32-39 do not (f=25 gives 25 / 8 = 3 and 3 % 3 = 0).
    cyc_pad_set(0, (f / 8) % 3 == 0 ? 0x10 : 0x00);
    cyc_exec_run_frame();
    r.lines.push_back(cyc_machine_hash_memory());
    r.lines.push_back(cyc_machine_hash_hw());
    r.lines.push_back(cyc_trace_hash());
  }
  r.state_dump = cyc_stream_text(cyc_machine_dump_state);
  r.memory_dump = cyc_stream_text(cyc_machine_dump_memory);
  return r;
}

TEST(RomTest, TwoRunsGiveIdenticalHashLinesAndDumps) {
  std::string rom = cyc_testrom_path("other/nestest.nes");
  CYC_REQUIRE_TESTROM(rom);
  RunRecord a = record_run(rom, 40);
  RunRecord b = record_run(rom, 40);
  // 40 frames times three digests per frame.
  ASSERT_EQ(a.lines.size(), 120u);
  EXPECT_EQ(a.lines, b.lines);
  EXPECT_EQ(a.state_dump, b.state_dump);
  EXPECT_EQ(a.memory_dump, b.memory_dump);
  // Indexes 2 and 5 are the trace digests of frames 0 and 1.
  EXPECT_NE(a.lines[2], a.lines[5]);  // the trace hash moves with the run
  EXPECT_EQ(a.state_dump.substr(0, 8), "hw.tick ");
  EXPECT_EQ(a.state_dump.find("region."), std::string::npos);
  EXPECT_NE(a.state_dump.find("\nextra.scanlines 0\nextra.line 0\nextra.active 0\n"), std::string::npos);
  EXPECT_EQ(a.memory_dump.find("exram"), std::string::npos);
}

}  // namespace

namespace {

// The runner's $6000 protocol on a quick blargg ROM.
TEST(RomTest, BlarggProtocolReportsResultAndText) {
  std::string rom = cyc_testrom_path("instr_test-v5/rom_singles/01-basics.nes");
  CYC_REQUIRE_TESTROM(rom);
  CycBlarggResult r = cyc_run_blargg(rom, 600);
  ASSERT_TRUE(r.loaded);
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.status, 0) << r.text;
  EXPECT_NE(r.text.find("Passed"), std::string::npos) << r.text;
}

TEST(RomTest, AccuracyCoinRunsToItsResultTable) {
  std::string rom = cyc_testrom_path("AccuracyCoin/AccuracyCoin.nes");
  CYC_REQUIRE_TESTROM(rom);
  CycAccCoinResult r = cyc_run_acccoin(rom);
  ASSERT_TRUE(r.loaded);
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.total, 139);
  // Every test passes on this machine; a failure here is a regression.
  EXPECT_EQ(r.failed, 0);
  EXPECT_EQ(r.not_run, 0);
  // Printed even on success, so each run's output carries the score and the frame count.
  std::printf("AccuracyCoin: %d/%d passed, %d failed, %d skipped, %d not run (%d frames)\n", r.passed, r.total,
              r.failed, r.skipped, r.not_run, r.frames);
  for (const std::string& f : r.failures) std::printf("  [FAIL] %s\n", f.c_str());
}

}  // namespace
