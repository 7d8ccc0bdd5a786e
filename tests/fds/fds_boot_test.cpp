// End to end: the stand-in BIOS boots built test disks through the drive,
// both inside the machine and through the command-line program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "../driver/run_program.h"
#include "disk_builder.h"

namespace {

// Runs the built cyc_interp program with the given arguments and returns its exit code, standard
// output and standard error.
ProgramResult interp(const std::vector<std::string>& args) { return run_program(binary_path("cyc_interp"), args); }

// The byte at a CPU RAM address in a --mem-out dump.
int mem_byte(const std::string& dump, unsigned address) {
  // The row key is the address rounded down to a 16-byte row, so 0x0302 looks for the label
  // "0300:".
  char key[16];
  std::snprintf(key, sizeof key, "%04X:", address & 0xFFF0);
  const size_t at = dump.find(key);
  // A dump without that row label gives -1, which no expected byte value equals.
  if (at == std::string::npos) return -1;
  unsigned v[16];
  // The offset of 5 skips the four hex digits and the colon; a row with fewer than 16 readable hex
  // values also gives -1.
  if (std::sscanf(dump.c_str() + at + 5, " %x %x %x %x %x %x %x %x %x %x %x %x %x %x %x %x", &v[0], &v[1], &v[2],
                  &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11], &v[12], &v[13], &v[14],
                  &v[15]) != 16)
    return -1;
  // The low four bits pick the column: 0x0302 reads v[2] of row 0300.
  return static_cast<int>(v[address & 15]);
}

// Boots the test disk through the command-line program, then checks the same three result bytes as
// the in-machine write test, read from a memory dump file.
TEST(DiskBoot, CommandLineBootsTheTestDiskThroughTheStandInBios) {
  Scratch s;
  const std::string image = s.file("boot.fds");
  write_binary(image, build_disk(boot_disk(read_binary(fds_file("boot.bin")))));
  // Runs 40 frames and asks for the CPU memory dump at frame 39, written to a scratch file.
  const ProgramResult r = interp({image, "--fds-bios", fds_file("standin_bios.bin"), "--frames", "40", "--mem-out",
                                  s.file("mem.txt"), "--mem-frame", "39"});
  // The program's standard error is printed if it exits with a nonzero code.
  ASSERT_EQ(r.code, 0) << r.err;
  // The startup line must name the image path, a single side and the BIOS path exactly as passed.
  EXPECT_NE(r.out.find("fds: " + image + ", 1 side, BIOS " + fds_file("standin_bios.bin")), std::string::npos)
      << r.out;
  const std::string mem = read_whole(s.file("mem.txt"));
  // On a mismatch the first 400 characters of the dump are shown so the row layout can be checked.
  EXPECT_EQ(mem_byte(mem, 0x0300), 0x42) << mem.substr(0, 400);
  EXPECT_EQ(mem_byte(mem, 0x0301), 0x77);
  EXPECT_EQ(mem_byte(mem, 0x0302), 0x01);
}

}  // namespace

#include "core/fast/switch.h"
#include "core/machine.h"
#include "core/ppu.h"
#include "core/exec.h"
#include "support/rom_runner.h"
#include "support/stream_text.h"

