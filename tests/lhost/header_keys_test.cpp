// The header's navigation drawn headless, frame by frame as the backend draws
// it: the Mods button of a host with a mod provider is disabled without a
// game it can change, and says why; each key that closes an open list does
// what it should there, on every page of every console profile.
#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ui/imgui_compat.h"
#include "launcher/input/launcher_bindings.h"
#include "launcher/model/game_identify.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/model/mod_provider.h"
#include "launcher/model/option_accessors.h"
#include "launcher/model/readiness.h"
#include "launcher/shell/launcher_frame.h"
#include "launcher/toolkit/launcher_theme.h"
#include "launcher/toolkit/launcher_widgets.h"
#include "support/drawn_text.h"
#include "tests/lhost/launcher_frames.h"
#include "tests/support/headless_imgui.h"

namespace fs = std::filesystem;

namespace {

const char kModsTip[] = "Please select a valid game disc first.";

class HeaderKeys : public ::testing::Test {
protected:
    void SetUp() override {
        folder.enter("vog_header_keys", &frames.theme);
        ImGui::GetIO().KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
    }
    void TearDown() override {
        model.reset();
        folder.leave();
    }
    std::string path(const char* name) const { return (folder.dir / name).string(); }

    LauncherModel* open(const LauncherConsoleProfile* p, const char* game, bool mods) {
        d = LauncherDescriptor{};
        d.title = "Game";
        d.console_name = p->console_name;
        d.console_id = p->id;
        // The switches that bring lists onto the pages.
        d.offers_vsync = d.offers_window_width = d.offers_renderer_choice = d.offers_controller_types = 1;
        d.controller_type_selectable = d.offers_controller_section = 1;
        d.mod_provider = mods ? &provider : nullptr;
        model = std::make_unique<LauncherModel>();
        LauncherSettings s{};
        vog_model_init(model.get(), &s, &d, *game ? path(game).c_str() : "");
        model->mod_provider = d.mod_provider;  // the window runner's part
        if (ImGui::GetCurrentContext()->OpenPopupStack.Size > 0) ImGui::ClosePopupToLevel(0, false);
        return model.get();
    }

    // One frame as the backend draws it, the view left to the model; Escape
    // held in this frame when asked. `before` runs after the new frame, where
    // the backend moves the focus.
    void frame(LauncherModel* m, bool escape = false, const std::function<void()>& before = {},
               ImVec2 mouse = ImVec2(-100, -100), int held = -1) {
        ImGui::GetIO().DisplaySize = ImVec2(2000, 4000);
        ImGui::GetIO().KeysDown[SDL_SCANCODE_ESCAPE] = escape;
        drawn_text_mouse(mouse, held);
        ImGui::NewFrame();
        if (before) before();
        draw_launcher_frame(m, frames.theme, 2000);
        ImGui::Render();
    }
    void press_escape(LauncherModel* m) {
        frame(m, true);
        frame(m);
    }

