// End to end: the stand-in BIOS boots built test disks through the drive,
// both inside the machine and through the command-line program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "../driver/run_program.h"
#include "disk_builder.h"

namespace {

struct Scratch {
  std::string path;
  Scratch() {
    char tmpl[] = "/tmp/cyc_fds_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~Scratch() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string file(const std::string& name) const { return path + "/" + name; }
};

ProgramResult interp(const std::vector<std::string>& args) { return run_program(binary_path("cyc_interp"), args); }

// The byte at a CPU RAM address in a --mem-out dump.
int mem_byte(const std::string& dump, unsigned address) {
  char key[16];
  std::snprintf(key, sizeof key, "%04X:", address & 0xFFF0);
  const size_t at = dump.find(key);
  if (at == std::string::npos) return -1;
  unsigned v[16];
  if (std::sscanf(dump.c_str() + at + 5, " %x %x %x %x %x %x %x %x %x %x %x %x %x %x %x %x", &v[0], &v[1], &v[2],
                  &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11], &v[12], &v[13], &v[14],
                  &v[15]) != 16)
    return -1;
  return static_cast<int>(v[address & 15]);
}

TEST(DiskBoot, CommandLineBootsTheTestDiskThroughTheStandInBios) {
  Scratch s;
  const std::string image = s.file("boot.fds");
  write_binary(image, build_disk(boot_disk(read_binary(fds_file("boot.bin")))));
  const ProgramResult r = interp({image, "--fds-bios", fds_file("standin_bios.bin"), "--frames", "40", "--mem-out",
                                  s.file("mem.txt"), "--mem-frame", "39"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("fds: " + image + ", 1 side, BIOS " + fds_file("standin_bios.bin")), std::string::npos)
      << r.out;
  const std::string mem = read_whole(s.file("mem.txt"));
  EXPECT_EQ(mem_byte(mem, 0x0300), 0x42) << mem.substr(0, 400);
  EXPECT_EQ(mem_byte(mem, 0x0301), 0x77);
  EXPECT_EQ(mem_byte(mem, 0x0302), 0x01);
}

}  // namespace