namespace {

// Returns false at the first step that fails, so the cartridge may be loaded while the machine is
// not yet powered on. The cartridge is loaded before the region is set and the machine powered on,
// and the CPU is reset last; a null options pointer is passed straight to the loader.
bool boot_in_machine(const std::vector<uint8_t>& image, const CycFdsOptions* options = nullptr) {
  const std::vector<uint8_t> bios = read_binary(fds_file("standin_bios.bin"));
  if (!cyc_cart_load_fds(bios.data(), bios.size(), image.data(), image.size(), options)) return false;
  if (!cyc_machine_set_region(0)) return false;
  cyc_machine_power_on(0);
  cyc_exec_reset();
  return true;
}

// Repeats the boot under each of the three drive profiles.
TEST(DiskBoot, ProgramWriteLandsOnTheDiskAndInTheContentHash) {
  for (uint32_t profile : {0u, 1u, 2u}) {
    SCOPED_TRACE(profile);
    CycFdsOptions o;
    cyc_fds_options_init(&o);
    o.profile = profile;
    ASSERT_TRUE(boot_in_machine(build_disk(boot_disk(read_binary(fds_file("boot.bin")))), &o));
    // Taken before any frame runs, so the later inequality shows that the program's writes reached
    // the disk state the hash covers.
    const uint64_t hash0 = cyc_fds_state_hash(0);
    cyc_run_frames(40);
    EXPECT_EQ(cyc_peek_byte(0x0300), 0x42);
    EXPECT_EQ(cyc_peek_byte(0x0301), 0x77);
    EXPECT_EQ(cyc_peek_byte(0x0302), 0x01);
    EXPECT_NE(cyc_peek_byte(0x0400), 0x99) << "a file above the boot code is not loaded";
    EXPECT_EQ(cyc_peek_byte(0x00FE), 0x00) << "the BIOS stopped at a block";
    EXPECT_GE(cyc_fds_bytes_written(), 4u);
    EXPECT_NE(cyc_fds_state_hash(0), hash0);
    uint32_t length = 0;
    const uint8_t* track = cyc_fds_side_data(0, &length);
    ASSERT_NE(track, nullptr);
    const std::vector<uint8_t> head(track, track + 256);
    // Only the first 256 bytes of the written track are searched.
    EXPECT_NE(std::find(head.begin(), head.end(), 0xA2), head.end()) << "the program's bytes are on the track";
    uint32_t original_length = 0;
    // The as-loaded copy must still hold zero at byte 3 after the program has written to the
    // working track.
    EXPECT_EQ(cyc_fds_side_original(0, &original_length)[3], 0) << "the as-loaded track never changes";
  }
}

TEST(DiskBoot, FastPathsStayExactOnTheDiskSystem) {
  const std::vector<uint8_t> image = build_disk(boot_disk(read_binary(fds_file("boot_wave.bin"))));
  // Index 0 holds the run with fast paths allowed, and index 1 the run with them turned off.
  std::vector<uint64_t> hashes[2];
  std::string dumps[2];
  uint64_t fast_modes[2] = {0, 0};  // the comparison proves something only if the fast run took them
  // The global switch is saved here and restored after both runs so later tests see it unchanged.
  const uint8_t saved = cyc_fast_paths_off;
  for (int exact = 0; exact < 2; exact++) {
    cyc_fast_paths_off = static_cast<uint8_t>(exact);
    ASSERT_TRUE(boot_in_machine(image));
    for (int f = 0; f < 45; f++) {
      cyc_exec_run_frame();
      // The per-frame digest combines the hardware and memory hashes, so a divergence is caught at
      // the frame where it first appears.
      hashes[exact].push_back(cyc_machine_hash_hw() ^ cyc_machine_hash_memory());
    }
    dumps[exact] = cyc_stream_text(cyc_machine_dump_state);
    // The second run expects zero entries, so this count must start over with each boot.
    fast_modes[exact] = cyc_ppu_fast_mode_entries;
  }
  cyc_fast_paths_off = saved;
  EXPECT_EQ(hashes[0], hashes[1]);
  EXPECT_EQ(dumps[0], dumps[1]);
  EXPECT_GT(fast_modes[0], 0u) << "the picture unit never chose a fast stepping mode";
  EXPECT_EQ(fast_modes[1], 0u);
  // This reads the memory of the last run, the exact one.
  EXPECT_EQ(cyc_peek_byte(0x0300), 0x42);
}

// A program that sets the soft-reset marker and jumps through the reset
// vector comes back through the disk's own reset vector with its work RAM
// kept; the disk is read once.
TEST(DiskBoot, SoftResetMarkerRestartsTheProgramWithoutTheDisk) {
  // The counter at $0310 is sampled right after the boot, before any frame runs.
  ASSERT_TRUE(boot_in_machine(build_disk(boot_disk(read_binary(fds_file("softreset.bin"))))));
  const uint8_t starts = cyc_peek_byte(0x0310);
  cyc_run_frames(60);
  EXPECT_EQ(cyc_peek_byte(0x0311), 0x5A) << "the program never came back";
  // The difference is cast to uint8_t so that a counter wrap, for example from 0xFF to 0x00, still
  // counts as one start.
  EXPECT_EQ(static_cast<uint8_t>(cyc_peek_byte(0x0310) - starts), 1) << "the disk was booted again";
  EXPECT_EQ(cyc_peek_byte(0x00FE), 0x00) << "the BIOS stopped at a block";
}

}  // namespace