    PageTestFolder folder;
    Frames frames;
    LauncherDescriptor d{};
    HaldenLauncherCModProvider provider{};
    std::unique_ptr<LauncherModel> model;
};

// Mods is shown with a mod provider; on a disc console it is enabled only with
// an accepted disc, its tooltip says why not, and a click on it changes nothing.
TEST_F(HeaderKeys, ModsButtonNeedsAGameItCanChange) {
    const struct {
        const char* what;
        const char* profile;
        const char* game;
        bool blocked;  // the disc forbids mod changes
        bool usable;
    } cases[] = {
        {"disc console, no disc", "psx", "", false, false},
        {"disc console, a file that is not a disc image", "psx", "game.nes", false, false},
        {"disc console, an accepted disc", "psx", "game.cue", false, true},
        {"disc console, a disc that forbids mods", "psx", "game.cue", true, false},
        {"cartridge console, no game", "nes", "", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LauncherModel* m = open(vog_profile_find(c.profile), c.game, true);
        m->mods_blocked = c.blocked;
        ASSERT_EQ(vog_mod_can_edit(m), c.usable);
        frames.draw(m, LAUNCHER_VIEW_DASHBOARD);
        ASSERT_TRUE(drew(drawn_text(), "Mods")) << drawn_text();
        const std::string hovered = frames.hover(m, LAUNCHER_VIEW_DASHBOARD, "Mods");
        EXPECT_EQ(drew(hovered, kModsTip), !c.usable) << hovered;
        ASSERT_TRUE(click_drawn([&](ImVec2 at, int held) { frame(m, false, {}, at, held); }, "Mods"));
        EXPECT_EQ(m->view, c.usable ? LAUNCHER_VIEW_MODS : LAUNCHER_VIEW_DASHBOARD);
    }
    // Without a provider there is no button at all.
    LauncherModel* m = open(vog_profile_find("psx"), "", false);
    EXPECT_FALSE(drew(frames.text(m, LAUNCHER_VIEW_DASHBOARD), "Mods"));
}

// Every list each page of each console profile draws (the dashboard's
// included), opened as a click opens it, then each key that closes a list
// pressed over it. Escape closes only the list (a second Escape with nothing
// open leaves a sub-page); Backspace and Start close it and put the focus on
// PLAY, Start without pressing it; B closes only the list. The lists are found
// by walking the focus over every control of the page and opening the list of
// each control that has one.
TEST_F(HeaderKeys, KeysOverAnOpenListOfEveryPage) {
    const struct {
        const char* what;
        int key;  // an ImGui key, or -1
        int pad;  // a controller button, or -1
        bool focuses_play;
    } keys[] = {
        {"Escape", ImGuiKey_Escape, -1, false},
        {"Backspace", ImGuiKey_Backspace, -1, true},
        {"Start", -1, SDL_CONTROLLER_BUTTON_START, true},
        {"B", -1, SDL_CONTROLLER_BUTTON_B, false},
    };
    const int views[] = {LAUNCHER_VIEW_DASHBOARD, LAUNCHER_VIEW_SETTINGS, LAUNCHER_VIEW_CONTROLLER, LAUNCHER_VIEW_MODS,
                         LAUNCHER_VIEW_ASSIST, LAUNCHER_VIEW_CREDITS};
    // One frame with the key or button down (the backend hands B and Back to
    // ImGui as its cancel, which closes the top list as the frame begins),
    // then one with it let go.
    auto press = [&](LauncherModel* m, int key, int pad) {
        ImGuiIO& io = ImGui::GetIO();
        if (key >= 0) io.KeysDown[io.KeyMap[key]] = true;
        vog_pad_presses() = pad >= 0 ? 1u << pad : 0u;
        if (pad >= 0) io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
        if (pad == SDL_CONTROLLER_BUTTON_B) io.NavInputs[ImGuiNavInput_Cancel] = 1.0f;
        frame(m, key == ImGuiKey_Escape);
        if (key >= 0) io.KeysDown[io.KeyMap[key]] = false;
        vog_pad_presses() = 0;
        io.NavInputs[ImGuiNavInput_Cancel] = 0.0f;
        frame(m);
        io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
    };
    auto play_focused = [] {
        const ImGuiWindow* w = ImGui::FindWindowByName("##launcher");
        return w && ImGui::GetCurrentContext()->NavId == ImHashStr("##play", 0, w->ID);
    };
    std::set<std::string> pages_with_lists;
    int lists = 0;
    for (int i = 0; i < vog_profile_count(); ++i) {
        const LauncherConsoleProfile* p = vog_profile_at(i);
        for (int view : views) {
            SCOPED_TRACE(std::string(p->id) + " view " + std::to_string(view));
            LauncherModel* m = open(p, p->disc_media ? "game.cue" : "game.nes", false);
            m->view = view;
            for (int f = 0; f < 3; ++f) frame(m);
            frame(m, false, [] { ImGui::FocusWindow(ImGui::FindWindowByName("##launcher")); });
            // The page's controls, in focus order, each with its window.
            std::vector<std::pair<ImGuiID, ImGuiWindow*>> controls;
            std::set<ImGuiID> seen;
            for (int step = 0; step < 300; ++step) {
                frame(m, false, [] { imgui_compat_tab_focus(false); });
                frame(m);  // the move lands as the next frame begins
                const ImGuiContext& g = *ImGui::GetCurrentContext();
                if (g.NavId == 0 || !seen.insert(g.NavId).second) break;
                controls.emplace_back(g.NavId, g.NavWindow);
            }
            ASSERT_EQ(m->view, view);
            for (const auto& [control, window] : controls) {
                const ImGuiID list = ImHashStr("##ComboPopup", 0, control);
                for (const auto& k : keys) {
                    SCOPED_TRACE(k.what);
                    // Focused and opened, as a click on the control does.
                    frame(m, false, [&, w = window, c = control] {
                        ImGui::FocusWindow(w);
                        ImGui::SetFocusID(c, w);
                        ImGui::OpenPopupEx(list);
                    });
                    frame(m);
                    const ImGuiContext& g = *ImGui::GetCurrentContext();
                    const bool shown = g.OpenPopupStack.Size == 1 && g.OpenPopupStack[0].PopupId == list &&
                                       g.OpenPopupStack[0].Window && g.OpenPopupStack[0].Window->Active;
                    if (!shown) {
                        // Not a list: nothing drew it.
                        if (g.OpenPopupStack.Size > 0) ImGui::ClosePopupToLevel(0, false);
                        break;
                    }
                    if (k.key == ImGuiKey_Escape) {
                        ++lists;
                        pages_with_lists.insert(std::string(p->id) + "/" + std::to_string(view));
                    }
                    ASSERT_TRUE(vog_file_ready_to_play(m) || vog_bios_blocks_play(m)) << "PLAY cannot take the focus";
                    ASSERT_FALSE(play_focused());
                    press(m, k.key, k.pad);
                    EXPECT_FALSE(ImGui::IsPopupOpen(list, ImGuiPopupFlags_None)) << "the list stayed open";
                    EXPECT_EQ(m->view, view) << "the key on an open list left the page";
                    EXPECT_EQ(play_focused(), k.focuses_play);
                    EXPECT_EQ(m->exit_action, 0) << "the key on an open list pressed PLAY";
                    if (k.pad == SDL_CONTROLLER_BUTTON_START) {
                        press(m, k.key, k.pad);
                        EXPECT_EQ(m->exit_action, 1) << "a second Start did not press PLAY";
                    }
                    m->view = view;
                    m->exit_action = 0;
                }
            }
            // With nothing open Escape leaves a sub-page; on the dashboard it
            // does nothing.
            press_escape(m);
            EXPECT_EQ(m->view, LAUNCHER_VIEW_DASHBOARD) << "Escape with nothing open stays on the page";
            EXPECT_EQ(m->exit_action, 0) << "Escape ended the launcher";
        }
    }
    // A dialog is no list: Backspace and Start leave it open, PLAY unfocused.
    for (const auto& k : keys) {
        if (!k.focuses_play) continue;
        SCOPED_TRACE(std::string(k.what) + " over a dialog");
        LauncherModel* m = open(vog_profile_find("nes"), "game.nes", false);
        vog_settings_toggle_skip_launcher(m);
        ASSERT_TRUE(m->skip_confirm_open);
        for (int f = 0; f < 3; ++f) frame(m);
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        ASSERT_EQ(g.OpenPopupStack.Size, 1);
        const int opened = g.OpenPopupStack[0].OpenFrameCount;
        press(m, k.key, k.pad);
        EXPECT_TRUE(m->skip_confirm_open);
        ASSERT_EQ(g.OpenPopupStack.Size, 1);
        EXPECT_EQ(g.OpenPopupStack[0].OpenFrameCount, opened) << "the dialog was closed (and opened again)";
        EXPECT_FALSE(play_focused());
        m->skip_confirm_open = false;
        frame(m);
    }
    // The walk reached real lists: the dashboard's PLAYER 1 source, the
    // settings page's VSync list of the NES profile, the controller page's
    // input source.
    for (int view : {LAUNCHER_VIEW_DASHBOARD, LAUNCHER_VIEW_SETTINGS, LAUNCHER_VIEW_CONTROLLER})
        EXPECT_TRUE(pages_with_lists.count("nes/" + std::to_string(view))) << view << " " << lists;
}

// "Auto Map All" for a player on a controller waits, before each button, for
// the controller to be let go. Escape meanwhile ends the auto map and only
// that: over an open list it closes only the list, and it never leaves the
// page while the auto map runs.
TEST_F(HeaderKeys, EscapeDuringAutoMapEndsOnlyWhatIsOnTop) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Held controller";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* pad = SDL_JoystickOpen(index);
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_X, 1);  // held throughout
    SDL_JoystickUpdate();
    LauncherPadInfo pads[8];
    ASSERT_EQ(vog_pad_enumerate(pads, 8, false), 1);

