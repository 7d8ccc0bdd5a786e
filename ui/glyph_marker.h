// How a glyph the font atlas does not hold yet is drawn, known to both the
// launcher's font code (which makes and reads the markers) and the window's
// overlays (which ask whether a font really holds a character), so that the
// window's parts that link no launcher still tell a marker from a glyph.
#pragma once

#include "ui/imgui_compat.h"

// A marker is an empty quad whose texture coordinates name the code point;
// no real glyph has a V below 0.
constexpr float kGlyphMarkerV = -4096.0f;

// The font has a glyph of its own for the code point (not the mark, not a marker).
inline bool vog_font_holds(const ImFont* font, unsigned code_point) {
    if (!font || code_point >= 0x10000) return false;
    const ImFontGlyph* glyph = font->FindGlyphNoFallback(ImWchar(code_point));
    return glyph && glyph->V0 != kGlyphMarkerV;
}
