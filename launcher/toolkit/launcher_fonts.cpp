// The font atlas and ImGui style built from the theme. This ImGui build keeps
// 16-bit characters, so every code point used here stays in the Basic
// Multilingual Plane: colour emoji are mapped onto private-use code points from
// U+E000, and the emoji outline font (all above U+FFFF) cannot be merged.
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "ui/glyph_marker.h"
#include "ui/imgui_compat.h"

#include "runtime/files/file_access.h"
#include "launcher/toolkit/launcher_emoji.h"
#include "launcher/toolkit/launcher_images.h"
#include "launcher/toolkit/launcher_theme.h"

namespace {

struct EmojiGlyph {
    std::string text;
    unsigned code_point = 0;
    LauncherEmojiImage image{0, 0, nullptr};
    bool rendered = false;
    int rect = -1;
};

constexpr unsigned kEmojiFirstCodePoint = 0xE000;
constexpr unsigned kEmojiLastCodePoint = 0xF8FF;
constexpr size_t kEmojiByteBudget = 0x7FFFFF;
constexpr size_t kEmojiMaxEntries = 1024;
static_assert(kEmojiFirstCodePoint + kEmojiMaxEntries - 1 <= kEmojiLastCodePoint, "entries stay in the private-use area");

std::vector<EmojiGlyph> g_emoji;
std::unordered_map<std::string, size_t> g_emoji_index;
size_t g_emoji_bytes = 0;
int g_emoji_render_size = 0;
bool g_fonts_dirty = false;
bool g_backend_logged = false;

bool file_readable(const char* path) {
    return path && *path && cyc_file_readable(path, UINT64_MAX);
}

ImVec4 col(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

}  // namespace

void vog_apply_theme_style(const LauncherTheme& t) {
    ImGuiStyle style;
    ImGui::StyleColorsDark(&style);
    style.WindowPadding = ImVec2(t.spacing_lg, t.spacing_lg);
    style.WindowRounding = style.ChildRounding = t.radius_lg;
    style.ChildBorderSize = style.FrameBorderSize = 1.0f;
    style.FramePadding = ImVec2(t.spacing_md, t.spacing_sm);
    style.FrameRounding = style.GrabRounding = t.radius_sm;
    style.ItemSpacing = ImVec2(t.spacing_md, t.spacing_sm);
    ImVec4* c = style.Colors;
    c[ImGuiCol_Text] = col(t.text);
    c[ImGuiCol_TextDisabled] = col(t.text_muted);
    c[ImGuiCol_WindowBg] = col(t.background);
    c[ImGuiCol_ChildBg] = c[ImGuiCol_PopupBg] = c[ImGuiCol_ScrollbarBg] = col(t.panel);
    c[ImGuiCol_Border] = c[ImGuiCol_Separator] = c[ImGuiCol_ScrollbarGrab] = col(t.border);
    c[ImGuiCol_FrameBg] = c[ImGuiCol_Button] = col(t.control);
    c[ImGuiCol_FrameBgHovered] = c[ImGuiCol_FrameBgActive] = c[ImGuiCol_ScrollbarGrabHovered] =
        c[ImGuiCol_ButtonHovered] = c[ImGuiCol_Header] = c[ImGuiCol_HeaderHovered] = col(t.control_hover);
    c[ImGuiCol_CheckMark] = c[ImGuiCol_ButtonActive] = c[ImGuiCol_HeaderActive] = col(t.accent);
    // This ImGui has no link colour; accent_text is used directly where links are drawn.
    c[kImGuiColNavCursor] = col(t.focus);
    ImGui::GetStyle() = style;
}

unsigned vog_emoji_glyph_for(const std::string& run) {
    auto it = g_emoji_index.find(run);
    if (it != g_emoji_index.end()) return g_emoji[it->second].code_point;
    if (g_emoji.size() >= kEmojiMaxEntries || g_emoji_bytes > kEmojiByteBudget) return 0;
    EmojiGlyph e;
    e.text = run;
    e.code_point = kEmojiFirstCodePoint + unsigned(g_emoji.size());
    // Rendered at once at the atlas's size, so the next atlas build only has to
    // place it; a run that cannot be drawn keeps its entry and is not tried again.
    if (g_emoji_render_size > 0 && vog_emoji_render(run.data(), run.size(), g_emoji_render_size, &e.image)) {
        e.rendered = true;
        g_emoji_bytes += size_t(e.image.width) * size_t(e.image.height) * 4;
    }
    if (e.rendered || g_emoji_render_size == 0) g_fonts_dirty = true;
    g_emoji_index.emplace(run, g_emoji.size());
    g_emoji.push_back(std::move(e));
    return g_emoji.back().code_point;
}

int vog_emoji_render_size() { return g_emoji_render_size; }

bool vog_emoji_glyph_info(unsigned code_point, std::string* text, bool* rendered) {
    if (code_point < kEmojiFirstCodePoint || code_point - kEmojiFirstCodePoint >= g_emoji.size()) return false;
    const EmojiGlyph& e = g_emoji[code_point - kEmojiFirstCodePoint];
    if (text) *text = e.text;
    if (rendered) *rendered = e.rendered;
    return true;
}

bool vog_fonts_dirty() { return g_fonts_dirty; }

// Face 0 of a Noto Sans CJK collection is the Japanese one; a single-face
// font file has only face 0.
constexpr int kJapaneseFace = 0;

VogTextFontPaths vog_text_font_paths() {
    VogTextFontPaths p;
    p.main = normalize_path("assets/fonts/LatoLatin-Regular.ttf");
    // Debian packages the Japanese glyphs only inside the CJK collection; a
    // subset font of our own, when one is ever shipped, comes first.
    p.japanese = normalize_path("assets/fonts/NotoSansJP-Subset.ttf");
    if (!file_readable(p.japanese.c_str())) p.japanese = normalize_path("assets/fonts/NotoSansCJK-Regular.ttc");
    p.symbols = normalize_path("assets/fonts/NotoSansSymbols2-Regular.ttf");
    p.emoji = normalize_path("assets/fonts/OpenMoji-black-glyf.ttf");
    return p;
}

namespace {

struct CodeRange {
    unsigned first, last;
};

// Characters that only steer the text (zero-width spaces and joiners,
// direction marks, variation selectors): never drawn, whatever glyph a font
// shows for them.
constexpr CodeRange kInvisible[] = {
    {0x034F, 0x034F}, {0x180B, 0x180F}, {0x200B, 0x200F}, {0x202A, 0x202E},
    {0x2060, 0x2064}, {0x2066, 0x206F}, {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF},
};
// Combining marks: drawn by the font that holds them over the character
// before; by none, nothing.
constexpr CodeRange kCombining[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2}, {0x05C4, 0x05C5},
    {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670}, {0x06D6, 0x06DC}, {0x06DF, 0x06E4},
    {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0x302A, 0x302F},
    {0x3099, 0x309A}, {0xFE20, 0xFE2F},
};

template <size_t N>
bool in_ranges(const CodeRange (&ranges)[N], unsigned c) {
    for (const CodeRange& r : ranges)
        if (c >= r.first && c <= r.last) return true;
    return false;
}

// The characters the shown text asked for: what the atlas is built with
// beyond the fixed ranges (held or not: one a font lacks is not asked for
// again). Shared by every atlas of the process, the launcher's and the game
// window's.
std::vector<bool> g_glyphs_wanted(0x10000, false);
bool g_glyphs_new = false;

// A glyph the atlas lacks is first drawn as a marker (ui/glyph_marker.h),
// read back from the frame's vertices after it was laid out.
constexpr float kMarkerV = kGlyphMarkerV;

// The ranges a font is given: its own, with the wanted characters added.
// Kept until the next build of the same atlas (ImGui reads them in Build).
struct AtlasRanges {
    std::vector<ImWchar> main, japanese, symbols;
};
std::unordered_map<const ImFontAtlas*, AtlasRanges> g_atlas_ranges;

std::vector<ImWchar> ranges_with_wanted(const ImWchar* base) {
    std::vector<bool> in(0x10000, false);
    for (const ImWchar* r = base; r && r[0]; r += 2)
        for (unsigned c = r[0]; c <= r[1]; ++c) in[c] = true;
    for (unsigned c = 0; c < 0x10000; ++c)
        if (g_glyphs_wanted[c]) in[c] = true;
    for (const CodeRange& r : kInvisible)
        for (unsigned c = r.first; c <= r.last; ++c) in[c] = false;
    std::vector<ImWchar> out;
    for (unsigned c = 1; c < 0x10000;) {
        if (!in[c]) {
            ++c;
            continue;
        }
        unsigned end = c;
        while (end + 1 < 0x10000 && in[end + 1]) ++end;
        out.push_back(ImWchar(c));
        out.push_back(ImWchar(end));
        c = end + 1;
    }
    out.push_back(0);
    return out;
}

// The missing-glyph mark: an open box of our own at U+FFFD (no shipped font
// has one), which ImGui then takes as the glyph of every character that has
// none. Its rectangle in the atlas, per atlas, drawn once the atlas is built.
constexpr ImWchar kMissingMark = 0xFFFD;
std::unordered_map<const ImFontAtlas*, int> g_mark_rects;

void add_missing_mark(ImFontAtlas* atlas, ImFont* font, float raster_size) {
    const int w = std::max(3, int(std::lround(raster_size * 0.46f)));
    const int h = std::max(4, int(std::lround(raster_size * 0.62f)));
    const float side = std::round(raster_size * 0.1f);
    g_mark_rects[atlas] = atlas->AddCustomRectFontGlyph(font, kMissingMark, w, h, float(w) + 2.0f * side,
                                                        ImVec2(side, std::round(raster_size * 0.24f)));
}

void draw_missing_mark(ImFontAtlas* atlas, float raster_size) {
    auto it = g_mark_rects.find(atlas);
    if (it == g_mark_rects.end() || it->second < 0) return;
    const ImFontAtlasCustomRect* r = atlas->GetCustomRectByIndex(it->second);
    if (!r || r->X == 0xFFFF) return;
    unsigned char* pixels = nullptr;
    int aw = 0, ah = 0;
    atlas->GetTexDataAsRGBA32(&pixels, &aw, &ah);
    if (!pixels) return;
    const int line = std::max(1, int(std::lround(raster_size / 16.0f)));
    for (int y = 0; y < r->Height; ++y)
        for (int x = 0; x < r->Width; ++x) {
            const bool edge = x < line || y < line || x >= r->Width - line || y >= r->Height - line;
            unsigned char* p = pixels + (size_t(r->Y + y) * size_t(aw) + size_t(r->X + x)) * 4;
            p[0] = p[1] = p[2] = 255;
            p[3] = edge ? 255 : 0;
        }
}

}  // namespace

