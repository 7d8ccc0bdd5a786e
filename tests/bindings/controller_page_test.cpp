// The controller page and the dashboard's controller panels: which gamepads
// the input source combo offers, the motion meter's reading, duplicated psx
// keys, the netplay seat in the first panel, the pad picture, and every
// profile's page drawn headless in its capture states.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bindings/pad_model_fixture.h"
#include "support/typing_script.h"
#include "launcher/input/binding_stores.h"
#include "launcher/input/launcher_bindings.h"
#include "launcher/input/pad_binds.h"
#include "launcher/input/snes_gamepad_map.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/model/mod_provider.h"
#include "launcher/model/netplay_provider.h"
#include "launcher/model/netplay_records.h"
#include "launcher/model/save_data.h"
#include "launcher/mods/save_slots.h"
#include "tests/support/headless_imgui.h"
#include "support/drawn_text.h"
#include "support/routed_input.h"

#include <imgui_internal.h>
#include <functional>

namespace fs = std::filesystem;

namespace {

class ControllerPage : public PadModelFixture {
protected:
    static std::vector<LauncherSourceCandidate> candidates(const LauncherModel* m, int p) {
        LauncherSourceCandidate list[32];
        const int n = vog_input_source_candidates(m, p, list, 32);
        return std::vector<LauncherSourceCandidate>(list, list + n);
    }
    // A snes pad on the controller page, Rename Controller opened and its
    // field clicked (the field has the keyboard); draw draws the page.
    static void open_rename_field(LauncherModel* m, const std::function<void()>& draw) {
        m->view = LAUNCHER_VIEW_CONTROLLER;
        vog_input_set_source(m, 0, 2, 7, "Pad", kGuidA);
        launcher_input_reset();
        for (int i = 0; i < 3; ++i) routed_frame(m, draw);
        ASSERT_TRUE(routed_click(m, draw, "Rename")) << drawn_text();
        routed_frame(m, draw);
        ASSERT_TRUE(routed_click(m, draw, "Pad")) << drawn_text();
    }
};

TEST_F(ControllerPage, IdenticalPadsAreNumberedOnSnesAndListedOnceOnPsx) {
    const LauncherPadInfo pads[] = {pad(4, "Pro Pad", kGuidA), pad(9, "Pro Pad", kGuidA), pad(11, "Stick", kGuidB),
                                    pad(12, "No Guid", "")};
    vog_bind_set_connected_pads(pads, 4);
    auto snes = model("snes");
    auto list = candidates(snes.get(), 0);
    ASSERT_EQ(list.size(), 3u) << "a pad without a GUID is not offered";
    EXPECT_STREQ(list[0].label, "Pro Pad");
    EXPECT_STREQ(list[1].label, "Pro Pad (2)");
    EXPECT_EQ(list[1].pad_id, 9);
    EXPECT_TRUE(list[1].connected);

    auto psx = model("psx");
    list = candidates(psx.get(), 0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[0].label, "Pro Pad");
    EXPECT_STREQ(list[1].label, "Stick");
}

TEST_F(ControllerPage, RememberedPsxPadStaysListedWhileUnplugged) {
    auto m = model("psx");
    vog_pad_binds_remember(&vog_pad_spec_psx, vog_bind_psx_pad_path(), kGuidB, "Old Pad", -1);
    vog_pad_binds_remember(&vog_pad_spec_psx, vog_bind_psx_pad_path(), kGuidA, "Gamepad", -1);
    const LauncherPadInfo pads[] = {pad(5, "Wireless Controller", kGuidA)};
    vog_bind_set_connected_pads(pads, 1);
    auto list = candidates(m.get(), 0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[0].label, "Old Pad");
    EXPECT_FALSE(list[0].connected);
    EXPECT_EQ(list[0].pad_id, kLauncherNoPad);
    EXPECT_STREQ(list[1].label, "Wireless Controller") << "a plain stored name gives way to the connected one";
    EXPECT_EQ(list[1].pad_id, 5);
    // A renamed device keeps its own name while connected.
    vog_pad_binds_rename(&vog_pad_spec_psx, vog_bind_psx_pad_path(), kGuidA, "Couch Pad");
    list = candidates(m.get(), 0);
    EXPECT_STREQ(list[1].label, "Couch Pad");
    // Choosing the unplugged pad is allowed: it becomes the player's device.
    vog_input_set_source(m.get(), 0, 2, list[0].pad_id, list[0].label, list[0].guid);
    list = candidates(m.get(), 0);
    EXPECT_TRUE(list[0].selected);
    EXPECT_FALSE(list[1].selected);
}

// A rename reaches the list of connected pads, not only the chosen row: the
// device record owns the name, the connected pad only brings its own.
TEST_F(ControllerPage, RenamedPadIsListedUnderItsNewName) {
    struct Case {
        const char* profile;
        void (*rename)(LauncherModel*, int, const char*);
        void (*forget)(LauncherModel*, int);
    } cases[] = {{"snes", vog_bind_snes_rename_device, vog_bind_snes_forget_device},
                 {"n64", vog_bind_n64_rename_device, vog_bind_n64_forget_device}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        const LauncherPadInfo pads[] = {pad(4, "Pro Pad", kGuidA), pad(9, "Pro Pad", kGuidA), pad(11, "Stick", kGuidB)};
        vog_bind_set_connected_pads(pads, 3);
        auto m = model(c.profile);
        vog_input_set_source(m.get(), 0, 2, 4, "Pro Pad", kGuidA);
        if (std::strcmp(c.profile, "n64") == 0) vog_bind_n64_save_device(m.get(), 1);
        c.rename(m.get(), 1, "Couch Pad");
        EXPECT_STREQ(vog_input_device_label(m.get(), 0), "Couch Pad");
        auto list = candidates(m.get(), 0);
        ASSERT_EQ(list.size(), 3u);
        EXPECT_STREQ(list[0].label, "Couch Pad");
        EXPECT_STREQ(list[1].label, "Couch Pad (2)") << "the same controller model, renamed by GUID";
        EXPECT_STREQ(list[2].label, "Stick") << "another controller keeps its own name";
        // A new model over the same files lists the stored name too, and the
        // pairing of a frame keeps the chosen row's name the same.
        auto again = model(c.profile);
        EXPECT_STREQ(candidates(again.get(), 1)[0].label, "Couch Pad");
        vog_bind_sync_pads_snes(m.get(), pads, 3);
        EXPECT_STREQ(vog_input_device_label(m.get(), 0), list[0].label);
        // Forgotten, the pad is listed under its own name again.
        c.forget(m.get(), 1);
        EXPECT_STREQ(candidates(m.get(), 0)[0].label, "Pro Pad");
    }
}

TEST_F(ControllerPage, PadOfAnotherPlayerIsTaken) {
    const LauncherPadInfo pads[] = {pad(4, "Pro Pad", kGuidA), pad(9, "Pro Pad", kGuidA)};
    vog_bind_set_connected_pads(pads, 2);
    auto m = model("snes");
    vog_input_set_source(m.get(), 1, 2, 9, "Pro Pad (2)", kGuidA);
    auto list = candidates(m.get(), 0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_FALSE(list[0].taken) << "same GUID, another pad: told apart by pad slot";
    EXPECT_TRUE(list[1].taken);
    list = candidates(m.get(), 1);
    EXPECT_TRUE(list[1].selected);
    EXPECT_FALSE(list[0].selected);
    // A player beyond the player limit does not hold a pad.
    auto two = model("snes", 1);
    vog_input_set_source(two.get(), 1, 2, 9, "Pro Pad (2)", kGuidA);
    EXPECT_FALSE(candidates(two.get(), 0)[1].taken);
    // psx tells pads apart by GUID only.
    auto psx = model("psx");
    vog_input_set_source(psx.get(), 1, 2, 9, "Pro Pad", kGuidA);
    EXPECT_TRUE(candidates(psx.get(), 0)[0].taken);
}

TEST_F(ControllerPage, MotionMeterReading) {
    d.offers_gyro = 1;
    auto m = model("nes");
    const LauncherPadInfo pads[] = {pad(3, "Plain Pad", kGuidB), pad(6, "Motion Pad", kGuidA, true, 2.0f)};
    vog_bind_set_connected_pads(pads, 2);
    LauncherMotionReading r = vog_input_motion_reading(m.get());
    EXPECT_STREQ(r.caption, "No gyro controller detected");
    EXPECT_EQ(r.output, 0.0f);

    vog_input_set_source(m.get(), 0, 2, 3, "Plain Pad", kGuidB);
    r = vog_input_motion_reading(m.get());
    EXPECT_STREQ(r.caption, "Selected controller has no gyro sensor");
    EXPECT_FALSE(r.has_gyro);

    // Matched by GUID when the pad id is not known, by id before GUID otherwise.
    vog_input_set_source(m.get(), 0, 2, kLauncherNoPad, "Motion Pad", kGuidA);
    r = vog_input_motion_reading(m.get());
    EXPECT_STREQ(r.caption, "Motion Pad");
    EXPECT_TRUE(r.has_gyro);
    EXPECT_FLOAT_EQ(r.output, -256.0f);
    vog_input_set_source(m.get(), 0, 2, 3, "Plain Pad", kGuidA);
    EXPECT_STREQ(vog_input_motion_reading(m.get()).caption, "Selected controller has no gyro sensor");

    struct Case {
        float value, sensitivity, output;
    } cases[] = {{2.0f, 2.0f, -512.0f}, {-1.0f, 0.5f, 64.0f}, {20.0f, 1.0f, -1536.0f}, {-20.0f, 4.0f, 1536.0f}};
    vog_input_set_source(m.get(), 0, 2, 6, "Motion Pad", kGuidA);
    for (const Case& c : cases) {
        const LauncherPadInfo one[] = {pad(6, "Motion Pad", kGuidA, true, c.value)};
        vog_bind_set_connected_pads(one, 1);
        vog_input_set_gyro_sensitivity(m.get(), c.sensitivity);
        EXPECT_FLOAT_EQ(vog_input_motion_reading(m.get()).output, c.output) << c.value << " x" << c.sensitivity;
    }
}

TEST_F(ControllerPage, PsxKeyBoundTwiceIsFlaggedWithTheOtherInputs) {
    auto m = model("psx");
    for (int i = 0; i < 24; ++i) {
        vog_str_copy(m->key_labels[0][i], 32, "(unbound)");
        vog_str_copy(m->key_labels_alt[0][i], 32, "(unbound)");
    }
    vog_str_copy(m->key_labels[0][0], 32, "X");      // Up, primary
    vog_str_copy(m->key_labels_alt[0][6], 32, "X");  // Cross, alternate
    vog_str_copy(m->key_labels[0][7], 32, "X");      // and one more
    vog_str_copy(m->key_labels_alt[0][7], 32, "X");
    vog_str_copy(m->key_labels[0][1], 32, "Down");
    char others[160];
    EXPECT_TRUE(psx_key_label_duplicated(m.get(), 0, 0, 0, others, sizeof others));
    const std::string up_others = others;
    EXPECT_TRUE(psx_key_label_duplicated(m.get(), 0, 6, 1, others, sizeof others));
    EXPECT_EQ(up_others, std::string(m->profile->buttons[6].name) + ", " + m->profile->buttons[7].name)
        << "each other input is named once";
    EXPECT_NE(std::string(others).find(m->profile->buttons[0].name), std::string::npos);
    EXPECT_FALSE(psx_key_label_duplicated(m.get(), 0, 1, 0, others, sizeof others));
    EXPECT_STREQ(others, "");
    EXPECT_FALSE(psx_key_label_duplicated(m.get(), 0, 2, 0, others, sizeof others)) << "(unbound) never counts";
    // The list is cut to the buffer.
    char small[8];
    EXPECT_TRUE(psx_key_label_duplicated(m.get(), 0, 0, 0, small, sizeof small));
    EXPECT_EQ(std::strlen(small), 7u);
}

// A netplay provider double for the first panel's seat.
struct SeatHost {
    int pending_seat = -1;  // -1: no launch pending
    std::vector<LauncherLobbyMember> members;
    const char* account = "";
    int refreshes = 0;
};
SeatHost* g_seat_host = nullptr;

TEST_F(ControllerPage, NetplaySeatOfTheFirstPanel) {
    SeatHost host;
    g_seat_host = &host;
    LauncherNetplayProvider np{};
    np.take_pending_launch = [](void*, void* record) {
        if (g_seat_host->pending_seat < 0) return 0;
        const int32_t valid = 1, seat = g_seat_host->pending_seat;
        std::memcpy(record, &valid, 4);
        std::memcpy(static_cast<char*>(record) + 4, &seat, 4);
        return 1;
    };
    np.member_count = [](void*) { return int(g_seat_host->members.size()); };
    np.get_member = [](void*, int i, LauncherLobbyMember* out, int) {
        *out = g_seat_host->members[size_t(i)];
        return 1;
    };
    np.default_display_name = [](void*) { return g_seat_host->account; };
    np.refresh_lobbies = [](void*) { ++g_seat_host->refreshes; };
    d.netplay_enabled = 1;
    d.netplay = &np;
    auto m = model("nes");
    auto member = [](int seat, const char* name) {
        LauncherLobbyMember x{};
        x.seat = seat;
        vog_str_copy(x.name, sizeof x.name, name);
        return x;
    };
    host.members = {member(-1, "Ann"), member(3, "Bob")};
    host.pending_seat = 2;
    EXPECT_EQ(controller_panel_netplay_seat(m.get()), 3);
    host.pending_seat = -1;
    vog_str_copy(m->settings.player_name, 64, "Bob");
    EXPECT_EQ(controller_panel_netplay_seat(m.get()), 4);
    m->settings.player_name[0] = 0;
    host.account = "Ann";
    EXPECT_EQ(controller_panel_netplay_seat(m.get()), 1) << "a seatless member counts by list position";
    EXPECT_EQ(host.refreshes, 0);
    host.account = "Cy";
    EXPECT_EQ(controller_panel_netplay_seat(m.get()), 1);
    EXPECT_EQ(host.refreshes, 1);
    host.members.insert(host.members.begin(), member(0, "Dee"));
    host.account = "Ann";
    EXPECT_EQ(controller_panel_netplay_seat(m.get()), 2);
    g_seat_host = nullptr;
}

TEST_F(ControllerPage, PadPictureFollowsTypeAndSource) {
    d.offers_controller_types = 1;
    d.controller_type_selectable = 1;
    auto m = model("nes");
    vog_input_set_source(m.get(), 0, 1, 0, nullptr, nullptr);
    EXPECT_EQ(controller_panel_picture(m.get(), 0), 2);
    vog_input_set_source(m.get(), 0, 2, 4, "Pad", kGuidA);
    EXPECT_EQ(controller_panel_picture(m.get(), 0), 1);
    vog_input_set_controller_type(m.get(), 0, 2);
    EXPECT_EQ(controller_panel_picture(m.get(), 0), 2);
    // Players 2..8 share the second type entry.
    vog_input_set_controller_type(m.get(), 5, 2);
    vog_input_set_source(m.get(), 6, 0, 0, nullptr, nullptr);
    EXPECT_EQ(controller_panel_picture(m.get(), 6), 2);
    vog_input_set_controller_type(m.get(), 5, 1);
    EXPECT_EQ(controller_panel_picture(m.get(), 6), 1);
}

// One headless frame with the left button at (x, y), held or not.
void frame_at(const std::function<void()>& draw, float x, float y, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(x, y);
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("t", nullptr, ImGuiWindowFlags_NoTitleBar);
    draw();
    ImGui::End();
    ImGui::Render();
}
void click(const std::function<void()>& draw, ImVec2 at) {
    frame_at(draw, at.x, at.y, false);
    frame_at(draw, at.x, at.y, true);
    frame_at(draw, at.x, at.y, false);
}
// The centre of row i of the open combo's list.
ImVec2 combo_row(int i) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    if (g.OpenPopupStack.Size == 0 || !g.OpenPopupStack.back().Window) return ImVec2(-1, -1);
    const ImGuiWindow* popup = g.OpenPopupStack.back().Window;
    const float row = ImGui::GetFontSize() + g.Style.ItemSpacing.y;
    return ImVec2(popup->Pos.x + 30, popup->Pos.y + g.Style.WindowPadding.y + row * (float(i) + 0.5f));
}

// While "Auto Map All" waits for a key (or a button), a capture takes every
// click; its own "Cancel Auto Map" still ends it, and what it captured stays.
TEST_F(ControllerPage, CancelAutoMapEndsItThroughTheLoopsInput) {
    LauncherTheme theme = start_headless_imgui(kThemeDefault);
    vog_set_current_theme(&theme);
    ImGui::GetIO().DisplaySize = ImVec2(1600, 2000);
    d.bindings_host_owned = 1;
    for (const int source : {1, 2}) {
        SCOPED_TRACE(source == 1 ? "keyboard" : "gamepad");
        auto m = model("nes");
        auto draw = [&] { draw_controller_config(m.get(), theme); };
        m->view = LAUNCHER_VIEW_CONTROLLER;
        vog_input_set_source(m.get(), 0, source, kLauncherNoPad, nullptr, nullptr);
        const LauncherSettings before = m->settings;
        launcher_input_reset();
        for (int i = 0; i < 3; ++i) routed_frame(m.get(), draw);
        ASSERT_TRUE(routed_click(m.get(), draw, "Auto Map All")) << drawn_text();
        routed_frame(m.get(), draw);
        ASSERT_TRUE(m->capture.active) << "the auto map did not start";
        EXPECT_EQ(m->capture.index, 0);
        if (source == 1) {
            // Q for the first input; the next capture starts at once.
            routed_frame(m.get(), draw, {routed_key(SDL_KEYDOWN, SDL_SCANCODE_Q, SDLK_q),
                                         routed_key(SDL_KEYUP, SDL_SCANCODE_Q, SDLK_q)});
            routed_frame(m.get(), draw);
            ASSERT_TRUE(m->capture.active);
            EXPECT_EQ(m->capture.index, 1);
        }
        ASSERT_TRUE(routed_click(m.get(), draw, "Cancel Auto Map")) << drawn_text();
        routed_frame(m.get(), draw);
        EXPECT_FALSE(m->capture.active) << "the click did not end the capture";
        EXPECT_FALSE(controller_page_auto_map_shown(m.get())) << "the auto map goes on";
        const std::string text = drawn_text();
        EXPECT_TRUE(drew(text, "Auto Map All")) << text;
        EXPECT_FALSE(drew(text, "Cancel Auto Map")) << text;
        // A key now binds nothing.
        routed_frame(m.get(), draw, {routed_key(SDL_KEYDOWN, SDL_SCANCODE_W, SDLK_w),
                                     routed_key(SDL_KEYUP, SDL_SCANCODE_W, SDLK_w)});
        routed_frame(m.get(), draw);
        EXPECT_EQ(m->settings.key_binding[0][0], source == 1 ? SDL_SCANCODE_Q : before.key_binding[0][0]);
        for (int i = 1; i < 8; ++i) EXPECT_EQ(m->settings.key_binding[0][i], before.key_binding[0][i]) << i;
        for (int i = 0; i < 8; ++i) EXPECT_EQ(m->settings.pad_binding[0][i], before.pad_binding[0][i]) << i;
    }
    controller_page_reset();
    ImGui::DestroyContext();
}

// A controller renamed by typing, emoji and all: the key presses go the
// loop's way into the dialog's field, and config.ini gets what was written.
TEST_F(ControllerPage, RenameKeepsTypedCharactersAboveTheBasicPlane) {
    LauncherTheme theme = start_headless_imgui(kThemeDefault);
    vog_set_current_theme(&theme);
    ImGui::GetIO().DisplaySize = ImVec2(1600, 2000);
    auto m = model("snes");
    auto draw = [&] { draw_controller_config(m.get(), theme); };
    open_rename_field(m.get(), draw);
    if (HasFatalFailure()) return;
    // A dragon and a dragon face: 3 and 4 bytes.
    const std::string typed = "\xE9\xBE\x8D\xF0\x9F\x90\xB2";
    routed_frame(m.get(), draw, {routed_text(typed)});
    routed_frame(m.get(), draw);
    ASSERT_TRUE(routed_click(m.get(), draw, "OK")) << drawn_text();
    const std::string name = m->player_pad_name[0];
    EXPECT_NE(name.find(typed), std::string::npos) << testing::PrintToString(name);
    std::ifstream in(config, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Name = " + name + "\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos) << "a replacement character was stored";
    ImGui::DestroyContext();
}

// One Escape cancels Rename Controller while its field has the keyboard (a
// click put it there): not one to leave the field and a second to cancel.
TEST_F(ControllerPage, OneEscapeCancelsRenameWhileItsFieldHasTheKeyboard) {
    LauncherTheme theme = start_headless_imgui(kThemeDefault);
    vog_set_current_theme(&theme);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1600, 2000);
    io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
    auto m = model("snes");
    auto draw = [&] { draw_controller_config(m.get(), theme); };
    open_rename_field(m.get(), draw);
    if (HasFatalFailure()) return;
    routed_frame(m.get(), draw, {routed_text("x")});
    ASSERT_NE(ImGui::GetActiveID(), 0u) << "the field has the keyboard";
    ASSERT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 1);
    routed_frame(m.get(), draw, {routed_key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE)});
    routed_frame(m.get(), draw, {routed_key(SDL_KEYUP, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE)});
    routed_frame(m.get(), draw);
    EXPECT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 0) << drawn_text();
    EXPECT_STREQ(m->player_pad_name[0], "Pad") << "cancelled: nothing renamed";
    ImGui::DestroyContext();
}

