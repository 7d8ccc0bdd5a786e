// A disk program's headless outputs: its frame-log records carry the sound
// unit's registers, and a presentation picture taken while the drive's status
// is up shows the status box, as the window would.
#include <stb/stb_image.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "../driver/run_program.h"
#include "disk_builder.h"

namespace {

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

ProgramResult run_disk(const Scratch& s, const std::vector<std::string>& extra) {
  write_binary(s.file("wave.fds"), build_disk(boot_disk(read_binary(fds_file("boot_wave.bin")))));
  std::vector<std::string> args = {s.file("wave.fds"), "--fds-bios", fds_file("standin_bios.bin")};
  args.insert(args.end(), extra.begin(), extra.end());
  return run_program(binary_path("cyc_interp"), args);
}

TEST(DiskOutputs, FrameLogRecordEndsWithTheSoundRegisters) {
  Scratch s;
  const ProgramResult r = run_disk(s, {"--frames", "60", "--frame-log", s.file("f.bin"), "--frame-log-frames", "50:50"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<uint8_t> log = read_binary(s.file("f.bin"));
  ASSERT_GE(log.size(), 12u + 36u);
  const std::vector<uint8_t> rec(log.begin() + 12, log.end());
  EXPECT_EQ(le32(rec, 0), 50u);
  const uint32_t n = le32(rec, 16), w = le32(rec, 20), chr = le32(rec, 24), d = le32(rec, 32);
  EXPECT_EQ(w, 32768u);
  EXPECT_EQ(chr, 8192u);
  EXPECT_EQ(d, 171u) << "a disk program's records carry the sound snapshot";
  ASSERT_EQ(rec.size(), 36u + 32 + 256 + 2048 + n + w + chr + 122880 + d) << "exactly one record, snapshot at its end";
  // The snapshot holds what the wave program wrote: direct volume with gain
  // 63, pitch $200, the modulator halted and its rising sawtooth.
  const uint8_t* snd = rec.data() + rec.size() - 171;
  EXPECT_EQ(snd[1], 63) << "vol.gain";
  EXPECT_EQ(snd[2], 1) << "vol.off";
  EXPECT_EQ(snd[4] | snd[5] << 8, 0x200) << "vol.freq";
  EXPECT_EQ(snd[10], 232) << "master speed at power-on";
  EXPECT_EQ(snd[23], 1) << "mod.disabled";
  EXPECT_EQ(snd[95], 0) << "wave_write cleared to play";
  for (int i = 0; i < 64; i++) ASSERT_EQ(snd[107 + i], i) << "wave entry " << i;
}

// The status box's gold rule, drawn across the box's top edge at line 6.
int gold_pixels_on_line_6(const std::string& png) {
  int w = 0, h = 0, ch = 0;
  unsigned char* px = stbi_load(png.c_str(), &w, &h, &ch, 3);
  if (!px) return -1;
  int gold = 0;
  for (int x = 0; x < w; x++) {
    const unsigned char* p = px + (6 * w + x) * 3;
    if (p[0] > 200 && p[1] > 150 && p[2] < 100) ++gold;
  }
  stbi_image_free(px);
  return gold;
}

TEST(DiskOutputs, PresentationPictureShowsTheDriveStatusWhileItIsUp) {
  // A disk action at frame 10 shows the status for three seconds (about 180
  // frames): the picture after frame 20 has the box, the one after 300 not.
  Scratch s;
  std::ofstream(s.file("in.txt")) << "10 DISK_ACTION\n";
  const ProgramResult r = run_disk(s, {"--frames", "301", "--input", s.file("in.txt"), "--present-out",
                                       s.file("p.png"), "--present-every", "20"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("disk action: peek"), std::string::npos) << r.out;
  EXPECT_EQ(gold_pixels_on_line_6(s.file("p_00000.png")), 0) << "no box before the action";
  EXPECT_GT(gold_pixels_on_line_6(s.file("p_00020.png")), 60) << "the DISK box while the status is up";
  EXPECT_EQ(gold_pixels_on_line_6(s.file("p_00300.png")), 0) << "gone once the status window is over";
  EXPECT_EQ(gold_pixels_on_line_6(s.file("p.png")), 0);

  // Without the action no picture has it.
  Scratch quiet;
  const ProgramResult q = run_disk(quiet, {"--frames", "21", "--present-out", quiet.file("p.png"), "--present-every",
                                           "20"});
  ASSERT_EQ(q.code, 0) << q.err;
  EXPECT_EQ(gold_pixels_on_line_6(quiet.file("p_00020.png")), 0);
}

}  // namespace
