// Theme palettes and the conversion of a console id into one.
#include "launcher/toolkit/launcher_theme.h"

#include <cctype>
#include <cstring>

namespace {

// A colour without alpha; opaque() gives it an alpha of 1 when a theme is made from the palette.
struct Rgb {
    float r, g, b;
};

// Per theme, in LauncherTheme order: background .. text_muted.
struct Palette {
    const char* name;
    Rgb background, background_alt, panel, card, control, control_hover, border, accent, accent_dim,
        on_accent, accent_text, text, text_muted;
    // Copied into LauncherTheme::scanlines; draw_backdrop draws a line every 3 px over the whole
    // backdrop when it is nonzero.
    int scanlines;
};

// Indexed directly by LauncherThemeId in vog_theme_make and vog_theme_name, so the entries must
// stay in the enum's order: default, nes, psx, gba, gbc, gb, genesis, nds, n64. Note that
// accent_text is not always the accent, and on_accent is dark in some palettes.
constexpr Palette kPalettes[kThemeCount] = {
    {"default", {0.039f, 0.051f, 0.086f}, {0.071f, 0.090f, 0.145f}, {0.078f, 0.102f, 0.157f},
     {0.125f, 0.165f, 0.243f}, {0.106f, 0.137f, 0.208f}, {0.145f, 0.188f, 0.278f}, {0.169f, 0.208f, 0.314f},
     {0.604f, 0.361f, 1.000f}, {0.431f, 0.247f, 0.812f}, {1.000f, 1.000f, 1.000f}, {0.604f, 0.361f, 1.000f},
     {0.925f, 0.933f, 0.965f}, {0.529f, 0.565f, 0.659f}, 1},
    {"nes", {0.051f, 0.055f, 0.063f}, {0.086f, 0.094f, 0.106f}, {0.098f, 0.106f, 0.118f},
     {0.149f, 0.161f, 0.180f}, {0.125f, 0.137f, 0.153f}, {0.173f, 0.188f, 0.212f}, {0.200f, 0.216f, 0.239f},
     {0.898f, 0.196f, 0.153f}, {0.659f, 0.118f, 0.090f}, {1.000f, 1.000f, 1.000f}, {0.898f, 0.196f, 0.153f},
     {0.925f, 0.925f, 0.933f}, {0.541f, 0.557f, 0.588f}, 1},
    {"psx", {0.039f, 0.047f, 0.078f}, {0.063f, 0.078f, 0.122f}, {0.071f, 0.094f, 0.149f},
     {0.110f, 0.153f, 0.251f}, {0.086f, 0.114f, 0.180f}, {0.129f, 0.176f, 0.271f}, {0.157f, 0.196f, 0.282f},
     {0.180f, 0.490f, 1.000f}, {0.102f, 0.353f, 0.839f}, {1.000f, 1.000f, 1.000f}, {0.180f, 0.490f, 1.000f},
     {0.910f, 0.925f, 0.961f}, {0.494f, 0.541f, 0.639f}, 0},
    {"gba", {0.047f, 0.043f, 0.090f}, {0.082f, 0.075f, 0.145f}, {0.094f, 0.086f, 0.165f},
     {0.145f, 0.133f, 0.247f}, {0.118f, 0.110f, 0.200f}, {0.161f, 0.149f, 0.271f}, {0.204f, 0.188f, 0.325f},
     {0.463f, 0.427f, 0.945f}, {0.325f, 0.290f, 0.741f}, {1.000f, 1.000f, 1.000f}, {0.463f, 0.427f, 0.945f},
     {0.922f, 0.918f, 0.957f}, {0.525f, 0.510f, 0.647f}, 0},
    {"gbc", {0.055f, 0.039f, 0.063f}, {0.090f, 0.063f, 0.102f}, {0.102f, 0.071f, 0.114f},
     {0.157f, 0.106f, 0.176f}, {0.129f, 0.090f, 0.145f}, {0.180f, 0.125f, 0.204f}, {0.235f, 0.161f, 0.263f},
     {0.859f, 0.239f, 0.616f}, {0.643f, 0.157f, 0.451f}, {1.000f, 1.000f, 1.000f}, {0.604f, 0.361f, 1.000f},
     {0.937f, 0.918f, 0.945f}, {0.596f, 0.541f, 0.620f}, 0},
    {"gb", {0.043f, 0.055f, 0.031f}, {0.071f, 0.090f, 0.051f}, {0.082f, 0.102f, 0.059f},
     {0.122f, 0.153f, 0.086f}, {0.098f, 0.125f, 0.071f}, {0.141f, 0.176f, 0.098f}, {0.180f, 0.220f, 0.125f},
     {0.545f, 0.675f, 0.059f}, {0.376f, 0.510f, 0.098f}, {0.043f, 0.055f, 0.031f}, {0.604f, 0.361f, 1.000f},
     {0.914f, 0.929f, 0.878f}, {0.545f, 0.573f, 0.475f}, 0},
    {"genesis", {0.035f, 0.047f, 0.075f}, {0.059f, 0.082f, 0.129f}, {0.067f, 0.094f, 0.149f},
     {0.106f, 0.153f, 0.235f}, {0.082f, 0.114f, 0.176f}, {0.122f, 0.173f, 0.263f}, {0.149f, 0.204f, 0.298f},
     {0.090f, 0.635f, 0.902f}, {0.055f, 0.451f, 0.702f}, {1.000f, 1.000f, 1.000f}, {0.090f, 0.635f, 0.902f},
     {0.914f, 0.929f, 0.961f}, {0.498f, 0.545f, 0.643f}, 1},
    {"nds", {0.035f, 0.043f, 0.055f}, {0.059f, 0.071f, 0.086f}, {0.075f, 0.086f, 0.102f},
     {0.114f, 0.133f, 0.157f}, {0.094f, 0.110f, 0.129f}, {0.133f, 0.165f, 0.192f}, {0.204f, 0.235f, 0.267f},
     {0.078f, 0.788f, 0.886f}, {0.047f, 0.553f, 0.667f}, {0.020f, 0.043f, 0.055f}, {0.329f, 0.573f, 0.929f},
     {0.925f, 0.941f, 0.957f}, {0.557f, 0.596f, 0.639f}, 0},
    {"n64", {0.075f, 0.078f, 0.086f}, {0.106f, 0.110f, 0.122f}, {0.098f, 0.102f, 0.114f},
     {0.145f, 0.153f, 0.169f}, {0.125f, 0.129f, 0.145f}, {0.176f, 0.184f, 0.204f}, {0.204f, 0.212f, 0.235f},
     {0.878f, 0.227f, 0.184f}, {0.686f, 0.145f, 0.114f}, {1.000f, 1.000f, 1.000f}, {0.204f, 0.451f, 0.878f},
     {0.929f, 0.933f, 0.945f}, {0.541f, 0.557f, 0.596f}, 0},
};

// Every palette colour becomes fully opaque; only the shared shadow colour in vog_theme_make
// carries its own alpha.
LauncherColor opaque(Rgb c) { return LauncherColor{c.r, c.g, c.b, 1.0f}; }

// kPalettes is constexpr, so it is filled before this dynamic initialiser reads it; the widgets
// draw with the default theme until vog_set_current_theme is called.
LauncherTheme g_current_theme = vog_theme_make(kThemeDefault);

// Case-insensitive prefix test: each id byte is uppercased and compared with prefix, which must
// itself be uppercase. The id's terminator never equals a prefix letter, so a short id fails
// rather than being read past. For example, ("gba1", "GBA") gives true and ("G", "GB") gives
// false.
bool starts_with_folded(const char* id, const char* prefix) {
    for (; *prefix; ++id, ++prefix)
        if (std::toupper(static_cast<unsigned char>(*id)) != *prefix) return false;
    return true;
}

}  // namespace

