// Pages that show what a host hands the launcher, driven through the test host
// and the debug script under a private Xvfb: the audio-buffer group of a mod
// provider, the assist view's shortcut table, the game panel's locked
// selection, warning and cover folder, the disc facts, the staged symbol font
// and the System box's height. Each page is checked against a golden picture
// (VOG_UPDATE_GOLDEN=1 rewrites them) and, where the page changes something,
// by what the host gets back.
#include <gtest/gtest.h>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/glyph_marker.h"
#include "ui/imgui_compat.h"
#include "launcher/shell/launcher_backend.h"
#include "launcher/toolkit/launcher_theme.h"
#include "tests/launcher/window_support.h"

namespace fs = std::filesystem;

namespace {

class HostPages : public PrivateXTest {
protected:
    void SetUp() override {
        VOG_SKIP_WITHOUT_TEST_HOST();
        start_private_x("vog_host_pages_");
    }
    std::vector<std::string> env(const std::string& script) { return xvfb.env({join_text({"LNG_SCRIPT=", script})}); }
    // Runs the host with a script that ends in a shot of the given view and
    // returns the run; the picture is dir/<name>.
    HostRun shot(const std::string& name, const std::string& before, std::vector<std::string> args) {
        args.insert(args.begin(), {"--settings", (dir / "config.ini").string()});
        const fs::path p = dir / name;
        HostRun r = run_host(dir, env(join_text({before, ";wait:3;shot:", p.string(), ";quit"})), args);
        EXPECT_NE(r.err.find(join_text({"[dbg] shot -> ", p.string(), " (1100x880)"})), std::string::npos) << r.err;
        return r;
    }
};

struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    bool load(const std::string& path) {
        int c = 0;
        unsigned char* p = stbi_load(path.c_str(), &w, &h, &c, 3);
        if (!p) return false;
        rgb.assign(p, p + size_t(w) * h * 3);
        stbi_image_free(p);
        return true;
    }
    // Pixels within a few steps of the colour.
    int count(int r, int g, int b) const {
        int n = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            n += std::abs(rgb[i] - r) < 8 && std::abs(rgb[i + 1] - g) < 8 && std::abs(rgb[i + 2] - b) < 8;
        return n;
    }
};

void expect_golden(const fs::path& shot, const std::string& name) {
    const std::string golden = join_text({VOG_GOLDEN_DIR, "/", name});
    if (std::getenv("VOG_UPDATE_GOLDEN")) fs::copy_file(shot, golden, fs::copy_options::overwrite_existing);
    Picture a, b;
    ASSERT_TRUE(a.load(shot.string())) << shot;
    ASSERT_TRUE(b.load(golden)) << "golden " << golden << " missing";
    ASSERT_EQ(a.w, b.w);
    ASSERT_EQ(a.h, b.h);
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
    EXPECT_LT(sum / double(a.rgb.size()), 1.0) << "screenshot differs from " << golden;
}

// Writes a solid picture the gallery can load.
void solid_png(const fs::path& p, int r, int g, int b) {
    fs::create_directories(p.parent_path());
    std::vector<unsigned char> px(64 * 64 * 3);
    for (size_t i = 0; i < px.size(); i += 3) {
        px[i] = (unsigned char)r;
        px[i + 1] = (unsigned char)g;
        px[i + 2] = (unsigned char)b;
    }
    stbi_write_png(p.c_str(), 64, 64, 3, px.data(), 64 * 3);
}

}  // namespace

TEST_F(HostPages, AudioBufferGroupReadsAndWritesTheModProvider) {
    // The provider's value shows as its caption; "Reset to Defaults" writes
    // 70 back; a provider that refuses keeps its value.
    HostRun r = shot("audio_buffer.png", "view:settings", {"--mod-audio", "200"});
    EXPECT_NE(r.out.find("audio_buffer=[200] sets=0"), std::string::npos) << r.out;
    expect_golden(dir / "audio_buffer.png", "settings_audio_buffer.png");
    const std::string reset = "view:settings;wait:2;click:655,282;wait:2;quit";
    r = run_host(dir, env(reset), {"--settings", (dir / "config.ini").string(), "--mod-audio", "200"});
    EXPECT_NE(r.out.find("audio_buffer=[70] sets=1"), std::string::npos) << r.out << r.err;
    r = run_host(dir, env(reset),
                 {"--settings", (dir / "config.ini").string(), "--mod-audio", "200", "--mod-audio-refuse"});
    EXPECT_NE(r.out.find("audio_buffer=[200] sets=1"), std::string::npos) << r.out << r.err;
}

