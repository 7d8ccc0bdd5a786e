// The debug script against a real model (no window), and every view of the
// frame for every console profile and host switch in a headless ImGui context.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>

#include "ui/imgui_compat.h"
#include <imgui_internal.h>
#include "launcher/model/game_identify.h"
#include "launcher/model/launcher_model.h"
#include "launcher/sections/launcher_sections.h"
#include "launcher/shell/launcher_debug_script.h"
#include "launcher/shell/launcher_frame.h"
#include "launcher/toolkit/launcher_pickers.h"
#include "launcher/toolkit/launcher_platform.h"
#include "launcher/toolkit/launcher_theme.h"
#include "launcher/toolkit/launcher_widgets.h"
#include "support/drawn_text.h"

namespace {

std::unique_ptr<LauncherModel> make_model(const LauncherDescriptor* d, LauncherSettings* s = nullptr) {
    auto m = std::make_unique<LauncherModel>();
    vog_model_init(m.get(), s, d, nullptr);
    return m;
}

TEST(LauncherDebugScript, OneCommandPerFrameWithWaits) {
    setenv("LNG_SCRIPT", "view:settings; wait:5;shot:/nonexistent/x.png;quit", 1);
    debug_script_init();
    unsetenv("LNG_SCRIPT");
    ASSERT_TRUE(debug_script_active());
    EXPECT_EQ(debug_script_command_count(), 4);
    EXPECT_STREQ(debug_script_command(1), "wait:5");
    auto m = make_model(nullptr);
    LauncherWindow w{};  // drawable size 0: "shot:" does nothing
    debug_script_step(&w, m.get());  // frame 1
    EXPECT_EQ(m->view, 1);
    debug_script_step(&w, m.get());  // frame 2: the wait
    for (int frame = 3; frame <= 7; ++frame) {
        debug_script_step(&w, m.get());
        EXPECT_EQ(debug_script_cursor(), 2) << frame;
    }
    debug_script_step(&w, m.get());  // frame 8: the shot
    EXPECT_EQ(debug_script_cursor(), 3);
    EXPECT_EQ(m->exit_action, 0);
    debug_script_step(&w, m.get());  // frame 9: quit
    EXPECT_EQ(m->exit_action, 2);
}

// A click's release reaches the page a pass after its press: the script's
// quit (or its end) waits for it, never ending the launcher before the
// click has pressed anything.
TEST(LauncherDebugScript, TheEndWaitsForTheLastPressToLand) {
    for (const char* script : {"click:10,10;quit", "key:Return"}) {
        SCOPED_TRACE(script);
        setenv("LNG_SCRIPT", script, 1);
        debug_script_init();
        unsetenv("LNG_SCRIPT");
        EXPECT_FALSE(debug_script_step_window(nullptr));  // the press
        // No pass of the window has run since: the script does not end.
        EXPECT_FALSE(debug_script_step_window(nullptr));
        EXPECT_FALSE(debug_script_step_window(nullptr));
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
}

TEST(LauncherDebugScript, ParsingLimitsAndModelFreeSteps) {
    // 64 commands run; one more and none of it does (never a part of it).
    std::string many;
    for (int i = 0; i < 64; ++i) many += "wait:0;";
    setenv("LNG_SCRIPT", many.c_str(), 1);
    EXPECT_TRUE(debug_script_check());
    debug_script_init();
    EXPECT_EQ(debug_script_command_count(), 64);
    many += "wait:0";
    setenv("LNG_SCRIPT", many.c_str(), 1);
    EXPECT_FALSE(debug_script_check());
    debug_script_init();
    EXPECT_EQ(debug_script_command_count(), 0);
    EXPECT_FALSE(debug_script_active());
    setenv("LNG_SCRIPT", ";;", 1);
    debug_script_init();
    EXPECT_FALSE(debug_script_active());
    // Without a model a model command waits in place; window commands run.
    setenv("LNG_SCRIPT", "view:mods;size:0x0", 1);
    debug_script_init();
    unsetenv("LNG_SCRIPT");
    EXPECT_FALSE(debug_script_step_window(nullptr));
    EXPECT_EQ(debug_script_cursor(), 0);
    auto m = make_model(nullptr);
    EXPECT_FALSE(debug_script_exec(nullptr, m.get()));
    EXPECT_EQ(m->view, 4);
    EXPECT_FALSE(debug_script_step_window(nullptr));  // size:0x0 ignored
    EXPECT_TRUE(debug_script_step_window(nullptr));   // finished
    // A script without quit ends with the quit action; a set action stops it.
    setenv("LNG_SCRIPT", "player:3", 1);
    debug_script_init();
    unsetenv("LNG_SCRIPT");
    debug_script_step(nullptr, m.get());
    EXPECT_EQ(m->config_player, 3);
    m->exit_action = 1;
    debug_script_step(nullptr, m.get());
    EXPECT_EQ(m->exit_action, 1);
    m->exit_action = 0;
    debug_script_step(nullptr, m.get());
    EXPECT_EQ(m->exit_action, 2);
}

// Commands that push SDL events: only valid arguments push anything.
TEST(LauncherDebugScript, PushedEvents) {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    setenv("LNG_SCRIPT", "padbutton:32;padaxis:6,0;padaxis:0,-32768;padbutton:3;key:escape;key:Return;key:nosuch;text:hi",
           1);
    debug_script_init();
    unsetenv("LNG_SCRIPT");
    auto m = make_model(nullptr);
    auto drain = [] {
        std::vector<SDL_Event> events;
        SDL_Event e;
        while (SDL_PollEvent(&e)) events.push_back(e);
        return events;
    };
    debug_script_exec(nullptr, m.get());
    debug_script_exec(nullptr, m.get());
    EXPECT_TRUE(drain().empty());
    debug_script_exec(nullptr, m.get());
    std::vector<SDL_Event> axis = drain();
    ASSERT_EQ(axis.size(), 1u);
    EXPECT_EQ(axis[0].type, Uint32(SDL_CONTROLLERAXISMOTION));
    EXPECT_EQ(axis[0].caxis.which, 42);
    EXPECT_EQ(axis[0].caxis.value, -32768);
    debug_script_exec(nullptr, m.get());
    std::vector<SDL_Event> pad = drain();
    ASSERT_EQ(pad.size(), 2u);
    EXPECT_EQ(pad[0].type, Uint32(SDL_CONTROLLERBUTTONDOWN));
    EXPECT_EQ(pad[1].type, Uint32(SDL_CONTROLLERBUTTONUP));
    EXPECT_EQ(pad[1].cbutton.button, 3);
    debug_script_exec(nullptr, m.get());
    std::vector<SDL_Event> esc = drain();
    ASSERT_EQ(esc.size(), 2u);
    EXPECT_EQ(esc[0].key.keysym.sym, 27);
    debug_script_exec(nullptr, m.get());
    std::vector<SDL_Event> ret = drain();
    ASSERT_EQ(ret.size(), 2u);
    EXPECT_EQ(ret[0].key.keysym.sym, SDLK_RETURN);
    EXPECT_EQ(ret[1].type, Uint32(SDL_KEYUP));
    debug_script_exec(nullptr, m.get());  // unknown key: reported, nothing pushed
    EXPECT_TRUE(drain().empty());
    debug_script_exec(nullptr, m.get());
    std::vector<SDL_Event> text = drain();
    ASSERT_EQ(text.size(), 1u);
    EXPECT_STREQ(text[0].text.text, "hi");
    SDL_Quit();
}

// text: types its whole text, longer than one event carries, in events cut
// between characters (a Japanese name, a long path).
TEST(LauncherDebugScript, TextIsTypedWholeBetweenCharacters) {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    std::string name;
    for (int i = 0; i < 40; ++i) name += "\xE3\x82\xB7";  // 3-byte characters across every 31-byte cut
    const std::string path = "/" + std::string(300, 'p') + "/x.nes";
    for (const std::string& typed : {std::string("hi"), name, name + "a" + path}) {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        setenv("LNG_SCRIPT", ("text:" + typed).c_str(), 1);
        debug_script_init();
        unsetenv("LNG_SCRIPT");
        auto m = make_model(nullptr);
        debug_script_exec(nullptr, m.get());
        std::string got;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            ASSERT_EQ(e.type, Uint32(SDL_TEXTINPUT));
            const std::string piece = e.text.text;
            // Each piece ends on a character's last byte.
            ASSERT_FALSE(piece.empty());
            const unsigned char last = static_cast<unsigned char>(piece.back());
            EXPECT_TRUE(last < 0x80 || (last & 0xC0) == 0x80) << piece;
            if (last >= 0x80) {
                EXPECT_EQ(piece.size() % 3, 0u) << "a cut inside a character";
            }
            got += piece;
        }
        EXPECT_EQ(got, typed);
    }
    SDL_Quit();
}

// A word's numbers are read whole, and a value the word gives a meaning is
// taken: a player beyond 0..7 is the nearest player (the line says so), a
// click's real numbers are cut off, a wait below 1 waits no frame, any non-zero
// pad flag means the gamepad. Anything else is reported and the word does
// nothing: no event, no wait, no change of the model.
TEST(LauncherDebugScript, WordNumbersReadWholeOrByTheirMeaning) {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    struct Row {
        const char* word;
        const char* message;
        int player = 2;                // the controller page's player after the word (from 2)
        int click_x = -1, click_y = -1;  // -1: no click
        bool pad_capture = false;
    };
    const Row rows[] = {
        {"player:12", "[dbg] player: 12 is out of range (0..7); used 7\n", 7},
        {"player:-3", "[dbg] player: -3 is out of range (0..7); used 0\n", 0},
        {"player:5", "", 5},
        {"click:1.5,2", "", 2, 1, 2},
        {"click:0.99,7.", "", 2, 0, 7},
        {"click:-0.5,3", "", 2, 0, 3},
        {"wait:-1", ""},
        {"wait:0", ""},
        {"capassist:1,2", "", 2, -1, -1, true},
        {"wait:abc", "[dbg] wait: \"abc\" is not a whole decimal number (-2147483648..2147483647)\n"},
        {"wait:5x", "[dbg] wait: \"5x\" is not a whole decimal number (-2147483648..2147483647)\n"},
        {"wait:1e3", "[dbg] wait: \"1e3\" is not a whole decimal number (-2147483648..2147483647)\n"},
        {"wait:", "[dbg] wait: \"\" is not a whole decimal number (-2147483648..2147483647)\n"},
        {"wait:99999999999", "[dbg] wait: 99999999999 is out of range (-2147483648..2147483647)\n"},
        {"size:64x60junk", "[dbg] size: \"60junk\" is not a whole decimal number (1..2147483647)\n"},
        {"size:0x60", "[dbg] size: 0 is out of range (1..2147483647)\n"},
        {"click:1.5x,2", "[dbg] click: \"1.5x\" is not a decimal number\n"},
        {"click:1e2,5", "", 2, 100, 5},  // a real number in its exponent form
        {"click:+3,2.5e1", "", 2, 3, 25},
        {"click:5,.5", "", 2, 5, 0},
        {"click:nan,2", "[dbg] click: \"nan\" is not a decimal number\n"},
        {"click:2,inf", "[dbg] click: \"inf\" is not a decimal number\n"},
        {"click:1e,2", "[dbg] click: \"1e\" is not a decimal number\n"},
        {"click:1e99,2", "[dbg] click: 1e99 is out of range (0..2147483647)\n"},
        {"click:-1,2", "[dbg] click: -1 is out of range (0..2147483647)\n"},
        {"click:10", "[dbg] click: \"10\" is not two numbers joined by ','\n"},
        {"padaxis:0,40000", "[dbg] padaxis: 40000 is out of range (-32768..32767)\n"},
        {"padaxis:0x1,5", "[dbg] padaxis: \"0x1\" is not a whole decimal number (0..5)\n"},
        {"padbutton:3abc", "[dbg] padbutton: \"3abc\" is not a whole decimal number (0..31)\n"},
        {"player:0x1", "[dbg] player: \"0x1\" is not a whole decimal number (0..7)\n"},
        {"player:99999999999999999999", "[dbg] player: 99999999999999999999 is out of range (0..7)\n"},
        {"mod-select:2b", "[dbg] mod-select: \"2b\" is not a whole decimal number (-2147483648..2147483647)\n"},
        // A long word is quoted cut between characters, with a mark.
        {"click:aéééééééééééééééééééééééééééééé,2", "[dbg] click: \"aééééééééééééééééééé...\" is not a decimal number\n"},
        {"click:aéééééééééééééééééééééééééééééé", "[dbg] click: \"aééééééééééééééééééé...\" is not two numbers joined by ','\n"},
        {"size:aéééééééééééééééééééééééééééééé", "[dbg] size: \"aééééééééééééééééééé...\" is not two numbers joined by 'x'\n"},
    };
    for (const Row& r : rows) {
        setenv("LNG_SCRIPT", (std::string(r.word) + ";view:settings").c_str(), 1);
        debug_script_init();
        unsetenv("LNG_SCRIPT");
        auto m = make_model(nullptr);
        m->config_player = 2;
        m->selected_mod_feature = 4;
        m->hotkey_count = 2;
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        testing::internal::CaptureStderr();
        debug_script_step(nullptr, m.get());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), r.message) << r.word;
        EXPECT_EQ(m->config_player, r.player) << r.word;
        EXPECT_EQ(m->selected_mod_feature, 4) << r.word;
        EXPECT_EQ(m->capture.active && m->capture.shortcut && m->capture.pad, r.pad_capture) << r.word;
        std::vector<SDL_Event> events;
        for (SDL_Event e; SDL_PollEvent(&e);) events.push_back(e);
        if (r.click_x < 0) {
            EXPECT_TRUE(events.empty()) << r.word;
        } else {
            ASSERT_EQ(events.size(), 3u) << r.word;  // motion, button down, button up
            EXPECT_EQ(events[1].type, Uint32(SDL_MOUSEBUTTONDOWN));
            EXPECT_EQ(events[1].button.x, r.click_x) << r.word;
            EXPECT_EQ(events[1].button.y, r.click_y) << r.word;
        }
        debug_script_step(nullptr, m.get());  // no frame waited: the next command runs now
        EXPECT_EQ(m->view, 1) << r.word;
    }
    SDL_Quit();
}

