// Escape in the launcher's dialogs that hold a text field: one press closes
// the dialog while the field has the keyboard (a click put it there, or the
// dialog gave it on opening), not one press to leave the field and another
// to cancel.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "bindings/pad_model_fixture.h"
#include "launcher/netplay/automatch.h"
#include "launcher/netplay/host_lobby.h"
#include "launcher/netplay/lobby_list.h"
#include "launcher/netplay/lobby_messages.h"
#include "launcher/netplay/netplay_account.h"
#include "launcher/netplay/room_footer.h"
#include "launcher/shell/launcher_frame.h"
#include "launcher/toolkit/launcher_pickers.h"
#include "launcher/toolkit/launcher_theme.h"
#include "support/drawn_text.h"
#include "support/routed_input.h"
#include "support/typing_script.h"
#include "tests/support/headless_imgui.h"

#include <imgui_internal.h>

namespace {

using Dialogs = PadModelFixture;

// Each row of the table goes through the same steps. The page settles, the dialog opens, and its
// text field gets the keyboard. Escape is then pressed and released. Afterwards no ImGui popup may
// stay on the stack and the dialog's own flag must be false. SCOPED_TRACE adds the row's name to
// any failure.
TEST_F(Dialogs, OneEscapeClosesEveryDialogWhileItsFieldHasTheKeyboard) {
    LauncherTheme theme = start_headless_imgui(kThemeDefault);
    vog_set_current_theme(&theme);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1600, 2000);
    // ImGui's KeyMap ties ImGuiKey_Escape to the SDL scancode, so a key event routed by scancode
    // reaches ImGui as Escape.
    io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
    auto snes = model("snes");
    auto n64 = model("n64");
    // Both models show the controller page with a pad named "Pad" as the first player's source,
    // which is the state the two Rename rows click from.
    for (LauncherModel* m : {snes.get(), n64.get()}) {
        m->view = LAUNCHER_VIEW_CONTROLLER;
        vog_input_set_source(m, 0, 2, 7, "Pad", kGuidA);
    }
    LauncherModel* m = snes.get();
    using Place = typing_script::Place;
    // One row per dialog: how to open it, how to draw the frame it lives in, and, when a label is
    // given, where its field sits relative to that label (kOn or kBelow).
    struct Dialog {
        const char* name;
        LauncherModel* model;
        std::function<void()> open;  // shows the dialog (a button click where one opens it)
        std::function<void()> draw;
        const char* focus;  // the label that places the field; none: the dialog gives it the keyboard
        Place place;
        std::function<bool()> still_open;  // the dialog's own flag, beside ImGui's popup
    };
    // Rows whose dialog has no flag of its own use this, so only the popup stack decides whether
    // they closed.
    auto no_flag = [] { return false; };
    // The returned closure captures pm by value, so each row keeps its own model; theme is
    // captured by reference and must outlive the loop.
    auto controller_page = [&](LauncherModel* pm) { return [&theme, pm] { draw_controller_config(pm, theme); }; };
    const Dialog dialogs[] = {
        {"the built-in file browser", m,
         [&] {
             // The browser is opened from a request rooted at the fixture's dir rather than by a
             // click; its row has no focus label, so it depends on the browser giving its field
             // the keyboard on opening.
             LauncherPickerRequest r;
             r.kind = 0;
             r.start_path = dir.string();
             open_builtin_browser(m, std::move(r));
         },
         [&] { draw_frame_dialogs(m, theme); }, nullptr, Place::kOn, [] { return vog_builtin_browser().open; }},
        {"Rename Controller", snes.get(),
         [&] { ASSERT_TRUE(routed_click(snes.get(), controller_page(snes.get()), "Rename")) << drawn_text(); },
         controller_page(snes.get()), "Display name for this controller:", Place::kBelow, no_flag},
        {"Rename Gamepad", n64.get(),
         [&] { ASSERT_TRUE(routed_click(n64.get(), controller_page(n64.get()), "Rename Gamepad")) << drawn_text(); },
         controller_page(n64.get()), "Display name for this gamepad:", Place::kBelow, no_flag},
        {"Player Name", m, [&] { open_player_name_editor(m); }, [&] { draw_player_name_modal(m, theme); },
         "Player name", Place::kBelow, [] { return netplay_ui().name_editor_open; }},
        {"Host Lobby", m, [] { netplay_ui().host_lobby_open = true; }, [&] { draw_host_lobby_modal(m, theme); },
         "Lobby name", Place::kBelow, [] { return netplay_ui().host_lobby_open; }},
        {"Join Lobby's password", m, [] { netplay_ui().password_prompt = true; },
         [&] { draw_join_lobby_modal(m, theme); }, "Password", Place::kBelow,
         [] { return netplay_ui().password_prompt; }},
        {"Join Direct", m, [] { netplay_ui().join_direct_open = true; }, [&] { draw_join_direct_modal(m, theme); },
         "Host IP", Place::kBelow, [] { return netplay_ui().join_direct_open; }},
        {"Network Settings", m, [] { netplay_ui().network_settings_open = true; },
         [&] { draw_network_settings_modal(m, theme); }, "Lobby server URL", Place::kBelow,
         [] { return netplay_ui().network_settings_open; }},
        {"Report Message", m, [] { open_report("m1", "Ana"); }, [&] { draw_report_modal(m, theme); },
         "What happened, in a sentence", Place::kOn, [] { return report_draft().open; }},
    };
    for (const Dialog& d : dialogs) {
        SCOPED_TRACE(d.name);
        // Open flags and routed input left by the previous row are cleared so each dialog starts
        // from the same state.
        netplay_ui_reset();
        launcher_input_reset();
        // Drops any widget still holding ImGui's active id, such as the previous row's field, so
        // this row's field must take the keyboard itself.
        ImGui::ClearActiveID();
        // Three plain frames let the page lay out before the open step looks for its button.
        for (int i = 0; i < 3; ++i) routed_frame(d.model, d.draw);
        d.open();
        // An ASSERT inside the open lambda only returns from the lambda; this stops the test when
        // it failed.
        if (HasFatalFailure()) return;
        if (d.focus) {
            ASSERT_TRUE(typing_script::focus_field(d.model, d.draw, d.focus, d.place)) << drawn_text();
        } else {
            // Without a label, a few frames give the dialog time to hand its field the keyboard.
            for (int i = 0; i < 3; ++i) routed_frame(d.model, d.draw);
        }
        // Typing one character and then checking WantTextInput proves the field really holds the
        // keyboard, not just that a popup is open.
        routed_frame(d.model, d.draw, {routed_text("x")});
        ASSERT_TRUE(ImGui::GetIO().WantTextInput) << "the field has the keyboard: " << drawn_text();
        ASSERT_GE(ImGui::GetCurrentContext()->OpenPopupStack.Size, 1);
        // Key down and key up go in separate frames, like a real press; the plain frame after them
        // lets a close requested during the key frames take effect.
        routed_frame(d.model, d.draw, {routed_key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE)});
        routed_frame(d.model, d.draw, {routed_key(SDL_KEYUP, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE)});
        routed_frame(d.model, d.draw);
        // Zero popups after a single press is the behaviour under test; a field that only gave up
        // the keyboard would leave the dialog on the stack.
        EXPECT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 0) << drawn_text();
        EXPECT_FALSE(d.still_open());
        // Whatever stayed open is closed before the next dialog.
        if (ImGui::GetCurrentContext()->OpenPopupStack.Size > 0) ImGui::ClosePopupToLevel(0, false);
        // The browser's open flag is separate from ImGui's popup stack, so it is finished on its
        // own.
        if (vog_builtin_browser().open) finish_builtin_browser(nullptr);
        routed_frame(d.model, d.draw);
    }
    // The shared UI and input state is reset after the last row, and the context created by
    // start_headless_imgui is destroyed.
    netplay_ui_reset();
    launcher_input_reset();
    ImGui::DestroyContext();
}

}  // namespace
