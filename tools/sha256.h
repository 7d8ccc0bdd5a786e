// SHA-256 of a byte buffer as 64 lower-case hex digits (the generator's own
// small implementation; the descriptor carries the digest of the ROM image).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

std::string cyc_tool_sha256_hex(const uint8_t* data, size_t size);
