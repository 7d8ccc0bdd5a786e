// Disk images: layout recognition (fwNES header, headerless, .qd) and the raw
// drive track of one side (lead-in, block marks, blocks, CRC bytes, gaps).
#include <cstring>

#include "cart/fds.h"

namespace {

// Zeros before each track's first block mark; kGap zeros follow every block.
constexpr uint32_t kLeadIn = 3537;
constexpr uint32_t kGap = 122;

// Bit-serial, low bit first: a shift that drops a set bit folds in 0x8408. Callers seed it with
// 0x8408, not zero.
uint16_t crc_update(uint16_t crc, uint8_t byte) {
  crc ^= byte;
  for (int i = 0; i < 8; i++) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
  return crc;
}

// Needs 15 bytes: block code 1, then the 14-byte signature, the way a headerless image's first
// side begins.
bool starts_with_disk_info(const uint8_t* d, uint64_t size) {
  return size >= 15 && d[0] == 0x01 && std::memcmp(d + 1, "*NINTENDO-HVC*", 14) == 0;
}

// A disk-info block followed by its own CRC bytes and the file-count code:
// every block carries its CRC and there are no gaps (a raw .qd side).
bool raw_test(const uint8_t* d, uint64_t size) {
  // Byte 58 holds the file-count code only when the 56-byte info block is followed by its two CRC
  // bytes at 56-57, which must equal its CRC read little-endian.
  if (size <= 58 || d[58] != 0x02) return false;
  return cyc_fds_block_crc(d, 56) == static_cast<uint16_t>(d[56] | d[57] << 8);
}

// Collects the track bytes, counting all of them but storing only below capacity.
struct TrackOut {
  uint8_t* out;
  uint64_t capacity;
  uint64_t length = 0;
  // length grows even when nothing is stored, so a pass with a null buffer measures the whole
  // track.
  void put(uint8_t b) {
    if (out && length < capacity) out[length] = b;
    ++length;
  }
};

}  // namespace

uint16_t cyc_fds_block_crc(const uint8_t* data, uint64_t size) {
  uint16_t crc = 0x8408;
  for (uint64_t i = 0; i < size; i++) crc = crc_update(crc, data[i]);
  return crc;
}

void cyc_fds_options_init(CycFdsOptions* out) {
  *out = CycFdsOptions{};
  out->boot_side = 0;
}

// Mode 3 forces .qd for any non-empty data; otherwise the 4-byte magic means format 1, and a
// leading info block means format 3 when mode is 0 and raw_test passes, else format 2. status ends
// 1 when unrecognised, 2 with no whole side, 0 on success.
bool cyc_media_probe_disk_image(const uint8_t* data, uint64_t size, uint32_t mode, CycDiskLayout* out) {
  *out = CycDiskLayout{};
  out->data = data;
  out->size = size;
  out->status = 1;
  if (!data) return false;
  const bool forced_qd = mode == 3;
  if (forced_qd) {
    if (size == 0) return false;
    out->format = 3;
    out->side_size = CYC_QD_SIDE_SIZE;
  } else if (size > 15 && std::memcmp(data, "FDS\x1A", 4) == 0) {
    out->format = 1;
    out->header_length = 16;
    out->side_size = CYC_FDS_SIDE_SIZE;
  } else if (starts_with_disk_info(data, size)) {
    if (mode == 0 && raw_test(data, size)) {
      out->format = 3;
      out->side_size = CYC_QD_SIDE_SIZE;
    } else {
      out->format = 2;
      out->side_size = CYC_FDS_SIDE_SIZE;
    }
  } else {
    return false;
  }
  // A mismatch (1 short, 2 long) does not fail the probe: a header claiming 2 sides over one
  // side's data still loads, and the missing side builds with no blocks.
  out->side_count = out->format == 1 ? data[4] : static_cast<uint32_t>(size / out->side_size);
  const uint64_t expected = out->header_length + uint64_t(out->side_count) * out->side_size;
  out->size_mismatch = size < expected ? 1 : size > expected ? 2 : 0;
  if (out->side_count == 0) {
    out->status = 2;
    return false;
  }
  out->status = 0;
  return true;
}