// A headless ImGui context: fonts built into the atlas, no renderer.
class HeadlessImGui : public ::testing::Test {
protected:
    void SetUp() override {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1100, 880);
        io.DeltaTime = 1.0f / 60.0f;
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
        for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = 100 + k;  // keyboard navigation needs a map
        theme = vog_theme_make(kThemeNes);
        vog_set_current_theme(&theme);
        build_theme_fonts(theme, VogTextFontPaths{}, 1.0f);
        unsigned char* px = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    }
    void TearDown() override { ImGui::DestroyContext(); }
    void frames(LauncherModel* m, int n, float width = 1100, float height = 880) {
        for (int i = 0; i < n; ++i) {
            ImGui::GetIO().DisplaySize = ImVec2(width, height);
            ImGui::NewFrame();
            if (m->job_running)
                draw_setup_wizard_modal(m, theme);
            else
                draw_launcher_frame(m, theme, width);
            ImGui::Render();
        }
    }
    LauncherTheme theme;
};

TEST_F(HeadlessImGui, EveryViewOfEveryProfileAndHostSwitch) {
    // The controller pages load each console's binding files on first use, in
    // the working folder: a scratch one here.
    const std::filesystem::path home = std::filesystem::current_path();
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("vog_views_" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch);
    std::filesystem::current_path(scratch);
    for (int p = 0; p < vog_profile_count(); ++p) {
        const LauncherConsoleProfile* profile = vog_profile_at(p);
        for (int variant = 0; variant < 4; ++variant) {
            LauncherDescriptor d{};
            d.title = "Game";
            d.console_name = profile->console_name;
            d.console_id = profile->id;
            d.resume_mode = variant == 1;
            d.credits_text = variant == 2 ? "Made by someone" : nullptr;
            d.offers_assist_tools = variant == 2;
            d.ff_speed_min = variant == 2 ? 2 : 0;
            d.ff_speed_max = variant == 2 ? 8 : 0;
            d.uses_bios = variant == 3;
            d.bios_noun = variant == 3 ? "BIOS" : nullptr;
            d.offers_solar_sensor = variant == 3;
            d.offers_identity_row = variant == 3;
            d.sram_path = variant == 3 ? "/nonexistent/game.sav" : nullptr;
            LauncherSettings defaults{};
            if (variant == 2) d.default_settings = &defaults;
            auto m = make_model(&d);
            SCOPED_TRACE(std::string(profile->id) + ", variant " + std::to_string(variant));
            for (int view = 0; view <= 9; ++view) {
                m->view = view;
                frames(m.get(), 2, view % 2 ? 700.0f : 1100.0f);
                // The credits page shows the host's text, or says there is none.
                if (view == LAUNCHER_VIEW_CREDITS && m->view == view) {
                    EXPECT_TRUE(drew(drawn_text(), variant == 2 ? "Made by someone"
                                                                : "Credits have not been supplied for this title."))
                        << drawn_text();
                }
            }
            m->view = 0;
            m->skip_confirm_open = true;
            frames(m.get(), 2);
            EXPECT_TRUE(drew(drawn_text(), "The launcher will no longer appear")) << drawn_text();
            m->skip_confirm_open = false;
            m->restore_confirm_open = true;
            frames(m.get(), 2);
            EXPECT_TRUE(drew(drawn_text(), "This resets display, audio, controller, and launcher choices."))
                << drawn_text();
            m->restore_confirm_open = false;
            m->job_running = true;
            frames(m.get(), 2);
        }
    }
    std::filesystem::current_path(home);
    std::filesystem::remove_all(scratch);
}

