// The software menu renderer's 5 x 7 bitmap font for the characters 32 to 95.
// A glyph is 35 bits: row r (0 = top) in bits 5r..5r+4, bit 4 of a row the
// leftmost pixel. Lower case draws as upper case.
#pragma once
#include <cstdint>

constexpr int CYC_MENU_GLYPH_W = 5;
constexpr int CYC_MENU_GLYPH_H = 7;
constexpr int CYC_MENU_GLYPH_ADVANCE = 6;
constexpr uint64_t CYC_MENU_GLYPH_FALLBACK = 0x100420A2Eull;  // a question mark

// The glyph of a character below 128 (the fallback where it has none of its
// own). Characters 128 and above have no glyph: they are skipped.
uint64_t menu_font_glyph(unsigned char c);

inline bool menu_glyph_pixel(uint64_t glyph, int col, int row) {
  return (glyph >> (5 * row + (4 - col))) & 1u;
}
