// Disk store: every side of the loaded disk as two raw tracks (the one the
// drive reads and writes, and the one as loaded), the side in the drive, and
// the bookkeeping of disk saves and save states (change counter, content
// hash, the drive's open write run).
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "cart/board.h"
#include "cart/cart.h"
#include "cart/fds.h"
#include "cart/le_bytes.h"
#include "core/digest.h"
#include "core/event_ring.h"
#include "core/hooks.h"

// Called with 'E' and 0 on a user eject and 'I' with the side on a user insert; cyc_fds_hle_eject
// and cyc_fds_hle_insert never call it.
CycDiskEventHook cyc_disk_event_hook = nullptr;

namespace {

CycFdsDisk g_disk = [] {
  CycFdsDisk d{};
  d.inserted_side = -1;
  return d;
}();

// The content hash XORs in a key and multiplies by this prime on each change, so it depends on the
// order of changes, not only on the final bytes.
constexpr uint64_t kFnvPrime = 0x100000001B3ull;
// The payload's fixed header: option bytes 0-15, then boot side, side count, inserted side, layout
// flag, hash, counters and the open write run up to byte 88; the rest is zero.
constexpr uint64_t kHeaderSize = 96;

// Null tracks are passed to free harmlessly, so a calloc'd array that is only partly built can be
// freed whole.
void free_sides(CycFdsSide* sides, uint32_t count) {
  if (!sides) return;
  for (uint32_t i = 0; i < count; i++) {
    std::free(sides[i].track);
    std::free(sides[i].loaded_track);
  }
  std::free(sides);
}

void clear_run_fields() {
  g_disk.run_open = 0;
  g_disk.run_side = 0;
  g_disk.run_start = g_disk.run_stored = g_disk.run_changed = 0;
  g_disk.block_state = g_disk.block_start = g_disk.block_crc_bytes = 0;
  g_disk.block_code = 0;
}

uint32_t track_crc(const uint8_t* bytes, uint32_t length) { return length ? cyc_crc32(bytes, length) : 0; }


// The 16 option bytes as the payload stores them.
void options_bytes(uint8_t* p) {
  // A payload is refused unless these bytes equal the live disk's, so a state only loads onto a
  // disk opened with the same options.
  std::memset(p, 0, 16);
  cyc_put_le32(p, g_disk.profile);
  cyc_put_le32(p + 4, g_disk.crc_mode);
  cyc_put_le32(p + 8, g_disk.write_at);
  p[12] = g_disk.crc_check;
  p[13] = g_disk.write_protect;
  p[14] = g_disk.qd_sides;
}

// On failure realloc leaves the old buffer, so the side keeps its bytes and length; the loaded
// copy is never resized.
bool resize_track(CycFdsSide& s, uint32_t length) {
  if (length == s.track_length) return true;
  auto* grown = static_cast<uint8_t*>(std::realloc(s.track, length));
  if (!grown) return false;
  s.track = grown;
  s.track_length = length;
  return true;
}

}  // namespace

const CycFdsDisk& cyc_fds_disk() { return g_disk; }

// Each side is built twice, first with no buffer to learn its length, then into the new buffers.
// An oversize track or failed allocation frees what was built and leaves the current disk as it
// was; only when every side succeeds is the old disk freed and replaced, zeroing hash, counters
// and the write run.
bool cyc_fds_load_image(const uint8_t* data, uint64_t size, const CycFdsOptions* options) {
  CycFdsOptions o;
  if (options) o = *options;
  else cyc_fds_options_init(&o);
  CycDiskLayout layout;
  if (!cyc_media_probe_disk_image(data, size, o.qd_sides ? 3 : 0, &layout)) return false;
  // A non-zero profile gives strict tracks, which never read past their own side and keep data
  // after the last block.
  const bool strict = o.profile != 0;
  const bool mesen_crc = o.crc_mode == 1;
  auto* sides = static_cast<CycFdsSide*>(std::calloc(layout.side_count, sizeof(CycFdsSide)));
  if (!sides) return false;
  for (uint32_t i = 0; i < layout.side_count; i++) {
    const uint64_t length = cyc_fds_build_side_track(&layout, i, strict, mesen_crc, nullptr, 0);
    const uint64_t alloc = length ? length : 1;
    if (length > CYC_FDS_MAX_TRACK) {
      free_sides(sides, layout.side_count);
      return false;
    }
    sides[i].track = static_cast<uint8_t*>(std::malloc(alloc));
    sides[i].loaded_track = static_cast<uint8_t*>(std::malloc(alloc));
    if (!sides[i].track || !sides[i].loaded_track ||
        cyc_fds_build_side_track(&layout, i, strict, mesen_crc, sides[i].track, length) != length) {
      free_sides(sides, layout.side_count);
      return false;
    }
    std::memcpy(sides[i].loaded_track, sides[i].track, length);
    sides[i].track_length = sides[i].loaded_length = static_cast<uint32_t>(length);
  }
  free_sides(g_disk.sides, g_disk.side_count);
  g_disk = CycFdsDisk{};
  g_disk.profile = o.profile;
  g_disk.crc_mode = o.crc_mode;
  g_disk.write_at = o.write_at;
  g_disk.crc_check = o.crc_check;
  g_disk.write_protect = o.write_protect;
  g_disk.qd_sides = o.qd_sides;
  g_disk.boot_side = o.boot_side;
  g_disk.sides = sides;
  g_disk.side_count = layout.side_count;
  g_disk.qd_layout = layout.format == 3;
  g_disk.inserted_side =
      o.boot_side >= 0 && static_cast<uint32_t>(o.boot_side) < layout.side_count ? o.boot_side : -1;
  return true;
}

