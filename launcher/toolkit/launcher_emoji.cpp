// Emoji run matching (keycaps, flags, presentation and text-style emoji with
// modifiers, tags and zero-width joins) and the 26 x 26 flag sheet.
#include "launcher/toolkit/launcher_emoji.h"

#include <stb/stb_image.h>

#include "runtime/files/shown_text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// One inclusive code-point span: both lo and hi belong to it, so a single character is written
// with lo equal to hi.
struct Range {
    uint32_t lo, hi;
};

// Shown as pictures by default.
constexpr Range kPresentation[] = {
    {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x231A, 0x231B}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615}, {0x2648, 0x2653}, {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55},
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F201, 0x1F201},
    {0x1F21A, 0x1F21A}, {0x1F22F, 0x1F22F}, {0x1F232, 0x1F236}, {0x1F238, 0x1F23A}, {0x1F250, 0x1F251},
    {0x1F7E0, 0x1F7EB}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF},
};

// Emoji only when followed by U+FE0F.
constexpr Range kTextStyle[] = {
    {0x00A9, 0x00A9},   {0x00AE, 0x00AE},   {0x203C, 0x203C},   {0x2049, 0x2049},   {0x2122, 0x2122},
    {0x2139, 0x2139},   {0x2194, 0x2199},   {0x21A9, 0x21AA},   {0x2328, 0x2328},   {0x23CF, 0x23CF},
    {0x23ED, 0x23EF},   {0x23F1, 0x23F2},   {0x23F8, 0x23FA},   {0x24C2, 0x24C2},   {0x25AA, 0x25AB},
    {0x25B6, 0x25B6},   {0x25C0, 0x25C0},   {0x25FB, 0x25FC},   {0x2600, 0x2604},   {0x260E, 0x260E},
    {0x2611, 0x2611},   {0x2618, 0x2618},   {0x261D, 0x261D},   {0x2620, 0x2620},   {0x2622, 0x2623},
    {0x2626, 0x2626},   {0x262A, 0x262A},   {0x262E, 0x262F},   {0x2638, 0x263A},   {0x2640, 0x2640},
    {0x2642, 0x2642},   {0x265F, 0x2660},   {0x2663, 0x2663},   {0x2665, 0x2666},   {0x2668, 0x2668},
    {0x267B, 0x267B},   {0x267E, 0x267E},   {0x2692, 0x2692},   {0x2694, 0x2697},   {0x2699, 0x2699},
    {0x269B, 0x269C},   {0x26A0, 0x26A0},   {0x26A2, 0x26A7},   {0x26B0, 0x26B1},   {0x26C8, 0x26CD},
    {0x26CF, 0x26CF},   {0x26D1, 0x26D1},   {0x26D3, 0x26D3},   {0x26E9, 0x26E9},   {0x26EB, 0x26F1},
    {0x26F4, 0x26F4},   {0x26F7, 0x26F9},   {0x2702, 0x2704},   {0x2708, 0x2709},   {0x270C, 0x270D},
    {0x270F, 0x270F},   {0x2712, 0x2712},   {0x2714, 0x2714},   {0x2716, 0x2716},   {0x271D, 0x271D},
    {0x2721, 0x2721},   {0x2733, 0x2734},   {0x2744, 0x2744},   {0x2747, 0x2747},   {0x2763, 0x2764},
    {0x27A1, 0x27A1},   {0x2934, 0x2935},   {0x2B05, 0x2B07},   {0x3030, 0x3030},   {0x303D, 0x303D},
    {0x3297, 0x3297},   {0x3299, 0x3299},   {0x1F170, 0x1F171}, {0x1F17E, 0x1F17F}, {0x1F202, 0x1F202},
    {0x1F237, 0x1F237},
};

// A linear scan over every entry, because the tables are not sorted (kPresentation starts at
// U+1F300 and then drops to U+231A), so a binary search would miss spans.
template <size_t N>
bool in_ranges(const Range (&ranges)[N], uint32_t cp) {
    for (const Range& r : ranges)
        if (cp >= r.lo && cp <= r.hi) return true;
    return false;
}

// The 26 regional indicators, A to Z in order, that flags are made of.
bool is_regional(uint32_t cp) { return cp >= 0x1F1E6 && cp <= 0x1F1FF; }
// The five skin-tone modifiers.
bool is_skin_tone(uint32_t cp) { return cp >= 0x1F3FB && cp <= 0x1F3FF; }

// The code point at offset i (0 when past the end).
uint32_t peek(const unsigned char* s, size_t n, size_t i, int* len) {
    if (i >= n) {
        *len = 0;
        return 0;
    }
    uint32_t cp = 0;
    *len = vog_utf8_decode(s + i, n - i, &cp);
    return cp;
}

