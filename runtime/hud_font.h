// Built-in 3x5 pixel font for short upper-case texts drawn into ARGB pictures,
// and the text box laid over presentation pictures (disk status).
#pragma once
#include <cstdint>

// The character's five row bytes (bit 2 = left column), or null.
const uint8_t* hud_glyph_rows(char c);
// Draws text at (x, y); returns the x after it. Every character takes 4 * scale.
int hud_draw_text(uint32_t* pixels, int width, int height, int x, int y, int scale, uint32_t colour,
                  const char* text);
void cyc_hud_draw_box(uint32_t* pixels, int width, int height, const char* title, const char* body);
