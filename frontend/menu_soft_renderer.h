// The menu engine's own renderer for hosts that present through a plain
// 32-bit pixel buffer and have no immediate-mode UI: a dimmed game, a centred
// panel with a title, a scrolling list, a help line, the toast and the message
// box, in the 5 x 7 bitmap font scaled by whole pixels. The game window draws
// the same model with the ImGui overlay instead, so this has no caller there.
//
// Pixels are 0xAARRGGBB (the window's ARGB8888), top row first; every pixel
// written gets alpha 0xFF. Lengths scale by s = height / 224 (at least 1).
#pragma once
#include <cstdint>

struct CycMenuModel;

// Draws the open menu (and the message box) over the buffer; a closed menu
// draws only its message box. Each call with a toast showing counts it down
// by one frame. Nothing for a null model or buffer, an empty size or a
// stride below 4 x width.
void menu_render(CycMenuModel* menu, uint32_t* pixels, int width, int height, int stride_bytes);
