// iNES / NES 2.0 loading: header rules, refusals and what a load leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cart/board.h"
#include "cart/cart.h"
#include "cart/ines_loader.h"
#include "core/hooks.h"
#include "core/machine.h"
#include "support/testroms.h"
#include "tests/cart/cart_fixture.h"

TEST(CartLoader, NromLoadsWithWindowsAndHeader) {
  InesImage img = InesImage::make(0, 2, 1, 0x01);
  ASSERT_TRUE(img.load());
  EXPECT_EQ(cyc_cart.board, 0);
  EXPECT_EQ(cyc_cart.prg_size, 32768u);
  EXPECT_EQ(cyc_cart.prg_banks, 8u);
  EXPECT_EQ(cyc_cart.chr_banks, 8u);
  EXPECT_EQ(cyc_cart.chr_is_ram, 0);
  EXPECT_EQ(cyc_cart.mirroring, 1);
  EXPECT_EQ(cyc_cart.header.prg_offset, 16u);
  for (int i = 0; i < 8; i++) EXPECT_EQ(cyc_cart.prg_off[i], (uint32_t)i << 12);
  EXPECT_EQ(cyc_board_chr_read(0x0400), 0x81);
  EXPECT_EQ(cyc_cart.wram_size, 0u);
}

// Every image the loader must refuse. Those whose sizes the header parse
// takes are refused by a rule of the loader, which names the field refused
// and its value (reason); the others by the parse, which names a size the
// header gives that cannot be (by_parse) and nothing else (no reason).
TEST(CartLoader, RefusesBadImages) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;
    bool by_parse = false;
  };
  auto with = [](InesImage img, int index, uint8_t value) {
    img.bytes[index] = value;
    return img.bytes;
  };
  auto truncated = [](InesImage img, size_t drop) {
    img.bytes.resize(img.bytes.size() - drop);
    return img.bytes;
  };
  const InesImage nrom = InesImage::make(0, 1, 1);
  std::vector<Case> cases = {
      {"shorter than a header", std::vector<uint8_t>(nrom.bytes.begin(), nrom.bytes.begin() + 15), nullptr},
      {"wrong magic", with(nrom, 3, 0x1B), nullptr},
      {"PRG size 0", with(InesImage::make(0, 0, 0), 5, 0), "no PRG ROM (at least 4 KiB)", true},
      {"PRG size 0 with CHR", InesImage::make(0, 0, 1).bytes, "no PRG ROM (at least 4 KiB)", true},
      {"NES 2.0 PRG of 1 byte", InesImage::make_nes2(0, 0, 0, 1, 0x0F, 0, 0, 16384, 8192).bytes,
       "PRG ROM 1 byte (at least 4 KiB)", true},
      {"NES 2.0 PRG of 3 KiB", InesImage::make_nes2(0, 0, 41, 1, 0x0F, 0, 0, 16384, 8192).bytes,
       "PRG ROM 3 KiB (at least 4 KiB)", true},
      {"one byte short of PRG + CHR", truncated(nrom, 1), nullptr},
      {"PRG cut short", truncated(InesImage::make(0, 1, 0), 100), nullptr},
      {"trainer cut short", truncated(InesImage::make(0, 1, 1, 0x04), 24576 + 16 - 100), nullptr},
      {"NES 2.0 exponent 108", InesImage::make_nes2(0, 0, 108, 1, 0x0F, 0, 0, 16384, 8192).bytes,
       "PRG ROM above 64 MiB", true},
      {"NES 2.0 exponent above 64 MiB", InesImage::make_nes2(0, 0, 107, 1, 0x0F, 0, 0, 16384, 8192).bytes,
       "PRG ROM above 64 MiB", true},
      {"NES 2.0 CHR exponent above 64 MiB", InesImage::make_nes2(0, 0, 1, 108, 0xF0, 0, 0, 16384, 8192).bytes,
       "CHR ROM above 64 MiB", true},
      {"unsupported mapper 6", InesImage::make(6, 1, 1).bytes, "its board is not one this build has"},
      {"VS System console type", with(nrom, 7, 0x01), "console type 1 (VS System)"},
      {"PlayChoice console type", with(nrom, 7, 0x02), "console type 2 (PlayChoice-10)"},
      {"iNES console type 3", with(nrom, 7, 0x03), "console type 3 (extended)"},
      {"NES 2.0 extended console type 1 (VS System)",
       [] {
         InesImage img = InesImage::make_nes2(0, 0, 1, 1, 0, 0, 0, 16384, 8192);
         img.bytes[7] |= 0x03;
         img.bytes[13] = 0x01;
         return img.bytes;
       }(),
       "console type 3 (extended)"},
      {"DiskDude! in bytes 7-15 of an MMC3 image",
       [] {
         InesImage img = InesImage::make(4, 8, 16);
         std::memcpy(&img.bytes[7], "DiskDude!", 9);
         return img.bytes;
       }(),
       "PRG RAM 840 KiB (at most 128 KiB)"},
      // The disk system's number is in the board table, and its own rule says
      // why it never loads here, whatever else its header says.
      {"disk system mapper 20", InesImage::make(20, 2, 0).bytes, "the disk system starts from disk images"},
      {"NES 2.0 mapper 20 with a submapper and a VS System console",
       with(InesImage::make_nes2(20, 1, 2, 1, 0, 0, 0, 32768, 8192), 7, 0x19),
       "the disk system starts from disk images"},
      {"NES 2.0 mapper 20 with CHR ROM and CHR-RAM", InesImage::make_nes2(20, 0, 2, 1, 0, 0, 0x07, 32768, 8192).bytes,
       "the disk system starts from disk images"},
      {"NES 2.0 mapper 276, 20 in its low byte", InesImage::make_nes2(276, 0, 2, 1, 0, 0, 0, 32768, 8192).bytes,
       "its board is not one this build has"},
      {"MMC1 512 KB PRG with 16 KB CHR", InesImage::make(1, 32, 2).bytes,
       "PRG ROM 512 KiB with CHR ROM 16 KiB (above 256 KiB of PRG ROM, at most 8 KiB of CHR)"},
      {"NES 2.0 timing 3", with(InesImage::make_nes2(0, 0, 1, 1, 0, 0, 0, 16384, 8192), 12, 3), "timing 3 (Dendy)"},
      {"NES 2.0 CHR ROM and CHR-RAM", InesImage::make_nes2(0, 0, 1, 1, 0, 0, 0x07, 16384, 8192).bytes,
       "CHR ROM and CHR RAM both present"},
      {"NES 2.0 neither CHR ROM nor RAM", InesImage::make_nes2(0, 0, 1, 0, 0, 0, 0, 16384, 0).bytes,
       "neither CHR ROM nor CHR RAM"},
      {"NES 2.0 work RAM above 128 KB", InesImage::make_nes2(4, 0, 2, 1, 0, 0xCC, 0, 32768, 8192).bytes,
       "PRG RAM 256 KiB and PRG NVRAM 256 KiB (at most 128 KiB in all)"},
      {"NROM with 2 MB of PRG RAM", InesImage::make_nes2(0, 0, 1, 1, 0, 0x0F, 0, 16384, 8192).bytes,
       "PRG RAM 2 MiB (at most 128 KiB)"},
      {"CHR RAM above 1 MB", InesImage::make_nes2(2, 0, 8, 0, 0, 0, 0xFF, 131072, 0).bytes,
       "CHR RAM 2 MiB and CHR NVRAM 2 MiB (at most 1 MiB in all)"},
      {"NROM with a submapper", InesImage::make_nes2(0, 1, 1, 1, 0, 0, 0, 16384, 8192).bytes, "submapper 1 (only 0)"},
      {"UxROM submapper 3", InesImage::make_nes2(2, 3, 8, 0, 0, 0, 0x07, 131072, 0).bytes,
       "submapper 3 (only 0, 1 or 2)"},
      {"MMC1 four-screen", InesImage::make(1, 8, 0, 0x08).bytes, "four-screen mirroring"},
      {"MMC1 submapper 6", InesImage::make_nes2(1, 6, 8, 0, 0, 0x07, 0x07, 131072, 0).bytes,
       "submapper 6 (only 0, 1, 2, 3, 4, 5 or 7)"},
      {"MMC1 SUROM with 256 KB PRG", InesImage::make_nes2(1, 1, 16, 0, 0, 0x07, 0x07, 262144, 0).bytes,
       "submapper 1 with PRG ROM 256 KiB (it needs 512 KiB)"},
      {"MMC1 NES 2.0 32 KB PRG RAM with 16 KB CHR", InesImage::make_nes2(1, 0, 8, 2, 0, 0x09, 0, 131072, 16384).bytes,
       "PRG RAM 32 KiB with CHR ROM 16 KiB (both above 8 KiB only as 16 KiB of PRG RAM with at most 64 KiB of CHR)"},
      {"TQROM without CHR-RAM", InesImage::make_nes2(119, 0, 8, 8, 0, 0, 0, 131072, 65536).bytes,
       "no CHR RAM (it needs CHR RAM 8 KiB beside its CHR ROM)"},
      {"TxSROM four-screen", InesImage::make(118, 8, 8, 0x08).bytes, "four-screen mirroring"},
      {"NTDEC 2722 with 32 KB PRG", InesImage::make(40, 2, 1).bytes, "PRG ROM 32 KiB (it needs 64 KiB)"},
      {"CNROM protected with 16 KB CHR", InesImage::make(185, 2, 2).bytes, "CHR ROM 16 KiB (it needs 8 KiB)"},
      {"Sunsoft-4 without CHR ROM", InesImage::make(68, 8, 0).bytes, "no CHR ROM"},
      {"Namco 340 with a battery and no CHR ROM", InesImage::make(210, 8, 0, 0x02).bytes, "no CHR ROM"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(cyc_cart_load_ines(c.bytes.data(), c.bytes.size())) << c.what;
    CycRomHeader h{};
    const bool parsed = cyc_media_parse_ines_header(c.bytes.data(), c.bytes.size(), &h);
    EXPECT_EQ(parsed, c.reason && !c.by_parse) << c.what;
    char why[300] = "unchanged";
    EXPECT_EQ(cyc_media_ines_size_refused(c.bytes.data(), c.bytes.size(), why, sizeof why), c.by_parse) << c.what;
    if (c.by_parse) {
      EXPECT_STREQ(why, c.reason) << c.what;
    }
    if (!parsed || !c.reason) continue;
    EXPECT_FALSE(cyc_cart_ines_header_loads(h, why, sizeof why)) << c.what;
    EXPECT_STREQ(why, c.reason) << c.what;
  }
  EXPECT_FALSE(cyc_cart_load_ines(nullptr, 100));
  EXPECT_FALSE(cyc_media_ines_size_refused(nullptr, 100, nullptr, 0));
  // An image the loader takes has no reason.
  CycRomHeader h{};
  ASSERT_TRUE(cyc_media_parse_ines_header(nrom.bytes.data(), nrom.bytes.size(), &h));
  char why[300] = "unchanged";
  EXPECT_TRUE(cyc_cart_ines_header_loads(h, why, sizeof why));
  EXPECT_STREQ(why, "");
}