// Any id outside 0..kThemeCount-1 falls back to the default palette, for example -1 or
// kThemeCount. Only the thirteen palette colours and the scanline switch differ between themes.
// The ok, warn, focus and shadow colours and every size below are the same for all of them.
LauncherTheme vog_theme_make(int id) {
    if (id < 0 || id >= kThemeCount) id = kThemeDefault;
    const Palette& p = kPalettes[id];
    LauncherTheme t{};
    t.background = opaque(p.background);
    t.background_alt = opaque(p.background_alt);
    t.panel = opaque(p.panel);
    t.card = opaque(p.card);
    t.control = opaque(p.control);
    t.control_hover = opaque(p.control_hover);
    t.border = opaque(p.border);
    t.accent = opaque(p.accent);
    t.accent_dim = opaque(p.accent_dim);
    t.on_accent = opaque(p.on_accent);
    t.accent_text = opaque(p.accent_text);
    t.text = opaque(p.text);
    t.text_muted = opaque(p.text_muted);
    t.ok = LauncherColor{0.275f, 0.890f, 0.608f, 1.0f};
    t.warn = LauncherColor{0.961f, 0.698f, 0.235f, 1.0f};
    t.focus = LauncherColor{0.220f, 0.882f, 0.902f, 1.0f};
    // This is the only colour here with partial alpha; draw_backdrop also uses it for the
    // scanlines.
    t.shadow = LauncherColor{0.0f, 0.0f, 0.0f, 0.180f};
    t.spacing_xs = 4;
    t.spacing_sm = 8;
    t.spacing_md = 16;
    t.spacing_lg = 24;
    t.radius_sm = 6;
    t.radius_lg = 14;
    t.row_height = 44;
    t.font_size = 18;
    t.font_size_title = 34;
    t.font_size_small = 13;
    t.focus_width = 2.5f;
    t.scanlines = p.scanlines;
    return t;
}

// An out-of-range id gives "default", the same fallback vog_theme_make uses.
const char* vog_theme_name(int id) { return (id >= 0 && id < kThemeCount) ? kPalettes[id].name : "default"; }

// The prefixes are tested in order, and the first match wins. That is why "GBA" and "GBC" come
// before "GB", which would otherwise take them. For example, "gbc" gives kThemeGbc, "GBX" or "GB"
// gives kThemeGb, and "ps2" gives kThemePsx. A null or unmatched id gives the default.
int vog_theme_for_console_id(const char* id) {
    if (!id) return kThemeDefault;
    if (starts_with_folded(id, "PS")) return kThemePsx;
    if (starts_with_folded(id, "GBA")) return kThemeGba;
    if (starts_with_folded(id, "GBC")) return kThemeGbc;
    // "GB" followed by anything else (also nothing).
    if (starts_with_folded(id, "GB")) return kThemeGb;
    // Any id starting with "GE" (any case) takes the genesis theme.
    if (starts_with_folded(id, "GE")) return kThemeGenesis;
    if (starts_with_folded(id, "NDS")) return kThemeNds;
    if (starts_with_folded(id, "N64")) return kThemeN64;
    if (starts_with_folded(id, "NES")) return kThemeNes;
    return kThemeDefault;
}

// A null theme leaves the current one unchanged. The record is copied, so the caller's copy need
// not outlive the call.
void vog_set_current_theme(const LauncherTheme* theme) {
    if (theme) g_current_theme = *theme;
}

// Returns a reference to the global itself, so a later vog_set_current_theme changes what a held
// reference reads.
const LauncherTheme& vog_current_theme() { return g_current_theme; }