TEST_F(HostPages, AssistViewShortcutTableCapturesAndResets) {
    HostRun r = shot("assist.png", "view:assist_tools;wait:2;capassist:1,0", {"--assist", "--shortcuts"});
    expect_golden(dir / "assist.png", "assist_listening.png");
    // The key button of the first row, then F5; then "Reset Assist Controls".
    const std::string capture = "view:assist_tools;wait:2;click:290,366;wait:2;key:F5;wait:2";
    r = run_host(dir, env(capture + ";quit"), {"--settings", (dir / "config.ini").string(), "--assist", "--shortcuts"});
    EXPECT_NE(r.out.find("shortcut_keys=62,60"), std::string::npos) << r.out << r.err;
    r = run_host(dir, env(capture + ";click:133,448;wait:2;quit"),
                 {"--settings", (dir / "config.ini").string(), "--assist", "--shortcuts"});
    EXPECT_NE(r.out.find("shortcut_keys=59,60"), std::string::npos) << r.out << r.err;
}

TEST_F(HostPages, SystemBoxLeavesTheHotkeysInView) {
    // On the disc console with a BIOS the System box is as high as its rows
    // and the HOTKEYS box follows it inside the page.
    shot("psx_bios.png", "view:settings", {"--console", "PLAYSTATION", "--console-id", "psx", "--uses-bios"});
    expect_golden(dir / "psx_bios.png", "settings_psx_bios.png");
}

TEST_F(HostPages, GamePanelLockedSelectionAndHostWarning) {
    const std::string rom = (dir / "game.nes").string();
    std::ofstream(rom, std::ios::binary) << std::string(16 + 16384 + 8192, '\0');
    shot("locked.png", "wait:1", {"--locked", "--rom", rom});
    expect_golden(dir / "locked.png", "dashboard_locked.png");
    // An SBI file picked without a disc: the warning under the picker, the
    // cover made smaller for it.
    const std::string sbi = (dir / "track.sbi").string();
    std::ofstream(sbi) << "x";
    shot("warning.png", "wait:1", {"--rom", sbi});
    expect_golden(dir / "warning.png", "dashboard_sbi_warning.png");
}

TEST_F(HostPages, DiscFactsAndTheNetplayTracksRow) {
    const std::string cue = (dir / "game.cue").string();
    std::ofstream(cue) << "FILE \"game.bin\" BINARY\n";
    shot("facts.png", "wait:1",
         {"--console", "PLAYSTATION", "--console-id", "psx", "--netplay-on", "--rom", cue, "--disc-facts",
          "1,1,2,12,0,Track 2 is shorter than in the supported dump."});
    expect_golden(dir / "facts.png", "dashboard_disc_facts.png");
    // Without a disc reader a cartridge image is no disc: not recognized, no
    // header claimed.
    const std::string rom = (dir / "game.nes").string();
    std::ofstream(rom, std::ios::binary) << std::string(16 + 16384 + 8192, '\0');
    shot("nes.png", "wait:1", {"--console", "PLAYSTATION", "--console-id", "psx", "--rom", rom});
    expect_golden(dir / "nes.png", "dashboard_psx_cartridge_file.png");
}