// A file that does not hold what its header says is told by how much, and
// what the header says it holds; the parse refuses it for that alone.
TEST(CartLoader, AFileShortOfItsHeaderIsToldByHowMuch) {
  auto cut = [](std::vector<uint8_t> bytes, size_t drop) {
    bytes.resize(bytes.size() - drop);
    return bytes;
  };
  InesImage trainer = InesImage::make(0, 1, 1, 0x04);
  trainer.bytes.insert(trainer.bytes.begin() + 16, 512, 0x55);
  const std::vector<uint8_t> nrom = InesImage::make(0, 1, 1).bytes;
  const std::vector<uint8_t> nes2 = InesImage::make_nes2(0, 0, 1, 1, 0, 0, 0, 16384, 8192).bytes;
  const std::string parts = "(a 16-byte header, PRG ROM 16 KiB and CHR ROM 8 KiB make 24592 bytes)";
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string why;  // empty: not short
  } cases[] = {
      {"iNES, one byte short", cut(nrom, 1), "it is 1 byte shorter than its iNES header says " + parts},
      {"NES 2.0, one byte short", cut(nes2, 1), "it is 1 byte shorter than its NES 2.0 header says " + parts},
      {"iNES, without its CHR ROM", cut(nrom, 8192), "it is 8 KiB shorter than its iNES header says " + parts},
      {"NES 2.0, PRG ROM cut", cut(nes2, 9000), "it is 9000 bytes shorter than its NES 2.0 header says " + parts},
      {"CHR RAM, PRG ROM cut", cut(InesImage::make(0, 1, 0).bytes, 100),
       "it is 100 bytes shorter than its iNES header says (a 16-byte header and PRG ROM 16 KiB make 16400 bytes)"},
      {"trainer, one byte short", cut(trainer.bytes, 1),
       "it is 1 byte shorter than its iNES header says (a 16-byte header, a 512-byte trainer, PRG ROM 16 KiB and "
       "CHR ROM 8 KiB make 25104 bytes)"},
      {"ending inside its trainer", cut(trainer.bytes, 25104 - 116),
       "it is 24988 bytes shorter than its iNES header says (a 16-byte header, a 512-byte trainer, PRG ROM 16 KiB "
       "and CHR ROM 8 KiB make 25104 bytes)"},
      {"ending inside its header", cut(nrom, 24592 - 10), "it ends inside its iNES header (10 bytes of 16)"},
      {"the magic alone", cut(nrom, 24592 - 4), "it ends inside its iNES header (4 bytes of 16)"},
      {"whole", nrom, ""},
      {"longer than its header says", [&] { auto b = nrom; b.resize(b.size() + 100, 0); return b; }(), ""},
      {"a size its header gives that cannot be", cut(InesImage::make(0, 0, 1).bytes, 1), ""},
      {"three bytes of the magic", cut(nrom, 24592 - 3), ""},
      {"no iNES image", std::vector<uint8_t>(100, 'x'), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    char why[300] = "unchanged";
    EXPECT_EQ(cyc_media_ines_file_short(c.bytes.data(), c.bytes.size(), why, sizeof why), !c.why.empty());
    if (!c.why.empty()) {
      EXPECT_EQ(why, c.why);
      CycRomHeader h{};
      EXPECT_FALSE(cyc_media_parse_ines_header(c.bytes.data(), c.bytes.size(), &h));
    }
  }
  EXPECT_FALSE(cyc_media_ines_file_short(nullptr, 100, nullptr, 0));
}