void vog_text_glyphs_want(const char* text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text ? text : "");
    const size_t length = std::strlen(reinterpret_cast<const char*>(s));
    for (size_t at = 0; at < length;) {
        uint32_t cp = 0;
        const int n = vog_utf8_decode(s + at, length - at, &cp);
        at += size_t(n > 0 ? n : 1);
        if (n <= 0 || cp >= 0x10000 || g_glyphs_wanted[cp]) continue;
        g_glyphs_wanted[cp] = true;
        g_glyphs_new = g_fonts_dirty = true;
    }
}

bool vog_text_glyphs_after_render(ImDrawData* draw_data) {
    if (!draw_data) return false;
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    for (int i = 0; i < draw_data->CmdListsCount; ++i) {
        ImDrawList* list = draw_data->CmdLists[i];
        for (ImDrawVert& v : list->VtxBuffer) {
            if (v.uv.y != kMarkerV) continue;
            const unsigned cp = unsigned(v.uv.x);
            if (cp < 0x10000 && !g_glyphs_wanted[cp]) {
                g_glyphs_wanted[cp] = true;
                g_glyphs_new = g_fonts_dirty = true;
            }
            v.uv = white;  // a renderer takes only coordinates inside the atlas
        }
    }
    const bool asked = g_glyphs_new;
    g_glyphs_new = false;
    return asked;
}

