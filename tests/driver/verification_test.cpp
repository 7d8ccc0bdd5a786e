// The game program accepts only the ROM its native code was generated from:
// the demo cartridge here. One changed PRG byte or other cartridge metadata is
// refused with the exact line and exit code 2.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "core/digest.h"
#include "native/program.h"
#include "run_program.h"
#include "support/testroms.h"

namespace {

std::string demo_rom() { return std::string(CYC_BINARY_DIR) + "/demo/demo.nes"; }

TEST(GameVerification, AcceptsItsRomAndRefusesChangedCopies) {
  const std::string rom = demo_rom();
  // The demo cartridge is built with the project: missing is a failure.
  ASSERT_EQ(access(rom.c_str(), F_OK), 0) << "demo cartridge not built: " << rom;
  const std::string game = binary_path("cinderfist2");
  ProgramResult r = run_program(game, {rom, "--frames", "2"});
  ASSERT_EQ(r.code, 0) << r.err;

  std::string bytes = read_whole(rom);
  ASSERT_GT(bytes.size(), 16u + 0x100);
  bytes[16 + 0x80] = static_cast<char>(bytes[16 + 0x80] ^ 0x5A);
  const uint8_t* prg = reinterpret_cast<const uint8_t*>(bytes.data()) + 16;
  const uint32_t changed_hash = cyc_fnv1a32(prg, (static_cast<uint8_t>(bytes[4])) * 16384u);
  char path[] = "/tmp/cyc_verify_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  std::ofstream(path, std::ios::binary) << bytes;
  r = run_program(game, {path, "--frames", "2"});
  EXPECT_EQ(r.code, 2);
  const std::string original = read_whole(rom);
  const uint32_t expected = cyc_fnv1a32(reinterpret_cast<const uint8_t*>(original.data()) + 16,
                                              static_cast<uint8_t>(original[4]) * 16384u);
  // A player is told what the program runs and where the other cartridge runs; the detail follows.
  char line[400];
  std::snprintf(line, sizeof line,
                "cinderfist2 runs only Cinderfist Duo 2 (demo cartridge); run other cartridges with cyc_interp\n"
                "  %s: its program ROM differs from demo.nes's (hash %08X, expected %08X)\n",
                path, changed_hash, expected);
  EXPECT_EQ(r.err, line);
  unlink(path);
}

TEST(GameVerification, RefusesAnotherCartridgeThatCycInterpRuns) {
  const std::string game = binary_path("cinderfist2");
  const std::string other = cyc_testrom_path("other/nestest.nes");
  CYC_REQUIRE_TESTROM(other);
  ProgramResult r = run_program(game, {other, "--frames", "2"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "cinderfist2 runs only Cinderfist Duo 2 (demo cartridge); run other cartridges with cyc_interp\n  " +
                       other + ": its cartridge header differs from demo.nes's\n");
  // cyc_interp has no program and runs any image.
  r = run_program(binary_path("cyc_interp"), {other, "--frames", "2"});
  EXPECT_EQ(r.code, 0) << r.err;
}

}  // namespace
