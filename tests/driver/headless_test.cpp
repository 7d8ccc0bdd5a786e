// The headless driver end to end on small synthesized cartridges: start-up
// refusals with their exact lines, outputs and their formats, and that an
// output that cannot be written makes the run fail without losing the rest.
#include <stb/stb_image.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cartridges.h"
#include "run_program.h"
#include "support/scratch_dir.h"
#include "runtime/driver.h"
#include "runtime/driver_link.h"
#include "runtime/headless_run.h"
#include "runtime/run_options.h"
#include "native/program.h"

namespace {

using Scratch = CycScratchDir;

// NROM-256 with CHR ROM whose program loops at $8000; flags6 as given.
std::string nrom_image(uint8_t flags6 = 0) {
  std::string rom = std::string("NES\x1A", 4) + std::string(1, 2) + std::string(1, 1) + std::string(1, char(flags6)) +
                    std::string(9, '\0');
  std::string prg(0x8000, '\xEA');
  prg[0] = '\x4C';
  prg[1] = '\x00';
  prg[2] = '\x80';
  for (int v = 0x7FFA; v < 0x8000; v += 2) {
    prg[v] = '\x00';
    prg[v + 1] = '\x80';
  }
  return rom + prg + std::string(0x2000, '\0');
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

ProgramResult interp(const std::vector<std::string>& args) { return run_program(binary_path("cyc_interp"), args); }

// Bytes that start with a disk-information block, size long.
std::string disk_info(size_t size) {
  std::string bytes(size, '\0');
  bytes.replace(0, 15, "\x01*NINTENDO-HVC*");
  return bytes;
}

TEST(HeadlessStartup, GameFileRefusals) {
  Scratch s;
  const std::string rom = s.file("game.nes");
  write_file(rom, nrom_image());
  // The path and why it did not load: the system's reason, or what the bytes are not.
  std::string unsupported = nrom_image();
  unsupported[6] = '\xF0';  // mapper 255
  unsupported[7] = '\xF0';
  std::string disk_number = nrom_image(0x40);  // mapper 20, the disk system's
  disk_number[7] = '\x10';
  std::string nes2 = nrom_image();
  nes2[7] = '\x08';
  const std::string holds = "(a 16-byte header, PRG ROM 32 KiB and CHR ROM 8 KiB make 40976 bytes)";
  struct Case {
    std::string file;
    std::string bytes;  // empty: do not create
    std::string reason;
  } cases[] = {
      {s.file("missing.nes"), "", "No such file or directory"},
      {s.file("truncated.nes"), nrom_image().substr(0, 4000),
       "it is 36976 bytes shorter than its iNES header says " + holds},
      {s.file("nes2-short.nes"), nes2.substr(0, nes2.size() - 1),
       "it is 1 byte shorter than its NES 2.0 header says " + holds},
      {s.file("header.nes"), nrom_image().substr(0, 10), "it ends inside its iNES header (10 bytes of 16)"},
      {s.file("disk-number.nes"), disk_number,
       "its cartridge (mapper 20, as its header describes it) is not supported: the disk system starts from disk "
       "images"},
      {s.file("text.nes"), "this is not a cartridge\n", "not an iNES, NES 2.0 or disk image"},
      {s.file("mapper.nes"), unsupported, "mapper 255 is not supported"},
      // Disk images by their layout, with no side to load.
      {s.file("empty.fds"), std::string("FDS\x1a", 4) + std::string(12, '\0') + disk_info(65500),
       "recognised as a disk image, but it has no whole side (its fwNES header says 0 sides)"},
      {s.file("short.fds"), disk_info(65499),
       "recognised as a disk image, but it has no whole side (65499 bytes; a side has 65500)"},
      {s.file("short.qd"), "not a side\n",
       "recognised as a disk image, but it has no whole side (11 bytes; a side has 65536)"},
  };
  for (const Case& c : cases) {
    if (!c.bytes.empty()) write_file(c.file, c.bytes);
    const ProgramResult r = interp({c.file, "--frames", "1"});
    EXPECT_EQ(r.code, 2) << c.file;
    EXPECT_EQ(r.err, "cannot load selected ROM " + c.file + ": " + c.reason + "\n") << c.file;
  }
  // A save path naming the game file itself, directly or through a link.
  const std::string link = s.file("link.sav");
  ASSERT_EQ(symlink(rom.c_str(), link.c_str()), 0);
  for (const std::string& save : {rom, link}) {
    const ProgramResult r = interp({rom, "--frames", "1", "--save-file", save});
    EXPECT_EQ(r.code, 2) << save;
    EXPECT_EQ(r.err, "save files must be different from the ROM image\n") << save;
  }
  const ProgramResult same = interp({rom, "--frames", "1", "--save-file", s.file("a.sav"), "--datach-save-file",
                                     s.file("./a.sav")});
  EXPECT_EQ(same.err, "cartridge and Datach saves must use different files\n");
  EXPECT_EQ(read_whole(rom), nrom_image()) << "the game file must never be touched";
}

// A cartridge whose board the loader refuses is told which field of its
// header was refused and its value; the mapper alone would blame a board that
// runs (NROM). A header that gives an impossible size, or whose bytes 7-15
// hold junk, is told so. Images that load stand beside them.
TEST(HeadlessStartup, BoardRefusalsNameTheFieldRefused) {
  Scratch s;
  auto patched = [](std::string rom, size_t at, const std::string& bytes) { return rom.replace(at, bytes.size(), bytes); };
  // NES 2.0 variants of the NROM image: byte 7 says NES 2.0, then bytes 8-11.
  auto nes2 = [](uint8_t byte8, uint8_t byte10, uint8_t byte11) {
    std::string rom = nrom_image();
    rom[7] = '\x08';
    rom[8] = char(byte8);
    rom[10] = char(byte10);
    rom[11] = char(byte11);
    return rom;
  };
  // MMC1, 512 KB of PRG ROM (32 units) and 16 KB of CHR ROM (2 units).
  std::string mmc1 = std::string("NES\x1A", 4) + std::string(1, 32) + std::string(1, 2) + std::string(1, '\x10') +
                     std::string(9, '\0') + std::string(512 * 1024 + 16 * 1024, '\xEA');
  const std::string nrom = "its cartridge (mapper 0, as its header describes it) is not supported: ";
  const struct {
    const char* name;
    std::string bytes;
    std::string reason;  // empty: it loads
  } cases[] = {
      {"submapper.nes", nes2(0x10, 0, 0), nrom + "submapper 1 (only 0)"},
      {"chr-rom-and-ram.nes", nes2(0, 0, 0x07), nrom + "CHR ROM and CHR RAM both present"},
      {"prg-ram-2mb.nes", nes2(0, 0x0F, 0), nrom + "PRG RAM 2 MiB (at most 128 KiB)"},
      {"mmc1-512k.nes", mmc1,
       "its cartridge (mapper 1, as its header describes it) is not supported: PRG ROM 512 KiB with CHR ROM 16 KiB "
       "(above 256 KiB of PRG ROM, at most 8 KiB of CHR)"},
      {"nes2-nrom.nes", nes2(0, 0, 0), ""},
      // Refused for a size its header gives, not for the file: no PRG ROM, or 1 byte of it.
      {"prg-0.nes", patched(nrom_image(), 4, std::string(1, '\0')), "its header gives no PRG ROM (at least 4 KiB)"},
      {"prg-1-byte.nes", patched(patched(nes2(0, 0, 0), 4, std::string(1, '\0')), 9, "\x0F"),
       "its header gives PRG ROM 1 byte (at least 4 KiB)"},
      // NES 2.0 console type 3: extended console type 0 is the regular NES.
      {"extended-nes.nes", patched(nes2(0, 0, 0), 7, "\x0B"), ""},
      {"extended-vs.nes", patched(patched(nes2(0, 0, 0), 7, "\x0B"), 13, "\x01"),
       "its header is for another console than the NES (console type 3)"},
      // An MMC3 image with an old dumping tool's name in bytes 7-15.
      {"diskdude.nes", patched(nrom_image(0x40), 7, "DiskDude!"),
       "its iNES header has junk in bytes 7 to 15 (\"DiskDude!\", as old dumping tools left it), read as mapper "
       "68: PRG RAM 840 KiB (at most 128 KiB); with those bytes set to 0 it reads as mapper 4"},
      // Junk that changes nothing of what is refused is not blamed.
      {"junk-unmodelled.nes", patched(patched(nrom_image(0x60), 8, "\x01"), 15, "x"), "mapper 6 is not supported"},
  };
  for (const auto& c : cases) {
    const std::string file = s.file(c.name);
    write_file(file, c.bytes);
    const ProgramResult r = interp({file, "--frames", "1"});
    if (c.reason.empty()) {
      EXPECT_EQ(r.code, 0) << c.name << "\n" << r.err;
      continue;
    }
    EXPECT_EQ(r.code, 2) << c.name;
    EXPECT_EQ(r.err, "cannot load selected ROM " + file + ": " + c.reason + "\n") << c.name;
  }
}

// The controller script is the window's: a headless run given one says at
// start that it is not read, whatever the path names, and plays on.
TEST(HeadlessStartup, AVirtualPadFileIsNotUsed) {
  Scratch s;
  const std::string rom = s.file("game.nes");
  write_file(rom, nrom_image());
  write_file(s.file("pad.txt"), "0 a\n");
  for (const std::string& pad : {std::string("."), s.file("missing.txt"), s.file("pad.txt")}) {
    const ProgramResult r = interp({rom, "--frames", "3", "--virtual-pad", pad});
    EXPECT_EQ(r.code, 0) << pad << "\n" << r.err;
    EXPECT_EQ(r.err, "--virtual-pad: not used, a headless run has no window (" + pad +
                         " is not read; --input scripts its pads)\n");
  }
}

// Every option only a window uses, given to a headless run, is said not used
// in the same words (the table's own list, so a new one is covered), alone
// and all together, and the run plays on.
TEST(HeadlessStartup, EveryWindowOnlyOptionSaysItIsNotUsed) {
  Scratch s;
  const std::string rom = s.file("game.nes");
  write_file(rom, nrom_image());
  write_file(s.file("pad.txt"), "0 a\n");
  // The values the options take; the rest are flags.
  const std::map<std::string, std::string> values = {
      {"--scale", "2"}, {"--exit-after", "5"}, {"--tcp", "47141"},
      {"--virtual-pad", s.file("pad.txt")}, {"--config", s.file("config.ini")},
  };
  std::vector<std::string> all = {rom, "--frames", "1"};
  std::string said_all;
  for (const char* option : cyc_window_only_option_names()) {
    std::vector<std::string> args = {rom, "--frames", "1", option};
    const auto value = values.find(option);
    if (value != values.end()) args.push_back(value->second);
    all.insert(all.end(), args.begin() + 3, args.end());
    const ProgramResult r = interp(args);
    SCOPED_TRACE(option);
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string start = std::string(option) + ": not used, a headless run has no ";
    EXPECT_EQ(r.err.rfind(start, 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    said_all += r.err;
  }
  const ProgramResult r = interp(all);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, said_all);
}

// Every output option is refused, before the run, when its file is the game
// image or a battery save (directly, through a link or a relative path).
TEST(HeadlessStartup, OutputsNeverReplaceTheGameOrItsSave) {
  Scratch s;
  const std::string rom = s.file("game.nes");
  write_file(rom, nrom_image());
  const std::string save = s.file("game.sav");
  const std::string link = s.file("link.nes");
  ASSERT_EQ(symlink(rom.c_str(), link.c_str()), 0);
  // A one-shot dump comes with the frame it is written after.
  const std::vector<std::vector<std::string>> outputs = {
      {"--hash-out"}, {"--trace-out", "--trace-frame", "0"}, {"--screenshot"}, {"--state-out", "--state-frame", "0"},
      {"--wav-out"}, {"--mem-out", "--mem-frame", "0"}, {"--ring-out"}, {"--frame-log"}, {"--miss-log"},
      {"--capture-log"}, {"--ram-view-list"}, {"--present-out"},
  };
  for (const auto& option : outputs) {
    for (const std::string& target : {rom, link, s.path + "/./game.nes", save}) {
      std::vector<std::string> args = {rom, "--frames", "1", "--save-file", save, option[0], target};
      args.insert(args.end(), option.begin() + 1, option.end());
      const ProgramResult r = interp(args);
      EXPECT_EQ(r.code, 2) << option[0] << " " << target;
      // The refusal names what the file is, never an input the run has not.
      EXPECT_EQ(r.err, option[0] + ": output files must be different from the " +
                           (target == save ? "save files" : "ROM image") + "\n");
    }
  }
  ProgramResult r = interp({rom, "--frames", "1", "--save-state", "0:" + rom});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "--save-state: output files must be different from the ROM image\n");
  EXPECT_EQ(read_whole(rom), nrom_image());
  // An output beside them, or in a folder that does not exist, is not refused here.
  r = interp({rom, "--frames", "1", "--hash-out", s.file("hashes.txt")});
  EXPECT_EQ(r.code, 0) << r.err;
}

// Only regular files are read as game images.
TEST(HeadlessStartup, FoldersAndDevicesAreNotGameImages) {
  Scratch s;
  for (const std::string& path : {s.path, std::string("/dev/null"), std::string("/dev/zero")}) {
    const ProgramResult r = interp({path, "--frames", "1"});
    EXPECT_EQ(r.code, 2) << path;
    EXPECT_EQ(r.err, "cannot load selected ROM " + path + (path == s.path ? ": is a directory\n" : ": is a device\n"))
        << path;
  }
}

TEST(HeadlessStartup, RegionAndAlignmentChecks) {
  Scratch s;
  const std::string rom = s.file("game.nes");
  write_file(rom, nrom_image());
  // Every number is judged by the region in effect, before power-on; PAL
  // allows a fifth alignment.
  const struct {
    const char* region;
    const char* align;
    const char* err;  // empty: taken
  } kAlign[] = {
      {"ntsc", "3", ""},
      {"ntsc", "4", "--align: 0..3 for this region\n"},
      {"ntsc", "-1", "--align: 0..3 for this region\n"},
      {"ntsc", "99", "--align: 0..3 for this region\n"},
      {"ntsc", "4294967296", "--align: 0..3 for this region\n"},
      {"ntsc", "99999999999999999999", "--align: 0..3 for this region\n"},
      {"pal", "+4", ""},
      {"pal", "5", "--align: 0..4 for this region\n"},
      {"pal", "-2147483648", "--align: 0..4 for this region\n"},
  };
  for (const auto& c : kAlign) {
    const ProgramResult a = interp({rom, "--frames", "1", "--region", c.region, "--align", c.align});
    EXPECT_EQ(a.code, *c.err ? 2 : 0) << c.region << " " << c.align << ": " << a.err;
    if (*c.err) {
      EXPECT_EQ(a.err, c.err) << c.region << " " << c.align;
    }
  }
  ProgramResult r = interp({rom, "--frames", "0", "--align", "abc"});
  EXPECT_EQ(r.err, "--align: \"abc\" is not a whole decimal number (0..3, PAL 0..4)\n");
  r = interp({rom, "--frames", "0", "--replay-exact", "--replay-view", "1"});
  EXPECT_EQ(r.err, "--replay-view: unavailable view mode\n");
  r = interp({rom, "--frames", "0", "--replay-exact", "--replay-video", "0,255,512,480"});  // an odd width
  EXPECT_EQ(r.err, "--replay-video: invalid geometry\n");
  r = interp({rom, "--frames", "0", "--barcode", "12345670"});
  EXPECT_EQ(r.err,
            "--barcode: this cartridge is no Datach (mapper 157)\n"
            "barcode requires Datach, 8/12/13 digits with valid checksum, and a positive module duration\n");
}

TEST(HeadlessStartup, MetadataHashTriesTheDocumentedVariants) {
  CycDriverHeader h{};
  h.prg_rom_size = 0x8000;
  h.chr_rom_size = 0x2000;
  h.mapper = 4;
  const CycMetaFields f{0x8000, 0x2000, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0};
  const uint32_t ines = cyc_program_metadata_hash(f, 0, 0);
  const uint32_t nes2_multi = cyc_program_metadata_hash(f, 1, 2);
  const uint32_t nes2_pal = cyc_program_metadata_hash(f, 1, 1);
  // An iNES header and a NES 2.0 one (NTSC or multi-region) share a verdict.
  EXPECT_TRUE(cyc_driver_metadata_matches(h, false, ines));
  h.nes2 = 1;
  h.timing = 2;
  EXPECT_TRUE(cyc_driver_metadata_matches(h, false, ines));
  EXPECT_TRUE(cyc_driver_metadata_matches(h, false, nes2_multi));
  EXPECT_FALSE(cyc_driver_metadata_matches(h, false, nes2_pal));
  // A NES 2.0 PAL or Dendy header fails the precheck unless the run is PAL.
  h.timing = 1;
  EXPECT_FALSE(cyc_driver_metadata_matches(h, false, ines));
  EXPECT_TRUE(cyc_driver_metadata_matches(h, true, ines));
  EXPECT_TRUE(cyc_driver_metadata_matches(h, true, nes2_pal));
  h.timing = 0;
  EXPECT_FALSE(cyc_driver_metadata_matches(h, true, ines));
  h.timing = 3;
  EXPECT_FALSE(cyc_driver_metadata_matches(h, false, ines));
  // Any other field changes the verdict.
  h.timing = 0;
  h.battery = 1;
  EXPECT_FALSE(cyc_driver_metadata_matches(h, false, ines));
  // Mapper 71 tries only the pairs of its own header format.
  CycDriverHeader m71{};
  m71.prg_rom_size = 0x8000;
  m71.mapper = 71;
  const CycMetaFields f71{0x8000, 0, 0, 0, 0, 0, 71, 0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(cyc_driver_metadata_matches(m71, false, cyc_program_metadata_hash(f71, 0, 0)));
  EXPECT_FALSE(cyc_driver_metadata_matches(m71, false, cyc_program_metadata_hash(f71, 1, 0)));
}

TEST(HeadlessRun, OutputsAndTheirFormats) {
  Scratch s;
  const std::string rom = s.file("game.nes");
  write_file(rom, nrom_image());
  const ProgramResult r =
      interp({rom, "--frames", "3", "--screenshot", s.file("shot.png"), "--shot-every", "2", "--hash-out",
              s.file("hash.txt"), "--wav-out", s.file("a.wav"), "--frame-log", s.file("frames.bin"),
              "--frame-log-frames", "1:1", "--mem-out", s.file("mem.txt"), "--mem-frame", "2"});
  ASSERT_EQ(r.code, 0) << r.err;
  // cyc_interp has no native code: every cycle is interpreted, and no seed advice is given.
  EXPECT_NE(r.out.find("mode=interp frames=3 cycles="), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("cycle_seed_file"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("audio: 48000 Hz, "), std::string::npos);
  for (const char* name : {"shot.png", "shot_00000.png", "shot_00002.png"}) {
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(s.file(name).c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr) << name;
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 240);
    stbi_image_free(px);
  }
  EXPECT_NE(access(s.file("shot_00001.png").c_str(), F_OK), 0);
  const std::string hashes = read_whole(s.file("hash.txt"));
  EXPECT_EQ(std::count(hashes.begin(), hashes.end(), '\n'), 3);
  EXPECT_EQ(hashes.rfind("0 trace=", 0), 0u) << hashes;
  EXPECT_NE(hashes.find("\n2 trace="), std::string::npos);
  const std::string frames = read_whole(s.file("frames.bin"));
  ASSERT_GE(frames.size(), 12u + 36u);
  EXPECT_EQ(frames.substr(0, 8), "CYCFRAME");
  EXPECT_EQ(frames[8], 2);
  EXPECT_EQ(frames[12], 1) << "only frame 1 is in the range";
  auto field = [&](size_t at) {
    return uint32_t(uint8_t(frames[12 + at])) | uint32_t(uint8_t(frames[13 + at])) << 8 |
           uint32_t(uint8_t(frames[14 + at])) << 16 | uint32_t(uint8_t(frames[15 + at])) << 24;
  };
  EXPECT_EQ(field(32), 0u) << "a cartridge carries no disk-sound snapshot";
  EXPECT_EQ(frames.size(), 12u + 36 + 32 + 256 + 2048 + field(16) + field(20) + field(24) + 122880)
      << "one record of the sizes its header gives";
  const std::string wav = read_whole(s.file("a.wav"));
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.size() - 44, uint32_t(uint8_t(wav[40])) | uint32_t(uint8_t(wav[41])) << 8 |
                                 uint32_t(uint8_t(wav[42])) << 16 | uint32_t(uint8_t(wav[43])) << 24);
  EXPECT_EQ(access(s.file("mem.txt").c_str(), F_OK), 0);
}

TEST(HeadlessRun, FramesZeroWritesOnlyEndOfRunOutputs) {
  Scratch s;
  const std::string rom = s.file("game.nes");
  write_file(rom, nrom_image());
  const ProgramResult r = interp({rom, "--frames", "0", "--hash-out", s.file("h.txt"), "--screenshot", s.file("s.png")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_whole(s.file("h.txt")), "");
  EXPECT_EQ(access(s.file("s.png").c_str(), F_OK), 0);
}

TEST(HeadlessRun, UnwritableOutputsFailTheRun) {
  Scratch s;
  const std::string rom = s.file("game.nes");
  write_file(rom, nrom_image());
  const std::string bad = s.file("no/such/dir/out");
  // Optional outputs that used to fail silently are refused before the run starts.
  for (const char* option : {"--hash-out", "--screenshot", "--wav-out", "--miss-log", "--ring-out", "--capture-log",
                             "--ram-view-list", "--frame-log"}) {
    const ProgramResult r = interp({rom, "--frames", "1", option, bad});
    EXPECT_EQ(r.code, 2) << option;
    EXPECT_EQ(r.err, std::string(option) + " " + bad + ": its folder does not exist\n") << option;
  }
}

TEST(HeadlessRun, ZapperScheduleChecks) {
  Scratch s;
  const std::string rom = s.file("game.nes");
  write_file(rom, nrom_image());
  const std::string z = s.file("z.txt");
  write_file(z, "0 10 10 0\n");
  ProgramResult r = interp({rom, "--frames", "1", "--zapper-input", z});
  EXPECT_EQ(r.err, "--zapper-input needs a Zapper port\n");
  r = interp({rom, "--frames", "1", "--zapper-port", "2", "--zapper-input", s.file("none.txt")});
  EXPECT_EQ(r.err, "cannot read Zapper input " + s.file("none.txt") + ": No such file or directory\n");
  // Out of order, a bad trigger, a fifth or a missing item, numbers that are
  // not whole decimal numbers (a coordinate past 32 bits would wrap), and
  // lines that are not text: each named by its line.
  using namespace std::string_literals;
  struct Bad {
    std::string lines;
    std::string why;  // after "FILE:"
  };
  const Bad bad[] = {
      {"5 1 1 0\n4 1 1 0\n", "2: frame 4 comes after frame 5"},
      {"0 1 1 2\n", "1: TRIGGER: 2 is out of range (0..1)"},
      {"0 1 1 1 9\n", "1: more than four items, not the four FRAME X Y TRIGGER"},
      {"# aim\n0 1 1\n", "2: 3 items, not the four FRAME X Y TRIGGER"},
      {"0\n", "1: 1 item, not the four FRAME X Y TRIGGER"},
      {"0 99999999999 1 0\n", "1: X: 99999999999 is out of range (-2147483648..2147483647)"},
      {"0 1e3 1 0\n", "1: X: \"1e3\" is not a whole decimal number (-2147483648..2147483647)"},
      {"0x10 1 1 0\n", "1: FRAME: \"0x10\" is not a whole decimal number (0 or more)"},
      {"-1 1 1 0\n", "1: FRAME: -1 is out of range (0 or more)"},
      {"1.5 1 1 0\n", "1: FRAME: \"1.5\" is not a whole decimal number (0 or more)"},
      {"0 1 1 0junk\n", "1: TRIGGER: \"0junk\" is not a whole decimal number (0..1)"},
      {"0 1 1 " + std::string(300, '0') + "\n", "1: line longer than 255 characters"},
      {"0 1 1 0\n5 1 1 1\0 9 9 0\n"s, "2: a NUL byte: not a line of text"},
      {"0 1 1 0\r1 1 1 1\n", "1: a carriage return inside the line: not a line end"},
      {"0 1 1 0\n2 1 1 1\r", "2: a carriage return inside the line: not a line end"},
  };
  for (const Bad& b : bad) {
    write_file(z, b.lines);
    r = interp({rom, "--frames", "1", "--zapper-port", "1", "--zapper-input", z});
    EXPECT_EQ(r.code, 2) << b.lines;
    EXPECT_EQ(r.err, z + ":" + b.why + "; Zapper input is ordered lines of FRAME X Y TRIGGER(0|1)\n") << b.lines;
  }
  write_file(z, "# aim\n  0 300 -1 1 # off screen\r\n\n2 128 120 0");
  r = interp({rom, "--frames", "3", "--zapper-port", "1", "--zapper-input", z});
  EXPECT_EQ(r.code, 0) << r.err;
}

// The Zapper port is the loaded state's: the state loads first, then the
// port is checked. A bad Zapper file or state still stops the run before any
// output is created.
TEST(HeadlessRun, ZapperPortIsCheckedAfterTheStateLoads) {
  Scratch s;
  const std::string rom = s.file("game.nes");
  write_file(rom, nrom_image());
  ProgramResult r = interp({rom, "--frames", "5", "--save-state", "4:" + s.file("plain.st")});
  ASSERT_EQ(r.code, 0) << r.err;
  r = interp({rom, "--frames", "5", "--zapper-port", "2", "--save-state", "4:" + s.file("gun.st")});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string aim = s.file("aim.txt"), rest = s.file("rest.txt");
  write_file(aim, "6 100 100 1\n");
  write_file(rest, "6 -1 -1 0\n");
  // A state without a Zapper takes away the one --zapper-port attached.
  r = interp({rom, "--frames", "8", "--zapper-port", "2", "--load-state", s.file("plain.st"), "--zapper-input", aim});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "--zapper-input needs a Zapper port\n");
  // A state whose Zapper is on port 2 needs no --zapper-port, and the input reaches the gun.
  const auto run_with = [&](const std::string& input, const std::string& hashes) {
    return interp({rom, "--frames", "8", "--load-state", s.file("gun.st"), "--zapper-input", input, "--hash-out",
                   hashes});
  };
  r = run_with(aim, s.file("aim.hash"));
  ASSERT_EQ(r.code, 0) << r.err;
  r = run_with(rest, s.file("rest.hash"));
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string aimed = read_whole(s.file("aim.hash")), rested = read_whole(s.file("rest.hash"));
  ASSERT_EQ(aimed.rfind("5 trace=", 0), 0u) << aimed;
  const size_t frame6 = aimed.find("\n6 trace=");
  ASSERT_NE(frame6, std::string::npos) << aimed;
  EXPECT_EQ(aimed.substr(0, frame6), rested.substr(0, frame6));
  EXPECT_NE(aimed.substr(frame6), rested.substr(frame6)) << "the Zapper input did not reach the gun";
  // Bad inputs stop the run before the output exists: a malformed Zapper
  // file (before the state even loads), an unreadable state.
  write_file(s.file("bad.txt"), "6 1 1 2\n");
  write_file(s.file("bad.st"), "not a state");
  const std::string out = s.file("out.hash");
  r = interp({rom, "--frames", "8", "--load-state", s.file("plain.st"), "--zapper-input", s.file("bad.txt"),
              "--hash-out", out});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, s.file("bad.txt") + ":1: TRIGGER: 2 is out of range (0..1); Zapper input is ordered lines of "
                   "FRAME X Y TRIGGER(0|1)\n");
  EXPECT_NE(access(out.c_str(), F_OK), 0);
  r = interp({rom, "--frames", "8", "--load-state", s.file("bad.st"), "--zapper-input", aim, "--hash-out", out});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err.rfind("--load-state " + s.file("bad.st") + ": ", 0), 0u) << r.err;
  EXPECT_NE(access(out.c_str(), F_OK), 0);
}

