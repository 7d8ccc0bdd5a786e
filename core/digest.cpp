#include "core/digest.h"

uint64_t cyc_hash_combine(uint64_t h, uint64_t v) { return h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2)); }

namespace {

// The polynomial b = b * 131 + byte, 64-bit wrap, continued from a running value.
uint64_t poly(uint64_t b, const uint8_t* bytes, uint64_t n) {
  for (uint64_t i = 0; i < n; i++) b = b * 131 + bytes[i];
  return b;
}

}  // namespace

uint64_t cyc_hash_memories(uint64_t seed, const uint8_t* ram, const uint8_t* ciram, uint64_t ciram_len,
                           const uint8_t* oam, const uint8_t* palette, const uint8_t* chr_ram, uint64_t chr_len,
                           const uint8_t* wram, uint64_t wram_len, const uint16_t* picture) {
  uint64_t f = cyc_hash_combine(seed, poly(0, ram, 2048));
  f = cyc_hash_combine(f, poly(0, ciram, ciram_len));
  uint64_t g = poly(0, oam, 256);
  for (int i = 0; i < 32; i++) g = g * 131 + (palette[i] & 0x3F);
  f = cyc_hash_combine(f, g);
  // Absent blocks are skipped, not folded as empty.
  if (chr_ram) f = cyc_hash_combine(f, poly(0, chr_ram, chr_len));
  if (wram) f = cyc_hash_combine(f, poly(0, wram, wram_len));
  uint64_t h = 0;
  for (int i = 0; i < 256 * 240; i++) h = h * 131 + picture[i];
  return cyc_hash_combine(f, h);
}

uint32_t cyc_crc32(const uint8_t* data, uint64_t size, uint32_t crc) {
  crc = ~crc;
  for (uint64_t i = 0; i < size; i++) {
    crc ^= data[i];
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

uint32_t cyc_fnv1a32(const uint8_t* data, uint64_t size) {
  uint32_t h = 0x811C9DC5u;
  for (uint64_t i = 0; i < size; i++) {
    h ^= data[i];
    h *= 16777619u;
  }
  return h;
}
