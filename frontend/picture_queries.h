// Read-only queries over the last frame for presentation code that draws beyond
// the console's own picture: per-line scroll and configuration, pattern,
// nametable and palette memory read without side effects, the background
// capture ("cyc.background": the frame as the background plane alone, carried
// in save states) and two drawing routines for tiles and sprites.
#pragma once
#include <cstdint>

#include "core/ppu.h"

enum : int32_t { CYC_BACKGROUND_PAYLOAD_SIZE = 8 + 61440 * 2 };  // "BG01", delay line, values

// Per-line queries; lines below 0 count as 0, above 239 as 239.
int32_t cyc_present_line_scroll_x(int32_t line);  // 0..511 across two nametables
int32_t cyc_present_line_scroll_y(int32_t line);  // 0..479 down two nametables
uint16_t cyc_present_line_bg_table(int32_t line);      // 0 or 0x1000
uint16_t cyc_present_line_sprite_table(int32_t line);  // 0 or 0x1000 (8 x 8 sprites)
int32_t cyc_present_line_tall_sprites(int32_t line);   // 1 for 8 x 16 sprites
uint8_t cyc_present_line_mask(int32_t line);
const CycPpuLine* cyc_present_line(int32_t line);
const uint8_t* cyc_present_oam();

// Memory reads without side effects; anything unreadable gives 0.
uint8_t cyc_present_chr_byte(uint16_t address);
uint8_t cyc_present_nametable_byte(uint16_t address);
uint8_t cyc_present_palette_entry(uint32_t index);
// Colours with line 239's emphasis (no greyscale).
uint32_t cyc_present_palette_argb(uint32_t index);
uint32_t cyc_present_colour_argb(uint32_t colour);

// Background capture. The first enable registers the save-state section.
void cyc_background_enable(bool on);
int cyc_background_save(uint8_t* buffer, int capacity);
int cyc_background_validate(const uint8_t* data, int length);
int cyc_background_load(const uint8_t* data, int length);
bool cyc_background_to_argb(uint32_t* out);

// Draws one 8 x 8 tile. flags: bit 0 mirror horizontally, bit 1 vertically,
// bit 2 behind the opaque background (skip where behind_map is set).
void cyc_present_draw_tile(uint32_t* out, int32_t width, int32_t height, int32_t x, int32_t y, uint16_t pattern,
                           uint32_t palette, uint32_t flags, const uint8_t* behind_map, uint8_t* coverage_map);

// Per-sprite callback of cyc_present_draw_sprites: (slot, X, first line, drawing
// X in/out, user, first line's record) -> 0 refuses the sprite.
using CycPresentSpriteFilter = int (*)(int32_t slot, int32_t x, int32_t line, int32_t* draw_x, void* user,
                                       const CycPpuLine* first_line);
void cyc_present_draw_sprites(uint32_t* out, int32_t row_length, int32_t height_limit, int32_t x_offset,
                              const uint8_t* behind_map, CycPresentSpriteFilter filter, void* user);

// Test support: forget that the section was registered.
void cyc_background_forget_registration_for_tests();