TEST(HeadlessRun, MissLogMergesAcrossRunsAndKeepsOlderForms) {
  Scratch s;
  const std::string rom = s.file("game.nes");
  write_file(rom, nrom_image());
  const std::string log = s.file("miss.txt");
  write_file(log, "# old header\n4k:01:9000 5\n0:8004 2\n8010\n7FFF 3\n4k:40:8000 1\n");
  const ProgramResult r = interp({rom, "--frames", "0", "--miss-log", log});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string text = read_whole(log);
  EXPECT_EQ(text.rfind("# ROM instruction starts executed by the interpreter: PRG bank, address, count.\n"
                       "# Written by cyc_interp --miss-log (merged across runs).\n",
                       0),
            0u);
  EXPECT_NE(text.find("4k:01:9000 5\n"), std::string::npos) << text;
  EXPECT_NE(text.find("4k:00:8004 2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("4k:00:8010 1\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("7FFF"), std::string::npos);
  EXPECT_EQ(text.find("4k:40"), std::string::npos) << "bank beyond the ROM";
  EXPECT_NE(r.out.find("miss-log: 0 ROM addresses started an instruction on the interpreter this run -> " + log),
            std::string::npos);
}

// Each line of the log is read whole: one that is not a line of the log (a
// record with a word after it, leading digits, a count that would wrap, a
// line past 127 characters) makes the file another one's, refused before the
// run and left as it was; blanks around a record are the log's own.
TEST(HeadlessRun, MissLogLinesAreReadWhole) {
  Scratch s;
  const std::string rom = s.file("game.nes");
  write_file(rom, nrom_image());
  const std::string log = s.file("miss.txt");
  for (const std::string& line : {std::string("4k:01:A000x 7"), std::string("8020 -1"), std::string("8030 5 junk"),
                                  std::string("B000zz"), std::string("0x8070 1"), std::string(130, ' ') + "8040 9"}) {
    const std::string text = "4k:00:8000 1\n" + line + "\n";
    write_file(log, text);
    const ProgramResult r = interp({rom, "--frames", "0", "--miss-log", log});
    EXPECT_EQ(r.code, 2) << line;
    EXPECT_NE(r.err.find("line 2 is none of its records or comments"), std::string::npos) << r.err;
    EXPECT_EQ(read_whole(log), text);
  }
  write_file(log, "\t8050 4  \n8060 2\r\n");
  const ProgramResult r = interp({rom, "--frames", "0", "--miss-log", log});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string text = read_whole(log);
  EXPECT_NE(text.find("4k:00:8050 4\n"), std::string::npos) << text;
  EXPECT_NE(text.find("4k:00:8060 2\n"), std::string::npos) << text;
}

// The capture log is checked before the run as its merge reads it: a line
// ends at a line feed, a carriage return or both, so a log another editor
// saved is merged into, never refused as another kind of file.
TEST(HeadlessRun, CaptureLogIsCheckedAsItsMergeReadsIt) {
  Scratch s;
  const std::string rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  for (const std::string end : {"\n", "\r", "\r\n"}) {
    SCOPED_TRACE(end == "\n" ? "LF" : end == "\r" ? "CR" : "CR LF");
    const std::string log = s.file("cap.txt");
    write_file(log, "# an older log" + end + "insn 0700 E60D 5" + end + "insn 0702 A50D 5" + end);
    const ProgramResult r = run_program(binary_path("cinderfist2"), {rom, "--headless", "--frames", "0",
                                                                     "--capture-log", log});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string text = read_whole(log);
    EXPECT_NE(text.find("\ninsn 0700 E60D 5\ninsn 0702 A50D 5\n"), std::string::npos) << text;
  }
}

// Every log the run merges into takes a file that exists only when it is
// empty (blank lines at most) or holds only lines the program writes there,
// its first line or a record among them: notes, even after its first line,
// or a script of nothing but comments and blank lines is refused before the
// run and left as it was. A log that could not be written
// is never reported as written, on stdout, whatever its exit code says.
TEST(HeadlessRun, MergedLogsTakeOnlyTheirOwnFilesAndTellOnlyWhatWasWritten) {
  Scratch s;
  const std::string rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  ASSERT_GT(cyc_merged_log_count(), 1);
  for (int k = 0; k < cyc_merged_log_count(); ++k) {
    const std::string option = cyc_merged_log_option(k), title = cyc_merged_log_title(k);
    const std::string result = option.substr(2) + ": ";
    SCOPED_TRACE(option);
    // Notes after the log's own first line, or after a comment line of it,
    // would be dropped by the merge just the same.
    for (const std::string& theirs :
         {std::string("# Shopping\n\n## Monday\n\n#TODO\n"), std::string("#!/bin/sh\n# x\n"),
          std::string("# only the comment\r\n"), title + "\nmy notes about this game\nmore notes\n",
          title + "\n# a line of its header\nmy notes about this game\n"}) {
      const std::string log = s.file("theirs.md");
      write_file(log, theirs);
      const ProgramResult r = interp({rom, "--frames", "1", option, log});
      EXPECT_EQ(r.code, 2) << theirs;
      EXPECT_NE(r.err.find(option + " " + log + ": is not a "), std::string::npos) << r.err;
      EXPECT_EQ(r.out.find(result), std::string::npos) << r.out;
      EXPECT_EQ(read_whole(log), theirs);
    }
    for (const std::string& ours : {std::string(), std::string("\n \t\n"), title + "\n", "  " + title + "\r\n"}) {
      const std::string log = s.file("ours.txt");
      write_file(log, ours);
      const ProgramResult r = interp({rom, "--frames", "1", option, log});
      EXPECT_EQ(r.code, 0) << ours << r.err;
      EXPECT_EQ(read_whole(log).rfind(title + "\n", 0), 0u) << read_whole(log);
      EXPECT_NE(r.out.find(result), std::string::npos) << r.out;
    }
    const ProgramResult r = interp({rom, "--frames", "1", option, "/dev/full"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("cannot write " + option + " /dev/full"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find(result), std::string::npos) << r.out;
  }
}

// A name holding a terminal's escape sequence or another control character
// is written with them spelled out in every line the program writes, on
// stdout and stderr, into a file or a pipe: a name never drives the terminal.
TEST(HeadlessRun, LinesShowNamesWithWhatCannotBePrintedSpelledOut) {
  Scratch s;
  const std::string evil = "ev\nil\x1b]0;title\x07\x1b[31m";
  const std::string shown = "ev\\nil\\x1B]0;title\\x07\\x1B[31m";
  const std::string rom = s.file(evil + ".nes");
  write_file(rom, read_whole(std::string(CYC_BINARY_DIR) + "/demo/demo.nes"));
  const std::vector<std::string> args = {binary_path("cyc_interp"), rom, "--frames", "2", "--save-state",
                                         "1:" + s.file(evil + ".st"), "--hash-out", s.file("missing/" + evil)};
  const std::string refused = "--hash-out " + s.file("missing/" + shown) + ": its folder does not exist\n";
  // Into files.
  ProgramResult r = run_program(args[0], std::vector<std::string>(args.begin() + 1, args.end()));
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find(refused), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  // The same name in a line of a run that goes ahead, on stdout, through a pipe.
  std::vector<std::string> piped = {"-c", "set -o pipefail; \"$@\" 2>&1 | cat", "bash"};
  piped.insert(piped.end(), args.begin(), args.end() - 2);
  r = run_program("/bin/bash", piped);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("\nstate: saved " + s.file(shown + ".st") + " after frame 1\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x07'), std::string::npos) << r.out;
}

// A file with any line that is neither a capture record nor a comment is no
// capture log: the run is refused before it starts and the file stays as it
// was, since the merge would read none of those lines and write over them.
// Lines that begin like records (notes about "code review") count for nothing.
TEST(HeadlessRun, CaptureLogRefusesAFileWithLinesItsMergeCannotRead) {
  Scratch s;
  const std::string rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  const std::string data = "data " + std::string(2052, 'A') + "\n";
  const struct {
    const char* name;
    std::string text;
    size_t line;  // the first line the merge cannot read
  } cases[] = {
      {"notes", "My project notes\nThings to remember about the level layout.\ncode review on Monday\nMore notes.\n", 1},
      {"notes under a comment", "# notes\ninsn 0700 E60D 5\ncode review on Monday\n", 3},
      {"a record with a word after it", "insn 0700 E60D 5 and more\n", 1},
      {"a code line without its data", "code 0400 0A0B0C0D 3 0400\ninsn 0700 E60D 5\n", 1},
      {"a data line alone", "insn 0700 E60D 5\n" + data, 2},
      {"a volatile line cut short", "volatile 0700 05 0A0B0C0D\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log = s.file("cap.txt");
    write_file(log, c.text);
    const ProgramResult r = run_program(binary_path("cinderfist2"), {rom, "--headless", "--frames", "1",
                                                                     "--capture-log", log});
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("--capture-log " + log + ": is not a capture log (line " + std::to_string(c.line) + " "),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_whole(log), c.text);
  }
  // Records of every kind, blank lines and comments: a log, merged.
  const std::string log = s.file("whole.txt");
  write_file(log, "# a log\n\n  \ninsn 0700 E60D 5\nvolatile 0700 05 0A0B0C0D 2\ncode 0400 0A0B0C0D 3 0400\n" + data);
  const ProgramResult r = run_program(binary_path("cinderfist2"), {rom, "--headless", "--frames", "1",
                                                                   "--capture-log", log});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(read_whole(log).find("\ninsn 0700 E60D 5\n"), std::string::npos) << read_whole(log);
}

}  // namespace

namespace {

TEST(HeadlessRun, SavedStateContinuesWithTheSameHashLines) {
  Scratch s;
  const std::string rom = s.file("game.nes");
  write_file(rom, nrom_image());
  ProgramResult r = interp({rom, "--frames", "10", "--hash-out", s.file("full.txt"), "--save-state",
                            "4:" + s.file("a.st"), "--save-state", "4:" + s.file("b.st")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("state: saved " + s.file("b.st") + " after frame 4\n"), std::string::npos);
  r = interp({rom, "--frames", "10", "--hash-out", s.file("tail.txt"), "--load-state", s.file("a.st")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("state: loaded " + s.file("a.st") + ", continuing at frame 5\n"), std::string::npos) << r.out;
  const std::string full = read_whole(s.file("full.txt"));
  const std::string tail = read_whole(s.file("tail.txt"));
  ASSERT_EQ(std::count(tail.begin(), tail.end(), '\n'), 5);
  EXPECT_EQ(tail.rfind("5 trace=", 0), 0u);
  // The machine after the load equals the machine of the uninterrupted run.
  // (The trace hash is compared once the state container carries the live one.)
  auto without_trace = [](std::string text) {
    for (size_t at = text.find(" trace="); at != std::string::npos; at = text.find(" trace=", at + 1))
      text.erase(at, 24);
    return text;
  };
  EXPECT_EQ(without_trace(full.substr(full.find("\n5 trace=") + 1)), without_trace(tail));

  r = interp({rom, "--frames", "1", "--load-state", s.file("none.st")});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err.rfind("--load-state " + s.file("none.st") + ": ", 0), 0u) << r.err;
  r = interp({rom, "--frames", "3", "--save-state", "1:" + s.file("no/dir/x.st")});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err.rfind("--save-state " + s.file("no/dir/x.st") + ": ", 0), 0u) << r.err;
}

// A state loaded into another game than its own says so; one of the other
// program (cinderfist2's in cyc_interp or the reverse) says that instead,
// whichever game runs.
TEST(HeadlessRun, AStateOfAnotherGameOrProgramSaysWhich) {
  Scratch s;
  const std::string demo = std::string(CYC_BINARY_DIR) + "/demo/demo.nes", other = s.file("other.nes");
  write_file(other, nrom_image());
  const std::string interp_exe = binary_path("cyc_interp"), game_exe = binary_path("cinderfist2");
  const auto state_of = [&](const std::string& exe, const std::string& name) {
    const ProgramResult r = run_program(exe, {demo, "--headless", "--frames", "4", "--save-state", "2:" + s.file(name)});
    EXPECT_EQ(r.code, 0) << exe << ": " << r.err;
    return s.file(name);
  };
  const std::string of_interp = state_of(interp_exe, "interp.st"), of_game = state_of(game_exe, "game.st");
  const struct {
    const std::string& exe;
    const std::string& rom;
    const std::string& state;
    const char* why;
  } cases[] = {
      {interp_exe, demo, of_interp, nullptr},
      {interp_exe, other, of_interp, "save state of another cartridge"},
      {interp_exe, demo, of_game, "save state of another program"},
      {interp_exe, other, of_game, "save state of another program"},
      {game_exe, demo, of_interp, "save state of another program"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exe + " " + c.rom + " " + c.state);
    const ProgramResult r = run_program(c.exe, {c.rom, "--headless", "--frames", "6", "--load-state", c.state});
    if (!c.why) {
      EXPECT_EQ(r.code, 0) << r.err;
      continue;
    }
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("--load-state " + c.state + ": " + c.why + "\n"), std::string::npos) << r.err;
  }
}

TEST(HeadlessRun, InputScriptWithCheatsAndBadLines) {
  Scratch s;
  const std::string rom = s.file("game.nes");
  write_file(rom, nrom_image());
  write_file(s.file("in.txt"), "0 START\n2 poke 0010 01\n4 -\n");
  ProgramResult r = interp({rom, "--frames", "5", "--input", s.file("in.txt"), "--mem-out", s.file("mem.txt"),
                            "--mem-frame", "4"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("input: 2 steps, 0 disk events, 1 cheat commands from " + s.file("in.txt") + "\n"),
            std::string::npos)
      << r.out;
  write_file(s.file("bad.txt"), "3 POKE zz\n");
  r = interp({rom, "--frames", "5", "--input", s.file("bad.txt")});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err.rfind(s.file("bad.txt") + ":1: ", 0), 0u) << r.err;
  r = interp({rom, "--frames", "5", "--input", s.file("none.txt")});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "--input: cannot read " + s.file("none.txt") + ": No such file or directory\n");
}

}  // namespace

namespace {

// Pacing to real time only waits between frames (how long is a timing matter,
// left to the benchmarks): the frames, their outputs and the exit are those of
// an unpaced run.
TEST(HeadlessRun, RealtimeRunsTheSameFramesAsAnUnpacedRun) {
  Scratch s;
  const std::string rom = s.file("game.nes");
  write_file(rom, nrom_image());
  const ProgramResult paced = interp({rom, "--frames", "30", "--realtime", "--hash-out", s.file("paced.txt")});
  const ProgramResult unpaced = interp({rom, "--frames", "30", "--hash-out", s.file("unpaced.txt")});
  ASSERT_EQ(paced.code, 0) << paced.err;
  ASSERT_EQ(unpaced.code, 0) << unpaced.err;
  const std::string hashes = read_whole(s.file("paced.txt"));
  EXPECT_EQ(std::count(hashes.begin(), hashes.end(), '\n'), 30);
  EXPECT_EQ(hashes, read_whole(s.file("unpaced.txt")));
}

}  // namespace

namespace {

TEST(BatterySave, LoadedStoredAndKeptWhenAnOutputFails) {
  Scratch s;
  const std::string rom = s.file("battery.nes");
  write_file(rom, battery_cartridge());
  const std::string save = s.file("battery.sav");
  std::string previous(8192, '\0');
  previous[1] = '\x10';
  write_file(save, previous);
  // An output that fails at the end of the run (a full device) still leaves
  // the battery save stored.
  ProgramResult r = interp({rom, "--frames", "3", "--save-file", save, "--ring-out", "/dev/full"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "cannot write --ring-out /dev/full: No space left on device\n");
  std::string stored = read_whole(save);
  ASSERT_EQ(stored.size(), 8192u);
  EXPECT_EQ(uint8_t(stored[0]), 0x42);
  EXPECT_EQ(uint8_t(stored[1]), 0x11) << "the previous save was loaded before the run";

  // A save of the wrong size is refused before anything runs, and kept.
  write_file(save, std::string(8191, '\x01'));
  r = interp({rom, "--frames", "3", "--save-file", save});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "invalid save " + save + ": expected exactly 8192 bytes\n");
  EXPECT_EQ(read_whole(save), std::string(8191, '\x01'));

  // Without --save-file a headless run keeps the battery data in memory only.
  r = interp({rom, "--frames", "2"});
  EXPECT_EQ(r.code, 0) << r.err;
}

// A save the user names that another cartridge's owner record claims is
// refused and left whole; an older save without a record loads and is claimed.
TEST(BatterySave, AnotherCartridgesSaveIsNeverUsed) {
  Scratch s;
  const std::string a = s.file("a.nes"), b = s.file("b.nes"), save = s.file("shared.sav");
  write_file(a, battery_cartridge(0x42));
  write_file(b, battery_cartridge(0x43));
  std::string old(8192, '\0');
  old[1] = '\x07';
  write_file(save, old);
  ProgramResult r = interp({a, "--frames", "3", "--save-file", save});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string after_a = read_whole(save);
  EXPECT_EQ(uint8_t(after_a[1]), 0x08) << "the save without a record was loaded";
  EXPECT_NE(read_whole(save + ".owner").find("cartridge-sha256 = "), std::string::npos);
  r = interp({b, "--frames", "3", "--save-file", save});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "save " + save + " belongs to another cartridge; not used, left as it is\n");
  EXPECT_EQ(read_whole(save), after_a);
  r = interp({a, "--frames", "3", "--save-file", save});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(uint8_t(read_whole(save)[1]), 0x09);
}

}  // namespace