bool cyc_fds_is_active() { return cyc_cart.board == CYC_BOARD_DISK; }
uint32_t cyc_fds_side_count() { return g_disk.side_count; }
int32_t cyc_fds_inserted_side() { return g_disk.inserted_side; }

const uint8_t* cyc_fds_side_data(uint32_t side, uint32_t* length) {
  if (side >= g_disk.side_count) return nullptr;
  *length = g_disk.sides[side].track_length;
  return g_disk.sides[side].track;
}

// The track as first built; state payloads are checked against its length and CRC.
const uint8_t* cyc_fds_side_original(uint32_t side, uint32_t* length) {
  if (side >= g_disk.side_count) return nullptr;
  *length = g_disk.sides[side].loaded_length;
  return g_disk.sides[side].loaded_track;
}

uint32_t cyc_fds_bytes_written() { return g_disk.bytes_written; }
uint64_t cyc_fds_change_count() { return g_disk.change_count; }

// Needs the disk board and an inserted side as well as the drive's motor flag.
bool cyc_fds_motor_on() {
  return cyc_fds_is_active() && g_disk.inserted_side >= 0 && cyc_fds_drive().motor_on;
}
bool cyc_fds_write_pending() { return cyc_fds_motor_on() && g_disk.run_open; }

// Refused for the inserted side while its motor runs. A resize and a content change each add 1 to
// change_count, so a new longer track adds 2; the hash takes the side and new CRC even when
// nothing changed. A shrunk inserted track pulls the head back to its last byte; length 0 is
// refused, so length - 1 never wraps.
bool cyc_fds_set_side_data(uint32_t side, const uint8_t* bytes, uint32_t length) {
  if (side >= g_disk.side_count || !bytes || length == 0) return false;
  if (static_cast<int32_t>(side) == g_disk.inserted_side && cyc_fds_motor_on()) return false;
  CycFdsSide& s = g_disk.sides[side];
  if (length != s.track_length) {
    if (!resize_track(s, length)) return false;
    ++g_disk.change_count;
  }
  if (std::memcmp(s.track, bytes, length) != 0) {
    std::memcpy(s.track, bytes, length);
    ++g_disk.change_count;
  }
  g_disk.content_hash = (g_disk.content_hash ^ (uint64_t(side) << 40 | cyc_crc32(bytes, length))) * kFnvPrime;
  CycFdsDrive& d = cyc_fds_drive();
  if (static_cast<int32_t>(side) == g_disk.inserted_side && d.position >= length) d.position = length - 1;
  return true;
}

void cyc_fds_close_write_run() {
  if (g_disk.run_open) {
    // The event packs the side into the top 8 bits over a 24-bit start, with the changed count
    // capped at 65535 and the stored count.
    const uint32_t changed = g_disk.run_changed > 65535 ? 65535 : g_disk.run_changed;
    cyc_ring_record_detail(CYC_EV_FDS_WRUN, static_cast<int32_t>(changed),
                           uint32_t(g_disk.run_side) << 24 | (g_disk.run_start & 0xFFFFFF), g_disk.run_stored);
  }
  // Runs even with no run open, resetting the block tracker too, so a new run never inherits its
  // state.
  clear_run_fields();
}