ImFont* vog_add_text_fonts(ImFontAtlas* atlas, const VogTextFontPaths& paths, float raster_size) {
    // Lato has the plain arrows (U+2190..2199) that the symbol font lacks.
    static const ImWchar kMainRanges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0x2190, 0x2199, 0};
    static const ImWchar kSymbolRanges[] = {0x2000, 0x206F, 0x2190, 0x21FF, 0x2300, 0x23FF, 0x2460, 0x24FF,
                                            0x25A0, 0x25FF, 0x2600, 0x26FF, 0x2700, 0x27BF, 0x2B00, 0x2BFF, 0};
    // Every font is also given the characters the shown text asked for; a
    // font that lacks one adds nothing, and the first that holds it draws it.
    AtlasRanges& ranges = g_atlas_ranges[atlas];
    ranges.main = ranges_with_wanted(kMainRanges);
    ranges.japanese = ranges_with_wanted(atlas->GetGlyphRangesJapanese());
    ranges.symbols = ranges_with_wanted(kSymbolRanges);
    ImFontConfig main_cfg;
    main_cfg.OversampleH = main_cfg.OversampleV = 2;
    ImFont* main_font = nullptr;
    if (file_readable(paths.main.c_str()))
        main_font = atlas->AddFontFromFileTTF(paths.main.c_str(), raster_size, &main_cfg, ranges.main.data());
    if (!main_font) {
        ImFontConfig def;
        def.SizePixels = raster_size;
        main_font = atlas->AddFontDefault(&def);
    }
    if (file_readable(paths.japanese.c_str())) {
        ImFontConfig cfg;
        cfg.MergeMode = true;
        cfg.FontNo = kJapaneseFace;
        cfg.OversampleH = cfg.OversampleV = 2;
        atlas->AddFontFromFileTTF(paths.japanese.c_str(), raster_size, &cfg, ranges.japanese.data());
    }
    if (file_readable(paths.symbols.c_str())) {
        ImFontConfig cfg;
        cfg.MergeMode = true;
        cfg.PixelSnapH = true;
        cfg.OversampleH = cfg.OversampleV = 2;
        atlas->AddFontFromFileTTF(paths.symbols.c_str(), raster_size, &cfg, ranges.symbols.data());
    }
    // The emoji outline font covers only code points above U+FFFF, which this
    // ImGui build cannot hold; it is left out.
    if (main_font) add_missing_mark(atlas, main_font, raster_size);
    return main_font;
}

