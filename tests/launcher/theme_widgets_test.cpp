// Theme table and the widget rules that do not need a frame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/shell/launcher.h"
#include "launcher/toolkit/launcher_theme.h"
#include "launcher/toolkit/launcher_widgets.h"

namespace {

// Ids match regardless of case ("GBC" gives the GBC theme), "GBX" falls to the GB theme, "N6" and
// "snes" do not match, and empty or null ids give the default theme.
TEST(LauncherTheme, ConsoleIdChoosesTheme) {
    struct {
        const char* id;
        int theme;
    } cases[] = {{"psx", kThemePsx},   {"ps2", kThemePsx},     {"gba", kThemeGba},   {"GBC", kThemeGbc},
                 {"gb", kThemeGb},     {"GBX", kThemeGb},      {"genesis", kThemeGenesis}, {"nds", kThemeNds},
                 {"n64", kThemeN64},   {"N6", kThemeDefault},  {"nes", kThemeNes},   {"snes", kThemeDefault},
                 {"smsgg", kThemeDefault}, {"vb", kThemeDefault}, {"", kThemeDefault}, {nullptr, kThemeDefault}};
    // The id is streamed so a failure names its case; null is printed as "(null)" because
    // streaming a null char pointer is undefined.
    for (auto& c : cases) EXPECT_EQ(vog_theme_for_console_id(c.id), c.theme) << (c.id ? c.id : "(null)");
}

TEST(LauncherTheme, PalettesAndSharedConstants) {
    LauncherTheme nes = vog_theme_make(kThemeNes);
    EXPECT_FLOAT_EQ(nes.accent.r, 0.898f);
    EXPECT_FLOAT_EQ(nes.accent.g, 0.196f);
    EXPECT_FLOAT_EQ(nes.accent.b, 0.153f);
    LauncherTheme gb = vog_theme_make(kThemeGb);
    EXPECT_FLOAT_EQ(gb.on_accent.r, 0.043f);
    EXPECT_FLOAT_EQ(vog_theme_make(kThemeN64).accent_text.b, 0.878f);
    // These constants hold for every theme id, while scanlines are on only for the default, NES
    // and Genesis themes.
    for (int id = 0; id < kThemeCount; ++id) {
        LauncherTheme t = vog_theme_make(id);
        EXPECT_EQ(t.scanlines, (id == kThemeDefault || id == kThemeNes || id == kThemeGenesis) ? 1 : 0) << id;
        EXPECT_FLOAT_EQ(t.shadow.a, 0.180f);
        EXPECT_FLOAT_EQ(t.text.a, 1.0f);
        EXPECT_FLOAT_EQ(t.font_size, 18.0f);
        EXPECT_FLOAT_EQ(t.row_height, 44.0f);
        EXPECT_FLOAT_EQ(t.focus.g, 0.882f);
    }
}

// Every character 10 units wide; the ellipsis (3 bytes) counts as one.
float fake_measure(const char* s) {
    // Bytes of the form 10xxxxxx are UTF-8 continuation bytes, so only lead bytes add 10 and each
    // code point measures 10.
    float w = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p)
        if ((*p & 0xC0) != 0x80) w += 10.0f;
    return w;
}

TEST(LauncherWidgets, EllipsizeLeftKeepsTheEnd) {
    char out[64];
    // "/game.nes" is 9 characters (90) plus the ellipsis (10), which fills the 100 exactly.
    ellipsize_left_with("/home/user/roms/game.nes", out, sizeof out, 100.0f, fake_measure);
    EXPECT_STREQ(out, "\xE2\x80\xA6/game.nes");  // ellipsis + 9 characters fit in 100
    ellipsize_left_with("short", out, sizeof out, 100.0f, fake_measure);
    EXPECT_STREQ(out, "short");
    // The ellipsis alone measures 10, which exceeds 5, yet it is still the whole result.
    ellipsize_left_with("/a/b/c", out, sizeof out, 5.0f, fake_measure);
    EXPECT_STREQ(out, "\xE2\x80\xA6");
    ellipsize_left_with("/home/user/roms/game.nes", out, 5, 100.0f, fake_measure);
    EXPECT_EQ(std::strlen(out), 4u);  // cut to the buffer with its NUL
    // The end kept starts at a character, never inside one.
    ellipsize_left_with("/roms/\xC3\xA4\xE2\x82\xAC\xF0\x9F\x8E\xAE.nes", out, sizeof out, 60.0f, fake_measure);
    EXPECT_STREQ(out, "\xE2\x80\xA6\xF0\x9F\x8E\xAE.nes");
}

TEST(LauncherWidgets, EllipsizeRightDropsWholeCharacters) {
    EXPECT_EQ(ellipsize_right_with("abcdef", 60.0f, fake_measure), "abcdef");
    // Each dot measures 10, so "abc..." is 60 wide, and "abcdef" fits unchanged at exactly 60.
    EXPECT_EQ(ellipsize_right_with("abcdefgh", 60.0f, fake_measure), "abc...");
    EXPECT_EQ(ellipsize_right_with("\xE6\x97\xA5", 5.0f, fake_measure), "...");
    // "éé..." would measure 50, over 45, so only one whole é stays, 40 wide.
    EXPECT_EQ(ellipsize_right_with("\xC3\xA9\xC3\xA9\xC3\xA9xy", 45.0f, fake_measure), "\xC3\xA9...");
}

TEST(LauncherWidgets, ComboWidthFloorIs150) {
    // room = available - label - spacing
    EXPECT_FLOAT_EQ(combo_width_rule(16, 60, 0, 300, 84, 16), 150.0f);     // narrow choices: floor
    // Room here is 216 - 100 - 16 = 100, below the 150 floor.
    EXPECT_FLOAT_EQ(combo_width_rule(16, 300, 34, 216, 100, 16), 150.0f);  // room 100: overflow at 150
    EXPECT_FLOAT_EQ(combo_width_rule(16, 300, 34, 416, 100, 16), 300.0f);  // room 300 caps 382
    // Room here is 1000 - 100 - 16 = 884, so room does not cap the result.
    EXPECT_FLOAT_EQ(combo_width_rule(16, 200, 34, 1000, 100, 16), 266.0f);
}

TEST(LauncherWidgets, TranslateAndTooltips) {
    EXPECT_STREQ(vog_translate(nullptr), "");
    EXPECT_STREQ(vog_translate("PLAY"), "PLAY");
    EXPECT_STREQ(vog_ui_language(), "en");
    // Tooltip keys are matched case-sensitively, and an unknown or null key gives an empty string.
    EXPECT_STREQ(vog_setting_tooltip("Volume"), "Adjust output volume without changing game speed.");
    EXPECT_STREQ(vog_setting_tooltip("volume"), "");
    EXPECT_STREQ(vog_setting_tooltip(nullptr), "");
}

}  // namespace