// Ignored altogether, flags untouched, when write-protected, with no side, or past the track.
// Every stored byte sets 0x20 in flags and lengthens the open run, but only a changed byte counts
// in bytes_written, change_count and the hash.
void cyc_fds_store_write_byte(uint32_t position, uint8_t value, uint16_t* flags) {
  const int32_t side = g_disk.inserted_side;
  if (g_disk.write_protect || side < 0 || static_cast<uint32_t>(side) >= g_disk.side_count) return;
  CycFdsSide& s = g_disk.sides[side];
  if (position >= s.track_length) return;
  const bool changed = s.track[position] != value;
  if (changed) {
    s.track[position] = value;
    ++g_disk.bytes_written;
    ++g_disk.change_count;
    // Key: side in the top 32 bits, position shifted up 8 (truncated to 32 bits), value in the low
    // byte.
    const uint64_t key = uint64_t(uint32_t(side)) << 32 | uint32_t(position << 8) | value;
    g_disk.content_hash = (g_disk.content_hash ^ key) * kFnvPrime;
  }
  *flags |= 0x20;
  if (!g_disk.run_open) {
    clear_run_fields();
    g_disk.run_open = 1;
    g_disk.run_side = side;
    g_disk.run_start = position;
    g_disk.run_stored = 1;
    g_disk.run_changed = changed ? 1 : 0;
  } else {
    ++g_disk.run_stored;
    g_disk.run_changed += changed ? 1 : 0;
  }
  const CycFdsDrive& d = cyc_fds_drive();
  // Block tracker: a clear rw_start resets it; state 0 waits for a non-zero byte with CRC control
  // off (the mark), state 1 takes the next byte as the code, and later states count bytes under
  // CRC control, logging on the second. A mark at 4000 and second CRC byte at 4059 log length 60.
  if (!d.rw_start) {
    g_disk.block_state = 0;
    return;
  }
  switch (g_disk.block_state) {
    case 0:
      if (value != 0 && !d.crc_control) {
        g_disk.block_state = 1;
        g_disk.block_start = position;
        g_disk.block_crc_bytes = 0;
      }
      break;
    case 1:
      g_disk.block_code = value;
      g_disk.block_state = 2;
      break;
    default:
      if (d.crc_control && ++g_disk.block_crc_bytes == 2) {
        cyc_ring_record_detail(CYC_EV_FDS_WBLOCK, static_cast<uint16_t>(g_disk.run_side << 8 | g_disk.block_code),
                               g_disk.block_start, position - g_disk.block_start + 1);
        g_disk.block_state = 0;
      }
      break;
  }
}

// Automatic eject: unlike cyc_fds_eject it records the caller's reason, cancels no swap and calls
// no hook; the open write run is still closed first.
bool cyc_fds_hle_eject(int32_t reason) {
  if (g_disk.inserted_side < 0) return false;
  cyc_fds_close_write_run();
  g_disk.inserted_side = -1;
  cyc_ring_record(CYC_EV_FDS_SIDE, reason, 255);
  return true;
}

// Automatic insert: only into an empty drive and a side that exists, with the caller's reason and
// no hook.
bool cyc_fds_hle_insert(int32_t side, int32_t reason) {
  if (g_disk.inserted_side >= 0 || side < 0 || static_cast<uint32_t>(side) >= g_disk.side_count) return false;
  g_disk.inserted_side = side;
  cyc_ring_record(CYC_EV_FDS_SIDE, reason, static_cast<uint32_t>(side));
  return true;
}

bool cyc_fds_eject() {
  if (g_disk.inserted_side < 0) return false;
  // The cancel may change the drive itself, so emptiness is checked again after it.
  cyc_fds_hle_cancel_swap();
  if (g_disk.inserted_side < 0) return false;
  cyc_fds_close_write_run();
  g_disk.inserted_side = -1;
  cyc_ring_record(CYC_EV_FDS_SIDE, 0, 255);
  if (cyc_disk_event_hook) cyc_disk_event_hook('E', 0);
  return true;
}

bool cyc_fds_insert(int32_t side) {
  auto refused = [&] {
    return g_disk.inserted_side >= 0 || side < 0 || static_cast<uint32_t>(side) >= g_disk.side_count;
  };
  if (refused()) return false;
  // As in eject, the cancel can change the drive, so the refusal is checked again.
  cyc_fds_hle_cancel_swap();
  if (refused()) return false;
  g_disk.inserted_side = side;
  cyc_ring_record(CYC_EV_FDS_SIDE, 0, static_cast<uint32_t>(side));
  if (cyc_disk_event_hook) cyc_disk_event_hook('I', side);
  return true;
}

