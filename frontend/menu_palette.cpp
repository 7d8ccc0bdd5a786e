/*
 * Maps a console id to one row of two colour tables through vog_theme_for_console_id, whose result
 * indexes both tables, so each table keeps one row per LauncherThemeId in the same order. The menu
 * palette is returned by reference into static storage, so it stays valid for the whole program.
 * The message palette is built on each call by turning channel fractions into 0xRRGGBB.
 */
#include "frontend/menu_palette.h"

#include "launcher/shell/launcher.h"
#include "launcher/toolkit/launcher_theme.h"

namespace {

// Indexed by LauncherThemeId.
const CycMenuPalette kPalettes[kThemeCount] = {
    {0x2B3550, 0x242F46, 0x9A5CFF, 0x131A28, 0x8690A8, 0xEBEDF6},  // default
    {0x33373C, 0x2C2F36, 0xE43127, 0x181B1E, 0x898E95, 0xEBEBED},  // NES
    {0x283147, 0x202C45, 0x2D7CFF, 0x121725, 0x7D89A2, 0xE8EBF5},  // PS
    {0x342F52, 0x292545, 0x766CF0, 0x17152A, 0x8582A4, 0xEBEAF4},  // GBA
    {0x3B2943, 0x2D1F34, 0x9A5CFF, 0x1A121D, 0x97899E, 0xEEEAF0},  // GBC
    {0x2D381F, 0x232C18, 0x9A5CFF, 0x141A0F, 0x8A9279, 0xE9ECDF},  // GB
    {0x25344B, 0x1F2C43, 0x16A1E6, 0x111725, 0x7E8AA3, 0xE9ECF5},  // GE
    {0x343B44, 0x212A30, 0x5392EC, 0x13151A, 0x8E97A2, 0xEBEFF4},  // NDS
    {0x34363B, 0x2C2E34, 0x3473DF, 0x181A1D, 0x898E97, 0xECEDF0},  // N64
};

// Message-box colours as channel fractions, converted by x 255, truncated.
const float kMessageColours[kThemeCount][3][3] = {
    {{0.078f, 0.102f, 0.157f}, {0.604f, 0.361f, 1.0f}, {0.925f, 0.933f, 0.965f}},    // default
    {{0.098f, 0.106f, 0.118f}, {0.898f, 0.196f, 0.153f}, {0.925f, 0.925f, 0.933f}},  // NES
    {{0.071f, 0.094f, 0.149f}, {0.18f, 0.49f, 1.0f}, {0.91f, 0.925f, 0.961f}},       // PS
    {{0.094f, 0.086f, 0.165f}, {0.463f, 0.427f, 0.945f}, {0.922f, 0.918f, 0.957f}},  // GBA
    {{0.102f, 0.071f, 0.114f}, {0.604f, 0.361f, 1.0f}, {0.937f, 0.918f, 0.945f}},    // GBC
    {{0.082f, 0.102f, 0.059f}, {0.604f, 0.361f, 1.0f}, {0.914f, 0.929f, 0.878f}},    // GB
    {{0.067f, 0.094f, 0.149f}, {0.09f, 0.635f, 0.902f}, {0.914f, 0.929f, 0.961f}},   // GE
    {{0.075f, 0.086f, 0.102f}, {0.329f, 0.573f, 0.929f}, {0.925f, 0.941f, 0.957f}},  // NDS
    {{0.098f, 0.102f, 0.114f}, {0.204f, 0.451f, 0.878f}, {0.929f, 0.933f, 0.945f}},  // N64
};

// Packs three channel fractions, red first, into 0xRRGGBB; each channel is scaled by 255 and
// truncated, so 1.0 gives 0xFF and 0.5 gives 127 (127.5 cut down).
uint32_t rgb_of(const float (&c)[3]) {
  // The mask keeps each channel to one byte before it is shifted into place.
  auto byte = [](float f) { return static_cast<uint32_t>(f * 255.0f) & 0xFFu; };
  return byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
}

}  // namespace

// The theme index picks the row, so the returned palette matches the launcher's theme for the same
// id.
const CycMenuPalette& menu_palette_for(const char* console_id) {
  return kPalettes[vog_theme_for_console_id(console_id)];
}

// The three rows of a table entry are box, accent and text, in the order CycMenuMessagePalette
// declares them.
CycMenuMessagePalette menu_message_palette_for(const char* console_id) {
  const auto& c = kMessageColours[vog_theme_for_console_id(console_id)];
  return {rgb_of(c[0]), rgb_of(c[1]), rgb_of(c[2])};
}
