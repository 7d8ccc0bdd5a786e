// One-shot digests over a buffer held in memory: CRC-32 (IEEE, reflected, as
// ZIP and PNG use it), SHA-1 and SHA-256. The launcher, the runtime and the
// native-code generator identify a game file by the same digests, so they
// share this one implementation.
#pragma once
#include <cstddef>
#include <cstdint>

uint32_t cyc_digest_crc32(const uint8_t* data, size_t size);
void cyc_digest_sha256(const uint8_t* data, size_t size, uint8_t out[32]);
void cyc_digest_sha1(const uint8_t* data, size_t size, uint8_t out[20]);
// A digest as lower-case hexadecimal (2 * size characters and a NUL).
void cyc_digest_hex(const uint8_t* digest, size_t size, char* out);
// SHA-256 as 64 lower-case hex digits and a NUL.
void cyc_digest_sha256_hex(const uint8_t* data, size_t size, char out[65]);

// Where a game image's body starts: after an iNES header (16 bytes) or a
// 512-byte copier header, else at 0. A game is identified by its body's
// digest, so a re-headered copy is still the same game.
size_t cyc_image_body_offset(const uint8_t* image, size_t size);
