// PNG output for 32-bit 0xAARRGGBB pictures: stored deflate blocks, no
// compression library. Alpha is dropped (colour type 2).
#pragma once
#include <cstdint>
#include <cstdio>

bool cyc_png_write(const char* path, const uint32_t* pixels, int width, int height);
// The same into an open stream, which it closes; true when all of it was written.
bool cyc_png_write_to(FILE* f, const uint32_t* pixels, int width, int height);