// The child region drawn last frame whose own name is `id`; null if none.
ImGuiWindow* drawn_child(const char* id) {
    const std::string own = std::string("/") + id + "_";
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        const std::string name = w->Name;
        const size_t at = name.rfind('/');
        if (w->WasActive && at != std::string::npos && name.compare(at, own.size(), own) == 0) return w;
    }
    return nullptr;
}

// Boxes that fit their content are as high as it; the others fill their
// place. Across the narrow and wide dashboards, the settings columns, and the
// assist and credits pages.
TEST_F(HeadlessImGui, BoxesFitTheirContentWhereTheLayoutSaysSo) {
    struct Case {
        const char* what;
        const char* console;
        int view;
        float width, height;
        std::vector<std::pair<const char*, bool>> boxes;  // id, fits its content
        bool msu1 = false;                                // the MSU-1 patch offer shows
        bool controller_in_view = false;                  // the controller section is not below the fold
    } cases[] = {
        {"narrow dashboard", "NINTENDO ENTERTAINMENT SYSTEM", LAUNCHER_VIEW_DASHBOARD, 819, 1300, {{"game", true}},
         false, true},
        {"MSU-1 offer", "SUPER NINTENDO", LAUNCHER_VIEW_DASHBOARD, 819, 1300,
         {{"game", true}, {"msu1_patch_block", true}}, true},
        {"wide dashboard, no save section", "NINTENDO ENTERTAINMENT SYSTEM", LAUNCHER_VIEW_DASHBOARD, 1100, 880,
         {{"game", false}}},
        {"wide dashboard with the memory cards", "PLAYSTATION", LAUNCHER_VIEW_DASHBOARD, 1100, 880,
         {{"game", true}, {"dash_l", true}, {"dash_r", true}}},
        {"settings in one column", "NINTENDO ENTERTAINMENT SYSTEM", LAUNCHER_VIEW_SETTINGS, 700, 880,
         {{"set_l", true}, {"disp", true}, {"set_r", true}, {"audio", true}}},
        {"settings in two basic columns", "NINTENDO ENTERTAINMENT SYSTEM", LAUNCHER_VIEW_SETTINGS, 1100, 880,
         {{"audio", false}}},
        {"assist tools", "NINTENDO ENTERTAINMENT SYSTEM", LAUNCHER_VIEW_ASSIST, 1100, 880,
         {{"assist_tools_page", true}}},
        {"credits", "NINTENDO ENTERTAINMENT SYSTEM", LAUNCHER_VIEW_CREDITS, 1100, 880, {{"credits_page", true}}},
    };
    for (const Case& c : cases) {
        LauncherDescriptor d{};
        d.title = "Game";
        d.console_name = c.console;
        d.offers_assist_tools = 1;
        d.credits_text = "Made by the team.";
        auto m = make_model(&d);
        m->view = c.view;
        m->msu1_offer = c.msu1;
        frames(m.get(), 6, c.width, c.height);  // measured heights settle over a few frames
        for (const auto& [id, fits] : c.boxes) {
            const ImGuiWindow* w = drawn_child(id);
            ASSERT_NE(w, nullptr) << c.what << ": " << id;
            const float content = w->ContentSize.y + 2.0f * w->WindowPadding.y;
            if (fits)
                EXPECT_NEAR(w->Size.y, content, 2.0f) << c.what << ": " << id;
            else
                EXPECT_GT(w->Size.y, content + 40.0f) << c.what << ": " << id << " fills its place";
        }
        // The narrow dashboard shows the controller section below the game.
        if (c.controller_in_view) {
            EXPECT_TRUE(drew(drawn_text(), "PLAYER 1")) << drawn_text();
            EXPECT_TRUE(drew(drawn_text(), "Configure")) << drawn_text();
        }
    }
}