// Returns the full length even past capacity. The walk stops at a byte outside the image or not a
// code 1-4, or at a block too long to fit, and the track is then padded with zeros to the side
// size.
uint64_t cyc_fds_build_side_track(const CycDiskLayout* layout, uint32_t side, bool strict, bool mesen_crc,
                                  uint8_t* out, uint64_t capacity) {
  const uint64_t S = layout->side_size;
  const bool qd = layout->format == 3;
  const int64_t base = static_cast<int64_t>(layout->header_length + uint64_t(side) * S);
  const int64_t data_end = static_cast<int64_t>(layout->size);
  const int64_t data_begin = static_cast<int64_t>(layout->header_length);
  auto inside = [&](int64_t r) {
    const int64_t p = base + r;
    return p >= data_begin && p < data_end && layout->data;
  };
  auto at = [&](int64_t r) -> uint8_t { return inside(r) ? layout->data[base + r] : 0; };
  // Strict tracks never read past their own side.
  auto side_byte = [&](int64_t r) -> uint8_t {
    if (strict && (r < 0 || r >= static_cast<int64_t>(S))) return 0;
    return at(r);
  };

  TrackOut t{out, capacity};
  for (uint32_t i = 0; i < kLeadIn; i++) t.put(0);
  if (S != 0) {
    int64_t r = 0;
    for (;;) {
      const uint8_t code = at(r);
      if (!inside(r) || code < 1 || code > 4) {
        if (strict) {
          // Data after the last recognisable block survives on the track.
          t.put(0x80);
          for (int64_t k = r; k < static_cast<int64_t>(S); k++) t.put(at(k));
        }
        break;
      }
      int64_t n = 0;
      switch (code) {
        case 1: n = 56; break;
        case 2: n = 2; break;
        case 3: n = 16; break;
        default: {
          // A code-4 block's length comes from the preceding file-header block's size field, low
          // byte 3 bytes back, or 5 on .qd where that block's CRC bytes follow it; size 0x0100
          // gives n = 257 with the code byte.
          const int64_t lo = qd ? r - 5 : r - 3;
          const int64_t hi = lo + 1;
          uint32_t low = side_byte(lo), high = side_byte(hi);
          if (strict && hi >= static_cast<int64_t>(S)) high = 0;
          n = int64_t(low | high << 8) + 1;
          break;
        }
      }
      // .qd blocks hold their CRC bytes inline, so they are copied as data and no CRC is appended.
      if (qd) n += 2;
      if (strict) {
        if (r + n >= static_cast<int64_t>(S)) break;
      } else if (!inside(r + n - 1)) {
        break;
      }
      t.put(0x80);
      uint16_t crc = 0x8408;
      for (int64_t k = 0; k < n; k++) {
        const uint8_t b = side_byte(r + k);
        crc = crc_update(crc, b);
        t.put(b);
      }
      if (!qd) {
        if (mesen_crc) {
          t.put(0x4D);
          t.put(0x62);
        } else {
          t.put(static_cast<uint8_t>(crc & 0xFF));
          t.put(static_cast<uint8_t>(crc >> 8));
        }
      }
      for (uint32_t k = 0; k < kGap; k++) t.put(0);
      if (r + n >= static_cast<int64_t>(S)) break;
      r += n;
    }
  }
  while (t.length < S) t.put(0);
  return t.length;
}

uint64_t cyc_media_build_side_track(const CycDiskLayout* layout, uint32_t side, bool strict, bool mesen_crc,
                                    uint8_t* out, uint64_t capacity) {
  return cyc_fds_build_side_track(layout, side, strict, mesen_crc, out, capacity);
}
