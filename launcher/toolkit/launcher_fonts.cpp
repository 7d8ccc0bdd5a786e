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

void apply_style(const LauncherTheme& t) {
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

}  // namespace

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

ImFont* vog_add_text_fonts(ImFontAtlas* atlas, const VogTextFontPaths& paths, float raster_size) {
    // Lato has the plain arrows (U+2190..2199) that the symbol font lacks.
    static const ImWchar kMainRanges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0x2190, 0x2199, 0};
    static const ImWchar kSymbolRanges[] = {0x2000, 0x206F, 0x2190, 0x21FF, 0x2300, 0x23FF, 0x2460, 0x24FF,
                                            0x25A0, 0x25FF, 0x2600, 0x26FF, 0x2700, 0x27BF, 0x2B00, 0x2BFF, 0};
    ImFontConfig main_cfg;
    main_cfg.OversampleH = main_cfg.OversampleV = 2;
    ImFont* main_font = nullptr;
    if (file_readable(paths.main.c_str()))
        main_font = atlas->AddFontFromFileTTF(paths.main.c_str(), raster_size, &main_cfg, kMainRanges);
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
        atlas->AddFontFromFileTTF(paths.japanese.c_str(), raster_size, &cfg, atlas->GetGlyphRangesJapanese());
    }
    if (file_readable(paths.symbols.c_str())) {
        ImFontConfig cfg;
        cfg.MergeMode = true;
        cfg.PixelSnapH = true;
        cfg.OversampleH = cfg.OversampleV = 2;
        atlas->AddFontFromFileTTF(paths.symbols.c_str(), raster_size, &cfg, kSymbolRanges);
    }
    // The emoji outline font covers only code points above U+FFFF, which this
    // ImGui build cannot hold; it is left out.
    return main_font;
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
    imgui_compat_set_font_density(density);
    g_fonts_dirty = false;
    if (!g_backend_logged) {
        g_backend_logged = true;
        std::fprintf(stderr, "[vog] color emoji backend: %s; flags: %s\n", vog_emoji_backend_name(),
                     vog_flag_atlas_loaded() ? "bundled sheet" : "provider");
    }
    apply_style(theme);
    if (had_texture && ImGui::GetIO().BackendRendererUserData) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }
}