// Tab and Shift+Tab leave a region that keeps its own focus order (a child
// without NavFlattened) from the region's place in its window, and a focus
// that went away with the region's rows starts over in that window.
TEST_F(HeadlessImGui, TabLeavesARegionWithItsOwnFocusOrder) {
    bool rows = true, alive = false;
    int focus_row = 0;  // 1 or 2: that row takes the focus in the next frame
    ImGuiID before = 0, after = 0, row_id[3] = {};
    auto frame = [&](int tab) {  // 1 Tab, -1 Shift+Tab
        ImGui::NewFrame();
        if (tab) imgui_compat_tab_focus(tab < 0, alive);
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 400));
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoTitleBar);
        ImGui::Button("before");
        before = ImGui::GetItemID();
        ImGui::BeginChild("list", ImVec2(0, 100), true);
        for (int r = 1; rows && r <= 2; ++r) {
            if (focus_row == r) ImGui::SetKeyboardFocusHere();
            ImGui::Selectable(r == 1 ? "row 1" : "row 2");
            row_id[r] = ImGui::GetItemID();
        }
        focus_row = 0;
        ImGui::EndChild();
        ImGui::Button("after");
        after = ImGui::GetItemID();
        alive = imgui_compat_nav_focus_alive();
        ImGui::End();
        ImGui::Render();
    };
    auto focused = [] { return ImGui::GetCurrentContext()->NavId; };
    frame(0);
    focus_row = 2;
    frame(0);
    frame(0);
    ASSERT_EQ(focused(), row_id[2]);
    frame(1);
    frame(0);
    EXPECT_EQ(focused(), after) << "Tab leaves the list for what follows it";
    focus_row = 1;
    frame(0);
    frame(0);
    ASSERT_EQ(focused(), row_id[1]);
    frame(-1);
    frame(0);
    EXPECT_EQ(focused(), before) << "Shift+Tab leaves the list for what precedes it";
    focus_row = 1;
    frame(0);
    frame(0);
    rows = false;  // the focused row goes away with the list's rows
    frame(0);
    frame(1);
    frame(0);
    EXPECT_EQ(focused(), before) << "Tab starts over in the page";
}

