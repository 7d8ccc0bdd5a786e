// The software menu renderer's colours per console: a short console id
// ("nes", "gba", ...) picks one row of each palette, matched as the launcher
// matches its themes (PS, GBA, GBC, other GB, GE, NDS, N64, NES, default).
#pragma once
#include <cstdint>

// Colours as 0xRRGGBB.
struct CycMenuPalette {
  uint32_t line, highlight, accent, panel, muted, text;
};
struct CycMenuMessagePalette {
  uint32_t box, accent, text;
};

const CycMenuPalette& menu_palette_for(const char* console_id);
CycMenuMessagePalette menu_message_palette_for(const char* console_id);