void vog_finish_text_fonts(ImFontAtlas* atlas, ImFont* font) {
    if (!atlas || !font) return;
    draw_missing_mark(atlas, font->FontSize);
    // Every character the fonts lack: a marker that asks for it when shown,
    // as wide as what it becomes when no font holds it (nothing for one that
    // takes no room, else the mark). Surrogates never reach a font, and the private-use
    // area holds the emoji pictures, which the cache adds itself.
    const float mark_advance = font->FallbackAdvanceX;
    for (unsigned c = 0x20; c < 0x10000; ++c) {
        if ((c >= 0xD800 && c <= 0xF8FF) || (c >= 0x7F && c < 0xA0) || font->FindGlyphNoFallback(ImWchar(c))) continue;
        const bool invisible = in_ranges(kInvisible, c);
        const float advance = invisible || in_ranges(kCombining, c) ? 0.0f : mark_advance;
        if (g_glyphs_wanted[c] || invisible) {
            if (advance == 0.0f) font->AddGlyph(nullptr, ImWchar(c), 0, 0, 0, 0, 0, 0, 0, 0, 0);
            continue;  // else the mark
        }
        font->AddGlyph(nullptr, ImWchar(c), 0, 0, 0, font->FontSize, float(c), kMarkerV, float(c), kMarkerV, advance);
        font->Glyphs.back().Visible = 1;  // an empty quad, drawn so that it is seen
    }
    font->BuildLookupTable();
}

void build_theme_fonts(const LauncherTheme& theme, const VogTextFontPaths& paths, float ui_scale) {
    ImGuiIO& io = ImGui::GetIO();
    ImFontAtlas* atlas = io.Fonts;
    // The renderer makes its font texture on its first frame; only a texture
    // made before is replaced here.
    const bool had_texture = atlas->TexID != nullptr;
    atlas->Clear();
    const float density = ui_scale > 0.0f ? ui_scale : 1.0f;
    const float raster_size = theme.font_size * density;
    ImFont* main_font = vog_add_text_fonts(atlas, paths, raster_size);

    // Colour emoji pictures, rendered again only when the rounded size changes.
    const int s = int(std::lround(raster_size));
    if (s != g_emoji_render_size) {
        g_emoji_render_size = s;
        g_emoji_bytes = 0;
        for (EmojiGlyph& e : g_emoji) {
            vog_emoji_image_free(&e.image);
            e.rendered = false;
            if (g_emoji_bytes > kEmojiByteBudget) continue;
            if (vog_emoji_render(e.text.data(), e.text.size(), s, &e.image)) {
                e.rendered = true;
                g_emoji_bytes += size_t(e.image.width) * size_t(e.image.height) * 4;
            }
        }
    }
    for (EmojiGlyph& e : g_emoji) {
        e.rect = -1;
        if (e.rendered && main_font)
            e.rect = atlas->AddCustomRectFontGlyph(main_font, ImWchar(e.code_point), e.image.width, e.image.height,
                                                   float(e.image.width + 1),
                                                   ImVec2(0.0f, (raster_size - float(e.image.height)) / 2.0f));
    }
    atlas->Build();
    unsigned char* pixels = nullptr;
    int aw = 0, ah = 0;
    atlas->GetTexDataAsRGBA32(&pixels, &aw, &ah);
    for (const EmojiGlyph& e : g_emoji) {
        if (!e.rendered || e.rect < 0) continue;
        const ImFontAtlasCustomRect* r = atlas->GetCustomRectByIndex(e.rect);
        if (!r || r->X == 0xFFFF) continue;
        int rows = std::min<int>(e.image.height, r->Height), cols = std::min<int>(e.image.width, r->Width);
        for (int y = 0; y < rows; ++y)
            std::memcpy(pixels + (size_t(r->Y + y) * aw + r->X) * 4, e.image.pixels + size_t(y) * e.image.width * 4,
                        size_t(cols) * 4);
    }
    vog_finish_text_fonts(atlas, main_font);
    imgui_compat_set_font_density(density);
    g_fonts_dirty = false;
    if (!g_backend_logged) {
        g_backend_logged = true;
        std::fprintf(stderr, "[vog] color emoji backend: %s; flags: %s\n", vog_emoji_backend_name(),
                     vog_flag_atlas_loaded() ? "bundled sheet" : "provider");
    }
    vog_apply_theme_style(theme);
    if (had_texture && ImGui::GetIO().BackendRendererUserData) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }
}
