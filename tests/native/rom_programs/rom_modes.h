// How the native-equivalence tests run a public test ROM: the same runs the
// ROM suites use (blargg's $6000 protocol, AccuracyCoin's menu driver).
#pragma once
#include <string>

#include "core/cpu.h"
#include "support/rom_runner.h"

struct CycRomOutcome {
  bool loaded = false;
  bool finished = false;
  int status = -1;
  int frames = 0;
  std::string text;  // blargg text, or AccuracyCoin's failure list
  int passed = 0, failed = 0;
};

// nestest's automatic mode: from $C000 as if just after reset, through the
// 8,991 instructions of its golden log.
inline bool cyc_nestest_boot(const std::string& path) {
  if (!cyc_rom_boot(path)) return false;
  cyc_cpu = CycCpu{};
  cyc_cpu.pc = 0xC000;
  cyc_cpu.s = 0xFD;
  cyc_cpu.i = 1;
  return true;
}

inline CycRomOutcome cyc_run_rom_mode(const std::string& path, const std::string& mode) {
  CycRomOutcome o;
  if (mode == "nestest") {
    o.loaded = cyc_nestest_boot(path);
    for (int i = 0; o.loaded && i < 8990; i++) cyc_exec_step();
    o.status = cyc_peek_byte(0x02) | cyc_peek_byte(0x03) << 8;
    return o;
  }
  if (mode == "acccoin") {
    const CycAccCoinResult r = cyc_run_acccoin(path);
    o.loaded = r.loaded;
    o.finished = r.finished;
    o.frames = r.frames;
    o.passed = r.passed;
    o.failed = r.failed;
    for (const std::string& f : r.failures) o.text += f + "\n";
    return o;
  }
  const CycBlarggResult r = cyc_run_blargg(path, 1800);
  o.loaded = r.loaded;
  o.finished = r.finished;
  o.status = r.status;
  o.frames = r.frames;
  o.text = r.text;
  return o;
}