// NES 2.0 console type 3 with extended console type 0 (byte 13) is the
// regular NES: it loads as console type 0, the header's other values kept.
TEST(CartLoader, ExtendedConsoleTypeZeroIsTheNes) {
  InesImage img = InesImage::make_nes2(4, 0, 8, 16, 0, 0x07, 0, 131072, 131072, 0x01);
  img.bytes[7] |= 0x03;
  img.bytes[12] = 0x02;
  ASSERT_TRUE(img.load());
  EXPECT_EQ(cyc_cart.header.console_type, 0);
  EXPECT_EQ(cyc_cart.header.mapper, 4);
  EXPECT_EQ(cyc_cart.header.timing, 2);
  EXPECT_EQ(cyc_cart.header.prg_ram_size, 8192u);
  // An iNES header has no byte 13 to say so.
  InesImage ines = InesImage::make(4, 8, 16);
  ines.bytes[7] |= 0x03;
  EXPECT_FALSE(ines.load());
}

// Junk in bytes 7-15 of an iNES header, as old dumping tools left it, that
// the parse reads as flags 7 or the PRG-RAM count; quoted as it stands.
TEST(CartLoader, HeaderJunkInBytes7To15) {
  auto header = [](std::initializer_list<std::pair<int, uint8_t>> bytes) {
    InesImage img = InesImage::make(4, 2, 1);
    for (auto [at, value] : bytes) img.bytes[at] = value;
    return img.bytes;
  };
  std::vector<uint8_t> disk_dude = header({});
  std::memcpy(&disk_dude[7], "DiskDude!", 9);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* junk;  // null: none
  } cases[] = {
      {"DiskDude!", disk_dude, "\"DiskDude!\""},
      {"a clean iNES header", header({}), nullptr},
      {"a clean iNES header with a PRG-RAM count", header({{8, 1}}), nullptr},
      {"flags 7 bit 2 alone", header({{7, 0x04}}), "\"\\x04\""},
      {"flags 7 bits 2-3 with the mapper", header({{7, 0x4C}}), "\"L\""},
      {"byte 15 with byte 8", header({{8, 0x20}, {15, 0xFF}}), "\"\\x00 \\x00\\x00\\x00\\x00\\x00\\x00\\xFF\""},
      {"bytes 12-15 only, which nothing reads", header({{12, 'a'}, {15, 'b'}}), nullptr},
      {"NES 2.0 with timing and console bytes",
       InesImage::make_nes2(4, 0, 2, 1, 0, 0x07, 0, 32768, 8192).bytes, nullptr},
  };
  for (const auto& c : cases) {
    char junk[64] = "unchanged";
    EXPECT_EQ(cyc_media_ines_header_junk(c.bytes.data(), c.bytes.size(), junk, sizeof junk), c.junk != nullptr)
        << c.what;
    if (c.junk) {
      EXPECT_STREQ(junk, c.junk) << c.what;
    }
  }
}

