// PNG output for 32-bit 0xAARRGGBB pictures: stored deflate blocks, no
// compression library. Alpha is dropped (colour type 2).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// The size of the PNG file of a width x height picture (stored blocks: it
// depends on nothing else); 0 for a size that makes no picture.
size_t cyc_png_size(int width, int height);
// The PNG file into out, which holds exactly cyc_png_size bytes.
bool cyc_png_encode_to(const uint32_t* pixels, int width, int height, uint8_t* out, size_t size);
// The whole PNG file in memory; false for a bad picture or no memory.
bool cyc_png_encode(const uint32_t* pixels, int width, int height, std::vector<uint8_t>* out);
// Encodes and writes it as an output of the file module (a regular file is
// replaced whole, a FIFO or device streamed); reason (when given) says why not.
bool cyc_png_write(const char* path, const uint32_t* pixels, int width, int height, char* reason = nullptr,
                   size_t reason_size = 0);
