// Whether a loaded image is the one the native program was generated from,
// by the digest the launcher verifies: SHA-256 of the image after its header.
// The game's own presentation applies only to that image.
#pragma once
#include <cstddef>
#include <cstdint>

// 64 lower-case hex digits of SHA-256 over the image body (an iNES header or a
// 512-byte copier header skipped, as the launcher does). out holds 65 bytes.
void cyc_rom_body_sha256_hex(const uint8_t* image, size_t size, char out[65]);
// True when the program declares a digest and the image's body has it.
bool cyc_rom_is_program_image(const uint8_t* image, size_t size);