// Optional skin-tone modifier at i; returns the bytes taken.
size_t take_skin_tone(const unsigned char* s, size_t n, size_t i) {
    int len = 0;
    uint32_t cp = peek(s, n, i, &len);
    return (len && is_skin_tone(cp)) ? size_t(len) : 0;
}

// pixels comes from stbi_load as 4-byte RGBA. present[row][col] holds the sheet cell whose row is
// the first flag letter and whose column is the second.
struct FlagAtlas {
    unsigned char* pixels = nullptr;
    int width = 0, height = 0, cell_w = 0, cell_h = 0;
    bool present[26][26] = {};
};
// The single, process-wide sheet; each successful load replaces it.
FlagAtlas g_atlas;

// Case-insensitive letter position, 0 to 25, or -1 for anything else, which every caller rejects.
int letter_index(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a';
    return -1;
}

}  // namespace

// Always returns at least 1, so loops that advance by the result always make progress, even over
// malformed bytes.
int vog_utf8_decode(const unsigned char* s, size_t n, uint32_t* cp) {
    // A well-formed character, else one byte standing for U+FFFD (an
    // overlong form is no character: it never decodes to what it mimics).
    if (const size_t length = cyc_utf8_take(reinterpret_cast<const char*>(s), n, cp)) return static_cast<int>(length);
    *cp = 0xFFFD;
    return 1;
}

// Example: U+00E9 takes the two-byte branch, giving 0xC0|(0xE9>>6) = 0xC3 and 0x80|(0xE9&0x3F) =
// 0xA9.
size_t vog_utf8_encode(unsigned cp, char* out) {
  if (cp < 0x80) { out[0] = char(cp); return 1; }
  if (cp < 0x800) { out[0] = char(0xC0 | (cp >> 6)); out[1] = char(0x80 | (cp & 0x3F)); return 2; }
  if (cp < 0x10000) {
    out[0] = char(0xE0 | (cp >> 12));
    out[1] = char(0x80 | ((cp >> 6) & 0x3F));
    out[2] = char(0x80 | (cp & 0x3F));
    return 3;
  }
  // Example: U+1F1E6 gives F0 9F 87 A6, the exact byte form that vog_flag_from_regional_pair
  // checks for.
  out[0] = char(0xF0 | (cp >> 18));
  out[1] = char(0x80 | ((cp >> 12) & 0x3F));
  out[2] = char(0x80 | ((cp >> 6) & 0x3F));
  out[3] = char(0x80 | (cp & 0x3F));
  return 4;
}

// Returns the byte length of one emoji at the start of s, or 0 when none begins there; zero-width
// joins are handled by vog_emoji_find_run, not here.
size_t vog_emoji_match(const unsigned char* s, size_t n) {
    if (!s || n == 0) return 0;
    int len = 0;
    uint32_t cp = peek(s, n, 0, &len);
    size_t i = size_t(len);
    // A keycap needs U+20E3, with an optional U+FE0F before it; a bare digit or '#' returns 0, so
    // ordinary numbers are never taken. Example: "1" FE0F 20E3 is 1 + 3 + 3 = 7 bytes.
    if (cp == '#' || cp == '*' || (cp >= '0' && cp <= '9')) {
        int l2 = 0;
        uint32_t next = peek(s, n, i, &l2);
        if (l2 && next == 0xFE0F) {
            i += size_t(l2);
            next = peek(s, n, i, &l2);
        }
        return (l2 && next == 0x20E3) ? i + size_t(l2) : 0;
    }
    // A pair of indicators is 8 bytes; a lone indicator still counts as one 4-byte emoji.
    if (is_regional(cp)) {
        int l2 = 0;
        uint32_t next = peek(s, n, i, &l2);
        return (l2 && is_regional(next)) ? i + size_t(l2) : i;
    }
    // The skin-tone modifiers themselves fall inside U+1F300..1F64F, so the check on the next line
    // keeps a modifier from taking a second one.
    if (in_ranges(kPresentation, cp)) {
        int l2 = 0;
        if (peek(s, n, i, &l2) == 0xFE0F && l2) i += size_t(l2);
        if (!is_skin_tone(cp)) i += take_skin_tone(s, n, i);
        // A tag sequence counts only when its cancel tag is there.
        size_t j = i;
        bool tags = false;
        for (;;) {
            uint32_t t = peek(s, n, j, &l2);
            if (!l2) break;
            if (t >= 0xE0020 && t <= 0xE007E) {
                j += size_t(l2);
                tags = true;
                continue;
            }
            if (t == 0xE007F && tags) i = j + size_t(l2);
            break;
        }
        return i;
    }
    // Example: U+261D FE0F 1F3FB is 3 + 3 + 4 = 10 bytes; without the FE0F the result is 0.
    if (in_ranges(kTextStyle, cp)) {
        int l2 = 0;
        if (peek(s, n, i, &l2) != 0xFE0F || !l2) return 0;
        i += size_t(l2);
        return i + take_skin_tone(s, n, i);
    }
    return 0;
}

