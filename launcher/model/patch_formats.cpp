// IPS, IPS32 and BPS patch engines over byte arrays.
//
// Every size is computed in 64 bits and every output is capped by
// vog_patch_output_cap, so a patch of a few bytes cannot ask for gigabytes.
#include "launcher/model/patch_formats.h"

#include <cstdlib>
#include <cstring>

#include "runtime/files/file_digest.h"

namespace {

// With these values a 1 MiB source gets 8 MiB scaled, which is raised to the 16 MiB floor; a 10
// MiB source gets 80 MiB; a 40 MiB source is above 256/8 = 32 MiB and takes the 256 MiB ceiling.
constexpr uint64_t kCapFloor = (uint64_t)16 << 20;    // small images may grow this far
constexpr uint64_t kCapCeiling = (uint64_t)256 << 20;  // no patch output is larger
constexpr uint64_t kCapFactor = 8;

// Assembles four bytes as little-endian, so the caller must have four readable bytes at p.
uint32_t load_le32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Reads a BPS number at *pos (before limit); false when it is malformed.
bool bps_number(const uint8_t* patch, size_t limit, size_t* pos, uint64_t* out) {
  // Each byte adds its low seven bits times shift, and a set high bit ends the number. A byte
  // without the high bit also adds the next shift, so each value has only one encoding: 0x81 is 1,
  // and 0x00 0x81 is 128 + 1*128 = 256. More than ten bytes, running past limit or any 64-bit
  // overflow gives false.
  uint64_t value = 0, shift = 1;
  for (int count = 0;; ++count) {
    if (count >= 10 || *pos >= limit) return false;
    uint8_t b = patch[(*pos)++];
    uint64_t part = (uint64_t)(b & 0x7f);
    if (part && shift > UINT64_MAX / part) return false;
    if (value > UINT64_MAX - part * shift) return false;
    value += part * shift;
    if (b & 0x80) break;
    if (shift > (UINT64_MAX >> 7)) return false;
    shift <<= 7;
    if (value > UINT64_MAX - shift) return false;
    value += shift;
  }
  *out = value;
  return true;
}

// The low bit is the sign and the remaining bits are the magnitude, so encoded 7 moves the
// position by -3 and encoded 6 by +3; a magnitude above INT64_MAX or an overflowing sum gives
// false.
bool add_signed(int64_t* position, uint64_t encoded) {
  uint64_t magnitude = encoded >> 1;
  if (magnitude > (uint64_t)INT64_MAX) return false;
  int64_t delta = (encoded & 1) ? -(int64_t)magnitude : (int64_t)magnitude;
  if (__builtin_add_overflow(*position, delta, position)) return false;
  return true;
}

}  // namespace

// The first test avoids overflow in source_size * kCapFactor by taking the ceiling for any source
// above 32 MiB.
uint64_t vog_patch_output_cap(size_t source_size) {
  uint64_t scaled = (uint64_t)source_size > kCapCeiling / kCapFactor ? kCapCeiling : (uint64_t)source_size * kCapFactor;
  uint64_t cap = scaled > kCapFloor ? scaled : kCapFloor;
  return cap > kCapCeiling ? kCapCeiling : cap;
}

LauncherPatchKind vog_patch_detect(const uint8_t* patch, size_t size) {
  // Fewer than four bytes cannot hold even the BPS magic, and the two IPS magics need a fifth
  // byte.
  if (!patch || size < 4) return LAUNCHER_PATCH_UNKNOWN;
  if (size >= 5 && std::memcmp(patch, "PATCH", 5) == 0) return LAUNCHER_PATCH_IPS;
  if (size >= 5 && std::memcmp(patch, "IPS32", 5) == 0) return LAUNCHER_PATCH_IPS32;
  if (std::memcmp(patch, "BPS1", 4) == 0) return LAUNCHER_PATCH_BPS;
  return LAUNCHER_PATCH_UNKNOWN;
}

