// PNG output for 32-bit 0xAARRGGBB pictures: stored deflate blocks, no
// compression library. Alpha is dropped (colour type 2).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// The whole PNG file in memory; false for a bad picture or no memory.
bool cyc_png_encode(const uint32_t* pixels, int width, int height, std::vector<uint8_t>* out);
// Encodes and writes it as an output of the file module (a regular file is
// replaced whole, a FIFO or device streamed); reason (when given) says why not.
bool cyc_png_write(const char* path, const uint32_t* pixels, int width, int height, char* reason = nullptr,
                   size_t reason_size = 0);