TEST_F(HeadlessImGui, RowLabelsKeepTheirSpacingRules) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(537, 400));  // 489 wide inside the 24-unit padding
    ImGui::Begin("rows");
    const float start = ImGui::GetCursorPosX();
    // A wide control: it starts spacing_md after the label, never before it.
    const char* label = "A rather long setting label";
    float x = draw_setting_label(label, theme, 5000.0f);
    EXPECT_FLOAT_EQ(x, start + ImGui::CalcTextSize(label).x + theme.spacing_md);
    ImGui::NewLine();
    // A narrow control is right-aligned.
    x = draw_setting_label("Volume", theme, 150.0f);
    EXPECT_FLOAT_EQ(x, start + ImGui::GetContentRegionMax().x - ImGui::GetWindowContentRegionMin().x - 150.0f);
    ImGui::NewLine();
    // Below 490 available the option's control goes under its label.
    EXPECT_FLOAT_EQ(ImGui::GetContentRegionAvail().x, 489.0f);
    const float y = ImGui::GetCursorPosY();
    draw_option_label("Option");
    int value = 0;
    ImGui::SliderInt("##control", &value, 0, 10);
    EXPECT_GT(ImGui::GetItemRectMin().y, ImGui::GetWindowPos().y + y + 1.0f);
    EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().x, 230.0f);
    ImGui::End();
    ImGui::Render();
}

