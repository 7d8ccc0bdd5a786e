// IPS patches: applying them, encoding the flat disk image, and importing a
// Mesen disk save at start-up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "../driver/run_program.h"
#include "disk_builder.h"
#include "runtime/fds_ips.h"

namespace {

// Copies the characters byte for byte. The patches below are built with explicit lengths so that
// their embedded zero bytes survive.
std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Calls the applier twice: first with no destination to learn the output size, then into a buffer
// of that size, checking that both passes report the same size. A failed first pass returns an
// empty vector with *ok false.
std::vector<uint8_t> apply(const std::vector<uint8_t>& patch, const std::vector<uint8_t>& source, bool* ok) {
  size_t size = 0;
  *ok = cyc_media_apply_ips(patch.data(), patch.size(), source.data(), source.size(), nullptr, 0, &size);
  if (!*ok) return {};
  // At least one byte, so data() points at storage even for an empty result; the resize below
  // trims back to the reported size.
  std::vector<uint8_t> out(std::max<size_t>(size, 1));
  size_t again = 0;
  *ok = cyc_media_apply_ips(patch.data(), patch.size(), source.data(), source.size(), out.data(), out.size(), &again);
  EXPECT_EQ(again, size);
  out.resize(size);
  return out;
}

TEST(Ips, ApplyTable) {
  const std::vector<uint8_t> source(65500, 0x11);
  struct Row {
    const char* name;
    std::string patch;
    bool ok;
    size_t length;
  };
  // Records are a 3-byte big-endian offset, a 2-byte size and that many bytes. Size 0 instead
  // gives a run: a 2-byte count and one byte. Three bytes after EOF truncate the output, so
  // 0x000064 gives 100. A record at 0x011170 = 70,000 with 10 bytes grows the output to 70,010. A
  // missing EOF, a record longer than the patch, a wrong magic or a bare PATCH is refused.
  const Row rows[] = {
      {"empty patch", std::string("PATCHEOF"), true, 65500},
      {"inside", std::string("PATCH\0\0\x10\0\x02\xAA\xBB", 12) + "EOF", true, 65500},
      {"past the end", std::string("PATCH\x01\x11\x70\0\x0A", 10) + std::string(10, '\x22') + "EOF", true, 70010},
      {"run record", std::string("PATCH\0\0\0\0\0\x01\x2C\x33", 13) + "EOF", true, 65500},
      {"truncated to 100", std::string("PATCHEOF\0\0\x64", 11), true, 100},
      {"no EOF", std::string("PATCH\0\0\x10\0\x01\xAA", 11), false, 0},
      {"record past the patch", std::string("PATCH\0\0\x10\0\x09\xAA", 11) + "EOF", false, 0},
      {"not a patch", std::string("PATCX") + "EOF", false, 0},
      {"too short", std::string("PATCH"), false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    bool ok = false;
    const std::vector<uint8_t> out = apply(bytes(r.patch), source, &ok);
    EXPECT_EQ(ok, r.ok);
    if (ok) {
      EXPECT_EQ(out.size(), r.length);
    }
  }
  bool ok = false;
  std::vector<uint8_t> out = apply(bytes(std::string("PATCH\x01\x11\x70\0\x0A", 10) + std::string(10, '\x22') + "EOF"),
                                   source, &ok);
  ASSERT_TRUE(ok);
  // Bytes between the old end, 65,500, and the record at 70,000 read as zero.
  EXPECT_EQ(out[65500], 0) << "the gap is zero-filled";
  EXPECT_EQ(out[70000], 0x22);
  // The run of 0x012C = 300 bytes of 0x33 at offset 0 covers bytes 0 to 299 and nothing more.
  out = apply(bytes(std::string("PATCH\0\0\0\0\0\x01\x2C\x33", 13) + "EOF"), source, &ok);
  EXPECT_EQ(out[299], 0x33);
  EXPECT_EQ(out[300], 0x11);
  // A destination that is too small is refused.
  const std::vector<uint8_t> grow = bytes(std::string("PATCH\x01\x11\x70\0\x01\x22", 11) + "EOF");
  std::vector<uint8_t> small(65500);
  size_t size = 0;
  // The record needs a 70,001-byte output, so the apply into a 65,500-byte destination returns
  // false.
  EXPECT_FALSE(cyc_media_apply_ips(grow.data(), grow.size(), source.data(), source.size(), small.data(), small.size(),
                                   &size));
}

// The bytes a patch's own records write past a point: not the zero gap before
// them, each byte once, none past a truncation.
TEST(Ips, BytesFromCountsOnlyThePatchsOwnBytes) {
  struct Row {
    const char* name;
    std::string patch;
    uint64_t from;
    uint64_t count;
  };
  // Each row counts the bytes that records write at or past `from`, with the third argument fixed
  // at 65,516. Straddling: 4 bytes at 0x00FFEA = 65,514 reach 65,517, so only 65,516 and 65,517
  // count. Overlapping: 70,000-70,003 and 70,002-70,005 join into 6 bytes. Truncation to 0x011175
  // = 70,005 leaves 70,000-70,004, so 5.
  const Row rows[] = {
      {"ten bytes at 70,000", std::string("PATCH\x01\x11\x70\0\x0A", 10) + std::string(10, '\x22') + "EOF", 65516, 10},
      {"straddling the end", std::string("PATCH\0\xFF\xEA\0\x04", 10) + "abcd" + "EOF", 65516, 2},
      {"inside only", std::string("PATCH\0\0\x10\0\x02\xAA\xBB", 12) + "EOF", 65516, 0},
      {"run of 300 past", std::string("PATCH\x01\x11\x70\0\0\x01\x2C\x33", 13) + "EOF", 65516, 300},
      {"overlapping records once",
       std::string("PATCH\x01\x11\x70\0\x04", 10) + "abcd" + std::string("\x01\x11\x72\0\x04", 5) + "efgh" + "EOF",
       65516, 6},
      {"truncated at 70,005", std::string("PATCH\x01\x11\x70\0\x0A", 10) + std::string(10, '\x22') +
                                  std::string("EOF\x01\x11\x75", 6),
       65516, 5},
      {"not a patch", std::string("PATCX") + "EOF", 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::vector<uint8_t> patch = bytes(r.patch);
    EXPECT_EQ(cyc_ips_bytes_from(patch.data(), patch.size(), 65516, r.from), r.count);
  }
}

TEST(Ips, EncodeRecordsAndRoundTrips) {
  std::vector<uint8_t> original(70000, 0);
  // Byte i is i × 2 mod 256, which is always even. The odd 0xEF below therefore never matches, so
  // the run record covers all 300 bytes.
  for (size_t i = 0; i < original.size(); i++) original[i] = static_cast<uint8_t>(i * 2);
  std::vector<uint8_t> same = original;
  // With no differences, the patch is just the magic and EOF.
  EXPECT_EQ(cyc_ips_encode(original.data(), original.size(), same.data(), same.size()), bytes("PATCHEOF"));

  std::vector<uint8_t> one = original;
  one[500] ^= 0xFF;
  EXPECT_EQ(cyc_ips_encode(original.data(), original.size(), one.data(), one.size()),
            bytes(std::string("PATCH\0\x01\xF4\0\x01", 10) + char(one[500]) + "EOF"));

  std::vector<uint8_t> run = original;
  for (int i = 1000; i < 1300; i++) run[i] = 0xEF;  // none of these equals the original's byte
  for (int i = 1000; i < 1300; i++) ASSERT_NE(original[i], 0xEF) << i;
  EXPECT_EQ(cyc_ips_encode(original.data(), original.size(), run.data(), run.size()),
            bytes(std::string("PATCH\0\x03\xE8\0\0\x01\x2C\xEF", 13) + "EOF"));

  // Mixed changes, a literal with a long repeat inside, a change at the end.
  std::vector<uint8_t> mixed = original;
  for (int i = 2000; i < 2010; i++) mixed[i] = static_cast<uint8_t>(i);
  for (int i = 2010; i < 2040; i++) mixed[i] = 0x5A;
  mixed.back() ^= 1;
  mixed.push_back(7);  // longer than the original
  const std::vector<uint8_t> patch = cyc_ips_encode(original.data(), original.size(), mixed.data(), mixed.size());
  bool ok = false;
  // Only the round trip is checked, so any split into literal and run records passes. The extra
  // trailing byte must be carried too.
  EXPECT_EQ(apply(patch, original, &ok), mixed);
  EXPECT_TRUE(ok);
}

TEST(Ips, ARecordAtTheEofOffsetIsNotReadAsTheEnd) {
  // As a 3-byte offset, 0x454F46 has the same bytes as the EOF marker, so the applier must read a
  // record there as a record. The image is long enough to hold changes at that offset and past it.
  const size_t eof = 0x454F46;
  std::vector<uint8_t> original(eof + 100, 1);
  std::vector<uint8_t> changed = original;
  changed[eof] = 9;
  changed[eof + 50] = 9;
  const std::vector<uint8_t> patch = cyc_ips_encode(original.data(), original.size(), changed.data(), changed.size());
  bool ok = false;
  EXPECT_EQ(apply(patch, original, &ok), changed);
  EXPECT_TRUE(ok);
}

TEST(Ips, FlatImageOfTheLoadedDisk) {
  // A one-sided disk holding the boot program. The loader accepts the 8,192 zero bytes as the
  // BIOS.
  const std::vector<uint8_t> image = build_disk(boot_disk(read_binary(fds_file("boot.bin"))));
  const std::vector<uint8_t> bios(8192, 0);
  // Profiles 0 and 2 must both flatten back to the exact image bytes when nothing has been
  // written.
  for (uint32_t profile : {0u, 2u}) {
    CycFdsOptions o;
    cyc_fds_options_init(&o);
    o.profile = profile;
    ASSERT_TRUE(cyc_cart_load_fds(bios.data(), bios.size(), image.data(), image.size(), &o));
    std::vector<uint8_t> flat;
    EXPECT_TRUE(cyc_fds_flat_image(true, &flat));
    EXPECT_EQ(flat, image) << "an unchanged disk flattens to its image";
  }
}

TEST(Ips, ImportAMesenSaveAtStartUp) {
  Scratch scratch;
  const std::string& d = scratch.path;
  std::vector<uint8_t> image = build_disk(boot_disk(read_binary(fds_file("boot.bin"))));
  write_binary(d + "/g.fds", image);
  // The data file's byte ($6800) becomes $55 in the save.
  std::vector<uint8_t> saved = image;
  const uint8_t block[] = {0x04, 0x77};
  // The first place where 0x04 is followed by 0x77 is taken as the file's byte; at[1] is that
  // byte.
  const auto at = std::search(saved.begin(), saved.end(), std::begin(block), std::end(block));
  ASSERT_NE(at, saved.end());
  at[1] = 0x55;
  // The patch is the difference between the image and the edited copy, so importing it at start-up
  // must reproduce the edit.
  write_binary(d + "/g.ips", cyc_ips_encode(image.data(), image.size(), saved.data(), saved.size()));
  const std::string cyc = binary_path("cyc_interp");
  ProgramResult r = run_program(cyc, {d + "/g.fds", "--fds-bios", fds_file("standin_bios.bin"), "--fds-import-ips",
                                      d + "/g.ips", "--frames", "30", "--mem-out", d + "/mem.txt", "--mem-frame", "29"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("fds: Mesen save " + d + "/g.ips: 1 side from it\n"), std::string::npos) << r.out;
  // The frame-29 memory dump must show the edited 0x55 at $0301, after 0x42 at $0300.
  EXPECT_NE(read_whole(d + "/mem.txt").find("0300: 42 55"), std::string::npos);
  // A bare PATCH has no EOF and fails to apply, which the program reports with exit code 2.
  write_binary(d + "/bad.ips", bytes("PATCH"));
  r = run_program(cyc, {d + "/g.fds", "--fds-bios", fds_file("standin_bios.bin"), "--fds-import-ips", d + "/bad.ips",
                        "--frames", "1"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, d + "/bad.ips (--fds-import-ips) is not a Mesen disk save for this image\n");
  // A record far past the disk changes no side: taken, and said as not applied.
  const std::vector<uint8_t> far = {'P', 'A', 'T', 'C', 'H', 0x03, 0x0D, 0x40, 0x00, 0x04, 1, 2, 3, 4, 'E', 'O', 'F'};
  write_binary(d + "/far.ips", far);
  r = run_program(cyc, {d + "/g.fds", "--fds-bios", fds_file("standin_bios.bin"), "--fds-import-ips", d + "/far.ips",
                        "--frames", "1"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("fds: Mesen save " + d + "/far.ips: 0 sides from it\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("--fds-import-ips " + d + "/far.ips: 4 bytes of it lie past the disk's 1 side (from "
                       "offset 65516) and were not applied\n"),
            std::string::npos)
      << r.err;
  // One byte short gives 65,515 bytes, not a whole number of sides, and the import is refused with
  // exit code 2.
  write_binary(d + "/odd.fds", std::vector<uint8_t>(image.begin(), image.end() - 1));
  r = run_program(cyc, {d + "/odd.fds", "--fds-bios", fds_file("standin_bios.bin"), "--fds-import-ips", d + "/g.ips",
                        "--frames", "1"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("the image is not a whole number of sides (65515 bytes)"), std::string::npos) << r.err;
}

}  // namespace
