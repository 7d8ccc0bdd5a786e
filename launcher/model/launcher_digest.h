// One-shot digests over a buffer held in memory: CRC-32 (IEEE, reflected, as
// ZIP and PNG use it), SHA-1 and SHA-256. The launcher keeps its own small
// implementations apart from the runtime's.
#pragma once
#include <cstddef>
#include <cstdint>

uint32_t vog_digest_crc32(const uint8_t* data, size_t size);
void vog_digest_sha256(const uint8_t* data, size_t size, uint8_t out[32]);
void vog_digest_sha1(const uint8_t* data, size_t size, uint8_t out[20]);
// A SHA-1 digest as 40 lower-case hexadecimal characters and a NUL.
void vog_digest_hex(const uint8_t digest[20], char out[41]);
// Any digest as lower-case hexadecimal (2 * size characters and a NUL).
void vog_digest_hex_n(const uint8_t* digest, size_t size, char* out);
