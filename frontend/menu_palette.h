// The menu's colours per console: a short console id ("nes", "gba", ...)
// picks one row of each palette. Shared by the software renderer and the
// ImGui overlay's theme.
#pragma once
#include <cstdint>

enum class CycMenuConsole { ps, gba, gbc, gb, ge, nds, n64, nes, other };

// PS, GBA, GBC, GB (any other GB), GE, NDS, N64, NES by the id's first
// letters (case-blind, the digits exact); anything else, or null, is `other`.
CycMenuConsole menu_console_of(const char* console_id);

// Colours as 0xRRGGBB.
struct CycMenuPalette {
  uint32_t line, highlight, accent, panel, muted, text;
};
struct CycMenuMessagePalette {
  uint32_t box, accent, text;
};

const CycMenuPalette& menu_palette_for(const char* console_id);
CycMenuMessagePalette menu_message_palette_for(const char* console_id);
