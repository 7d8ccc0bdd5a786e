// A public test ROM, compiled to native code at build time from the starts it
// ran on the interpreter, gives the same result natively as interpreted.
#include <gtest/gtest.h>

#include "core/exec.h"
#include "native/native.h"
#include "native/program.h"
#include "native/rom_programs/rom_modes.h"
#include "core/hooks.h"
#include "support/testroms.h"

// The ROM (relative to the public test ROMs) and its run mode, given by each
// test program.
extern const char cyc_eq_rom[];
extern const char cyc_eq_mode[];

TEST(NativeRom, SameResultNativelyAndInterpreted) {
  const std::string path = cyc_testrom_path(cyc_eq_rom);
  CYC_REQUIRE_TESTROM(path);
  ASSERT_GT(cyc_program_descriptor.bank_count, 0u)
      << path << " is there now but was missing when this test was built: build again (./test.sh does)";
  cyc_native_enabled = 0;
  const CycRomOutcome interp = cyc_run_rom_mode(path, cyc_eq_mode);
  const uint64_t before = cyc_exec_stats.native_cycles;
  cyc_native_enabled = 1;
  const CycRomOutcome native = cyc_run_rom_mode(path, cyc_eq_mode);
  ASSERT_TRUE(interp.loaded);
  EXPECT_EQ(native.finished, interp.finished);
  EXPECT_EQ(native.status, interp.status);
  EXPECT_EQ(native.frames, interp.frames);
  EXPECT_EQ(native.text, interp.text);
  EXPECT_EQ(native.passed, interp.passed);
  EXPECT_EQ(native.failed, interp.failed);
  EXPECT_GT(cyc_exec_stats.native_cycles, before) << "no native code ran";
  std::printf("%s: status %d, %d frames, native cycles %llu\n", path.c_str(), native.status, native.frames,
              (unsigned long long)(cyc_exec_stats.native_cycles - before));
}
