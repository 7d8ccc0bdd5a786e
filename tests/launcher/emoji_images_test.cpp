// Emoji run matching, the flag sheet and the image helpers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL.h>
#include <stb/stb_image_write.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/toolkit/launcher_emoji.h"
#include "launcher/toolkit/launcher_images.h"

namespace {

// Encodes each code point as UTF-8 by its range: one byte below 0x80, two below 0x800, three below
// 0x10000, else four. For 0x1F600 the lead is 0xF0 | (0x1F600 >> 18) = 0xF0, followed by three
// continuation bytes that carry six bits each.
std::string utf8(std::initializer_list<uint32_t> cps) {
    std::string s;
    for (uint32_t c : cps) {
        if (c < 0x80) {
            s += char(c);
        } else if (c < 0x800) {
            s += char(0xC0 | (c >> 6));
            s += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            s += char(0xE0 | (c >> 12));
            s += char(0x80 | ((c >> 6) & 0x3F));
            s += char(0x80 | (c & 0x3F));
        } else {
            s += char(0xF0 | (c >> 18));
            s += char(0x80 | ((c >> 12) & 0x3F));
            s += char(0x80 | ((c >> 6) & 0x3F));
            s += char(0x80 | (c & 0x3F));
        }
    }
    return s;
}

// Adapts a std::string to vog_emoji_match, which takes unsigned bytes. The result is the byte
// length of the emoji element at the start of s, and 0 where none begins there, as with 'a' or
// '5'.
size_t match(const std::string& s) {
    return vog_emoji_match(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

// vog_utf8_decode returns the bytes it consumed. For a truncated sequence, a stray continuation
// byte or an overlong form it writes U+FFFD and consumes one byte, so a scan resumes at the next
// byte.
TEST(LauncherEmoji, Utf8DecodeAcceptsAnyPayloadAndReplacesBrokenBytes) {
    uint32_t cp = 0;
    const unsigned char two[] = {0xC3, 0xA9};
    EXPECT_EQ(vog_utf8_decode(two, 2, &cp), 2);
    EXPECT_EQ(cp, 0xE9u);
    EXPECT_EQ(vog_utf8_decode(two, 1, &cp), 1);  // truncated
    EXPECT_EQ(cp, 0xFFFDu);
    const unsigned char stray[] = {0x80};
    EXPECT_EQ(vog_utf8_decode(stray, 1, &cp), 1);
    EXPECT_EQ(cp, 0xFFFDu);
    const unsigned char overlong[] = {0xC0, 0x80};  // no character, never a NUL
    EXPECT_EQ(vog_utf8_decode(overlong, 2, &cp), 1);
    EXPECT_EQ(cp, 0xFFFDu);
}

// Lengths are in bytes. A keycap base with 0x20E3 is 1 + 3 = 4, or 7 with the 3-byte 0xFE0F
// between them; a base with only 0xFE0F is no element. A modifier after a base joins it (4 + 4 =
// 8), a second modifier does not join the first (4), and a selector after a modifier is left out
// (8). 0x2764 counts only with 0xFE0F (3 + 3 = 6), 0x261D takes selector and modifier (3 + 3 + 4 =
// 10), and 0x231A takes a modifier directly (3 + 4 = 7).
TEST(LauncherEmoji, ElementMatching) {
    // A 4-byte base and five 4-byte tag characters. A closing 0xE007F makes 7 × 4 = 28 bytes;
    // without it only the 4-byte base matches.
    std::string tags = utf8({0x1F3F4, 0xE0067, 0xE0062, 0xE0065, 0xE006E, 0xE0067});
    struct {
        std::string text;
        size_t length;
    } cases[] = {
        {utf8({'#', 0x20E3}), 4},
        {utf8({'#', 0xFE0F, 0x20E3}), 7},
        {utf8({'5', 0xFE0F}), 0},
        {utf8({'5'}), 0},
        {utf8({0x1F1E9, 0x1F1EA}), 8},
        {utf8({0x1F1E9}), 4},
        {utf8({0x1F1E9, 'A'}), 4},
        {utf8({0x1F44D, 0x1F3FD}), 8},
        {utf8({0x1F3FB, 0x1F3FB}), 4},
        {utf8({0x1F600, 0x1F3FB, 0xFE0F}), 8},
        {tags + utf8({0xE007F}), 28},
        {tags, 4},
        {utf8({0x2764}), 0},
        {utf8({0x2764, 0xFE0F}), 6},
        {utf8({0x261D, 0xFE0F, 0x1F3FB}), 10},
        {utf8({0x231A, 0x1F3FB}), 7},
        {utf8({'a'}), 0},
    };
    for (auto& c : cases) EXPECT_EQ(match(c.text), c.length) << c.text;
}

// Elements joined by 0x200D form one run: 4 + 3 + 4 + 3 + 4 = 18 bytes, starting after 'a'. A
// joiner with nothing after it is left out (length 4), and three regional indicators split into a
// pair of 8 and a lone 4. After the 2-byte é, the 3-byte star starts at offset 2.
TEST(LauncherEmoji, RunsJoinElementsWithZeroWidthJoiner) {
    struct {
        std::string text;
        bool found;
        size_t start, length;
    } cases[] = {
        {utf8({'a', 0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467, 'b'}), true, 1, 18},
        {utf8({0x1F468, 0x200D, 'x'}), true, 0, 4},
        {utf8({0x1F1E6, 0x1F1E7, 0x1F1E8}), true, 0, 8},
        {utf8({'p', 'l', 'a', 'i', 'n', 0xE9}), false, 0, 0},
        {utf8({0xE9, 0x2B50}), true, 2, 3},
    };
    for (auto& c : cases) {
        // With 99 as the starting value, an output that was never written shows up as a mismatch
        // whenever found is true.
        size_t start = 99, length = 99;
        bool found = vog_emoji_find_run(c.text.c_str(), c.text.size(), 0, &start, &length);
        EXPECT_EQ(found, c.found) << c.text;
        if (found) {
            EXPECT_EQ(start, c.start) << c.text;
            EXPECT_EQ(length, c.length) << c.text;
        }
    }
    size_t s = 0, l = 0;
    EXPECT_FALSE(vog_emoji_find_run(nullptr, 0, 0, &s, &l));
    std::string three = utf8({0x1F1E6, 0x1F1E7, 0x1F1E8});
    // Starting at byte offset 8 skips the first pair, so the lone third indicator is found there
    // with its 4 bytes.
    ASSERT_TRUE(vog_emoji_find_run(three.c_str(), three.size(), 8, &s, &l));
    EXPECT_EQ(s, 8u);
    EXPECT_EQ(l, 4u);
}

// Writes a fully transparent PNG sheet of 26 × 26 cells, each w/26 by h/26 pixels, with a row for
// the first letter and a column for the second. Only the D,E cell is drawn, so every other pair
// has no flag.
class FlagSheet : public ::testing::Test {
protected:
    std::string write_sheet(int w, int h, const char* name) {
        std::vector<unsigned char> px(size_t(w) * h * 4, 0);
        int cw = w / 26, ch = h / 26;
        // Cell D,E (row 3, column 4): solid red, left half opaque only.
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) {
                unsigned char* p = px.data() + (size_t(3 * ch + y) * w + size_t(4 * cw + x)) * 4;
                p[0] = 200;
                p[3] = x < cw / 2 ? 255 : 0;
            }
        std::string path = (std::filesystem::temp_directory_path() / name).string();
        stbi_write_png(path.c_str(), w, h, 4, px.data(), w * 4);
        return path;
    }
};

TEST_F(FlagSheet, GeometryPresenceAndScaling) {
    std::string sheet = write_sheet(520, 390, "vog_flags_520.png");
    ASSERT_TRUE(vog_flag_atlas_load(sheet.c_str()));
    int cw = 0, ch = 0;
    vog_flag_atlas_cell_size(&cw, &ch);
    // The cell size is 520 / 26 = 20 wide and 390 / 26 = 15 high.
    EXPECT_EQ(cw, 20);
    EXPECT_EQ(ch, 15);
    EXPECT_TRUE(vog_flag_atlas_has('D', 'E'));
    // Lookups ignore letter case and keep the pair's order, so E,D has no flag; a non-letter such
    // as '1' is refused.
    EXPECT_TRUE(vog_flag_atlas_has('d', 'e'));
    EXPECT_FALSE(vog_flag_atlas_has('E', 'D'));
    EXPECT_FALSE(vog_flag_atlas_has('1', 'E'));
    LauncherEmojiImage img{};
    // The render keeps the cell's 20:15 shape, so a height of 30 gives a width of 30 × 20 / 15 =
    // 40.
    ASSERT_TRUE(vog_flag_render('D', 'E', 30, &img));
    EXPECT_EQ(img.width, 40);
    EXPECT_EQ(img.height, 30);
    EXPECT_EQ(img.pixels[0], 200);   // opaque left half keeps its colour
    EXPECT_EQ(img.pixels[3], 255);
    EXPECT_EQ(img.pixels[(39) * 4 + 3], 0);  // transparent right half
    vog_emoji_image_free(&img);
    // Freeing sets pixels back to null, so a later free or check sees no image.
    EXPECT_EQ(img.pixels, nullptr);
    // A pair without a flag, or a height of 0, renders nothing.
    EXPECT_FALSE(vog_flag_render('E', 'D', 30, &img));
    EXPECT_FALSE(vog_flag_render('D', 'E', 0, &img));

    // Through the emoji renderer: only a regional pair with a flag renders.
    std::string de = utf8({0x1F1E9, 0x1F1EA});
    char a = 0, b = 0;
    EXPECT_TRUE(vog_flag_from_regional_pair(de.data(), de.size(), &a, &b));
    EXPECT_EQ(a, 'D');
    EXPECT_EQ(b, 'E');
    ASSERT_TRUE(vog_emoji_render(de.data(), de.size(), 15, &img));
    // A height of 15 is the cell's own height, so the width is the cell width of 20.
    EXPECT_EQ(img.width, 20);
    vog_emoji_image_free(&img);
    std::string smile = utf8({0x1F600});
    // With the "none" backend only flags from the sheet render; any other emoji fails and leaves
    // pixels null.
    EXPECT_FALSE(vog_emoji_render(smile.data(), smile.size(), 15, &img));
    EXPECT_EQ(img.pixels, nullptr);
    EXPECT_STREQ(vog_emoji_backend_name(), "none");
    EXPECT_FALSE(vog_emoji_backend_available());

    // A sheet whose width is no multiple of 26 is refused and the old one stays.
    std::string bad = write_sheet(500, 390, "vog_flags_500.png");
    EXPECT_FALSE(vog_flag_atlas_load(bad.c_str()));
    vog_flag_atlas_cell_size(&cw, &ch);
    EXPECT_EQ(cw, 20);
    EXPECT_TRUE(vog_flag_atlas_loaded());
    std::filesystem::remove(sheet);
    std::filesystem::remove(bad);
}

// The third argument is the GL maximum texture size. A width of 4097 is refused even under a
// maximum of 8192, so a cap of 4096 applies besides the GL one, and a zero size is refused.
TEST(LauncherImages, SizeCapIsCheckedBeforeDecoding) {
    EXPECT_TRUE(vog_texture_size_allowed(4096, 4096, 4096));
    EXPECT_FALSE(vog_texture_size_allowed(4097, 4096, 8192));
    EXPECT_FALSE(vog_texture_size_allowed(4096, 4097, 4096));  // GL limit
    EXPECT_FALSE(vog_texture_size_allowed(16, 16, 0));         // failed GL query refuses all
    EXPECT_FALSE(vog_texture_size_allowed(0, 16, 4096));
}

// The first pixel holds the key colour (0, 255, 0). The second pixel's alpha drops to 0 only when
// each channel is within the tolerance: 20, 15 and 10 are all within 24, but 30 is not. Tolerance
// 0 keys only the exact colour, and -1 keys nothing.
TEST(LauncherImages, ColourKeyTolerance) {
    struct {
        int tolerance;
        unsigned char r, g, b;
        unsigned char alpha;
    } cases[] = {
        {24, 20, 240, 10, 0},   {24, 30, 240, 10, 255}, {0, 0, 255, 0, 0},
        {0, 1, 255, 0, 255},    {-1, 0, 255, 0, 255},
    };
    for (auto& c : cases) {
        unsigned char px[8] = {0, 255, 0, 255, c.r, c.g, c.b, 255};
        // A 2 × 1 RGBA image: the key pixel, then the pixel under test.
        vog_apply_colour_key(px, 2, 1, c.tolerance);
        EXPECT_EQ(px[7], c.alpha) << c.tolerance << " " << int(c.r);
        EXPECT_EQ(px[4], c.r);  // colour stays
    }
    // A transparent key pixel still keys by its colour channels.
    unsigned char px[8] = {9, 9, 9, 0, 9, 9, 9, 255};
    vog_apply_colour_key(px, 2, 1, 0);
    EXPECT_EQ(px[7], 0);
}

TEST(LauncherImages, RgbaLoadAndMissingFiles) {
    std::string path = (std::filesystem::temp_directory_path() / ("vog_rgba_test_" + std::to_string(getpid()) + ".png"))
                               .string();
    unsigned char px[2 * 3 * 4] = {};
    px[0] = 11;
    // The row stride is 2 pixels × 4 bytes = 8.
    stbi_write_png(path.c_str(), 2, 3, 4, px, 8);
    int w = 0, h = 0;
    unsigned char* p = vog_load_rgba(path.c_str(), &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(p[0], 11);
    vog_free_rgba(p);
    vog_free_rgba(nullptr);
    w = -5;
    // A failed load returns null and leaves the width as it was (-5 stays).
    EXPECT_EQ(vog_load_rgba("/nonexistent/x.png", &w, &h), nullptr);
    EXPECT_EQ(w, -5);
    EXPECT_EQ(vog_load_rgba("", nullptr, nullptr), nullptr);
    LauncherTexture t = vog_load_image_texture("/nonexistent/x.png");
    // A texture that failed to load has id 0 and width 0, and it can still be passed to
    // vog_delete_texture.
    EXPECT_EQ(t.texture, 0u);
    EXPECT_EQ(t.width, 0);
    vog_delete_texture(&t);
    vog_delete_texture(nullptr);
    std::filesystem::remove(path);
}

// Backslashes become slashes. A path starting with '/' or with a drive letter and separator stays
// as it is; any other path, including an empty one, null or a bare "C:", is joined to SDL's base
// path.
TEST(LauncherImages, NormalizePath) {
    char* b = SDL_GetBasePath();
    // A null base path is taken as empty, so the expectations below still hold.
    std::string base = b ? b : "";
    SDL_free(b);
    EXPECT_EQ(normalize_path("/abs/x.png"), "/abs/x.png");
    EXPECT_EQ(normalize_path("C:\\games\\art.png"), "C:/games/art.png");
    EXPECT_EQ(normalize_path("assets\\img\\flags.png"), base + "assets/img/flags.png");
    EXPECT_EQ(normalize_path(""), base);
    EXPECT_EQ(normalize_path(nullptr), base);
    EXPECT_EQ(normalize_path("C:"), base + "C:");
}

}  // namespace
