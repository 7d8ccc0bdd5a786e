// IPS patches, and the exchange of disk saves with programs that keep them as
// an IPS patch against the flat disk image (65,500-byte sides, blocks back to
// back without marks, CRC bytes or gaps).
#include "runtime/fds_ips.h"

#include <algorithm>
#include <cstring>

#include "cart/fds.h"

namespace {

constexpr uint32_t kEofOffset = 0x454F46;  // the offset whose bytes spell "EOF"
constexpr size_t kMaxPatchedLength = size_t(1) << 24;

uint32_t be24(const uint8_t* p) { return uint32_t(p[0]) << 16 | p[1] << 8 | p[2]; }
uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

// Marks the bytes [offset, offset + size) a record writes at `from` or later.
void mark(std::vector<bool>* written, uint64_t from, uint64_t offset, uint64_t size) {
  const uint64_t end = std::min<uint64_t>(offset + size, from + written->size());
  for (uint64_t at = std::max(offset, from); at < end; ++at) (*written)[at - from] = true;
}

// One pass over the records; with dest set it also writes them, with written
// set it marks the bytes they write from offset `from` on.
bool walk(const uint8_t* patch, size_t length, uint8_t* dest, size_t dest_size, uint64_t* result,
          int64_t* truncate, std::vector<bool>* written = nullptr, uint64_t from = 0) {
  size_t at = 5;
  for (;;) {
    if (length - at >= 3 && std::memcmp(patch + at, "EOF", 3) == 0) {
      at += 3;
      if (length - at >= 3) *truncate = be24(patch + at);
      return true;
    }
    if (length - at < 5) return false;
    const uint32_t offset = be24(patch + at);
    const uint32_t size = be16(patch + at + 3);
    at += 5;
    if (size != 0) {
      if (length - at < size) return false;
      if (dest && offset < dest_size) std::memcpy(dest + offset, patch + at, std::min<size_t>(size, dest_size - offset));
      if (uint64_t(offset) + size > *result) *result = uint64_t(offset) + size;
      if (written) mark(written, from, offset, size);
      at += size;
    } else {
      if (length - at < 3) return false;
      const uint32_t run = be16(patch + at);
      if (dest && offset < dest_size) std::memset(dest + offset, patch[at + 2], std::min<size_t>(run, dest_size - offset));
      if (uint64_t(offset) + run > *result) *result = uint64_t(offset) + run;
      if (written) mark(written, from, offset, run);
      at += 3;
    }
    if (length - at < 3) return false;
  }
}

void put24(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v >> 16));
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}
void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

}  // namespace

bool cyc_media_apply_ips(const uint8_t* patch, size_t patch_length, const uint8_t* source, size_t source_length,
                         uint8_t* dest, size_t dest_size, size_t* result_length) {
  if (!patch || patch_length < 8 || std::memcmp(patch, "PATCH", 5) != 0) return false;
  uint64_t result = source_length;
  int64_t truncate = -1;
  if (!walk(patch, patch_length, nullptr, 0, &result, &truncate)) return false;
  const size_t final_length = truncate >= 0 && uint64_t(truncate) < result ? size_t(truncate) : size_t(result);
  if (dest) {
    // A truncated result fits a buffer of its own length: bytes beyond the
    // destination are never written.
    if (dest_size < final_length) return false;
    const size_t copied = std::min(source_length, dest_size);
    if (copied) std::memcpy(dest, source, copied);
    if (dest_size > copied) std::memset(dest + copied, 0, std::min<uint64_t>(result, dest_size) - copied);
    uint64_t again = source_length;
    int64_t t2 = -1;
    walk(patch, patch_length, dest, dest_size, &again, &t2);
  }
  *result_length = final_length;
  return true;
}

uint64_t cyc_ips_bytes_from(const uint8_t* patch, size_t patch_length, size_t source_length, uint64_t from) {
  size_t final_length = 0;
  if (!cyc_media_apply_ips(patch, patch_length, nullptr, source_length, nullptr, 0, &final_length) ||
      final_length <= from)
    return 0;
  // Each byte once, however many records write it; none past a truncation.
  std::vector<bool> written(final_length - from, false);
  uint64_t result = source_length;
  int64_t truncate = -1;
  walk(patch, patch_length, nullptr, 0, &result, &truncate, &written, from);
  return static_cast<uint64_t>(std::count(written.begin(), written.end(), true));
}

