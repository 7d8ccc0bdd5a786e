// The game program accepts only the ROM its native code was generated from:
// the demo cartridge here. One changed PRG byte or other cartridge metadata is
// refused with the exact line and exit code 2.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/digest.h"
#include "native/program.h"
#include "run_program.h"
#include "support/scratch_dir.h"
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

// The timings a NES 2.0 header can name, each with its verdict: the game
// program wants its header's timing to suit the run's region, cyc_interp loads
// any but Dendy, and a Dendy image is refused for its timing, not its mapper.
TEST(GameVerification, EveryNes2TimingHasItsVerdict) {
  const std::string original = read_whole(demo_rom());
  ASSERT_GT(original.size(), 16u) << "demo cartridge not built";
  CycScratchDir folder;
  const std::string game = binary_path("cinderfist2"), interp = binary_path("cyc_interp");
  const std::string other = "cinderfist2 runs only Cinderfist Duo 2 (demo cartridge); run other cartridges with "
                            "cyc_interp\n  %s: ";
  const std::string dendy = "cannot load selected ROM %s: its NES 2.0 header asks for Dendy timing, which is not "
                            "supported (NTSC, PAL and multi-region are)\n";
  // The game's own data under a header of the other region.
  const std::string header = "cinderfist2: the game data is Cinderfist Duo 2 (demo cartridge)'s, but the file does "
                             "not start as it is\n  %s: ";
  const struct {
    int timing;
    bool pal;
    std::string game_err, interp_err;  // "" loads; %s is the image's path
  } rows[] = {
      {0, false, "", ""},
      {1, false, header + "its header asks for PAL timing and this run is NTSC; --region pal starts it\n", ""},
      {2, false, "", ""},
      {3, false, dendy, dendy},
      {0, true, header + "its header asks for NTSC timing and this run is PAL; --region ntsc starts it\n", ""},
      {1, true, "", ""},
      {2, true, "", ""},
      {3, true, dendy, dendy},
  };
  for (const auto& row : rows) {
    std::string bytes = original;
    bytes[7] = static_cast<char>((bytes[7] & 0xF3) | 0x08);  // NES 2.0
    bytes[10] = 0x07;                                        // the 8 KB of work RAM iNES implies
    bytes[12] = static_cast<char>(row.timing);
    const std::string path = folder.file("t" + std::to_string(row.timing) + ".nes");
    std::ofstream(path, std::ios::binary) << bytes;
    const std::vector<std::string> args = row.pal ? std::vector<std::string>{path, "--frames", "1", "--region", "pal"}
                                                  : std::vector<std::string>{path, "--frames", "1"};
    const std::string label = "timing " + std::to_string(row.timing) + (row.pal ? " in a PAL run" : "");
    for (const auto& [program, expected] : {std::pair{game, row.game_err}, std::pair{interp, row.interp_err}}) {
      const ProgramResult r = run_program(program, args);
      char err[600];
      std::snprintf(err, sizeof err, expected.c_str(), path.c_str());
      EXPECT_EQ(r.code, expected.empty() ? 0 : 2) << program << ", " << label << ": " << r.err;
      if (!expected.empty()) {
        EXPECT_EQ(r.err, err) << program << ", " << label;
      }
    }
  }
}

// The game's own data under another header: the refusal says the data is the
// game's and names what in the header keeps it from starting (the fields a
// conversion changed, found by the program's own cartridge check), and the
// region that starts it where one does.
TEST(GameVerification, HeaderVariantsAreToldWhatDiffers) {
  const std::string original = read_whole(demo_rom());
  ASSERT_GT(original.size(), 16u) << "demo cartridge not built";
  ASSERT_EQ(original.substr(4, 5), std::string("\x08\x01\x40\x00\x00", 5)) << "the rows describe this header";
  CycScratchDir folder;
  const std::string game = binary_path("cinderfist2");
  const std::string lead = "cinderfist2: the game data is Cinderfist Duo 2 (demo cartridge)'s, but the file does "
                           "not start as it is\n  %s: ";
  const std::string ram = "its header differs from demo.nes's: PRG RAM size 0 bytes (not 8 KiB)";
  const struct {
    const char* what;
    std::vector<std::pair<int, uint8_t>> bytes;  // header byte and its value
    std::string ntsc, pal;                        // the reason in each region; "" starts
  } rows[] = {
      {"NES 2.0 PAL, work RAM as iNES implies", {{7, 0x08}, {10, 0x07}, {12, 1}},
       "its header asks for PAL timing and this run is NTSC; --region pal starts it", ""},
      {"NES 2.0 multi-region", {{7, 0x08}, {10, 0x07}, {12, 2}}, "", ""},
      {"NES 2.0 without work RAM", {{7, 0x08}}, ram, "its header asks for NTSC timing and this run is PAL, and " + ram},
      {"NES 2.0 PAL without work RAM", {{7, 0x08}, {12, 1}},
       "its header asks for PAL timing and this run is NTSC, and " + ram, ram},
      {"battery bit", {{6, 0x42}},
       "its header differs from demo.nes's: battery flag set (not clear), PRG RAM size 0 bytes (not 8 KiB) and PRG "
       "NVRAM size 8 KiB (not 0 bytes)",
       "its header differs from demo.nes's: battery flag set (not clear), PRG RAM size 0 bytes (not 8 KiB) and PRG "
       "NVRAM size 8 KiB (not 0 bytes)"},
      {"mirroring", {{6, 0x41}}, "its header differs from demo.nes's: mirroring vertical (not horizontal)",
       "its header differs from demo.nes's: mirroring vertical (not horizontal)"},
      {"mapper 1", {{6, 0x10}},
       "its header differs from demo.nes's: mapper 1 (not 4) and PRG RAM size 32 KiB (not 8 KiB)",
       "its header differs from demo.nes's: mapper 1 (not 4) and PRG RAM size 32 KiB (not 8 KiB)"},
      {"too far from it", {{6, 0x13}}, "its cartridge header differs from demo.nes's",
       "its cartridge header differs from demo.nes's"},
  };
  for (const auto& row : rows) {
    std::string bytes = original;
    for (const auto& [at, value] : row.bytes) bytes[at] = static_cast<char>(value);
    const std::string path = folder.file("variant.nes");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    for (const bool pal : {false, true}) {
      const std::string& reason = pal ? row.pal : row.ntsc;
      std::vector<std::string> args{path, "--frames", "1"};
      if (pal) args.insert(args.end(), {"--region", "pal"});
      const ProgramResult r = run_program(game, args);
      const std::string label = std::string(row.what) + (pal ? " in a PAL run" : " in an NTSC run");
      EXPECT_EQ(r.code, reason.empty() ? 0 : 2) << label << ": " << r.err;
      if (reason.empty()) continue;
      char err[800];
      std::snprintf(err, sizeof err, (lead + reason + "\n").c_str(), path.c_str());
      EXPECT_EQ(r.err, err) << label;
    }
  }
}

}  // namespace
