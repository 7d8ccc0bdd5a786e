// The binding-button capture's tokens, and colour flag glyphs in the font
// atlas.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>
#include <stb/stb_image_write.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ui/imgui_compat.h"
#include "launcher/mods/mod_option_widgets.h"
#include "launcher/toolkit/launcher_emoji.h"
#include "launcher/toolkit/launcher_theme.h"

namespace {

SDL_Event key_down(SDL_Scancode sc, SDL_Keycode sym, int repeat = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = sym;
    e.key.repeat = Uint8(repeat);
    return e;
}

TEST(BindingButtonCapture, TokensAndCancel) {
    LauncherBindingButtonCapture& c = vog_binding_button_capture();
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    c = LauncherBindingButtonCapture{};
    EXPECT_FALSE(binding_button_capture_event(key_down(SDL_SCANCODE_A, SDLK_a)));  // inactive: not consumed

    c.active_id = 7;
    EXPECT_TRUE(binding_button_capture_event(key_down(SDL_SCANCODE_A, SDLK_a, 1)));  // repeats swallowed
    EXPECT_EQ(c.active_id, 7);
    EXPECT_FALSE(binding_button_capture_event(motion));  // other events fall through
    EXPECT_TRUE(binding_button_capture_event(key_down(SDL_SCANCODE_A, SDLK_a)));
    EXPECT_STREQ(c.token, "key:4");
    EXPECT_EQ(c.active_id, 0);

    c.active_id = 7;
    EXPECT_TRUE(binding_button_capture_event(key_down(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE)));
    EXPECT_STREQ(c.token, "");
    EXPECT_EQ(c.active_id, 0);

    c.active_id = 7;
    SDL_Event up{};
    up.type = SDL_MOUSEBUTTONUP;
    EXPECT_TRUE(binding_button_capture_event(up));  // releases swallowed
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = 6;  // beyond 5: swallowed, capture goes on
    EXPECT_TRUE(binding_button_capture_event(button));
    EXPECT_EQ(c.active_id, 7);
    button.button.button = 3;
    EXPECT_TRUE(binding_button_capture_event(button));
    EXPECT_STREQ(c.token, "mouse:3");

    // The wheel counts only where the option allows it; a flipped wheel reverses.
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    c.active_id = 7;
    c.wheel_allowed = false;
    EXPECT_FALSE(binding_button_capture_event(wheel));
    EXPECT_EQ(c.active_id, 7);
    c.wheel_allowed = true;
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    EXPECT_TRUE(binding_button_capture_event(wheel));
    EXPECT_STREQ(c.token, "wheel:down");
    c = LauncherBindingButtonCapture{};
}

TEST(ThemeFonts, FlagRunsBecomeColourGlyphs) {
    // A sheet with one flag (D, E) makes that regional pair a glyph of the
    // main font at a private-use code point inside 16-bit ImWchar.
    std::vector<unsigned char> px(size_t(26 * 4) * (26 * 3) * 4, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            unsigned char* p = px.data() + (size_t(3 * 3 + y) * (26 * 4) + size_t(4 * 4 + x)) * 4;
            p[1] = 200;
            p[3] = 255;
        }
    std::string sheet = (std::filesystem::temp_directory_path() / ("vog_font_flags_" + std::to_string(getpid()) + ".png"))
                                .string();
    stbi_write_png(sheet.c_str(), 26 * 4, 26 * 3, 4, px.data(), 26 * 4 * 4);
    ASSERT_TRUE(vog_flag_atlas_load(sheet.c_str()));
    std::filesystem::remove(sheet);

    const std::string de = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
    const unsigned cp = vog_emoji_glyph_for(de);
    ASSERT_GE(cp, 0xE000u);
    ASSERT_LE(cp, 0xF8FFu);
    EXPECT_EQ(vog_emoji_glyph_for(de), cp);  // cached
    EXPECT_TRUE(vog_fonts_dirty());

    ImGui::CreateContext();
    LauncherTheme theme = vog_theme_make(kThemeDefault);
    build_theme_fonts(theme, VogTextFontPaths{"/nonexistent/font.ttf", "", "", ""}, 0.0f);  // scale 0 counts as 1
    EXPECT_FALSE(vog_fonts_dirty());
    ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    const ImFontGlyph* g = font->FindGlyphNoFallback(ImWchar(cp));
    ASSERT_NE(g, nullptr);
    EXPECT_FLOAT_EQ(g->AdvanceX, float(int(4.0 * 18 / 3 + 0.5) + 1));  // width at 18 px, + 1
    EXPECT_NE(font->FindGlyphNoFallback(ImWchar('A')), nullptr);         // the default font stood in
    ImGui::DestroyContext();
}

}  // namespace
