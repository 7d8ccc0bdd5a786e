// The disk store: load, the drive's byte store, insert and eject, side
// replacement, and the "FDSM" payload.
#include <gtest/gtest.h>

#include <vector>

#include "cart/cart.h"
#include "disk_builder.h"

namespace {

// Two sides, each with one small file of different bytes.
std::vector<uint8_t> two_sides() {
  DiskSide a, b;
  a.files.push_back({0, 0x6000, 0, {1, 2, 3}});
  b.files.push_back({0, 0x6000, 0, {4, 5}});
  return build_disk({a, b});
}

// ASSERT_TRUE inside a void helper returns only from the helper, so the calling test carries on
// after a failed load. The BIOS is 8,192 zero bytes, a size the loader accepts; 8,191 is refused
// below.
void load(const std::vector<uint8_t>& image, int32_t boot_side = 0, uint8_t write_protect = 0) {
  CycFdsOptions o;
  cyc_fds_options_init(&o);
  o.boot_side = boot_side;
  o.write_protect = write_protect;
  const std::vector<uint8_t> bios(8192, 0);
  ASSERT_TRUE(cyc_cart_load_fds(bios.data(), bios.size(), image.data(), image.size(), &o));
}

std::vector<char> g_events;
// Packs the kind and the side into one char by adding them, so the recorded events can be compared
// as a list of chars.
void record_event(char kind, int32_t side) { g_events.push_back(static_cast<char>(kind + side)); }

TEST(DiskStore, LoadBootSideAndCartridgeRecord) {
  const std::vector<uint8_t> image = two_sides();
  // Boot side -1 leaves the drive empty. So does 2, which is past the two sides, and it reads back
  // as -1.
  for (int32_t boot : {-1, 0, 1, 2}) {
    load(image, boot);
    EXPECT_EQ(cyc_fds_inserted_side(), boot == 2 ? -1 : boot);
  }
  EXPECT_EQ(cyc_fds_side_count(), 2u);
  EXPECT_TRUE(cyc_fds_is_active());
  EXPECT_EQ(cyc_cart.prg_banks, 2u);
  EXPECT_EQ(cyc_cart.wram_size, 32768u);
  EXPECT_EQ(cyc_cart.chr_size, 8192u);
  const std::vector<uint8_t> bad_bios(8191, 0);
  // A BIOS one byte short of 8,192 is refused, as is a 100-byte image that matches no format.
  EXPECT_FALSE(cyc_cart_load_fds(bad_bios.data(), bad_bios.size(), image.data(), image.size(), nullptr));
  const std::vector<uint8_t> junk(100, 0x33);
  const std::vector<uint8_t> bios(8192, 0);
  EXPECT_FALSE(cyc_cart_load_fds(bios.data(), bios.size(), junk.data(), junk.size(), nullptr));
  EXPECT_EQ(cyc_fds_side_count(), 2u) << "a refused image leaves the store as it was";
}

TEST(DiskStore, WriteByteBookkeeping) {
  load(two_sides());
  uint16_t flags = 0;
  const uint64_t hash0 = cyc_fds_state_hash(0);
  // Writing the value already on the track sets flag 0x20 and opens a run. It counts no written
  // byte or change and leaves the hash unchanged.
  cyc_fds_store_write_byte(10, 0, &flags);  // same value as on the track
  EXPECT_EQ(flags, 0x20);
  EXPECT_EQ(cyc_fds_bytes_written(), 0u);
  EXPECT_EQ(cyc_fds_change_count(), 0u);
  EXPECT_EQ(cyc_fds_state_hash(0), hash0);
  EXPECT_EQ(cyc_fds_disk().run_stored, 1u);
  // A differing byte raises the written and change counters and changes the hash. The open run now
  // holds 2 stored bytes, 1 of them changed.
  cyc_fds_store_write_byte(11, 0x5A, &flags);
  EXPECT_EQ(cyc_fds_bytes_written(), 1u);
  EXPECT_EQ(cyc_fds_change_count(), 1u);
  EXPECT_NE(cyc_fds_state_hash(0), hash0);
  EXPECT_EQ(cyc_fds_disk().run_stored, 2u);
  EXPECT_EQ(cyc_fds_disk().run_changed, 1u);
  cyc_fds_close_write_run();
  EXPECT_EQ(cyc_fds_disk().run_open, 0);
  flags = 0;
  uint32_t length = 0;
  cyc_fds_side_data(0, &length);
  // Offset length is one past the last track byte, so nothing is stored and no flag is set.
  cyc_fds_store_write_byte(length, 1, &flags);
  EXPECT_EQ(flags, 0) << "beyond the track";

  // With write-protect 1, the write stores nothing and sets no flags.
  load(two_sides(), 0, 1);
  flags = 0;
  cyc_fds_store_write_byte(11, 0x5A, &flags);
  EXPECT_EQ(flags, 0) << "write-protected";
  EXPECT_EQ(cyc_fds_bytes_written(), 0u);
}

TEST(DiskStore, InsertAndEjectLevels) {
  load(two_sides());
  g_events.clear();
  cyc_disk_event_hook = record_event;
  // The load inserted side 0, so a second insert fails until something ejects.
  EXPECT_FALSE(cyc_fds_insert(1)) << "the drive is occupied";
  EXPECT_TRUE(cyc_fds_hle_eject(2));
  EXPECT_FALSE(cyc_fds_eject()) << "empty drive";
  // Side 2 does not exist on a two-sided disk.
  EXPECT_FALSE(cyc_fds_insert(2));
  EXPECT_TRUE(cyc_fds_hle_insert(1, 2));
  EXPECT_TRUE(cyc_fds_eject());
  EXPECT_TRUE(cyc_fds_insert(0));
  cyc_disk_event_hook = nullptr;
  // The hle_ calls succeed without reaching the hook, and failed calls add nothing. That leaves
  // eject() and insert(0) as the two events.
  EXPECT_EQ(g_events, (std::vector<char>{'E', 'I'})) << "only the user level calls the hook";
  EXPECT_EQ(cyc_fds_inserted_side(), 0);
}

TEST(DiskStore, SetSideData) {
  // Boot side -1, so no side is inserted while side data is replaced.
  load(two_sides(), -1);
  uint32_t length = 0;
  const uint8_t* side = cyc_fds_side_data(1, &length);
  std::vector<uint8_t> copy(side, side + length);
  const uint64_t hash0 = cyc_fds_state_hash(0);
  // Putting the same bytes back counts no change, but the hash still differs.
  ASSERT_TRUE(cyc_fds_set_side_data(1, copy.data(), length));
  EXPECT_EQ(cyc_fds_change_count(), 0u);
  EXPECT_NE(cyc_fds_state_hash(0), hash0) << "the side's CRC is mixed in even when nothing changed";
  copy.push_back(9);
  ASSERT_TRUE(cyc_fds_set_side_data(1, copy.data(), static_cast<uint32_t>(copy.size())));
  // A side one byte longer raises the count by 2, one for the resize and one for the changed
  // content.
  EXPECT_EQ(cyc_fds_change_count(), 2u) << "resized and changed";
  cyc_fds_side_data(1, &length);
  EXPECT_EQ(length, copy.size());
  // Side 2 is out of range, and a null pointer or a zero length is refused.
  EXPECT_FALSE(cyc_fds_set_side_data(2, copy.data(), 4));
  EXPECT_FALSE(cyc_fds_set_side_data(0, nullptr, 4));
  EXPECT_FALSE(cyc_fds_set_side_data(0, copy.data(), 0));
}

TEST(DiskStore, FdsmRoundTripAndRefusals) {
  load(two_sides());
  uint16_t flags = 0;
  cyc_fds_store_write_byte(20, 0x77, &flags);
  // A size query with a null buffer, then the real write; both must report the same length.
  std::vector<uint8_t> payload(cyc_fds_sides_serialize(nullptr, 0));
  ASSERT_EQ(cyc_fds_sides_serialize(payload.data(), payload.size()), payload.size());
  const uint64_t hash = cyc_fds_state_hash(0);

  // A fresh load of the same image takes it back whole.
  load(two_sides());
  // With false, the payload is only checked against the loaded image; true applies it.
  EXPECT_TRUE(cyc_fds_sides_deserialize(payload.data(), payload.size(), false));
  EXPECT_NE(cyc_fds_state_hash(0), hash) << "checking alone changes nothing";
  ASSERT_TRUE(cyc_fds_sides_deserialize(payload.data(), payload.size(), true));
  EXPECT_EQ(cyc_fds_state_hash(0), hash);
  EXPECT_EQ(cyc_fds_change_count(), 1u) << "a loaded payload counts as one change";
  EXPECT_EQ(cyc_fds_bytes_written(), 1u);
  uint32_t length = 0;
  EXPECT_EQ(cyc_fds_side_data(0, &length)[20], 0x77);
  // Applying the same payload a second time leaves the change count at 1.
  ASSERT_TRUE(cyc_fds_sides_deserialize(payload.data(), payload.size(), true));
  EXPECT_EQ(cyc_fds_change_count(), 1u) << "the sides already in the store: no change";

  // Refusals leave every side untouched.
  std::vector<uint8_t> trailing = payload;
  trailing.push_back(0);
  std::vector<uint8_t> other_options = payload;
  // Each copy alters one byte or the length, and the loop below checks that none is accepted or
  // changes side 0 or the count.
  other_options[13] = 1;
  std::vector<uint8_t> bad_inserted = payload;
  bad_inserted[24] = 2;
  std::vector<uint8_t> bad_crc = payload;
  bad_crc[96 + 4] ^= 1;
  std::vector<uint8_t> truncated(payload.begin(), payload.end() - 1);
  // A payload whose second side is bad must not replace the first one.
  std::vector<uint8_t> second_bad = payload;
  // The indexing treats side records as starting at 96, each with a 12-byte head: the CRC at +4
  // and a 3-byte little-endian length at +8 to +10, then the data. The second record's head
  // therefore starts at 96 + 12 + first_length.
  const uint32_t first_length = payload[96 + 8] | payload[96 + 9] << 8 | payload[96 + 10] << 16;
  // Sets side 0's byte 20 to 0x11 in the payload. If the first side were applied before the second
  // side's CRC check failed, byte 20 would no longer read 0x77.
  second_bad[96 + 12 + 20] = 0x11;
  second_bad[96 + 12 + first_length + 4] ^= 1;  // the second side's as-loaded CRC
  for (const auto* p : {&trailing, &other_options, &bad_inserted, &bad_crc, &truncated, &second_bad}) {
    EXPECT_FALSE(cyc_fds_sides_deserialize(p->data(), p->size(), true));
    EXPECT_EQ(cyc_fds_side_data(0, &length)[20], 0x77);
    EXPECT_EQ(cyc_fds_change_count(), 1u);
  }
  // Two empty sides are a different image, so even the check-only call refuses the payload.
  load(build_disk({DiskSide{}, DiskSide{}}));
  EXPECT_FALSE(cyc_fds_sides_deserialize(payload.data(), payload.size(), false)) << "another image";
}

}  // namespace