TEST_F(HostPages, CoverGalleryFromTheHostFolderElseTheCurrentOne) {
    // Magenta pictures in the host's folder, green ones in the current folder's
    // "artwork", grey ones beside the program (never looked at).
    solid_png(dir / "covers" / "SLUS-01234" / "front.png", 255, 0, 255);
    solid_png(dir / "cwd" / "artwork" / "SLUS-01234" / "front.png", 0, 255, 0);
    solid_png(dir / "artwork" / "SLUS-01234" / "front.png", 128, 128, 128);
    const std::string cue = (dir / "game.cue").string();
    std::ofstream(cue) << "FILE \"game.bin\" BINARY\n";
    const std::vector<std::string> args = {"--settings", (dir / "config.ini").string(), "--console", "PLAYSTATION",
                                           "--console-id", "psx", "--rom", cue, "--disc-facts", "1,1,0,1,1"};
    run_host(dir, env("quit"), {"--no-descriptor"});  // links the host and its assets into dir
    auto run_in_cwd = [&](const std::string& name, std::vector<std::string> extra) {
        std::vector<std::string> a = args;
        a.insert(a.end(), extra.begin(), extra.end());
        const fs::path p = dir / name;
        HostRun r = run_program(dir / "cwd", (dir / "vog_test_host").string(),
                                env(join_text({"wait:3;shot:", p.string(), ";quit"})), a);
        EXPECT_NE(r.err.find("[dbg] shot -> "), std::string::npos) << r.err;
        Picture pic;
        EXPECT_TRUE(pic.load(p.string())) << p;
        return pic;
    };
    Picture host = run_in_cwd("host.png", {"--panel-path", (dir / "covers").string()});
    EXPECT_GT(host.count(255, 0, 255), 10000);
    EXPECT_EQ(host.count(0, 255, 0), 0);
    Picture current = run_in_cwd("cwd.png", {});
    EXPECT_GT(current.count(0, 255, 0), 10000);
    EXPECT_LT(current.count(128, 128, 128), 1000);
}

TEST_F(HostPages, StagedSymbolFontDrawsTheCheckMark) {
    // "Live ✓" of the solar section: the check mark comes from the staged
    // symbol font (it was a "?" with the main font alone).
    shot("solar.png", "view:settings", {"--console", "GAME BOY ADVANCE", "--console-id", "gba", "--solar"});
    expect_golden(dir / "solar.png", "settings_solar.png");
}

TEST(StagedFonts, SymbolAndJapaneseGlyphsReachTheAtlas) {
    VOG_SKIP_WITHOUT_TEST_HOST();  // the fonts are staged beside it
    const fs::path fonts = fs::path(vog_test_host_path()).parent_path() / "assets" / "fonts";
    const fs::path symbols = fonts / "NotoSansSymbols2-Regular.ttf", cjk = fonts / "NotoSansCJK-Regular.ttc";
    if (!fs::exists(symbols) || !fs::exists(cjk))
        GTEST_SKIP() << "fonts-noto-core or fonts-noto-cjk is not installed (scripts/deps.sh installs them)";
    ImGui::CreateContext();
    const LauncherTheme theme = vog_theme_make(kThemeDefault);
    build_theme_fonts(theme, VogTextFontPaths{(fonts / "LatoLatin-Regular.ttf").string(), cjk.string(), symbols.string(), ""}, 1.0f);
    const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    EXPECT_TRUE(vog_font_holds(font, 0x2713));  // check mark
    for (unsigned arrow = 0x2190; arrow <= 0x2193; ++arrow)          // left, up, right, down (from Lato)
        EXPECT_TRUE(vog_font_holds(font, arrow)) << std::hex << arrow;
    EXPECT_TRUE(vog_font_holds(font, 0x25B6));  // play triangle
    EXPECT_TRUE(vog_font_holds(font, 0x3042));  // hiragana a
    EXPECT_TRUE(vog_font_holds(font, 0x6F22));  // a kanji
    ImGui::DestroyContext();
}

