// Header-correction database: both lookups and their place in the header parse,
// with rows made here for the images under test (the shipped table is empty).
#include <gtest/gtest.h>

#include "cart/header_db.h"
#include "cart/ines_loader.h"
#include "core/digest.h"
#include "tests/cart/cart_fixture.h"

namespace {

uint32_t dump_crc(const InesImage& img, size_t bytes) {
  return cyc_crc32(img.bytes.data() + 16, bytes);
}

// Installs rows for the duration of a test.
struct ScopedDb {
  std::vector<CycHeaderFix> rows;
  explicit ScopedDb(std::vector<CycHeaderFix> r) : rows(std::move(r)) {
    cyc_header_db = {rows.data(), (uint32_t)rows.size()};
  }
  ~ScopedDb() { cyc_header_db = cyc_header_db_builtin; }
};

CycHeaderFix row(uint32_t crc, uint16_t mapper, uint16_t header_mapper, uint8_t sub, uint8_t mirror_fix,
                 uint8_t has_ram, uint16_t ram, uint16_t nvram, uint8_t four, uint32_t prg, uint32_t chr) {
  CycHeaderFix r{};
  r.dump_crc32 = crc;
  r.mapper = mapper;
  r.header_mapper = header_mapper;
  r.submapper = sub;
  r.mirror_fix = mirror_fix;
  r.has_ram = has_ram;
  r.prg_ram_size = ram;
  r.prg_nvram_size = nvram;
  r.four_screen = four;
  r.dump_prg_size = prg;
  r.dump_chr_size = chr;
  return r;
}

}  // namespace

TEST(HeaderDb, Crc32IsTheStandardOne) {
  const char* text = "123456789";
  EXPECT_EQ(cyc_crc32(reinterpret_cast<const uint8_t*>(text), 9), 0xCBF43926u);
  EXPECT_EQ(cyc_header_db_builtin.count, 0u);
}

TEST(HeaderDb, BoardCorrections) {
  CycRomHeader h;
  // Mapper 19 header over a Namco 340 dump: becomes board 210 with the row's submapper and mirroring.
  InesImage namco = InesImage::make(19, 8, 16);
  // Mapper 16 header over an X24C01 dump: board 159, 128 bytes of NVRAM, battery set.
  InesImage bandai = InesImage::make(16, 8, 16, 0, 0);
  bandai.bytes[16 + 5] = 0x42;  // distinct data
  // MMC3 with a four-screen header over a dump whose row says otherwise.
  InesImage fourscr = InesImage::make(4, 8, 16, 0x08);
  fourscr.bytes[16 + 7] = 0x43;
  // Same data as the MMC3 row but a header mapper equal to neither of the row's.
  InesImage other = fourscr;
  other.bytes[6] = (uint8_t)((other.bytes[6] & 0x0F) | (2 << 4));

  const size_t data = 131072 + 131072;
  ScopedDb db({row(dump_crc(namco, data), 210, 19, 1, 2, 1, 0, 0, 0, 131072, 131072),
               row(dump_crc(bandai, data), 159, 16, 0, 0, 1, 0, 128, 0, 131072, 131072),
               row(dump_crc(fourscr, data), 4, 4, 0, 0, 1, 0, 8192, 0, 131072, 131072)});

  ASSERT_TRUE(cyc_media_parse_ines_header(namco.bytes.data(), namco.bytes.size(), &h));
  EXPECT_EQ(h.mapper, 210);
  EXPECT_EQ(h.submapper, 1);
  EXPECT_EQ(h.vertical, 1);

  ASSERT_TRUE(cyc_media_parse_ines_header(bandai.bytes.data(), bandai.bytes.size(), &h));
  EXPECT_EQ(h.mapper, 159);
  EXPECT_EQ(h.prg_nvram_size, 128u);
  EXPECT_EQ(h.battery, 1);

  ASSERT_TRUE(cyc_media_parse_ines_header(fourscr.bytes.data(), fourscr.bytes.size(), &h));
  EXPECT_EQ(h.four_screen, 0);
  EXPECT_EQ(h.prg_nvram_size, 8192u);

  ASSERT_TRUE(cyc_media_parse_ines_header(other.bytes.data(), other.bytes.size(), &h));
  EXPECT_EQ(h.mapper, 2);
  EXPECT_EQ(h.four_screen, 1);
}