size_t cyc_fds_state_size() { return sizeof(CycFdsDisk); }
void cyc_fds_state_capture(CycFdsDisk* out) { *out = g_disk; }
// Scalar fields come from the state, but the side array and count stay live; track bytes travel
// only through the sides payload.
void cyc_fds_state_restore(const CycFdsDisk* in) {
  CycFdsSide* sides = g_disk.sides;
  const uint32_t count = g_disk.side_count;
  g_disk = *in;
  g_disk.sides = sides;
  g_disk.side_count = count;
}

// Per side: loaded length, CRC of the loaded track, current length, then the current bytes. Writes
// nothing when the buffer is null or short, only returning the size; two 65500-byte tracks need 96
// + 2 x 65512 = 131120.
uint64_t cyc_fds_sides_serialize(uint8_t* buffer, uint64_t capacity) {
  uint64_t need = kHeaderSize;
  for (uint32_t i = 0; i < g_disk.side_count; i++) need += g_disk.sides[i].track_length + 12ull;
  if (!buffer || capacity < need) return need;
  std::memset(buffer, 0, kHeaderSize);
  options_bytes(buffer);
  cyc_put_le32(buffer + 16, static_cast<uint32_t>(g_disk.boot_side));
  cyc_put_le32(buffer + 20, g_disk.side_count);
  // An empty drive's -1 is stored as 0xFFFFFFFF and read back through an int32_t cast.
  cyc_put_le32(buffer + 24, static_cast<uint32_t>(g_disk.inserted_side));
  buffer[28] = g_disk.qd_layout;
  cyc_put_le64(buffer + 32, g_disk.content_hash);
  cyc_put_le32(buffer + 40, g_disk.bytes_written);
  cyc_put_le64(buffer + 48, g_disk.change_count);
  buffer[56] = g_disk.run_open;
  cyc_put_le32(buffer + 60, static_cast<uint32_t>(g_disk.run_side));
  cyc_put_le32(buffer + 64, g_disk.run_start);
  cyc_put_le32(buffer + 68, g_disk.run_stored);
  cyc_put_le32(buffer + 72, g_disk.run_changed);
  cyc_put_le32(buffer + 76, g_disk.block_state);
  cyc_put_le32(buffer + 80, g_disk.block_start);
  cyc_put_le32(buffer + 84, g_disk.block_crc_bytes);
  buffer[88] = g_disk.block_code;
  uint8_t* p = buffer + kHeaderSize;
  for (uint32_t i = 0; i < g_disk.side_count; i++) {
    const CycFdsSide& s = g_disk.sides[i];
    cyc_put_le32(p, s.loaded_length);
    cyc_put_le32(p + 4, track_crc(s.loaded_track, s.loaded_length));
    cyc_put_le32(p + 8, s.track_length);
    std::memcpy(p + 12, s.track, s.track_length);
    p += 12 + s.track_length;
  }
  return need;
}