// Text shown in any script: the characters a font holds are drawn by it from
// the frame after they were first shown (the atlas holds only what was asked
// for), one that no font holds is one missing-glyph mark (never a "?"), and a
// zero-width character or a combining mark takes no room.
TEST(StagedFonts, ShownTextGetsTheGlyphsTheFontsHold) {
    VOG_SKIP_WITHOUT_TEST_HOST();
    const fs::path fonts = fs::path(vog_test_host_path()).parent_path() / "assets" / "fonts";
    const fs::path symbols = fonts / "NotoSansSymbols2-Regular.ttf", cjk = fonts / "NotoSansCJK-Regular.ttc";
    if (!fs::exists(symbols) || !fs::exists(cjk))
        GTEST_SKIP() << "fonts-noto-core or fonts-noto-cjk is not installed (scripts/deps.sh installs them)";
    const VogTextFontPaths paths{(fonts / "LatoLatin-Regular.ttf").string(), cjk.string(), symbols.string(), ""};
    const LauncherTheme theme = vog_theme_make(kThemeDefault);
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0f / 60.0f;
    build_theme_fonts(theme, paths, 1.0f);
    const char* const name = "\xE6\xB8\xB8\xE6\x88\x8F\xE8\xBF\x99\xE4\xB8\xAA_\xEA\xB2\x8C\xEC\x9E\x84\xED\x8C\xA8"
                             "\xEB\x93\x9C_\xE7\x99\xB8\xE4\xBA\xA5.nes";  // 游戏这个_게임패드_癸亥.nes
    auto frame = [&] {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(800, 600));
        ImGui::Begin("page");
        ImGui::TextUnformatted(name);
        ImGui::End();
        ImGui::Render();
        return vog_text_glyphs_after_render(ImGui::GetDrawData());
    };
    EXPECT_TRUE(frame());  // asks for the characters the atlas lacks
    EXPECT_TRUE(vog_fonts_dirty());
    build_theme_fonts(theme, paths, 1.0f);
    EXPECT_FALSE(frame());  // nothing more to ask for
    const ImFont* font = io.Fonts->Fonts[0];
    for (const unsigned cp : {0x6E38u, 0x620Fu, 0x8FD9u, 0x4E2Au, 0xAC8Cu, 0xC784u, 0xD328u, 0xB4DCu, 0x7678u, 0x4EA5u})
        EXPECT_TRUE(vog_font_holds(font, cp)) << std::hex << cp;

    auto width = [](const char* text) { return ImGui::CalcTextSize(text).x; };
    ImGui::NewFrame();
    // No room for zero-width spaces, joiners, variation selectors.
    EXPECT_FLOAT_EQ(width("a\xE2\x80\x8B" "b\xE2\x80\x8D" "c\xE2\x81\xA0" "d\xEF\xB8\x8F"), width("abcd"));
    // An acute accent combines with its letter.
    EXPECT_FLOAT_EQ(width("e\xCC\x81"), width("e"));
    // An Arabic letter (no shipped font) and an emoji (above what ImGui holds) are one mark each, not "?".
    const ImFontGlyph* mark = font->FindGlyph(0xFFFD);
    EXPECT_EQ(font->FallbackGlyph, mark);
    EXPECT_NE(font->FindGlyph('?'), mark);
    EXPECT_FLOAT_EQ(width("\xD8\xA7"), mark->AdvanceX);
    EXPECT_FLOAT_EQ(width("\xF0\x9F\x98\x80"), mark->AdvanceX);
    ImGui::EndFrame();
    ImGui::DestroyContext();
}

TEST_F(HostPages, TestHostKeepsKeybindsOutOfTheWorkingFolder) {
    fs::create_directories(dir / "cwd");
    fs::create_directories(dir / "cfg");
    run_host(dir, env("quit"), {"--no-descriptor"});
    fs::remove(dir / "keybinds.ini");
    const std::string host = (dir / "vog_test_host").string();
    run_program(dir / "cwd", host, env("wait:1;quit"), {});
    EXPECT_FALSE(fs::exists(dir / "cwd" / "keybinds.ini"));
    EXPECT_TRUE(fs::exists(dir / "keybinds.ini"));  // beside the program
    run_program(dir / "cwd", host, env("wait:1;quit"), {"--settings", (dir / "cfg" / "config.ini").string()});
    EXPECT_FALSE(fs::exists(dir / "cwd" / "keybinds.ini"));
    EXPECT_TRUE(fs::exists(dir / "cfg" / "keybinds.ini"));  // beside the settings
}
