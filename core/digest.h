// Mixing step of every machine, cartridge, picture-unit and audio-unit digest,
// and the digest of the machine's memories.
#pragma once
#include <cstdint>

// h XOR (v + golden-ratio constant + (h << 6) + (h >> 2)), modulo 2^64.
uint64_t cyc_hash_combine(uint64_t h, uint64_t v);

// Digest of the memories: RAM (2048), nametable RAM, OAM (256), palette (32,
// masked to 6 bits), optional CHR-RAM and work RAM, then the 256 x 240 picture.
uint64_t cyc_hash_memories(uint64_t seed, const uint8_t* ram, const uint8_t* ciram, uint64_t ciram_len,
                           const uint8_t* oam, const uint8_t* palette, const uint8_t* chr_ram, uint64_t chr_len,
                           const uint8_t* wram, uint64_t wram_len, const uint16_t* picture);

// Standard CRC-32 (IEEE, reflected); crc continues an earlier result.
uint32_t cyc_crc32(const uint8_t* data, uint64_t size, uint32_t crc = 0);

// 32-bit FNV-1a over a byte range (offset basis 0x811C9DC5, prime 16777619).
uint32_t cyc_fnv1a32(const uint8_t* data, uint64_t size);
