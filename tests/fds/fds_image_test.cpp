// Disk image layouts and raw side tracks.
#include <gtest/gtest.h>

#include <vector>

#include "disk_builder.h"

namespace {

// One side with the four blocks of the worked example: file size 1,000.
std::vector<uint8_t> worked_example() {
  // The one file is a 1,000-byte run of 0x11 loaded at 0x6000; build_disk puts 16 bytes before the
  // 65,500-byte side, which gives the 65,516 bytes checked below.
  DiskSide side;
  side.files.push_back({0, 0x6000, 0, std::vector<uint8_t>(1000, 0x11)});
  return build_disk({side});
}

// Probes the image, then asks the track builder for the length only: a null buffer of size 0 makes
// it measure without writing. A failed probe is recorded as a test failure, but the build is still
// called.
uint64_t track_length(const std::vector<uint8_t>& image, bool strict, uint32_t side = 0, uint32_t mode = 0) {
  CycDiskLayout layout;
  EXPECT_TRUE(cyc_media_probe_disk_image(image.data(), image.size(), mode, &layout));
  return cyc_fds_build_side_track(&layout, side, strict, false, nullptr, 0);
}

TEST(DiskImage, ProbeTable) {
  const std::vector<uint8_t> one = build_disk({DiskSide{}}, DiskFormat::headerless);
  std::vector<uint8_t> two = build_disk({DiskSide{}, DiskSide{}}, DiskFormat::headerless);
  std::vector<uint8_t> two_plus = two;
  two_plus.push_back(0);
  std::vector<uint8_t> short_side(one.begin(), one.end() - 1);
  std::vector<uint8_t> fwnes_over = build_disk({DiskSide{}});
  // Header byte 4 holds the side count. Claiming 3 sides over one side's data is still accepted,
  // with side_count 3 and size_mismatch 1.
  fwnes_over[4] = 3;
  const std::vector<uint8_t> qd = build_disk({DiskSide{}, DiskSide{}}, DiskFormat::qd);
  const std::vector<uint8_t> fwnes = build_disk({DiskSide{}});
  const std::vector<uint8_t> junk(70000, 0x55);
  struct Row {
    const char* name;
    const std::vector<uint8_t>* image;
    uint32_t mode;
    bool ok;
    uint32_t status, format, sides, mismatch, side_size;
  };
  // Format codes in the table are 0 unrecognised, 1 fwNES, 2 headerless and 3 qd. One byte over
  // two headerless sides is still accepted, with size_mismatch 2. One byte short of a side is
  // refused with status 2 and no sides.
  const Row rows[] = {
      {"headerless 2 sides", &two, 0, true, 0, 2, 2, 0, 65500},
      {"headerless 2 sides + 1", &two_plus, 0, true, 0, 2, 2, 2, 65500},
      {"headerless 65,499", &short_side, 0, false, 2, 2, 0, 2, 65500},
      {"fwNES count beyond data", &fwnes_over, 0, true, 0, 1, 3, 1, 65500},
      {"qd detected", &qd, 0, true, 0, 3, 2, 0, 65536},
      {"qd forced over fwNES", &fwnes, 3, false, 2, 3, 0, 2, 65536},
      {"unrecognised", &junk, 0, false, 1, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CycDiskLayout layout;
    EXPECT_EQ(cyc_media_probe_disk_image(r.image->data(), r.image->size(), r.mode, &layout), r.ok);
    EXPECT_EQ(layout.status, r.status);
    EXPECT_EQ(layout.format, r.format);
    EXPECT_EQ(layout.side_count, r.sides);
    EXPECT_EQ(layout.size_mismatch, r.mismatch);
    EXPECT_EQ(layout.side_size, r.side_size);
  }
  CycDiskLayout layout;
  // A null image with a non-zero size is refused as unrecognised (status 1). A zero size is
  // refused even when mode 3 forces the format.
  EXPECT_FALSE(cyc_media_probe_disk_image(nullptr, 10, 0, &layout));
  EXPECT_EQ(layout.status, 1u);
  EXPECT_FALSE(cyc_media_probe_disk_image(junk.data(), 0, 3, &layout));
}

TEST(DiskImage, WorkedTrackSizesAndBytes) {
  const std::vector<uint8_t> image = worked_example();
  ASSERT_EQ(image.size(), 65516u);
  EXPECT_EQ(track_length(image, false), 65500u);
  // Non-strict, the track is just the 65,500 side bytes. Strict gives 69,538 = 3,537 + 65,500 + 4
  // × 125 + 1. The unparsable case below is 3,537 + 1 + 65,500, and here each of the four blocks
  // adds 125.
  EXPECT_EQ(track_length(image, true), 69538u);

  CycDiskLayout layout;
  ASSERT_TRUE(cyc_media_probe_disk_image(image.data(), image.size(), 0, &layout));
  std::vector<uint8_t> track(65500);
  ASSERT_EQ(cyc_fds_build_side_track(&layout, 0, false, false, track.data(), track.size()), 65500u);
  // Even the non-strict buffer begins with 3,537 zero bytes, then the 0x80 mark, then the
  // disk-info block's first byte, 0x01.
  for (int i = 0; i < 3537; i++) ASSERT_EQ(track[i], 0) << i;
  EXPECT_EQ(track[3537], 0x80);
  EXPECT_EQ(track[3538], 0x01);
  // The file-count block follows the disk-info block and its gap.
  const size_t count_mark = 3537 + 56 + 125;
  // From the mark at 3,537 come the 56 disk-info bytes, 2 CRC bytes and a 122-byte gap. Since 1 +
  // 56 + 2 + 122 = 181 = 56 + 125, the next mark lands at 3,718.
  ASSERT_EQ(track[count_mark], 0x80);
  EXPECT_EQ(track[count_mark + 1], 0x02);
  // The count block is its code 0x02 and a count of one file; the next two bytes are its CRC as
  // this builder computes it.
  EXPECT_EQ(track[count_mark + 2], 0x01);
  EXPECT_EQ(track[count_mark + 3], 0xD5);
  EXPECT_EQ(track[count_mark + 4], 0x2E);
  // The same, measured and built by the second builder, with mesen CRC bytes.
  std::vector<uint8_t> mesen(cyc_media_build_side_track(&layout, 0, false, true, nullptr, 0));
  cyc_media_build_side_track(&layout, 0, false, true, mesen.data(), mesen.size());
  // Only the CRC bytes are checked here; count_mark still indexes the count block, so this builder
  // places the blocks where the first one does.
  EXPECT_EQ(mesen[count_mark + 3], 0x4D);
  EXPECT_EQ(mesen[count_mark + 4], 0x62);
  // 3,537 + 1 + 56 is the first CRC byte after the disk-info block.
  EXPECT_EQ(mesen[3537 + 1 + 56], 0x4D);
}

TEST(DiskImage, UnparsableSidesAndOverlongFiles) {
  std::vector<uint8_t> image = build_disk({DiskSide{}});
  image[16] = 0x07;  // not a block code
  // With the first side byte not a block code, the non-strict length is unchanged. Strict writes
  // the lead-in, one mark and the whole 65,500-byte side raw.
  EXPECT_EQ(track_length(image, false), 65500u);
  EXPECT_EQ(track_length(image, true), 3537u + 1 + 65500u);
  CycDiskLayout layout;
  ASSERT_TRUE(cyc_media_probe_disk_image(image.data(), image.size(), 0, &layout));
  std::vector<uint8_t> track(3537 + 1 + 65500);
  cyc_fds_build_side_track(&layout, 0, true, false, track.data(), track.size());
  EXPECT_EQ(track[3537], 0x80);
  EXPECT_EQ(track[3538], 0x07) << "the whole side follows the mark";

  // A file whose size runs past the side: dropped in strict mode, written in
  // mesen mode when the image (here the next side) has the bytes.
  DiskSide big;
  big.files.push_back({0, 0x6000, 0, std::vector<uint8_t>(100, 1)});
  std::vector<uint8_t> two = build_disk({big, big});
  // The file-size field sits after the 16 header bytes, the 56-byte disk-info block and the 2-byte
  // count block, 13 bytes into the file-header block. Both bytes set to 0xFF make it 65,535.
  const size_t size_at = 16 + 56 + 2 + 13;
  two[size_at] = 0xFF;
  two[size_at + 1] = 0xFF;  // 65,535 bytes
  const uint64_t strict = track_length(two, true);
  const uint64_t loose = track_length(two, false);
  // The data block is 65,536 bytes: its code byte plus 65,535 bytes that read on into the second
  // side. Each of the four blocks adds 125.
  EXPECT_EQ(loose, 3537u + 56 + 2 + 16 + 65536 + 4 * 125);
  ASSERT_TRUE(cyc_media_probe_disk_image(two.data(), two.size(), 0, &layout));
  std::vector<uint8_t> st(strict);
  cyc_fds_build_side_track(&layout, 0, true, false, st.data(), st.size());
  // Strict drops the file's data block, and the track comes to 65,500 bytes.
  EXPECT_EQ(st.size(), 65500u) << "blocks 1-3 and the zero fill, no trailing mark";
  // Where the data block's mark would sit, after three blocks with their 125-byte overheads, there
  // is only fill.
  EXPECT_EQ(st[3537 + 3 * 125 + 56 + 2 + 16], 0);
}

TEST(DiskImage, QdSidesCarryTheirOwnCrc) {
  DiskSide side;
  side.files.push_back({0, 0x6000, 0, {1, 2, 3}});
  const std::vector<uint8_t> image = build_disk({side}, DiskFormat::qd);
  CycDiskLayout layout;
  ASSERT_TRUE(cyc_media_probe_disk_image(image.data(), image.size(), 0, &layout));
  // The side starts at image byte 0, and its stored CRC bytes are copied into the track rather
  // than computed.
  ASSERT_EQ(layout.format, 3u);
  std::vector<uint8_t> track(cyc_fds_build_side_track(&layout, 0, true, false, nullptr, 0));
  cyc_fds_build_side_track(&layout, 0, true, false, track.data(), track.size());
  // The disk-info block with its stored CRC bytes, then the gap.
  EXPECT_EQ(track[3537], 0x80);
  EXPECT_EQ(std::vector<uint8_t>(track.begin() + 3538, track.begin() + 3538 + 58),
            std::vector<uint8_t>(image.begin(), image.begin() + 58));
  // The 58 bytes are the 56-byte block and its two stored CRC bytes. The 122-byte gap then leads
  // to the next mark.
  EXPECT_EQ(track[3538 + 58], 0);
  EXPECT_EQ(track[3538 + 58 + 122], 0x80);
}

}  // namespace