// The rename dialogs of both profiles that name a controller, typed as real
// keys arrive (support/typing_script.h): the stored name is all of it, in
// order.
TEST_F(ControllerPage, RenamesKeepEveryCharacterTypedAtThePaceOfRealKeys) {
    const struct {
        const char* profile;
        const char* button;
        const char* prompt;
    } kDialogs[] = {{"snes", "Rename", "Display name for this controller:"},
                    {"n64", "Rename Gamepad", "Display name for this gamepad:"}};
    for (const auto& k : kDialogs) {
        SCOPED_TRACE(k.profile);
        LauncherTheme theme = start_headless_imgui(kThemeDefault);
        vog_set_current_theme(&theme);
        ImGui::GetIO().DisplaySize = ImVec2(1600, 2000);
        auto m = model(k.profile);
        m->view = LAUNCHER_VIEW_CONTROLLER;
        vog_input_set_source(m.get(), 0, 2, 7, "Pad", kGuidA);
        auto draw = [&] { draw_controller_config(m.get(), theme); };
        launcher_input_reset();
        for (int i = 0; i < 3; ++i) routed_frame(m.get(), draw);
        m->player_pad_name[0][0] = 0;  // the dialog opens empty
        ASSERT_TRUE(routed_click(m.get(), draw, k.button)) << drawn_text();
        ASSERT_TRUE(typing_script::focus_field(m.get(), draw, k.prompt, typing_script::Place::kBelow)) << drawn_text();
        const std::string typed = typing_script::type(m.get(), draw);
        ASSERT_TRUE(routed_click(m.get(), draw, "OK")) << drawn_text();
        EXPECT_EQ(std::string(m->player_pad_name[0]), typed);
        ImGui::DestroyContext();
    }
}