// The host's words about the game it opens the launcher with (a remembered
// game that cannot start) are drawn whole on the game panel, before the
// reason identification gives, in the wide and the narrow dashboard; a file
// chosen afterwards is told by identification alone.
TEST_F(HeadlessImGui, TheGamePanelShowsTheHostsWordsOnItsGameUntilAnotherIsChosen) {
    const std::string note = "The game remembered in rom.cfg, /gone/cinderfist/game.nes, cannot be started.";
    const std::string reason = "This file could not be opened. It may have been moved or deleted.";
    LauncherDescriptor d{};
    d.title = "Game";
    d.console_name = "NINTENDO ENTERTAINMENT SYSTEM";
    d.file_noun = "ROM";
    d.initial_file_note = note.c_str();
    for (float width : {1100.0f, 640.0f}) {
        SCOPED_TRACE(width);
        auto m = std::make_unique<LauncherModel>();
        vog_model_init(m.get(), nullptr, &d, "/gone/cinderfist/game.nes");
        frames(m.get(), 4, width, 880);
        std::string text = drawn_text();
        EXPECT_TRUE(drew(text, "ROM unreadable")) << text;
        EXPECT_TRUE(drew(text, note + reason)) << text;
        vog_file_identify(m.get(), "/gone/cinderfist/other.nes");
        frames(m.get(), 2, width, 880);
        text = drawn_text();
        EXPECT_TRUE(drew(text, reason)) << text;
        EXPECT_FALSE(drew(text, "The game remembered")) << text;
    }
    // Without the host's words, the panel is identification's alone.
    d.initial_file_note = nullptr;
    auto m = std::make_unique<LauncherModel>();
    vog_model_init(m.get(), nullptr, &d, "/gone/cinderfist/game.nes");
    EXPECT_STREQ(m->file.message, reason.c_str());
    // A game that is there after all (put back since the host looked) is
    // never told as one that cannot start.
    const std::string back =
        (std::filesystem::temp_directory_path() / ("vog_back_" + std::to_string(getpid()))).string();
    std::ofstream(back) << "NES\x1a any game";
    d.initial_file_note = note.c_str();
    vog_model_init(m.get(), nullptr, &d, back.c_str());
    EXPECT_EQ(std::string(m->file.message).find("The game remembered"), std::string::npos) << m->file.message;
    std::filesystem::remove(back);
}

