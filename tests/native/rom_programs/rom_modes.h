// How the native-equivalence tests run a public test ROM: the same runs the
// ROM suites use (blargg's $6000 protocol, AccuracyCoin's menu driver).
#pragma once
#include <string>

#include "support/rom_runner.h"

struct CycRomOutcome {
  bool loaded = false;
  bool finished = false;
  int status = -1;
  int frames = 0;
  std::string text;  // blargg text, or AccuracyCoin's failure list
  int passed = 0, failed = 0;
};

inline CycRomOutcome cyc_run_rom_mode(const std::string& path, const std::string& mode) {
  CycRomOutcome o;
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