TEST_F(ControllerPage, PakKindComboTogglesTheSlot) {
    LauncherTheme theme = start_headless_imgui(kThemeDefault);
    vog_set_current_theme(&theme);
    d.pak_count = 4;
    auto m = model("n64");
    ASSERT_GT(vog_pak_count(m.get()), 1);
    ImVec2 combo;
    auto draw = [&] {
        combo = ImGui::GetCursorScreenPos();
        combo.x += 40;
        combo.y += ImGui::GetFrameHeight() * 0.5f;
        draw_pak_kind_combo(m.get(), 1, 200);
    };
    frame_at(draw, 0, 0, false);
    EXPECT_FALSE(vog_pak_is_enabled(m.get(), 1));
    for (bool want : {true, false}) {
        click(draw, combo);
        const ImVec2 item = combo_row(want ? 1 : 0);
        ASSERT_GE(item.x, 0) << "the combo did not open";
        click(draw, item);
        EXPECT_EQ(vog_pak_is_enabled(m.get(), 1), want);
        EXPECT_FALSE(vog_pak_is_enabled(m.get(), 0)) << "only the slot given changes";
    }
    // Choosing the kind already held changes nothing.
    click(draw, combo);
    click(draw, combo_row(0));
    EXPECT_FALSE(vog_pak_is_enabled(m.get(), 1));
    ImGui::DestroyContext();
}