bool vog_patch_apply(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size,
                     uint8_t** out_data, size_t* out_size) {
  // Only the BPS magic is checked here. Every other patch goes to the IPS engine, which rejects
  // headers it does not know. A valid BPS patch needs at least 19 bytes: 4 of magic, three
  // one-byte numbers and a 12-byte footer.
  if (patch && patch_size > 3 && std::memcmp(patch, "BPS1", 4) == 0) {
    if (!out_data || !out_size || (!source && source_size != 0) || patch_size <= 18) return false;
    return vog_patch_apply_bps(source, source_size, patch, patch_size, out_data, out_size);
  }
  return vog_patch_apply_ips(source, source_size, patch, patch_size, out_data, out_size);
}

bool vog_patch_apply_ips(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size,
                         uint8_t** out_data, size_t* out_size) {
  if (!out_data || !out_size || (!source && source_size != 0) || !patch || patch_size <= 4) return false;
  size_t width;
  const char* marker;
  if (patch_size >= 5 && std::memcmp(patch, "PATCH", 5) == 0) {
    width = 3;
    marker = "EOF";
    // Eight bytes is "PATCH" plus "EOF", the smallest IPS patch; nine is "IPS32" plus "EEOF".
    if (patch_size < 8) return false;
  } else if (patch_size >= 5 && std::memcmp(patch, "IPS32", 5) == 0) {
    width = 4;
    marker = "EEOF";
    if (patch_size < 9) return false;
  } else {
    return false;
  }
  const uint64_t cap = vog_patch_output_cap(source_size);
  // An empty source still gets a 4096-byte buffer, so the doubling below has a nonzero start.
  uint64_t capacity = source_size ? source_size : 4096;
  uint8_t* out = (uint8_t*)std::malloc((size_t)capacity);
  if (!out) return false;
  if (source_size) std::memcpy(out, source, source_size);
  uint64_t size = source_size;
  size_t pos = 5;
  auto fail = [&]() {
    std::free(out);
    return false;
  };
  // Records are read until the end marker; anything after the marker is not read.
  while (patch_size - pos >= width) {
    if (std::memcmp(patch + pos, marker, width) == 0) break;
    // Each record header is a big-endian offset of width bytes and a two-byte big-endian length;
    // IPS offset bytes 01 02 03 give 0x010203.
    if (patch_size - pos < width + 2) return fail();
    uint64_t offset = 0;
    for (size_t i = 0; i < width; ++i) offset = offset << 8 | patch[pos + i];
    uint64_t length = (uint64_t)patch[pos + width] << 8 | patch[pos + width + 1];
    pos += width + 2;
    const uint8_t* data = nullptr;
    uint8_t fill = 0;
    // A zero length marks a run record: a two-byte count and one fill byte follow instead of data.
    if (length != 0) {
      if (patch_size - pos < length) return fail();
      data = patch + pos;
      pos += (size_t)length;
    } else {
      if (patch_size - pos < 3) return fail();
      length = (uint64_t)patch[pos] << 8 | patch[pos + 1];
      fill = patch[pos + 2];
      pos += 3;
    }
    // The offset is at most 32 bits and the length 16, so the sum cannot overflow 64 bits before
    // it is checked against cap.
    uint64_t end = offset + length;
    if (end > cap) return fail();
    // Doubling from 4096 to reach end 10000 gives 8192 and then 16384. The clamp to cap still
    // leaves capacity at least end, because end <= cap.
    if (end > capacity) {
      while (capacity < end) capacity *= 2;
      if (capacity > cap) capacity = cap;
      uint8_t* grown = (uint8_t*)std::realloc(out, (size_t)capacity);
      if (!grown) return fail();
      out = grown;
    }
    // A record starting past the current size zero-fills the gap, so no byte of the output is left
    // uninitialised.
    if (size < end) {
      std::memset(out + size, 0, (size_t)(end - size));
      size = end;
    }
    if (data)
      std::memcpy(out + offset, data, (size_t)length);
    else
      std::memset(out + offset, fill, (size_t)length);
  }
  *out_data = out;
  *out_size = (size_t)size;
  return true;
}

