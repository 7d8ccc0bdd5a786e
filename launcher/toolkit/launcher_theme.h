// The launcher's look in one record: seventeen colours, spacing and size
// constants and the scanline switch. Each console gets its own palette; the
// layout stays the same.
#pragma once

#include <string>

struct LauncherColor {
    float r, g, b, a;
};

struct LauncherTheme {
    LauncherColor background;
    LauncherColor background_alt;
    LauncherColor panel;
    LauncherColor card;
    LauncherColor control;
    LauncherColor control_hover;
    LauncherColor border;
    LauncherColor accent;
    LauncherColor accent_dim;
    LauncherColor on_accent;
    LauncherColor accent_text;
    LauncherColor text;
    LauncherColor text_muted;
    LauncherColor ok;
    LauncherColor warn;
    LauncherColor focus;
    LauncherColor shadow;
    float spacing_xs, spacing_sm, spacing_md, spacing_lg;
    float radius_sm, radius_lg;
    float row_height;
    float font_size;
    float font_size_title;
    float font_size_small;
    float focus_width;
    int scanlines;
};

enum LauncherThemeId {
    kThemeDefault,
    kThemeNes,
    kThemePsx,
    kThemeGba,
    kThemeGbc,
    kThemeGb,
    kThemeGenesis,
    kThemeNds,
    kThemeN64,
    kThemeCount
};

LauncherTheme vog_theme_make(int theme_id);
const char* vog_theme_name(int theme_id);
// The theme index for a console id.
int vog_theme_for_console_id(const char* console_id);

// The theme the widgets draw with (set by the backend loop).
void vog_set_current_theme(const LauncherTheme* theme);
const LauncherTheme& vog_current_theme();

// The text fonts beside the program (assets/fonts/): Lato, a Japanese face
// (a subset of our own when shipped, else the Noto Sans CJK collection) and
// Noto Sans Symbols 2, with the emoji outline font.
struct VogTextFontPaths {
    std::string main, japanese, symbols, emoji;
};
VogTextFontPaths vog_text_font_paths();

// Adds the main font at raster_size with the Japanese and symbol fonts merged
// into it (those that can be read) and returns it; ImGui's own font when the
// main one cannot be read. The launcher and the game window draw with it.
struct ImFont;
struct ImFontAtlas;
ImFont* vog_add_text_fonts(ImFontAtlas* atlas, const VogTextFontPaths& paths, float raster_size);
// After the atlas is built (and before its texture is made): draws the
// missing-glyph mark and gives every character the fonts lack its stand-in
// (nothing for a zero-width character or a combining mark; else a marker).
void vog_finish_text_fonts(ImFontAtlas* atlas, ImFont* font);

// The atlas holds only the characters asked for. A character shown that the
// atlas lacks is drawn, in its first frame, as an empty marker; read after
// ImGui::Render() (before the renderer) it is asked for, and the function
// returns true: the atlas is to be built again. One that no font holds is
// drawn as the missing-glyph mark from then on.
struct ImDrawData;
bool vog_text_glyphs_after_render(ImDrawData* draw_data);
// Asks for the characters of text at once (text about to be shown).
void vog_text_glyphs_want(const char* utf8);

// The ImGui style of the theme (spacing, rounding, colours) in the current
// context: the launcher's, and the windows that look like it.
void vog_apply_theme_style(const LauncherTheme& theme);

// Builds the font atlas (main font, merged Japanese/symbol/emoji fonts, colour
// emoji glyphs) and the ImGui style from the theme. Between ImGui frames only.
void build_theme_fonts(const LauncherTheme& theme, const VogTextFontPaths& paths, float ui_scale);

// The emoji glyph cache shared with the emoji text helpers: the private-use
// code point that stands for an emoji run (0 when the cache is full: 1,024
// entries, or more than 8 MiB of pictures). A new entry is rendered at once at
// the atlas's size when one was built, and then sets the fonts-dirty flag.
unsigned vog_emoji_glyph_for(const std::string& utf8_run);
// The pixel size emoji pictures are rendered at (0 before the first atlas).
int vog_emoji_render_size();
// The run a cache entry's code point stands for and whether it has a picture;
// false for a code point that is not an entry.
bool vog_emoji_glyph_info(unsigned code_point, std::string* text, bool* rendered);
bool vog_fonts_dirty();