    LauncherModel* m = open(vog_profile_find("nes"), "game.nes", false);
    m->host.bindings_host_owned = 1;  // this program's road
    m->settings.input_source[0] = 2;
    m->player_pad_id[0] = pads[0].instance_id;
    m->view = LAUNCHER_VIEW_CONTROLLER;
    const char kWaiting[] = "Auto Map - release the controller to continue";
    auto start_auto_map = [&] {
        frames.draw(m, LAUNCHER_VIEW_CONTROLLER);
        ASSERT_TRUE(click_drawn([&](ImVec2 at, int held) { frame(m, false, {}, at, held); }, "Auto Map All"))
            << drawn_text();
        frame(m);
        ASSERT_TRUE(drew(drawn_text(), kWaiting)) << drawn_text();
        ASSERT_FALSE(m->capture.active);
    };
    for (const std::string how : {"Escape over an open list", "Escape", "Back"}) {
        SCOPED_TRACE(how);
        start_auto_map();
        if (how == "Escape over an open list") {
            // The input source list, opened over the waiting auto map.
            ASSERT_TRUE(click_drawn([&](ImVec2 at, int held) { frame(m, false, {}, at, held); }, "Gamepad"))
                << drawn_text();
            frame(m);
            ASSERT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 1);
            press_escape(m);
            EXPECT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 0) << "the list stayed open";
            EXPECT_TRUE(drew(drawn_text(), kWaiting)) << "Escape on the list also ended the auto map";
            EXPECT_EQ(m->view, LAUNCHER_VIEW_CONTROLLER);
            frames.click(m, LAUNCHER_VIEW_CONTROLLER, "Cancel Auto Map");
        } else {
            if (how == "Back") {
                frame(m, false, [] { vog_pad_presses() = 1u << SDL_CONTROLLER_BUTTON_BACK; });
                vog_pad_presses() = 0;
                frame(m);
            } else {
                press_escape(m);
            }
            EXPECT_EQ(m->view, LAUNCHER_VIEW_CONTROLLER) << "the press left the page with the auto map running";
            m->view = LAUNCHER_VIEW_CONTROLLER;
            frame(m);
        }
        EXPECT_FALSE(drew(drawn_text(), kWaiting)) << drawn_text();
        EXPECT_TRUE(drew(drawn_text(), "Auto Map All")) << drawn_text();
    }
    // Then Escape leaves the page, as ever.
    press_escape(m);
    EXPECT_EQ(m->view, LAUNCHER_VIEW_DASHBOARD);
    SDL_JoystickClose(pad);
    vog_pad_close_all();
    SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

}  // namespace