bool vog_patch_apply_bps(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size,
                         uint8_t** out_data, size_t* out_size) {
  // The caller must already have checked the magic and patch_size > 18. The 12-byte footer holds
  // the source CRC, the target CRC and the patch CRC, in that order, and limit marks where the
  // footer starts.
  const size_t limit = patch_size - 12;
  const uint8_t* footer = patch + limit;
  // The patch CRC covers every byte before its own four.
  if (load_le32(footer + 8) != cyc_digest_crc32(patch, patch_size - 4)) return false;
  if (load_le32(footer) != cyc_digest_crc32(source, source_size)) return false;
  size_t pos = 4;
  uint64_t src_size, tgt_size, meta_size;
  if (!bps_number(patch, limit, &pos, &src_size) || !bps_number(patch, limit, &pos, &tgt_size) ||
      !bps_number(patch, limit, &pos, &meta_size))
    return false;
  // The declared source size must match the given source, and the metadata block is skipped
  // unread.
  if (src_size != source_size || meta_size > limit - pos) return false;
  pos += (size_t)meta_size;
  if (tgt_size > vog_patch_output_cap(source_size)) return false;
  // Asking for one byte when the target is empty keeps a null pointer from a zero-size malloc from
  // being taken as failure.
  uint8_t* out = (uint8_t*)std::malloc(tgt_size ? (size_t)tgt_size : 1);
  if (!out) return false;
  auto fail = [&]() {
    std::free(out);
    return false;
  };
  uint64_t written = 0;
  int64_t src_rel = 0, tgt_rel = 0;
  while (written < tgt_size) {
    uint64_t action;
    if (!bps_number(patch, limit, &pos, &action)) return fail();
    // The low two bits pick the command and the rest is length minus one, so action 13 is command
    // 1, a target read of 4 bytes.
    uint64_t command = action & 3;
    uint64_t room = tgt_size - written;
    // Rejecting a length past the remaining room keeps every write inside the tgt_size buffer.
    if ((action >> 2) >= room) return fail();
    uint64_t length = (action >> 2) + 1;
    switch (command) {
      case 0:  // source read: the source byte at the same position
        // A source read copies from the same offset it writes to, so that range must lie inside
        // the source.
        if (written > source_size || length > source_size - written) return fail();
        std::memcpy(out + written, source + written, (size_t)length);
        written += length;
        break;
      case 1:  // target read: bytes from the patch
        if (length > limit - pos) return fail();
        std::memcpy(out + written, patch + pos, (size_t)length);
        pos += (size_t)length;
        written += length;
        break;
      default: {  // source copy or target copy from a relative position
        uint64_t encoded;
        if (!bps_number(patch, limit, &pos, &encoded)) return fail();
        // Source copies and target copies each keep their own cursor. The signed delta moves that
        // cursor once, and then it advances one byte per byte copied.
        int64_t* rel = command == 2 ? &src_rel : &tgt_rel;
        if (!add_signed(rel, encoded)) return fail();
        for (uint64_t i = 0; i < length; ++i) {
          int64_t at = *rel;
          if (command == 2) {
            if (at < 0 || (uint64_t)at >= source_size) return fail();
            out[written] = source[at];
          } else {
            // A target copy may only read bytes already written. Copying one byte at a time lets
            // an overlapping copy repeat a pattern: a cursor at written-1 with length 5 writes the
            // last byte five more times.
            if (at < 0 || (uint64_t)at >= written) return fail();
            out[written] = out[at];
          }
          ++written;
          ++*rel;
        }
        break;
      }
    }
  }
  // The commands must end exactly at the footer.
  if (pos != limit) return fail();
  // The output is returned only after its CRC matches the footer; on a mismatch the buffer is
  // freed.
  if (cyc_digest_crc32(out, (size_t)tgt_size) != load_le32(footer + 4)) return fail();
  *out_data = out;
  *out_size = (size_t)tgt_size;
  return true;
}

bool vog_patch_apply_bps_checked(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size,
                                 uint8_t** out_data, size_t* out_size) {
  // The same guards as the dispatcher's BPS branch, plus a null-patch test, so this entry point
  // can be called directly.
  if (!out_data || !out_size || (!source && source_size != 0) || !patch || patch_size <= 18 ||
      std::memcmp(patch, "BPS1", 4) != 0)
    return false;
  return vog_patch_apply_bps(source, source_size, patch, patch_size, out_data, out_size);
}
