/*
 * Builds at compile time a 64-entry table of glyph bitmaps indexed by character code minus 32:
 * every slot starts as the fallback and the slots listed in kGlyphs are then overwritten.
 * menu_font_glyph folds lower case to upper case and reads that table, and any code still outside
 * 32..95 after folding gets the fallback.
 */
#include "frontend/menu_font.h"

namespace {

struct Glyph {
  char c;
  uint64_t bits;
};

// The characters that have a glyph of their own; the rest of 32..95 (the
// quotation mark, $, &, *, ;, @, backslash, ^) take the fallback.
constexpr Glyph kGlyphs[] = {
    {' ', 0x0},         {'!', 0x100421084}, {'#', 0x15F52BEA},  {'%', 0x460821051}, {'\'', 0x884},
    {'(', 0x88842082},  {')', 0x208210888}, {'+', 0x84F9080},   {',', 0x10C600000}, {'-', 0xF8000},
    {'.', 0x18C000000}, {'/', 0x410820841}, {'0', 0x3A39ACE2E}, {'1', 0x388421184}, {'2', 0x7D041062E},
    {'3', 0x78217043E}, {'4', 0x85F928C2},  {'5', 0x7821F421F}, {'6', 0x3A31F420E}, {'7', 0x21082083F},
    {'8', 0x3A317462E}, {'9', 0x38217C62E}, {':', 0x8401080},   {'<', 0x88882082},  {'=', 0x1F07C00},
    {'>', 0x208208888}, {'?', 0x10041062E}, {'A', 0x4631FC62E}, {'B', 0x7A31F463E}, {'C', 0x3A308422E},
    {'D', 0x7A318C63E}, {'E', 0x7E10F421F}, {'F', 0x4210F421F}, {'G', 0x3E31BC22E}, {'H', 0x4631FC631},
    {'I', 0x38842108E}, {'J', 0x325210847}, {'K', 0x4654C5251}, {'L', 0x7E1084210}, {'M', 0x4631AD771},
    {'N', 0x46319D731}, {'O', 0x3A318C62E}, {'P', 0x4210F463E}, {'Q', 0x36558C62E}, {'R', 0x4654F463E},
    {'S', 0x78217420F}, {'T', 0x10842109F}, {'U', 0x3A318C631}, {'V', 0x11518C631}, {'W', 0x2AB5AC631},
    {'X', 0x462A22A31}, {'Y', 0x108422A31}, {'Z', 0x7E082083F}, {'[', 0x39084210E}, {']', 0x38421084E},
    {'_', 0x7C0000000},
};

struct GlyphTable {
  uint64_t bits[64];
  constexpr GlyphTable() : bits() {
    for (uint64_t& b : bits) b = CYC_MENU_GLYPH_FALLBACK;
    // Each listed character lies in 32..95, so g.c - 32 is a slot in 0..63; '0' (48), for example,
    // lands in slot 16.
    for (const Glyph& g : kGlyphs) bits[g.c - 32] = g.bits;
  }
};
constexpr GlyphTable kTable;

}  // namespace

uint64_t menu_font_glyph(unsigned char c) {
  // 'a' (97) becomes 'A' (65), so every letter falls inside 32..95, while '{' (123) is left as it
  // is and takes the fallback below.
  if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
  if (c < 32 || c > 95) return CYC_MENU_GLYPH_FALLBACK;
  return kTable.bits[c - 32];
}