// A slot with a Transfer Pak gets its card beside the player's panel (wide) or
// below it (narrow): the title names the player and the kind, and the kind's
// body follows. A slot without a pak gets no card.
TEST_F(ControllerPage, PakCardBesideOrBelowThePanel) {
    LauncherTheme theme = start_headless_imgui(kThemeDefault);
    vog_set_current_theme(&theme);
    d.pak_count = 4;
    auto m = model("n64");
    struct Case {
        bool pak;
        float width;
    };
    for (const Case c : {Case{true, 1100}, Case{true, 500}, Case{false, 1100}}) {
        m->settings.pak_state[0] = c.pak ? 1 : 0;
        ImGui::GetIO().DisplaySize = ImVec2(c.width, 2000);
        // Regions take the height measured in the frame before.
        for (int f = 0; f < 3; ++f) frame_at([&] { draw_controller_section(m.get(), theme); }, 0, 0, false);
        const std::string text = drawn_text();
        SCOPED_TRACE("pak " + std::to_string(c.pak) + ", width " + std::to_string(int(c.width)) + "\n" + text);
        EXPECT_EQ(drew(text, "PLAYER 1 - TRANSFER PAK"), c.pak);
        EXPECT_EQ(drew(text, "Insert cartridge..."), c.pak);
    }
    ImGui::DestroyContext();
}