// The frame draws the built-in browser in its own modal, except for a request
// of the setup wizard (which draws it in place of its own content), and not
// once it is finished.
TEST_F(HeadlessImGui, FrameDrawsTheBuiltinBrowserOutsideTheWizard) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vog_browser_modal_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "Slot Files");
    auto m = make_model(nullptr);
    for (bool wizard : {false, true}) {
        LauncherPickerRequest r;
        r.kind = 1;
        r.start_path = dir.string();
        r.in_wizard = wizard;
        open_builtin_browser(m.get(), std::move(r));
        frames(m.get(), 3);
        const std::string text = drawn_text();
        for (const char* t : {"Save file", "Built-in browser (no desktop file-picker service required)",
                              "[Folder] Slot Files", "Save as", "Save here"})
            EXPECT_EQ(drew(text, t), !wizard) << (wizard ? "wizard: " : "") << t << "\n" << text;
        EXPECT_TRUE(vog_builtin_browser().open);
        finish_builtin_browser(nullptr);
        frames(m.get(), 2);
        EXPECT_FALSE(drew(drawn_text(), "Save here")) << "finished";
    }
    std::filesystem::remove_all(dir);
}

// In the smallest windows the built-in browser's buttons stay in view (Cancel
// on a row of its own below the confirm button when they do not fit side by
// side), and its list has no empty row's worth of padding above its first row.
TEST_F(HeadlessImGui, BuiltinBrowserKeepsItsButtonsInViewAndItsListTight) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vog_browser_small_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "Slot Files");
    auto m = make_model(nullptr);
    const struct {
        int kind;
        const char* confirm;
    } kinds[] = {{0, "Use selected file"}, {1, "Save here"}, {2, "Use this folder"}};
    for (const auto& k : kinds)
        for (const ImVec2 size : {ImVec2(200, 200), ImVec2(400, 300), ImVec2(480, 400), ImVec2(1100, 880)}) {
            SCOPED_TRACE(std::string(k.confirm) + " at " + std::to_string(int(size.x)) + "x" + std::to_string(int(size.y)));
            LauncherPickerRequest r;
            r.kind = k.kind;
            r.start_path = dir.string();
            open_builtin_browser(m.get(), std::move(r));
            frames(m.get(), 4, size.x, size.y);
            auto active = [](const char* name) -> ImGuiWindow* {
                for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
                    if (w->Active && std::string(w->Name).find(name) != std::string::npos) return w;
                return nullptr;
            };
            ImGuiWindow* dialog = active("##builtin_picker_modal");
            ImGuiWindow* list = active("##builtin_picker_entries");
            ASSERT_NE(dialog, nullptr);
            ASSERT_NE(list, nullptr);
            EXPECT_LE(dialog->Pos.y + dialog->Size.y, size.y);
            // Seen inside the dialog, not drawn beside or below it and clipped;
            // in the narrowest window the confirm label is cut with a mark.
            std::vector<std::string> buttons = {"Cancel"};
            if (size.x >= 400) buttons.push_back(k.confirm);
            for (const std::string& button : buttons) {
                const std::vector<DrawnGlyph> glyphs = drawn_text_glyphs(button);
                ASSERT_FALSE(glyphs.empty()) << button << " not drawn whole:\n" << drawn_text();
                for (const DrawnGlyph& g : glyphs) {
                    EXPECT_TRUE(dialog->InnerClipRect.Contains(g.centre))
                        << button << " glyph at " << g.centre.x << "," << g.centre.y;
                }
            }
            const std::vector<DrawnGlyph> row = drawn_text_glyphs("[Folder] Slot Files");
            if (!row.empty()) {  // the list may be scrolled out of view in the smallest window
                EXPECT_LE(row.front().top - list->Pos.y, ImGui::GetStyle().FramePadding.y + list->WindowBorderSize + 0.5f)
                    << "padding above the list's first row";
            }
            finish_builtin_browser(nullptr);
            frames(m.get(), 2, size.x, size.y);
        }
    std::filesystem::remove_all(dir);
}

