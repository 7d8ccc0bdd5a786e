// The headless driver with the Bandai serial-EEPROM boards: the chips' contents
// are the battery saves (--save-file, and on the Datach --datach-save-file for
// the internal chip), read at start and written back at the end, and the
// Datach takes a barcode swipe.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "support/scratch_dir.h"

namespace {

using Scratch = CycScratchDir;

// NES 2.0 image of a Bandai board with one 16 KB program bank that loops at
// $C000; nvram and chr_ram are the header's shift nibbles.
std::string bandai_image(uint16_t mapper, uint8_t nvram, uint8_t chr_ram) {
  std::string h = std::string("NES\x1A", 4);
  h += char(1);                              // 16 KB PRG
  h += char(chr_ram ? 0 : 1);                // 8 KB CHR ROM unless CHR RAM
  h += char(((mapper & 0x0F) << 4) | 0x02);  // battery
  h += char((mapper & 0xF0) | 0x08);         // NES 2.0
  h += std::string(2, '\0');
  h += char(nvram << 4);
  h += char(chr_ram);
  h += std::string(4, '\0');
  std::string prg(0x4000, '\xEA');
  prg[0] = '\x4C';
  prg[1] = '\x00';
  prg[2] = '\xC0';
  for (int v = 0x3FFA; v < 0x4000; v += 2) {
    prg[v] = '\x00';
    prg[v + 1] = '\xC0';
  }
  return h + prg + (chr_ram ? std::string() : std::string(0x2000, '\0'));
}

std::string pattern(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i++) s[i] = char((i * 7 + seed) & 0xFF);
  return s;
}

void write_file(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

ProgramResult interp(const std::vector<std::string>& args) { return run_program(binary_path("cyc_interp"), args); }

}  // namespace

TEST(BandaiSaves, TheEepromIsTheBatterySave) {
  Scratch s;
  const std::string rom = s.file("fcg.nes");
  write_file(rom, bandai_image(16, 0x2, 0));
  const std::string save = s.file("fcg.sav");

  // No file yet: the chip starts blank and the end of the run writes it.
  ProgramResult r = interp({rom, "--frames", "2", "--save-file", save});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_whole(save), std::string(256, '\xFF'));

  // A file of the chip's size goes in and comes out unchanged.
  write_file(save, pattern(256, 3));
  r = interp({rom, "--frames", "2", "--save-file", save});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_whole(save), pattern(256, 3));

  // A file of another size is refused and left alone.
  write_file(save, pattern(255, 3));
  r = interp({rom, "--frames", "2", "--save-file", save});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "invalid save " + save + ": expected exactly 256 bytes\n");
  EXPECT_EQ(read_whole(save), pattern(255, 3));
}

TEST(BandaiSaves, DatachKeepsBothChipsApartAndTakesABarcode) {
  Scratch s;
  const std::string rom = s.file("datach.nes");
  write_file(rom, bandai_image(157, 0x1, 0x07));
  const std::string cart = s.file("cart.sav");
  const std::string internal = s.file("internal.sav");
  write_file(cart, pattern(128, 1));
  write_file(internal, pattern(256, 2));
  ProgramResult r = interp({rom, "--frames", "3", "--save-file", cart, "--datach-save-file", internal, "--barcode",
                            "4901234567894", "--barcode-frame", "1"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_whole(cart), pattern(128, 1)) << "the game cartridge's 128-byte chip";
  EXPECT_EQ(read_whole(internal), pattern(256, 2)) << "the console's 256-byte chip";

  // The two files swapped do not fit their chips.
  r = interp({rom, "--frames", "1", "--save-file", internal, "--datach-save-file", cart});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "invalid save " + internal + ": expected exactly 128 bytes\n");

  // A refused swipe names the option and what it takes, then what a barcode needs.
  const std::string needs =
      "barcode requires Datach, 8/12/13 digits with valid checksum, and a positive module duration\n";
  const std::string nrom = s.file("nrom.nes");
  std::string plain = bandai_image(157, 0x1, 0x07);
  plain[6] = '\x02';  // mapper 0
  plain[7] = '\x08';
  write_file(nrom, plain);
  // The module's cycles have one range, judged as the option is read: no
  // swipe is tried, so no second line.
  const struct {
    std::vector<std::string> args;
    std::string said;
    bool swiped = true;
  } refusals[] = {
      {{rom, "--barcode", "4901234567894", "--barcode-frame", "-3"}, "--barcode-frame: -3 is out of range (0 or more)\n"},
      {{rom, "--barcode", "4901234567894", "--barcode-module-cycles", "0"},
       "--barcode-module-cycles: 0 is out of range (1..1000000)\n", false},
      {{rom, "--barcode", "4901234567894", "--barcode-module-cycles", "1000001"},
       "--barcode-module-cycles: 1000001 is out of range (1..1000000)\n", false},
      {{rom, "--barcode", "123"}, "--barcode: \"123\" is not 8, 12 or 13 digits\n"},
      {{rom, "--barcode", "49012345678a"}, "--barcode: \"49012345678a\" is not 8, 12 or 13 digits\n"},
      {{rom, "--barcode", "4901234567895"}, "--barcode: 4901234567895: its last digit is not its check digit\n"},
      {{nrom, "--barcode", "4901234567894"}, "--barcode: this cartridge is no Datach (mapper 157)\n"},
  };
  for (const auto& c : refusals) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--frames", "1", "--no-save"});
    r = interp(args);
    EXPECT_EQ(r.code, 2) << c.said;
    EXPECT_EQ(r.err, c.said + (c.swiped ? needs : ""));
  }
}