// Sweeps the mouse over the active window whose name holds window_part until
// the item label of that window's own scope is hovered; false when not found.
bool find_item(const std::function<void()>& draw, const char* window_part, const char* label, ImVec2* at) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // A window that just appeared is sized and placed over its first frames.
    for (int i = 0; i < 3; ++i) frame_at(draw, -100, -100, false);
    ImGuiWindow* w = nullptr;
    for (ImGuiWindow* c : g.Windows)
        if ((c->Active || c->WasActive) && std::strstr(c->Name, window_part)) w = c;
    if (!w) return false;
    const ImGuiID id = w->GetIDNoKeepAlive(label);
    const ImVec2 lo = w->Pos, hi(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y);
    for (float y = lo.y + 4; y < hi.y; y += 6)
        for (float x = lo.x + 4; x < hi.x; x += 16) {
            frame_at(draw, x, y, false);
            if (g.HoveredId == id) {
                *at = ImVec2(x, y);
                return true;
            }
        }
    return false;
}

// SDL numbers the first controller of a process 0. The checks run in a
// process of their own (so the virtual controller is that first one) and
// answer what went wrong, empty when nothing did.
std::string first_controller_faults(LauncherDescriptor& d,
                                    const std::function<std::unique_ptr<LauncherModel>(const char*)>& model) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_Init(SDL_INIT_GAMECONTROLLER) != 0) return std::string("SDL: ") + SDL_GetError();
    if (SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 21, 0) < 0) return SDL_GetError();
    LauncherPadInfo pads[8];
    if (vog_pad_enumerate(pads, 8, false) != 1 || pads[0].instance_id != 0)
        return "the virtual controller is not the process's first (id 0)";
    SDL_Joystick* joy = SDL_JoystickFromInstanceID(0);
    auto hold = [&](SDL_GameControllerButton b, bool down) {
        SDL_JoystickSetVirtualButton(joy, b, down ? 1 : 0);
        SDL_GameControllerUpdate();
    };
    std::string faults;
    auto expect = [&](bool ok, const char* what) {
        if (!ok) faults.append(what).append("\n");
    };

    // psx capture of Up from the player's pad: the per-frame release check,
    // then the d-pad held before the capture began.
    auto psx = model("psx");
    vog_input_set_source(psx.get(), 0, 2, 0, pads[0].name, pads[0].guid);
    vog_bind_set_pad_input(psx.get(), 1, 0, 1, SDL_CONTROLLER_BUTTON_A, 0);
    const LauncherCaptureState& c = psx->capture;
    vog_bind_capture_pad(psx.get(), 0);
    psx->capture.wait_release = true;
    vog_bind_capture_frame(psx.get());
    expect(c.active && !c.wait_release, "the released pad 0 still held up the capture");
    hold(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    vog_bind_capture_frame(psx.get());
    hold(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
    expect(!c.active, "the held d-pad of pad 0 ended no capture");
    expect(std::strcmp(psx->pad_labels[0][0], "dpup") == 0, "Up was not bound to pad 0's d-pad");

    // The controller page's auto map waits while pad 0 holds a button.
    LauncherTheme theme = start_headless_imgui(kThemeDefault);
    vog_set_current_theme(&theme);
    d.bindings_host_owned = 1;
    auto nes = model("nes");
    vog_input_set_source(nes.get(), 0, 2, 0, pads[0].name, pads[0].guid);
    auto draw = [&] { draw_controller_config(nes.get(), theme); };
    ImVec2 at;
    if (!find_item(draw, "cfg_binds", "Auto Map All", &at)) return "no Auto Map All button";
    hold(SDL_CONTROLLER_BUTTON_A, true);
    click(draw, at);
    frame_at(draw, -100, -100, false);
    expect(!nes->capture.active, "the auto map went on while pad 0 held a button");
    expect(drew(drawn_text(), "Auto Map - release the controller to continue"), "no release notice");
    hold(SDL_CONTROLLER_BUTTON_A, false);
    frame_at(draw, -100, -100, false);
    expect(nes->capture.active && nes->capture.pad, "the auto map did not go on after the release");
    ImGui::DestroyContext();
    return faults;
}

TEST_F(ControllerPage, FirstControllerIdZeroIsAPad) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process
    EXPECT_EXIT(
        {
            const std::string faults = first_controller_faults(d, [this](const char* id) { return model(id); });
            std::fputs(faults.c_str(), stderr);
            std::exit(faults.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The n64 device row: its rename dialog and the delete button.
TEST_F(ControllerPage, DeviceRowRenamesAndForgetsTheGamepad) {
    LauncherTheme theme = start_headless_imgui(kThemeDefault);
    vog_set_current_theme(&theme);
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Backspace] = 300;
    auto m = model("n64");
    vog_input_set_source(m.get(), 0, 2, 0, "Pad", kGuidA);
    vog_bind_n64_save_device(m.get(), 1);
    auto draw = [&] { draw_controller_config(m.get(), theme); };
    auto press_backspace = [&](int times) {
        for (int i = 0; i < times; ++i) {
            io.KeysDown[300] = true;
            frame_at(draw, io.MousePos.x, io.MousePos.y, false);
            io.KeysDown[300] = false;
            frame_at(draw, io.MousePos.x, io.MousePos.y, false);
        }
    };
    const char* path = vog_bind_n64_pad_path();
    frame_at(draw, 0, 0, false);
    frame_at(draw, 0, 0, false);
    ImVec2 at, field, ok;
    ASSERT_TRUE(find_item(draw, "cfg_src", "Rename Gamepad", &at));
    click(draw, at);
    ASSERT_TRUE(find_item(draw, "Rename Gamepad##n64", "##n64_rename_pad", &field));
    ASSERT_TRUE(find_item(draw, "Rename Gamepad##n64", "OK", &ok));
    // Emptied, the name is refused; typed again, OK stores it as the pad's own.
    click(draw, ImVec2(field.x + 300, field.y));
    press_backspace(3);
    click(draw, ok);
    char stored[64];
    vog_pad_binds_device_name(&vog_pad_spec_n64, path, kGuidA, stored, sizeof stored);
    EXPECT_STREQ(stored, "Pad");
    click(draw, ImVec2(field.x + 300, field.y));
    io.AddInputCharactersUTF8("Couch");
    frame_at(draw, io.MousePos.x, io.MousePos.y, false);
    click(draw, ok);
    vog_pad_binds_device_name(&vog_pad_spec_n64, path, kGuidA, stored, sizeof stored);
    EXPECT_STREQ(stored, "Couch");
    EXPECT_EQ(vog_pad_binds_name_custom(&vog_pad_spec_n64, path, kGuidA), 1);
    EXPECT_STREQ(m->player_pad_name[0], "Couch");
    EXPECT_FALSE(find_item(draw, "Rename Gamepad##n64", "OK", &ok)) << "the dialog closed";

    ASSERT_TRUE(find_item(draw, "cfg_src", "Delete Gamepad", &at));
    click(draw, at);
    EXPECT_EQ(vog_pad_binds_device_count(&vog_pad_spec_n64, path), 0);
    EXPECT_EQ(m->settings.input_source[0], 1) << "the player falls back to the keyboard";
    // Without a gamepad device the row's buttons are disabled.
    ASSERT_TRUE(find_item(draw, "cfg_src", "Rename Gamepad", &at));
    click(draw, at);
    EXPECT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 0);
    ImGui::DestroyContext();
}

// The psx map-all sequence, started from the gamepad table's button.
TEST_F(ControllerPage, PsxMapAllWalksTheInputsInTableOrder) {
    LauncherTheme theme = start_headless_imgui(kThemeDefault);
    vog_set_current_theme(&theme);
    auto m = model("psx");
    m->config_player = 1;
    vog_input_set_source(m.get(), 1, 2, 0, "Pad", kGuidA);
    auto draw = [&] { draw_controller_config(m.get(), theme); };
    frame_at(draw, 0, 0, false);
    ImVec2 at;
    ASSERT_TRUE(find_item(draw, "cfg_binds", "Map All Bindings", &at));
    click(draw, at);
    const LauncherCaptureState& c = m->capture;
    ASSERT_TRUE(c.map_all && c.active && c.pad);
    EXPECT_EQ(c.index, 0);
    const std::vector<int> order = {0, 1, 2, 3, 16, 17, 18, 19, 6, 5, 7, 4, 20, 21, 22, 23, 8, 9, 10, 11, 14, 15, 12, 13};
    for (size_t step = 1; step < order.size(); ++step) {
        vog_bind_capture_advance(m.get());
        ASSERT_TRUE(c.active);
        EXPECT_EQ(c.index, order[step]) << "step " << step;
        EXPECT_TRUE(c.pad && c.wait_release) << "a gamepad waits to be released before each input";
    }
    vog_bind_capture_advance(m.get());
    EXPECT_FALSE(c.active || c.map_all || c.wait_release || c.pad);
    // Without a gamepad device the keyboard table maps keys, without waiting.
    vog_input_set_source(m.get(), 1, 1, 0, nullptr, nullptr);
    frame_at(draw, 0, 0, false);
    ASSERT_TRUE(find_item(draw, "cfg_binds", "Map All Bindings", &at));
    click(draw, at);
    ASSERT_TRUE(c.map_all && c.active);
    EXPECT_FALSE(c.pad);
    vog_bind_capture_advance(m.get());
    EXPECT_EQ(c.index, 1);
    EXPECT_FALSE(c.wait_release);
    vog_bind_capture_cancel(m.get());
    ImGui::DestroyContext();
}

// Rows of the input source combo: None, Keyboard, then the gamepads.
TEST_F(ControllerPage, InputSourceComboChoosesAndRefusesRows) {
    LauncherTheme theme = start_headless_imgui(kThemeDefault);
    vog_set_current_theme(&theme);
    auto m = model("psx");
    vog_pad_binds_remember(&vog_pad_spec_psx, vog_bind_psx_pad_path(), kGuidB, "Old Pad", 35);
    const LauncherPadInfo pads[] = {pad(5, "Stick", kGuidA)};
    vog_bind_set_connected_pads(pads, 1);
    vog_input_set_source(m.get(), 1, 2, 5, "Stick", kGuidA);
    int player = 0;
    ImVec2 combo;
    auto draw = [&] {
        combo = ImGui::GetCursorScreenPos();
        combo.x += 40;
        combo.y += ImGui::GetFrameHeight() * 0.5f;
        ImGui::SetNextItemWidth(300);
        if (ImGui::BeginCombo("##s", "source")) {
            draw_input_source_combo(m.get(), player);
            ImGui::EndCombo();
        }
    };
    auto choose = [&](int row) {
        frame_at(draw, 0, 0, false);
        // A refused row leaves the list open: a click beside it closes it.
        if (ImGui::GetCurrentContext()->OpenPopupStack.Size) click(draw, ImVec2(900, 800));
        click(draw, combo);
        click(draw, combo_row(row));
    };
    choose(3);  // Stick, player 2's pad
    EXPECT_EQ(m->settings.input_source[0], 0) << "a pad another player holds is refused";
    choose(2);  // the remembered pad, unplugged
    EXPECT_EQ(m->settings.input_source[0], 2);
    EXPECT_STREQ(m->settings.pad_guid[0], kGuidB);
    EXPECT_EQ(m->player_pad_id[0], kLauncherNoPad);
    EXPECT_EQ(m->settings.pad_instance[0], 0);
    EXPECT_STREQ(m->player_pad_name[0], "Old Pad");
    EXPECT_EQ(m->settings.stick_deadzone[0], 35) << "the remembered device's deadzone comes back";
    choose(1);
    EXPECT_EQ(m->settings.input_source[0], 1);
    EXPECT_STREQ(m->settings.pad_guid[0], "");

    // nes without a pad: the last row is the disabled notice.
    auto nes = model("nes");
    vog_bind_set_connected_pads(nullptr, 0);
    m = std::move(nes);
    choose(2);
    EXPECT_EQ(m->settings.input_source[0], 0);
    choose(1);
    EXPECT_EQ(m->settings.input_source[0], 1);
    ImGui::DestroyContext();
}

// A mod provider double whose second feature takes camera input.
int camera_features(void*) { return 2; }
int camera_feature(void*, int i, HaldenLauncherCModFeature* f) {
    f->enabled = 1;
    f->camera_input = i == 1;
    return 1;
}
HaldenLauncherCModProvider camera_provider() {
    HaldenLauncherCModProvider mods{};
    mods.feature_count = camera_features;
    mods.get_feature = camera_feature;
    return mods;
}

// Every profile's controller page and dashboard section, drawn headless with
// the regions their host switches open and in each capture state.
TEST_F(ControllerPage, EveryProfileDrawsThePageAndPanels) {
    LauncherTheme theme = start_headless_imgui(kThemeDefault);
    vog_set_current_theme(&theme);
    HaldenLauncherCModProvider mods = camera_provider();
    const LauncherPadInfo pads[] = {pad(4, "Pro Pad", kGuidA, true, 0.5f), pad(9, "Stick", kGuidB)};
    vog_bind_set_connected_pads(pads, 2);
    for (int pi = 0; pi < vog_profile_count(); ++pi) {
        for (int variant = 0; variant < 3; ++variant) {
            d = LauncherDescriptor{};
            d.offers_mouse = variant != 1;
            d.offers_gyro = 1;
            d.offers_zapper_section = variant == 0;
            d.offers_controller_types = d.controller_type_selectable = variant == 2;
            d.pak_count = 4;
            d.bindings_host_owned = variant == 1;
            static const char* const rows[] = {"Rewind", "Menu"};
            d.hotkey_rows = rows;
            d.hotkey_count = 2;
            d.ff_speed_unit = 10;
            auto m = model(vog_profile_at(pi)->id);
            m->mod_provider = &mods;
            m->settings.pak_state[0] = 1;
            if (variant != 0) vog_input_set_source(m.get(), 0, 2, 4, "Pro Pad", kGuidA);
            vog_input_set_source(m.get(), 1, 1, 0, nullptr, nullptr);
            for (int player = 0; player < 2; ++player) {
                m->config_player = player;
                for (int state = 0; state < 4; ++state) {
                    vog_bind_capture_cancel(m.get());
                    if (state == 1) vog_bind_capture_key_slot(m.get(), 3, 1);
                    if (state == 2) {
                        vog_bind_map_all_start(m.get());
                        vog_bind_capture_pad(m.get(), 0);
                        m->capture.wait_release = true;
                    }
                    if (state == 3) vog_bind_capture_camera(m.get(), 2);
                    for (int view : {LAUNCHER_VIEW_DASHBOARD, LAUNCHER_VIEW_CONTROLLER})
                        for (float width : {640.0f, 1100.0f}) {
                            // Tall enough that no part of the page is clipped away.
                            ImGui::GetIO().DisplaySize = ImVec2(width, 4000);
                            for (int frame = 0; frame < 8; ++frame) {  // a new page settles its regions over its first frames
                                ImGui::NewFrame();
                                ImGui::SetNextWindowPos(ImVec2(0, 0));
                                ImGui::SetNextWindowSize(ImVec2(width, 4000));
                                ImGui::Begin("page");
                                if (view == LAUNCHER_VIEW_CONTROLLER)
                                    draw_controller_config(m.get(), theme);
                                else
                                    draw_controller_section(m.get(), theme);
                                ImGui::End();
                                ImGui::Render();
                            }
                            const std::string text = drawn_text();
                            SCOPED_TRACE(std::string(vog_profile_at(pi)->id) + ", variant " +
                                         std::to_string(variant) + ", player " + std::to_string(player) +
                                         ", state " + std::to_string(state) + ", width " +
                                         std::to_string(int(width)) + ", view " + std::to_string(view) + "\n" +
                                         text);
                            if (view != LAUNCHER_VIEW_CONTROLLER) {
                                // The dashboard's panel: the type buttons only where the
                                // host lets the player pick the controller type.
                                const LauncherConsoleProfile* prof = vog_profile_at(pi);
                                const char* first_type = prof->controller_types && prof->controller_type_count > 0
                                                             ? prof->controller_types[0].name
                                                             : "Analog";
                                EXPECT_EQ(drew(text, first_type), variant == 2) << first_type;
                                continue;
                            }
                            // The page is the chosen player's, in every profile, host
                            // switch and capture state, with what each switch adds.
                            EXPECT_TRUE(drew(text, "CONTROLLER - PLAYER " + std::to_string(player + 1)));
                            EXPECT_EQ(drew(text, "ZAPPER (LIGHT GUN)"), variant == 0);
                            EXPECT_EQ(drew(text, "MOUSE"), variant != 1 && m->settings.input_source[player] == 1);
                            EXPECT_EQ(drew(text, "MOTION"), player == 0);
                            EXPECT_EQ(drew(text, "CONTROLLER PAK"), player < vog_pak_count(m.get()));
                            EXPECT_TRUE(drew(text, "HOST SHORTCUTS"));
                        }
                }
            }
        }
    }
    ImGui::DestroyContext();
}

// A host that hides the bindings section: the page ends after its camera
// region, so the binding table and what follows it (the Zapper, the host
// shortcuts) are gone in every profile, and what comes before stays.
TEST_F(ControllerPage, HiddenBindingsSectionEndsThePageAfterTheCamera) {
    LauncherTheme theme = start_headless_imgui(kThemeDefault);
    vog_set_current_theme(&theme);
    HaldenLauncherCModProvider mods = camera_provider();
    const std::vector<std::string> before = {"CONTROLLER - PLAYER 1", "Deadzone", "MOUSE", "MOTION", "3D CAMERA"};
    const std::vector<std::string> after = {"BINDINGS - PLAYER 1", "Reset to Defaults", "ZAPPER (LIGHT GUN)",
                                            "HOST SHORTCUTS"};
    for (int pi = 0; pi < vog_profile_count(); ++pi) {
        for (const bool hidden : {false, true}) {
            SCOPED_TRACE(std::string(vog_profile_at(pi)->id) + (hidden ? ", hidden" : ", shown"));
            d = LauncherDescriptor{};
            d.offers_mouse = d.offers_gyro = d.offers_zapper_section = 1;
            static const char* const rows[] = {"Rewind", "Menu"};
            d.hotkey_rows = rows;
            d.hotkey_count = 2;
            d.bindings_section_hidden = hidden;
            auto m = model(vog_profile_at(pi)->id);
            m->mod_provider = &mods;
            vog_input_set_source(m.get(), 0, 1, 0, nullptr, nullptr);
            m->config_player = 0;
            ImGui::GetIO().DisplaySize = ImVec2(1100, 4000);
            for (int frame = 0; frame < 3; ++frame) {  // the regions fit their content from the second on
                ImGui::NewFrame();
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(1100, 4000));
                ImGui::Begin("page");
                draw_controller_config(m.get(), theme);
                ImGui::End();
                ImGui::Render();
            }
            const std::string text = drawn_text();
            for (const std::string& t : before) EXPECT_TRUE(drew(text, t)) << t << "\n" << text;
            for (const std::string& t : after) EXPECT_EQ(drew(text, t), !hidden) << t << "\n" << text;
        }
    }
    ImGui::DestroyContext();
}

}  // namespace