TEST(LauncherSections, RegistryQueries) {
    EXPECT_STREQ(vog_ui_backend_name(), "Dear ImGui");
    const LauncherSection* rows = vog_sections();
    int n = 0;
    while (rows[n].id) ++n;
    EXPECT_EQ(n, 12);
    EXPECT_EQ(vog_section_find("video"), rows + 5);
    EXPECT_EQ(vog_section_find("Video"), nullptr);
    EXPECT_EQ(vog_section_find(""), nullptr);
    EXPECT_EQ(vog_section_find(nullptr), nullptr);
    EXPECT_TRUE(vog_section_available(vog_section_find("game"), nullptr));
    EXPECT_FALSE(vog_section_available(nullptr, nullptr));
    // A listed section that is unavailable is not found; an unlisted one never is.
    LauncherDescriptor d{};
    d.console_name = "NINTENDO ENTERTAINMENT SYSTEM";
    auto m = make_model(&d);
    const char* const list[] = {"identity", "game", nullptr};
    EXPECT_EQ(find_section(list, "identity", m.get()), nullptr);
    EXPECT_EQ(find_section(list, "game", m.get()), vog_section_find("game"));
    EXPECT_EQ(find_section(list, "controller", m.get()), nullptr);
    d.offers_identity_row = 1;
    auto m2 = make_model(&d);
    EXPECT_EQ(find_section(list, "identity", m2.get()), vog_section_find("identity"));
}

}  // namespace