TEST(CartLoader, FailedLoadLeavesPreviousCartridge) {
  InesImage good = InesImage::make(4, 8, 16, 0x02);
  ASSERT_TRUE(good.load());
  cyc_cart.wram[5] = 0x5A;
  cyc_board_write(0x8000, 6);
  cyc_board_write(0x8001, 3);
  CycCart before = cyc_cart;
  const uint8_t* prg = cyc_cart.prg_data;
  uint8_t first_prg_byte = prg[0];

  InesImage bad = InesImage::make(4, 8, 16);
  bad.bytes.resize(bad.bytes.size() - 1);
  EXPECT_FALSE(bad.load());
  EXPECT_FALSE(InesImage::make(6, 2, 1).load());
  EXPECT_EQ(std::memcmp(&before, &cyc_cart, sizeof cyc_cart), 0);
  EXPECT_EQ(cyc_cart.prg_data[0], first_prg_byte);  // buffer still owned and intact
}

TEST(CartLoader, SizesPaddingTrainerAndRamDefaults) {
  // 48 KB PRG: a 64 KB zero-padded buffer of 16 banks (the windows never point past the image).
  InesImage img = InesImage::make_nes2(0, 0, 3, 1, 0, 0, 0, 49152, 8192);
  ASSERT_TRUE(img.load());
  EXPECT_EQ(cyc_cart.prg_banks, 16u);
  EXPECT_EQ(cyc_cart.prg_size, 49152u);
  EXPECT_EQ(cyc_cart.prg_data[11 * 4096], 11);
  EXPECT_EQ(cyc_cart.prg_data[12 * 4096], 0);

  // NES 2.0 exponent form: E = 0x40 gives 65,536 bytes.
  CycRomHeader h;
  InesImage expo = InesImage::make_nes2(0, 0, 0x40, 1, 0x0F, 0, 0, 65536, 8192);
  ASSERT_TRUE(cyc_media_parse_ines_header(expo.bytes.data(), expo.bytes.size(), &h));
  EXPECT_EQ(h.prg_rom_size, 65536u);
  EXPECT_TRUE(expo.load());

  // Trainer: PRG starts at 528; the trainer bytes are never loaded.
  InesImage tr = InesImage::make(0, 1, 1, 0x04);
  tr.bytes.insert(tr.bytes.begin() + 16, 512, 0xEE);
  ASSERT_TRUE(tr.load());
  EXPECT_EQ(cyc_cart.header.prg_offset, 528u);
  EXPECT_EQ(cyc_cart.prg_data[4096], 1);
  EXPECT_EQ(cyc_cart.prg_data[1], 0xFF);  // not the trainer's 0xEE

  // Bytes after PRG + CHR are ignored.
  InesImage extra = InesImage::make(0, 1, 1);
  extra.bytes.insert(extra.bytes.end(), 300, 0x77);
  EXPECT_TRUE(extra.load());

  struct RamCase {
    uint16_t mapper;
    uint8_t flags6, byte8;
    uint32_t chr8, ram, nvram, chr_ram;
  };
  const RamCase ram_cases[] = {
      {0, 0, 0, 0, 0, 0, 8192},        // CHR-RAM default 8 KB
      {13, 0, 0, 0, 0, 0, 16384},      // CPROM 16 KB
      {4, 0, 0, 1, 8192, 0, 0},        // MMC3 default work RAM
      {4, 0x02, 0, 1, 0, 8192, 0},     // ... battery-backed with the flag
      {1, 0, 0, 0, 32768, 0, 8192},    // MMC1 default 32 KB
      {4, 0, 2, 1, 16384, 0, 0},       // byte 8 counts 8 KB units
      {2, 0, 0, 0, 0, 0, 8192},        // UxROM: none
      {34, 0, 0, 2, 8192, 0, 0},       // NINA-001 (CHR above 8 KB)
      {34, 0, 0, 1, 0, 0, 0},          // BNROM
  };
  for (const RamCase& rc : ram_cases) {
    InesImage r = InesImage::make(rc.mapper, 2, rc.chr8, rc.flags6, rc.byte8);
    ASSERT_TRUE(cyc_media_parse_ines_header(r.bytes.data(), r.bytes.size(), &h)) << rc.mapper;
    EXPECT_EQ(h.prg_ram_size, rc.ram) << "mapper " << rc.mapper;
    EXPECT_EQ(h.prg_nvram_size, rc.nvram) << "mapper " << rc.mapper;
    EXPECT_EQ(h.chr_ram_size, rc.chr_ram) << "mapper " << rc.mapper;
  }

  // Oeka Kids gets 32 KB of CHR-RAM and loads with it.
  InesImage oeka = InesImage::make(96, 2, 0);
  ASSERT_TRUE(oeka.load());
  EXPECT_EQ(cyc_cart.chr_size, 32768u);
  EXPECT_EQ(cyc_cart.chr_is_ram, 1);
}

