// Little-endian integers in byte buffers: the disk store's payload, the disk
// save container and the "HOST" save-state section all lay theirs out so.
#pragma once
#include <cstdint>

inline uint32_t cyc_le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t cyc_le64(const uint8_t* p) { return uint64_t(cyc_le32(p)) | uint64_t(cyc_le32(p + 4)) << 32; }
inline void cyc_put_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void cyc_put_le64(uint8_t* p, uint64_t v) {
  cyc_put_le32(p, static_cast<uint32_t>(v));
  cyc_put_le32(p + 4, static_cast<uint32_t>(v >> 32));
}