// Refused unless side count, option bytes, boot side and each side's loaded length and CRC match
// the live disk, so it applies only to the same image opened the same way. With apply false it
// only validates.
bool cyc_fds_sides_deserialize(const uint8_t* buffer, uint64_t length, bool apply) {
  if (!buffer || length < kHeaderSize) return false;
  uint8_t options[16];
  options_bytes(options);
  if (cyc_le32(buffer + 20) != g_disk.side_count || std::memcmp(buffer, options, 16) != 0) return false;
  if (static_cast<int32_t>(cyc_le32(buffer + 16)) != g_disk.boot_side) return false;
  const int32_t inserted = static_cast<int32_t>(cyc_le32(buffer + 24));
  if (inserted < -1 || (inserted >= 0 && static_cast<uint32_t>(inserted) >= g_disk.side_count)) return false;
  // Check and size every side before anything is replaced, so a refused
  // payload never leaves the disk half loaded.
  std::vector<std::pair<uint64_t, uint32_t>> tracks(g_disk.side_count);
  uint64_t at = kHeaderSize;
  for (uint32_t i = 0; i < g_disk.side_count; i++) {
    // at never passes length, since each track is bounded by what remains, so this subtraction
    // cannot wrap.
    if (length - at < 12) return false;
    const CycFdsSide& s = g_disk.sides[i];
    if (cyc_le32(buffer + at) != s.loaded_length ||
        cyc_le32(buffer + at + 4) != track_crc(s.loaded_track, s.loaded_length))
      return false;
    const uint32_t current = cyc_le32(buffer + at + 8);
    if (current == 0 || current > length - at - 12 || current > CYC_FDS_MAX_TRACK) return false;
    tracks[i] = {at + 12, current};
    at += 12ull + current;
  }
  if (at != length) return false;
  if (!apply) return true;
  // Allocate every new track first; only then swap them in.
  std::vector<uint8_t*> fresh(g_disk.side_count, nullptr);
  for (uint32_t i = 0; i < g_disk.side_count; i++) {
    fresh[i] = static_cast<uint8_t*>(std::malloc(tracks[i].second));
    if (!fresh[i]) {
      for (uint8_t* f : fresh) std::free(f);
      return false;
    }
    std::memcpy(fresh[i], buffer + tracks[i].first, tracks[i].second);
  }
  // Only a state whose sides differ from the drive's changes the disk: one
  // that holds what is already there (and perhaps saved) leaves nothing unsaved.
  bool differs = false;
  for (uint32_t i = 0; i < g_disk.side_count; i++) {
    CycFdsSide& s = g_disk.sides[i];
    differs = differs || s.track_length != tracks[i].second || std::memcmp(s.track, fresh[i], s.track_length) != 0;
    std::free(s.track);
    s.track = fresh[i];
    s.track_length = tracks[i].second;
  }
  g_disk.inserted_side = inserted;
  g_disk.content_hash = cyc_le64(buffer + 32);
  g_disk.qd_layout = buffer[28];
  g_disk.bytes_written = cyc_le32(buffer + 40);
  g_disk.run_open = buffer[56];
  g_disk.run_side = static_cast<int32_t>(cyc_le32(buffer + 60));
  g_disk.run_start = cyc_le32(buffer + 64);
  g_disk.run_stored = cyc_le32(buffer + 68);
  g_disk.run_changed = cyc_le32(buffer + 72);
  g_disk.block_state = cyc_le32(buffer + 76);
  g_disk.block_start = cyc_le32(buffer + 80);
  g_disk.block_crc_bytes = cyc_le32(buffer + 84);
  g_disk.block_code = buffer[88];
  // change_count is never read from the payload: it stays live, gaining 1 only when the loaded
  // tracks differ.
  if (differs) ++g_disk.change_count;
  return true;
}

uint64_t cyc_fds_state_hash(uint64_t h) {
  // inserted_side + 1 goes in the top byte: an empty drive adds 0, side 0 adds 1 << 56.
  return cyc_hash_combine(h, (uint64_t(static_cast<uint32_t>(g_disk.inserted_side + 1)) << 56) ^ g_disk.content_hash);
}

// The BIOS must be exactly CYC_FDS_BIOS_SIZE. The image loads before the buffers are handed over,
// so a refused image leaves the cart unchanged; on success it becomes board 20 with 8 KiB CHR RAM
// and 32 KiB WRAM and is powered on.
bool cyc_cart_load_fds(const uint8_t* bios, size_t bios_size, const uint8_t* image, size_t image_size,
                       const CycFdsOptions* options) {
  CycFdsOptions zeroed;
  cyc_fds_options_init(&zeroed);
  if (!options) options = &zeroed;
  if (!bios || bios_size != CYC_FDS_BIOS_SIZE) return false;
  std::unique_ptr<uint8_t[]> prg(new (std::nothrow) uint8_t[CYC_FDS_BIOS_SIZE]);
  std::unique_ptr<uint8_t[]> chr(new (std::nothrow) uint8_t[8192]());
  if (!prg || !chr) return false;
  std::memcpy(prg.get(), bios, CYC_FDS_BIOS_SIZE);
  if (!cyc_fds_load_image(image, image_size, options)) return false;
  cyc_cart_replace_buffers(std::move(prg), std::move(chr));
  CycCart& c = cyc_cart;
  c.prg_size = CYC_FDS_BIOS_SIZE;
  c.prg_banks = 2;
  c.chr_size = 8192;
  c.chr_banks = 8;
  c.chr_is_ram = 1;
  c.chr_ram_offset = 0;
  c.chr_ram_size = 8192;
  c.header.prg_rom_size = 8192;
  c.header.prg_ram_size = 32768;
  c.header.chr_ram_size = 8192;
  c.header.mapper = 20;
  c.header.vertical = 1;
  c.wram_size = 32768;
  c.board = 20;
  c.mirroring = 1;
  cyc_exec_flags = CycExecFlags{0, 0, cyc_exec_flags.ram_init};
  cyc_board_power_on();
  return true;
}