TEST(HeaderDb, NoRowFixesAndKeptHeaderRam) {
  CycRomHeader h;
  ScopedDb db({});
  // Mapper 78 with four-screen on iNES means the Jaleco JF-16 wiring (submapper 3).
  InesImage jf16 = InesImage::make(78, 8, 8, 0x08);
  ASSERT_TRUE(cyc_media_parse_ines_header(jf16.bytes.data(), jf16.bytes.size(), &h));
  EXPECT_EQ(h.submapper, 3);
  EXPECT_EQ(h.four_screen, 0);
  // Taito X1-017 without RAM gets 5,120 bytes; Namco 175/340 without a row gets a submapper.
  InesImage x1 = InesImage::make_nes2(82, 0, 8, 16, 0, 0, 0, 131072, 131072);
  ASSERT_TRUE(cyc_media_parse_ines_header(x1.bytes.data(), x1.bytes.size(), &h));
  EXPECT_EQ(h.prg_ram_size, 5120u);
  InesImage n175 = InesImage::make(210, 8, 16, 0x02);
  ASSERT_TRUE(cyc_media_parse_ines_header(n175.bytes.data(), n175.bytes.size(), &h));
  EXPECT_EQ(h.submapper, 1);

  // A row that would change the RAM of an MMC3 whose header states it (byte 8) is overridden.
  InesImage mmc3 = InesImage::make(4, 8, 16, 0, 2);
  ScopedDb db2({row(dump_crc(mmc3, 262144), 4, 4, 0, 0, 1, 0, 32768, 0, 131072, 131072)});
  ASSERT_TRUE(cyc_media_parse_ines_header(mmc3.bytes.data(), mmc3.bytes.size(), &h));
  EXPECT_EQ(h.prg_ram_size, 16384u);
  EXPECT_EQ(h.prg_nvram_size, 0u);
  EXPECT_EQ(h.battery, 0);
}

// The repair gives a header the CHR size of a known dump that fills the file.
// A file whose length already fits its header needs none: a row asks for
// another length, so no row could match it.
TEST(HeaderDb, ChrSizeRepair) {
  // CNROM, 32 KB of PRG ROM with 16 KB of CHR ROM behind it.
  auto dump = [](uint8_t header_chr8, uint8_t flags6 = 0) {
    InesImage img = InesImage::make(3, 2, 2, flags6);
    img.bytes[5] = header_chr8;
    return img;
  };
  // The CRC of every byte after the header (and the trainer), as the parse takes it.
  auto crc_after = [](const InesImage& img, size_t offset) {
    return cyc_crc32(img.bytes.data() + offset, img.bytes.size() - offset);
  };
  InesImage trainer = dump(1, 0x04);
  trainer.bytes.insert(trainer.bytes.begin() + 16, 512, 0x55);
  InesImage nes2 = InesImage::make_nes2(3, 0, 2, 1, 0, 0, 0, 32768, 16384);
  InesImage prg_only = InesImage::make(3, 2, 0);
  prg_only.bytes[5] = 1;  // its header says 8 KB of CHR ROM that the file does not hold
  const struct {
    const char* what;
    InesImage img;
    size_t offset;        // where the dump starts in the file
    uint32_t row_chr;     // the row's CHR size
    bool parses;
    uint32_t chr;         // the CHR size the parse gives
  } cases[] = {
      {"header 8 KB, file 16 KB: repaired", dump(1), 16, 16384, true, 16384},
      {"behind a trainer: not repaired", trainer, 528, 16384, true, 8192},
      {"NES 2.0: not repaired", nes2, 16, 16384, true, 8192},
      {"header without CHR ROM: not repaired", dump(0), 16, 16384, true, 0},
      {"row without CHR ROM: not repaired, and the file is short", prg_only, 16, 0, false, 8192},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedDb db({row(crc_after(c.img, c.offset), 3, 3, 0, 0, 0, 0, 0, 0, 32768, c.row_chr)});
    CycRomHeader h{};
    EXPECT_EQ(cyc_media_parse_ines_header(c.img.bytes.data(), c.img.bytes.size(), &h), c.parses);
    EXPECT_EQ(h.chr_rom_size, c.chr);
  }

  // A file one byte short with no matching row is refused.
  CycRomHeader h;
  InesImage shortimg = InesImage::make(3, 2, 1);
  shortimg.bytes.pop_back();
  EXPECT_FALSE(cyc_media_parse_ines_header(shortimg.bytes.data(), shortimg.bytes.size(), &h));
}