bool cyc_fds_flat_image(bool with_header, std::vector<uint8_t>* out, uint64_t* left_out) {
  const uint32_t sides = cyc_fds_side_count();
  out->assign((with_header ? 16 : 0) + size_t(sides) * CYC_FDS_SIDE_SIZE, 0);
  size_t base = 0;
  if (with_header) {
    std::memcpy(out->data(), "FDS\x1A", 4);
    (*out)[4] = static_cast<uint8_t>(sides);
    base = 16;
  }
  bool cut = false;
  if (left_out) *left_out = 0;
  std::vector<bool> in_block;
  for (uint32_t s = 0; s < sides; s++) {
    uint32_t length = 0;
    const uint8_t* t = cyc_fds_side_data(s, &length);
    uint8_t* side = out->data() + base + size_t(s) * CYC_FDS_SIDE_SIZE;
    in_block.assign(length, false);
    size_t w = 0;
    uint32_t file_size = 0;
    for (uint32_t p = 0; p < length;) {
      if (t[p] != 0x80) {
        ++p;
        continue;
      }
      const uint32_t start = p + 1;
      if (start >= length) break;
      const uint8_t type = t[start];
      uint32_t n = 1;
      if (type == 1) n = 56;
      else if (type == 2) n = 2;
      else if (type == 3) n = 16;
      else if (type == 4) n = file_size + 1;
      if (uint64_t(start) + n > length) break;
      if (type == 3 && start + 14 < length) file_size = t[start + 13] | t[start + 14] << 8;
      // The mark and the CRC are made again from the block wherever it is applied.
      in_block[p] = true;
      for (uint32_t k = n; k < n + 2 && start + k < length; k++) in_block[start + k] = true;
      for (uint32_t k = 0; k < n; k++) {
        if (w < CYC_FDS_SIDE_SIZE) {
          side[w++] = t[start + k];
          in_block[start + k] = true;
        } else {
          cut = true;
        }
      }
      p = start + n + 2;
    }
    // What the flat image cannot hold: bytes the disk's writes changed (against
    // the track built from the image) in no block, or past a cut. A gap's
    // zeros are made again too.
    uint32_t original_length = 0;
    const uint8_t* original = cyc_fds_side_original(s, &original_length);
    for (uint32_t p = 0; left_out && p < length; ++p)
      if (!in_block[p] && t[p] != 0 && (!original || p >= original_length || t[p] != original[p])) ++*left_out;
  }
  return !cut;
}

std::vector<uint8_t> cyc_ips_encode(const uint8_t* original, size_t original_length, const uint8_t* changed,
                                    size_t length) {
  // Offsets are 24 bits: a larger image cannot be described (and a wrapped
  // offset would patch the wrong bytes).
  if (length > kMaxPatchedLength) return {};
  std::vector<uint8_t> out{'P', 'A', 'T', 'C', 'H'};
  auto source = [&](size_t i) -> int { return i < original_length ? original[i] : -1; };
  size_t i = 0;
  while (i < length) {
    if (source(i) == changed[i]) {
      ++i;
      continue;
    }
    // A record at the offset whose bytes spell "EOF" would read back as the
    // end of the patch. The byte before it goes into a two-byte literal with
    // it instead (that byte is written with its final value, changed or not).
    if (i == kEofOffset) {
      put24(out, uint32_t(i - 1));
      put16(out, 2);
      out.push_back(changed[i - 1]);
      out.push_back(changed[i]);
      ++i;
      continue;
    }
    const size_t start = i;
    // The record ends at the first byte equal to the image's (after the
    // start), at the end of the data, or after 65,535 bytes.
    size_t limit = i + 1;
    while (limit < length && limit - start < 65535 && source(limit) != changed[limit]) ++limit;
    const uint8_t v = changed[start];
    size_t run = 0;
    while (start + run < limit && changed[start + run] == v) ++run;
    if (run >= 4) {
      put24(out, uint32_t(start));
      put16(out, 0);
      put16(out, uint32_t(run));
      out.push_back(v);
      i = start + run;
      continue;
    }
    // A literal, cut before a value that repeats 14 times (that run comes next).
    size_t end = start + 1, same = 1;
    while (end < limit) {
      same = changed[end] == changed[end - 1] ? same + 1 : 1;
      if (same == 14 && end - 13 > start) {
        end -= 13;
        break;
      }
      ++end;
    }
    put24(out, uint32_t(start));
    put16(out, uint32_t(end - start));
    out.insert(out.end(), changed + start, changed + end);
    i = end;
  }
  out.insert(out.end(), {'E', 'O', 'F'});
  return out;
}