TEST(HeadlessRun, RingExitDumpFollowsTheEnvironment) {
  Scratch s;
  const std::string rom = s.file("game.nes");
  write_file(rom, nrom_image());
  const std::string dump = s.file("exit_ring.txt"), out = s.file("ring.txt");
  setenv("BRASSLYRE_CYC_RING_DUMP", dump.c_str(), 1);
  const ProgramResult r = interp({rom, "--frames", "3", "--ring-out", out});
  unsetenv("BRASSLYRE_CYC_RING_DUMP");
  EXPECT_EQ(r.code, 0) << r.err;
  // Written at exit, over all frames: the same records the run's own dump shows.
  EXPECT_FALSE(read_whole(dump).empty());
  EXPECT_EQ(read_whole(dump), read_whole(out));
}

// A refused exit dump is said once, at start, and nothing is written at exit.
TEST(HeadlessRun, RefusedRingExitDumpIsSaidOnce) {
  Scratch s;
  const std::string rom = s.file("game.nes");
  write_file(rom, nrom_image());
  const std::string hashes = s.file("h.txt"), missing = s.file("none/ring.txt");
  const struct {
    const char* name;
    std::string dump;
    std::string err;
  } cases[] = {
      {"the game file", rom,
       "BRASSLYRE_CYC_RING_DUMP: output files must be different from the ROM image\n"},
      {"a missing folder", missing, "BRASSLYRE_CYC_RING_DUMP " + missing + ": its folder does not exist\n"},
      {"another output's file", hashes,
       "--hash-out and BRASSLYRE_CYC_RING_DUMP name one file (" + hashes + "); give each output its own file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setenv("BRASSLYRE_CYC_RING_DUMP", c.dump.c_str(), 1);
    const ProgramResult r = interp({rom, "--frames", "3", "--hash-out", hashes});
    unsetenv("BRASSLYRE_CYC_RING_DUMP");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(read_whole(rom), nrom_image());
  }
}

// --ring-frames selects by the ring's 32-bit frame numbers: its last one
// selects every frame (one past it is refused, see the option table).
TEST(HeadlessRun, RingFramesSelectByTheRingsFrameNumbers) {
  Scratch s;
  const std::string rom = s.file("game.nes");
  std::string image = nrom_image();
  image[16 + 1] = image[16 + 2] = 0;  // JMP $0000: a BRK in zeroed RAM, one RAM instruction a pass
  write_file(rom, image);
  const std::string all = s.file("all.txt"), ranged = s.file("ranged.txt"), one = s.file("one.txt");
  const std::vector<std::string> run = {rom, "--frames", "3", "--ram-init", "zeros", "--ring-out"};
  auto with = [&run](std::vector<std::string> extra) {
    std::vector<std::string> args = run;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  ASSERT_EQ(interp(with({all})).code, 0);
  ASSERT_EQ(interp(with({ranged, "--ring-frames", "0:4294967295"})).code, 0);
  ASSERT_EQ(interp(with({one, "--ring-frames", "1:1"})).code, 0);
  const std::string whole = read_whole(all);
  EXPECT_NE(whole.find("\n2 2 "), std::string::npos) << "a record of each frame:\n" << whole;
  EXPECT_EQ(read_whole(ranged), whole);
  EXPECT_EQ(read_whole(one).find("\n0 0 "), std::string::npos);
  EXPECT_NE(read_whole(one).find("\n1 1 "), std::string::npos) << read_whole(one);
}

namespace {

// A cartridge that looks enough like AccuracyCoin to be driven (with RAM of
// ones its "menu" byte is up) but never starts a run: once the driver gives
// up, the run ends with TIMEOUT and fails, even though its one table entry
// reads as skipped. The watchdog turns a run that never ends into a failure.
TEST(HeadlessRun, AccuracyCoinRunWithoutAResultEndsAndFails) {
  Scratch s;
  const std::string rom = s.file("game.nes");
  std::string image = nrom_image();
  const size_t prg = 16;
  const uint8_t table[] = {0x02, 0x81, 'T', 0xFF, 'X', 0xFF, 0x00, 0x04, 0x00, 0x00, 0xFF};
  for (size_t k = 0; k < sizeof table; ++k) image[prg + 0x100 + k] = static_cast<char>(table[k]);
  write_file(rom, image);
  const ProgramResult r =
      run_program("/usr/bin/timeout", {"120", binary_path("cyc_interp"), rom, "--acccoin", "--ram-init", "ones"});
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("frames=80001 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" TIMEOUT\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("AccuracyCoin: 0/1 passed, 0 failed, 1 skipped, 0 not run\n"), std::string::npos) << r.out;
}

// The two limits an AccuracyCoin run gives up at, as the usage states them:
// a cartridge that shows no menu (any other ROM, such as the demo) ends when
// the first has passed; the second bounds a "menu" that never starts a run
// (the test above ends at frame 80001).
TEST(HeadlessRun, AccuracyCoinUsageStatesTheLimitsARunEndsAt) {
  const std::string rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  const ProgramResult r = run_program("/usr/bin/timeout", {"120", binary_path("cyc_interp"), rom, "--acccoin"});
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  const size_t at = r.out.find(" frames=");
  ASSERT_NE(at, std::string::npos) << r.out;
  const long frames = std::atol(r.out.c_str() + at + 8);
  EXPECT_NE(r.out.find(" TIMEOUT\n"), std::string::npos) << r.out;
  for (const char* program : {"cyc_interp", "cinderfist2"}) {
    const ProgramResult help = run_program(binary_path(program), {"--help"});
    EXPECT_NE(help.out.find("[--acccoin] (gives up after " + std::to_string(frames - 1) +
                            " frames without its menu, 80000 in all: TIMEOUT)\n"),
              std::string::npos)
        << help.out;
  }
}

// Another cartridge's program read as AccuracyCoin's tables prints none of its
// bytes as test names: the report says what it is and fails.
TEST(HeadlessRun, AccuracyCoinReportOfAnotherCartridgeNamesNoTests) {
  const std::string rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  const ProgramResult r = interp({rom, "--acccoin", "--frames", "2"});
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("\nnot an AccuracyCoin image\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("  ["), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("AccuracyCoin:"), std::string::npos) << r.out;
}

}  // namespace