// end is an absolute offset into text, not a length counted from from. The outputs are written
// only when true is returned.
bool vog_emoji_find_run(const char* text, size_t end, size_t from, size_t* out_start, size_t* out_length) {
    if (!text || !out_start || !out_length) return false;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    size_t i = from;
    while (i < end) {
        size_t m = vog_emoji_match(s + i, end - i);
        if (m > 0) {
            size_t run = m;
            for (;;) {
                int l = 0;
                // A run grows only while a joiner follows. A trailing U+200D with no emoji after
                // it stays outside the run.
                uint32_t cp = peek(s, end, i + run, &l);
                if (!l || cp != 0x200D) break;
                // Each part after a joiner must itself match, and the run length counts the
                // joiner's bytes too.
                size_t next = vog_emoji_match(s + i + run + size_t(l), end - (i + run + size_t(l)));
                if (next == 0) break;
                run += size_t(l) + next;
            }
            *out_start = i;
            *out_length = run;
            return true;
        }
        uint32_t cp = 0;
        // No match here: step over exactly one character, never less than one byte.
        const size_t step = static_cast<size_t>(vog_utf8_decode(s + i, end - i, &cp));
        i += step;
    }
    return false;
}

int vog_emoji_system_available() { return 0; }
int vog_emoji_system_render(const char*, size_t, int, LauncherEmojiImage*) { return 0; }
const char* vog_emoji_system_name() { return "none"; }

const char* vog_emoji_backend_name() { return vog_emoji_system_name(); }
bool vog_emoji_backend_available() { return vog_emoji_system_available() != 0; }

// The output is zeroed before any check that can fail, so callers may free it whatever the result.
// Only flags with a filled cell in a loaded sheet produce pictures.
bool vog_emoji_render(const char* text, size_t length, int pixel_height, LauncherEmojiImage* out) {
    if (!text || !out || length == 0 || pixel_height <= 0) return false;
    *out = LauncherEmojiImage{0, 0, nullptr};
    char a = 0, b = 0;
    if (vog_flag_from_regional_pair(text, length, &a, &b) && vog_flag_atlas_has(a, b))
        return vog_flag_render(a, b, pixel_height, out);
    return false;
}

// Resetting the image after freeing makes a second call free a null pointer, which std::free
// ignores.
void vog_emoji_image_free(LauncherEmojiImage* image) {
    if (!image) return;
    std::free(image->pixels);
    *image = LauncherEmojiImage{0, 0, nullptr};
}

// Exactly two 4-byte UTF-8 sequences F0 9F 87 A6..BF, that is U+1F1E6..1F1FF. Each last byte minus
// 0xA6 gives the letter, so 0xBF gives 'Z'. a and b may be null.
bool vog_flag_from_regional_pair(const char* bytes, size_t length, char* a, char* b) {
    if (!bytes || length != 8) return false;
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    for (int k = 0; k < 2; ++k) {
        const unsigned char* p = s + 4 * k;
        if (p[0] != 0xF0 || p[1] != 0x9F || p[2] != 0x87 || p[3] < 0xA6 || p[3] > 0xBF) return false;
    }
    if (a) *a = char('A' + (s[3] - 0xA6));
    if (b) *b = char('A' + (s[7] - 0xA6));
    return true;
}

