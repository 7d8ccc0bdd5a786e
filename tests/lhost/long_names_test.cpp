// Long names and narrow windows, drawn headless: the header's title gives way
// to its buttons at every width the launcher allows (cut with a mark, or the
// buttons on a row of their own), a long file name keeps its start and its
// extension and shows whole on hover, and the built-in browser tells two long
// names apart and keeps its buttons inside a small window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ui/imgui_compat.h"
#include "launcher/model/launcher_model.h"
#include "launcher/shell/launcher_frame.h"
#include "launcher/toolkit/launcher_pickers.h"
#include "launcher/toolkit/launcher_theme.h"
#include "launcher/toolkit/launcher_widgets.h"
#include "support/drawn_text.h"
#include "tests/support/headless_imgui.h"

namespace fs = std::filesystem;

namespace {

std::string without_blanks(std::string s) {
    // Lines are split by the tops of their glyphs, which a scaled font moves.
    s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\n'; }), s.end());
    return s;
}

class LongNames : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("vog_long_names_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        theme_ = start_headless_imgui(kThemeDefault);
        vog_set_current_theme(&theme_);
    }
    void TearDown() override {
        vog_builtin_browser() = LauncherBuiltinBrowser{};
        m_.reset();
        ImGui::DestroyContext();
        fs::remove_all(dir_);
    }
    void open(const std::string& title, const std::string& game = "") {
        const LauncherConsoleProfile* p = vog_profile_find("nes");
        ASSERT_NE(p, nullptr);
        title_ = title;
        d_ = LauncherDescriptor{};
        d_.title = title_.c_str();
        d_.console_name = p->console_name;
        d_.console_id = p->id;
        m_ = std::make_unique<LauncherModel>();
        vog_model_init(m_.get(), nullptr, &d_, game.empty() ? nullptr : game.c_str());
    }
    void frames(float w, float h, int view, int n = 3, ImVec2 mouse = ImVec2(-100, -100)) {
        m_->view = view;
        for (int i = 0; i < n; ++i) {
            drawn_text_mouse(mouse, -1);
            ImGui::GetIO().DisplaySize = ImVec2(w, h);
            ImGui::NewFrame();
            draw_launcher_frame(m_.get(), theme_, w);
            ImGui::Render();
        }
    }
    // The glyphs of the first drawn run of label (blanks left out), or none.
    static std::vector<DrawnGlyph> run_of(const std::vector<DrawnGlyph>& glyphs, const std::string& label) {
        const std::string want = without_blanks(label);
        for (size_t i = 0; i + want.size() <= glyphs.size(); ++i) {
            bool match = true;
            for (size_t k = 0; k < want.size() && match; ++k)
                match = glyphs[i + k].codepoint == static_cast<unsigned char>(want[k]);
            if (match) return std::vector<DrawnGlyph>(glyphs.begin() + long(i), glyphs.begin() + long(i + want.size()));
        }
        return {};
    }

    fs::path dir_;
    LauncherTheme theme_;
    LauncherDescriptor d_{};
    std::string title_;
    std::unique_ptr<LauncherModel> m_;
};

TEST_F(LongNames, TheHeaderGivesWayToItsButtonsAtEveryWidth) {
    const std::string titles[] = {"Game", std::string(200, 'A') + "_end", "Cinderfist Duo 2 (demo cartridge)"};
    struct View {
        int view;
        const char* button;
    } views[] = {{0, "Settings"}, {1, "< Back"}};
    for (const std::string& title : titles)
        for (const View& v : views)
            for (float w : {200.0f, 260.0f, 480.0f, 800.0f, 1100.0f}) {
                SCOPED_TRACE(title.substr(0, 12) + " view " + std::to_string(v.view) + " at " + std::to_string(int(w)));
                open(title);
                frames(w, 600, v.view);
                const std::vector<DrawnGlyph> glyphs = drawn_glyphs();
                const std::vector<DrawnGlyph> label = run_of(glyphs, v.button);
                ASSERT_FALSE(label.empty()) << "the button's label is not drawn whole: " << drawn_text();
                float x0 = label.front().centre.x, x1 = label.back().centre.x;
                const float y = label.front().centre.y, font = ImGui::GetFontSize();
                // Nothing else is drawn over the button's label, nor past the window.
                for (const DrawnGlyph& g : glyphs) {
                    const bool in_label = std::any_of(label.begin(), label.end(), [&](const DrawnGlyph& l) {
                        return l.centre.x == g.centre.x && l.centre.y == g.centre.y;
                    });
                    if (!in_label && std::abs(g.centre.y - y) < font && g.centre.x > x0 - font && g.centre.x < x1 + font)
                        ADD_FAILURE() << "glyph U+" << std::hex << g.codepoint << " drawn over the " << v.button << " button";
                    EXPECT_LT(g.centre.x, w) << "glyph U+" << std::hex << g.codepoint << " drawn past the window";
                }
                // The title is drawn whole, or its start with a mark.
                const std::string shown = without_blanks(drawn_text());
                const std::string start = without_blanks(title.substr(0, 3));
                EXPECT_NE(shown.find(start), std::string::npos) << shown;
            }
}

