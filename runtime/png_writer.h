// PNG output for 32-bit 0xAARRGGBB pictures: stored deflate blocks, no
// compression library. Alpha is dropped (colour type 2).
#pragma once
#include <cstdint>

bool cyc_png_write(const char* path, const uint32_t* pixels, int width, int height);