// The image is forced to 4 channels, and it must split into 26 by 26 equal cells, so both sides
// must be multiples of 26.
bool vog_flag_atlas_load(const char* path) {
    if (!path || !*path) return false;
    int w = 0, h = 0, channels = 0;
    unsigned char* pixels = stbi_load(path, &w, &h, &channels, 4);
    if (!pixels) return false;
    // A rejected image returns before the old sheet is touched, so a failed load leaves the
    // previous sheet in use.
    if (w < 26 || h < 26 || w % 26 != 0 || h % 26 != 0) {
        stbi_image_free(pixels);
        return false;
    }
    if (g_atlas.pixels) stbi_image_free(g_atlas.pixels);
    g_atlas = FlagAtlas{};
    g_atlas.pixels = pixels;
    g_atlas.width = w;
    g_atlas.height = h;
    g_atlas.cell_w = w / 26;
    g_atlas.cell_h = h / 26;
    // A cell counts as present when any of its pixels has nonzero alpha; fully transparent cells
    // mean no flag for that pair.
    for (int row = 0; row < 26; ++row)
        for (int col = 0; col < 26; ++col) {
            bool any = false;
            for (int y = 0; y < g_atlas.cell_h && !any; ++y) {
                // Example: with 16x12 cells, row 2 and column 3 start at pixel (2*12 + y) * w +
                // 3*16, times 4 bytes.
                const unsigned char* line = pixels + (size_t(row * g_atlas.cell_h + y) * w + col * g_atlas.cell_w) * 4;
                for (int x = 0; x < g_atlas.cell_w; ++x)
                    if (line[x * 4 + 3] != 0) {
                        any = true;
                        break;
                    }
            }
            g_atlas.present[row][col] = any;
        }
    return true;
}

bool vog_flag_atlas_loaded() { return g_atlas.pixels != nullptr; }

void vog_flag_atlas_cell_size(int* width, int* height) {
    if (width) *width = g_atlas.cell_w;
    if (height) *height = g_atlas.cell_h;
}

// Returns false until a sheet is loaded.
bool vog_flag_atlas_has(char a, char b) {
    int r = letter_index(a), c = letter_index(b);
    if (r < 0 || c < 0 || !g_atlas.pixels) return false;
    return g_atlas.present[r][c];
}

// The cell is scaled to the requested height while keeping its aspect. Example: a 32x24 cell at
// height 18 gives width int(32*18/24 + 0.5) = 24.
bool vog_flag_render(char a, char b, int height, LauncherEmojiImage* out) {
    if (!out) return false;
    *out = LauncherEmojiImage{0, 0, nullptr};
    int row = letter_index(a), col = letter_index(b);
    if (!g_atlas.pixels || row < 0 || col < 0 || !g_atlas.present[row][col] || height <= 0) return false;
    int width = int(double(g_atlas.cell_w) * height / g_atlas.cell_h + 0.5);
    if (width <= 0) return false;
    auto* dst = static_cast<unsigned char*>(std::malloc(size_t(width) * size_t(height) * 4));
    if (!dst) return false;
    // Box filter: each output pixel averages the source block [y0,y1) x [x0,x1), at least one
    // pixel each way, so enlarging repeats pixels. Example: sy = 24/18, so y=1 reads rows 1 to 2.
    const double sy = double(g_atlas.cell_h) / height, sx = double(g_atlas.cell_w) / width;
    const int ox = col * g_atlas.cell_w, oy = row * g_atlas.cell_h;
    for (int y = 0; y < height; ++y) {
        int y0 = int(y * sy), y1 = std::max(int((y + 1) * sy), y0 + 1);
        if (y1 > g_atlas.cell_h) y1 = g_atlas.cell_h;
        for (int x = 0; x < width; ++x) {
            int x0 = int(x * sx), x1 = std::max(int((x + 1) * sx), x0 + 1);
            if (x1 > g_atlas.cell_w) x1 = g_atlas.cell_w;
            // Colour sums are weighted by alpha and then divided by the alpha sum, so transparent
            // pixels add no colour at the edges. Example: one opaque red pixel and one clear pixel
            // give red 255 with alpha 128.
            double sa = 0, sr = 0, sg = 0, sb = 0;
            int count = 0;
            for (int yy = y0; yy < y1; ++yy)
                for (int xx = x0; xx < x1; ++xx) {
                    const unsigned char* p = g_atlas.pixels + (size_t(oy + yy) * g_atlas.width + size_t(ox + xx)) * 4;
                    double al = p[3] / 255.0;
                    sa += al;
                    sr += p[0] * al;
                    sg += p[1] * al;
                    sb += p[2] * al;
                    ++count;
                }
            unsigned char* q = dst + (size_t(y) * width + x) * 4;
            if (count == 0 || sa == 0.0) {
                q[0] = q[1] = q[2] = q[3] = 0;
            } else {
                q[0] = (unsigned char)(sr / sa + 0.5);
                q[1] = (unsigned char)(sg / sa + 0.5);
                q[2] = (unsigned char)(sb / sa + 0.5);
                q[3] = (unsigned char)(sa / count * 255.0 + 0.5);
            }
        }
    }
    // The caller owns the malloc'd pixels and releases them with vog_emoji_image_free.
    out->width = width;
    out->height = height;
    out->pixels = dst;
    return true;
}