// A program whose length is not a power of two: the space past its end
// repeats its tail part by part (80 KB = 64 + 16, the 16 KB four times), so
// the bank a board fixes last is the image's last bank, where the vectors are.
TEST(CartLoader, ProgramPastItsEndRepeatsItsTail) {
  auto mmc1_prg = [](uint8_t value) {
    for (int i = 0; i < 5; i++) {
      cyc_hw.cycles += 2;
      cyc_board_write(0xE000, (uint8_t)((value >> i) & 1));
    }
  };
  auto uxrom = [](uint8_t value) { cyc_board_write(0x8001, value); };
  struct Case {
    const char* what;
    InesImage image;
    std::function<void()> select;            // nothing: the power-on windows
    std::vector<uint32_t> banks;             // 4 KB image banks at $8000..$F000
  };
  const Case cases[] = {
      {"MMC1 80 KB at power-on: the last 16 KB at $C000", InesImage::make(1, 5, 0), nullptr,
       {0, 1, 2, 3, 16, 17, 18, 19}},
      {"MMC1 80 KB, bank 7 past the end", InesImage::make(1, 5, 0), [&] { mmc1_prg(7); }, {16, 17, 18, 19, 16, 17, 18, 19}},
      {"MMC1 80 KB, bank 5 past the end", InesImage::make(1, 5, 0), [&] { mmc1_prg(5); }, {16, 17, 18, 19, 16, 17, 18, 19}},
      {"MMC1 80 KB, bank 3 inside", InesImage::make(1, 5, 0), [&] { mmc1_prg(3); }, {12, 13, 14, 15, 16, 17, 18, 19}},
      {"UxROM 48 KB, bank 3 past the end", InesImage::make(2, 3, 0), [&] { uxrom(3); }, {8, 9, 10, 11, 8, 9, 10, 11}},
      // 112 KB = 64 + 32 + 16: bank 7 is the 16 KB part again.
      {"UxROM 112 KB, bank 7 past the end", InesImage::make_nes2(2, 0, 0x3B, 0, 0x0F, 0, 0x07, 114688, 0),
       [&] { uxrom(7); }, {24, 25, 26, 27, 24, 25, 26, 27}},
      // 24 KB = 16 + 8: the 8 KB part fills $C000-$FFFF twice.
      {"NROM 24 KB", InesImage::make_nes2(0, 0, 0x35, 1, 0x0F, 0, 0, 24576, 8192), nullptr, {0, 1, 2, 3, 4, 5, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.image.load());
    cyc_hw.cycles = 1000;
    if (c.select) c.select();
    for (int w = 0; w < 8; w++) {
      const uint16_t address = uint16_t(0x8000 + w * 0x1000);
      EXPECT_EQ(prg_bank_at(address), c.banks[w]) << "window " << w;
      uint8_t first = 0;
      ASSERT_TRUE(cyc_machine_peek(address, &first));
      EXPECT_EQ(first, uint8_t(c.banks[w])) << "byte at $" << std::hex << address;
    }
  }
  // The reset vector of the 80 KB image is its own last bytes, not padding.
  InesImage five = InesImage::make(1, 5, 0);
  five.bytes[16 + 5 * 16384 - 3] = 0xC1;
  ASSERT_TRUE(five.load());
  uint8_t high = 0;
  ASSERT_TRUE(cyc_machine_peek(0xFFFD, &high));
  EXPECT_EQ(high, 0xC1);
}

TEST(CartLoader, Nes2RamSizesAndSpecialBuffers) {
  // PRG-RAM shift 7 (8 KB) + PRG-NVRAM shift 8 (16 KB); CHR-RAM shift 7 (8 KB).
  InesImage img = InesImage::make_nes2(4, 0, 8, 0, 0, 0x87, 0x07, 131072, 0);
  ASSERT_TRUE(img.load());
  EXPECT_EQ(cyc_cart.header.prg_ram_size, 8192u);
  EXPECT_EQ(cyc_cart.header.prg_nvram_size, 16384u);
  EXPECT_EQ(cyc_cart.wram_size, 24576u);
  EXPECT_EQ(cyc_cart.chr_is_ram, 1);
  EXPECT_EQ(cyc_cart.chr_ram_size, 8192u);
  EXPECT_EQ(cyc_cart.chr_size, 8192u);

  // TQROM: the CHR-RAM is appended behind the power-of-two CHR ROM.
  InesImage tq = InesImage::make_nes2(119, 0, 8, 6, 0, 0, 0x07, 131072, 49152);
  ASSERT_TRUE(tq.load());
  EXPECT_EQ(cyc_cart.chr_banks, 64u);
  EXPECT_EQ(cyc_cart.chr_ram_offset, 65536u);
  EXPECT_EQ(cyc_cart.chr_ram_size, 8192u);
  EXPECT_EQ(cyc_cart.chr_is_ram, 0);

  // Bandai boards: the fixed RAM and EEPROM sizes of their iNES headers.
  CycRomHeader h;
  InesImage ba = InesImage::make(153, 32, 0);
  ASSERT_TRUE(cyc_media_parse_ines_header(ba.bytes.data(), ba.bytes.size(), &h));
  EXPECT_EQ(h.prg_ram_size, 0u);
  EXPECT_EQ(h.prg_nvram_size, 8192u);
  InesImage da = InesImage::make(157, 16, 0, 0x02);
  ASSERT_TRUE(cyc_media_parse_ines_header(da.bytes.data(), da.bytes.size(), &h));
  EXPECT_EQ(h.prg_nvram_size, 128u);
}

TEST(CartLoader, LoadClearsExecutionFlags) {
  cyc_exec_flags.prg_live = 1;
  cyc_exec_flags.native_off = 1;
  ASSERT_TRUE(InesImage::make(0, 1, 1).load());
  EXPECT_EQ(cyc_exec_flags.prg_live, 0);
  EXPECT_EQ(cyc_exec_flags.native_off, 0);
}

// Every public test ROM is NROM, CNROM, MMC1 or MMC3 and must load as such.
TEST(CartLoader, EveryPublicTestRomLoads) {
  std::string root = cyc_testrom_path("");
  CYC_REQUIRE_TESTROM(root);
  int count = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".nes") continue;
    std::vector<uint8_t> bytes = read_file(entry.path().string());
    CycRomHeader h;
    ASSERT_TRUE(cyc_media_parse_ines_header(bytes.data(), bytes.size(), &h)) << entry.path();
    ASSERT_TRUE(cyc_cart_load_ines(bytes.data(), bytes.size())) << entry.path();
    EXPECT_TRUE(h.mapper == 0 || h.mapper == 1 || h.mapper == 3 || h.mapper == 4) << entry.path();
    count++;
  }
  EXPECT_GT(count, 0);
}