TEST_F(LongNames, ACutTitleShowsWholeOnHover) {
    const std::string title = std::string(120, 'A') + "_end";
    open(title);
    frames(480, 600, 0);
    ASSERT_EQ(drawn_text().find("_end"), std::string::npos) << "the title was meant not to fit";
    const std::vector<DrawnGlyph> a = run_of(drawn_glyphs(), "AAAA");
    ASSERT_FALSE(a.empty());
    frames(480, 600, 0, 3, a.front().centre);
    EXPECT_NE(drawn_text().find("_end"), std::string::npos) << drawn_text();
}

TEST_F(LongNames, AFileNameKeepsItsStartAndItsExtension) {
    // 200 characters of name: the whole of it never fits the panel.
    const std::string name = "Start" + std::string(190, 'x') + "Tail.nes";
    const fs::path game = dir_ / name;
    std::ofstream(game, std::ios::binary) << std::string(16400, '\0');
    open("Game", game.string());
    ASSERT_STREQ(m_->file.file_name, name.c_str()) << "the model holds the name whole";
    frames(1100, 880, 0);
    const std::string shown = drawn_text();
    EXPECT_NE(shown.find("Start"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Tail.nes"), std::string::npos) << shown;
    EXPECT_EQ(shown.find(name), std::string::npos) << "the name was meant not to fit";
    const std::vector<DrawnGlyph> start = run_of(drawn_glyphs(), "Start");
    ASSERT_FALSE(start.empty());
    frames(1100, 880, 0, 3, start.front().centre);
    EXPECT_NE(without_blanks(drawn_text()).find(name), std::string::npos) << "hover shows the whole name";
}

TEST_F(LongNames, TheBrowserTellsLongNamesApartAndKeepsItsButtonsInView) {
    const std::string stem(200, 'A');
    for (const char* end : {"_one.nes", "_two.nes"}) std::ofstream(dir_ / (stem + end)) << "x";
    open("Game");
    LauncherPickerRequest r;
    r.filters = {"*.nes"};
    r.start_path = dir_.string();
    r.title = "Select ROM";
    open_builtin_browser(nullptr, std::move(r));
    ASSERT_TRUE(vog_builtin_browser().open);
    for (float h : {600.0f, 480.0f}) {
        SCOPED_TRACE("window 800x" + std::to_string(int(h)));
        frames(800, h, 0, 4);
        const std::string shown = drawn_text();
        EXPECT_NE(shown.find("_one.nes"), std::string::npos) << shown;
        EXPECT_NE(shown.find("_two.nes"), std::string::npos) << shown;
        EXPECT_NE(shown.find("SelectROM"), std::string::npos) << "the dialog's title is its first line";
        for (const char* button : {"Use selected file", "Cancel"}) {
            const std::vector<DrawnGlyph> label = run_of(drawn_glyphs(), button);
            ASSERT_FALSE(label.empty()) << button << " not drawn: " << shown;
            EXPECT_LT(label.front().centre.y, h) << button << " below the window";
        }
    }
}

// A file named with a character above U+FFFF (an emoji), which this ImGui
// holds only as a stand-in: chosen in the list, its name edited in the File
// field (a character typed and taken back), it opens by its real name.
TEST_F(LongNames, TheBrowserOpensAFileNamedWithAnEmojiByItsRealName) {
    const std::string name = "game \xF0\x9F\x8E\xAE.nes";
    std::ofstream(dir_ / name) << "x";
    open("Game");
    ImGuiIO& io = ImGui::GetIO();
    for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = 300 + k;
    std::string opened = "(nothing)";
    LauncherPickerRequest r;
    r.filters = {"*.nes"};
    r.start_path = dir_.string();
    r.title = "Select ROM";
    r.on_done = [&](const char* path) { opened = path ? path : "(cancelled)"; };
    open_builtin_browser(nullptr, std::move(r));
    ASSERT_TRUE(vog_builtin_browser().open);
    frames(800, 600, 0, 4);
    // The name is drawn whole, the emoji in some form between its neighbours.
    const std::string shown = drawn_text();
    ASSERT_NE(shown.find(".nes"), std::string::npos) << shown;
    ASSERT_NE(shown.find("game"), std::string::npos) << shown;
    auto frame_at = [&](ImVec2 at, int held) {
        drawn_text_mouse(at, held);
        ImGui::GetIO().DisplaySize = ImVec2(800, 600);
        ImGui::NewFrame();
        draw_launcher_frame(m_.get(), theme_, 800);
        ImGui::Render();
    };
    ASSERT_TRUE(click_drawn(frame_at, "game")) << "the row was not drawn";
    EXPECT_EQ(std::string(vog_builtin_browser().selected), (dir_ / name).string());
    // Into the File field, which shows the chosen path: a letter typed at its
    // end and taken back leaves the name as it was.
    ImVec2 field;
    ASSERT_TRUE(drawn_text_at("File", &field));
    const std::vector<DrawnGlyph> label = drawn_text_glyphs("File");
    field.x = label.back().centre.x + 200.0f;
    frame_at(field, -1);
    frame_at(field, 0);
    frame_at(field, -1);
    frame_at(field, -1);
    ASSERT_NE(ImGui::GetActiveID(), 0u) << "the File field did not take the click";
    io.KeysDown[io.KeyMap[ImGuiKey_End]] = true;
    frame_at(field, -1);
    io.KeysDown[io.KeyMap[ImGuiKey_End]] = false;
    io.AddInputCharacter('x');
    frame_at(field, -1);
    io.KeysDown[io.KeyMap[ImGuiKey_Backspace]] = true;
    frame_at(field, -1);
    io.KeysDown[io.KeyMap[ImGuiKey_Backspace]] = false;
    frame_at(field, -1);
    EXPECT_EQ(std::string(vog_builtin_browser().selected), (dir_ / name).string()) << "the path was changed";
    ASSERT_TRUE(click_drawn(frame_at, "Use selected file")) << drawn_text();
    EXPECT_EQ(opened, (dir_ / name).string());
}

// In a font without the ellipsis (ImGui's own, when the fonts beside the
// program are missing) a cut name ends in three dots, not in the
// missing-glyph mark.
TEST(LongNameCuts, AFontWithoutTheEllipsisCutsWithDots) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(400, 300);
    io.Fonts->AddFontDefault();
    io.Fonts->Build();
    ImGui::NewFrame();
    const char* name = "a_rather_long_game_file_name.nes";
    const float width = ImGui::CalcTextSize(name).x / 2;
    const std::string middle = ellipsize_middle(name, width), right = ellipsize_right(name, width);
    char left[64];
    ellipsize_left(name, left, sizeof left, width);
    for (const std::string& cut : {middle, right, std::string(left)}) {
        EXPECT_NE(cut.find("..."), std::string::npos) << cut;
        EXPECT_EQ(cut.find("\xE2\x80\xA6"), std::string::npos) << cut;
    }
    ImGui::EndFrame();
    ImGui::DestroyContext();
}

TEST(LongNameCuts, TheMiddleGoesAndBothEndsStay) {
    // Every character 10 units wide; the ellipsis (3 bytes) counts as one.
    auto measure = [](const char* s) {
        float w = 0;
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p)
            if ((*p & 0xC0) != 0x80) w += 10.0f;
        return w;
    };
    const struct {
        const char* text;
        float width;
        const char* shown;
    } cases[] = {
        {"short.nes", 100, "short.nes"},
        {"abcdefghijklmnop.nes", 100, "abcde\xE2\x80\xA6.nes"},
        // Cut between characters: two-, three- and four-byte ones.
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xE6\x97\xA5\xE6\x97\xA5\xF0\x9F\x8E\xAE\xF0\x9F\x8E\xAE", 50,
         "\xC3\xA9\xC3\xA9\xE2\x80\xA6\xF0\x9F\x8E\xAE\xF0\x9F\x8E\xAE"},
        {"abcdef", 5, "\xE2\x80\xA6"},
    };
    for (const auto& c : cases) EXPECT_EQ(ellipsize_middle_with(c.text, c.width, measure), c.shown) << c.text;
    // Long texts keep their end whole at the left cut too (a path of 600 bytes).
    char out[1024];
    const std::string path = "/" + std::string(600, 'p') + "/game.nes";
    ellipsize_left_with(path.c_str(), out, sizeof out, 4000.0f, measure);
    EXPECT_EQ(std::string(out), "\xE2\x80\xA6" + path.substr(path.size() - 399));
}

}  // namespace
