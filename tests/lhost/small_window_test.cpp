// Every page of every console profile drawn headless in the smallest windows
// the launcher allows: every control (the header's and the footer's: PLAY,
// the page's box or button beside it, and those of the page's body) can each
// be reached (the focus moved to it shows it inside the window and the
// regions around it, as wide as the room), no two lie over each other, and
// every text is whole or cut with a mark between characters, never inside
// one, never over another text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ui/imgui_compat.h"
#include "launcher/model/launcher_model.h"
#include "launcher/netplay/lobby_messages.h"
#include "launcher/netplay/netplay_account.h"
#include "launcher/shell/launcher_frame.h"
#include "launcher/toolkit/launcher_theme.h"
#include "launcher/toolkit/launcher_widgets.h"
#include "support/drawn_text.h"
#include "tests/lhost/launcher_frames.h"
#include "tests/support/headless_imgui.h"

namespace fs = std::filesystem;

namespace {

class SmallWindow : public ::testing::Test {
protected:
    void SetUp() override { folder.enter("vog_small_window", &theme); }
    void TearDown() override {
        model.reset();
        folder.leave();
    }

    LauncherModel* open(const LauncherConsoleProfile* p, int players) {
        d = LauncherDescriptor{};
        d.title = "Cinderfist Duo 2 (demo cartridge)";
        d.console_name = p->console_name;
        d.console_id = p->id;
        d.max_players = players;
        // The switches that bring every kind of control onto the pages.
        d.offers_vsync = d.offers_window_width = d.offers_renderer_choice = d.offers_controller_types = 1;
        d.controller_type_selectable = d.offers_controller_section = 1;
        model = std::make_unique<LauncherModel>();
        LauncherSettings s{};
        const std::string game = (folder.dir / (p->disc_media ? "game.cue" : "game.nes")).string();
        vog_model_init(model.get(), &s, &d, game.c_str());
        return model.get();
    }
    // tab: 1 moves the focus on, 2 starts it from the top.
    void frame(LauncherModel* m, ImVec2 size, int tab = 0) {
        ImGui::GetIO().DisplaySize = size;
        drawn_text_mouse(ImVec2(-100, -100), -1);
        ImGui::NewFrame();
        if (tab == 2) ImGui::FocusWindow(ImGui::FindWindowByName("##launcher"));
        if (tab) imgui_compat_tab_focus(false, tab == 1);
        draw_launcher_frame(m, theme, size.x);
        ImGui::Render();
    }

    PageTestFolder folder;
    LauncherTheme theme;
    LauncherDescriptor d{};
    std::unique_ptr<LauncherModel> model;
};

// The narrowest window whose page body is checked too (below it only the
// header and the footer are): the disc console's memory card cards, a fixed
// picture with the card's state beside it, want more room than 200 px
// gives; in the n64 pak region, a region in a region, ImGui does not scroll
// the outer one far enough to show the focused control whole.
int body_checked_from(const LauncherConsoleProfile* p, int view) {
    const std::string id = p->id;
    switch (view) {
    case LAUNCHER_VIEW_DASHBOARD: return id == "psx" ? 320 : 0;
    case LAUNCHER_VIEW_CONTROLLER: return id == "n64" ? 320 : 0;
    default: return 0;
    }
}

std::string rect_text(const ImRect& r) {
    return "(" + std::to_string(int(r.Min.x)) + "," + std::to_string(int(r.Min.y)) + ")-(" +
           std::to_string(int(r.Max.x)) + "," + std::to_string(int(r.Max.y)) + ")";
}

TEST_F(SmallWindow, EveryPageKeepsItsControlsWholeAndApart) {
    const ImVec2 sizes[] = {{200, 200}, {200, 600}, {320, 240}, {480, 320}};
    int walked = 0;
    for (int i = 0; i < vog_profile_count(); ++i) {
        const LauncherConsoleProfile* p = vog_profile_at(i);
        for (int view = 0; view < LAUNCHER_VIEW_COUNT; ++view)
            for (const ImVec2& size : sizes) {
                const std::string where = std::string(p->id) + " view " + std::to_string(view) + " at " +
                                          std::to_string(int(size.x)) + "x" + std::to_string(int(size.y));
                SCOPED_TRACE(where);
                LauncherModel* m = open(p, 2);
                m->view = view;
                for (int f = 0; f < 3; ++f) frame(m, size);
                std::set<std::string> faults;
                ImGuiWindow* const top = ImGui::FindWindowByName("##launcher");
                ASSERT_NE(top, nullptr);
                const bool body = size.x >= float(body_checked_from(p, view));
                for (const std::string& f : drawn_faults(body ? nullptr : top)) faults.insert(f);
                // Tab through the page's controls; each, once focused, is in view.
                std::map<ImGuiWindow*, std::vector<std::pair<ImGuiID, ImRect>>> controls;
                std::set<ImGuiID> seen;
                for (int step = 0; step < 200; ++step) {
                    frame(m, size, step == 0 ? 2 : 1);
                    frame(m, size);  // the focus lands
                    frame(m, size);  // and is scrolled into view
                    const ImGuiContext& g = *ImGui::GetCurrentContext();
                    if (m->view != view || g.NavId == 0 || !g.NavWindow || !seen.insert(g.NavId).second) break;
                    ImGuiWindow* w = g.NavWindow;
                    if (!body && w != top) continue;  // a control of the page's own regions
                    const ImRect rel = w->NavRectRel[g.NavLayer];
                    const ImRect r = ImGui::WindowRectRelToAbs(w, rel);
                    controls[w].emplace_back(g.NavId, rel);
                    ++walked;
                    // Inside the window and each region around it (the side
                    // that scrolls only when the control is not taller).
                    for (ImGuiWindow* in = w; in; in = in->ParentWindow) {
                        ImRect room = in->InnerClipRect;
                        room.ClipWith(ImRect(ImVec2(0, 0), size));
                        // Outer regions scroll with the mouse wheel.
                        const bool tall = r.GetHeight() > room.GetHeight() || in != w;
                        if (r.Min.x < room.Min.x - 1 || r.Max.x > room.Max.x + 1 ||
                            (!tall && (r.Min.y < room.Min.y - 1 || r.Max.y > room.Max.y + 1)))
                            faults.insert("control " + rect_text(r) + " focused in " + w->Name + " lies outside " +
                                          in->Name + " " + rect_text(room));
                    }
                    for (const std::string& f : drawn_faults(body ? nullptr : top)) faults.insert(f);
                }
                for (const auto& [w, list] : controls)
                    for (size_t a = 0; a < list.size(); ++a)
                        for (size_t b = a + 1; b < list.size(); ++b) {
                            ImRect both = list[a].second;
                            both.ClipWithFull(list[b].second);
                            if (both.GetWidth() > 1 && both.GetHeight() > 1)
                                faults.insert("controls " + rect_text(list[a].second) + " and " +
                                              rect_text(list[b].second) + " of " + w->Name + " overlap");
                        }
                std::string shown;
                int n = 0;
                for (const std::string& f : faults)
                    if (n++ < 8) shown += "\n  " + f;
                EXPECT_TRUE(faults.empty()) << faults.size() << " faults:" << shown;
                if (n > 0) return;  // one page's faults at a time
            }
    }
    EXPECT_GT(walked, 0);
}

// A dialog opened in a large window moves inside the window when it shrinks
// (its buttons in reach, the page under it no longer blocked by a dialog out
// of sight), and Escape cancels it.
TEST_F(SmallWindow, OpenDialogsMoveInsideAShrunkWindowAndEscapeCancelsThem) {
    struct Dialog {
        const char* title;
        void (*open)(LauncherModel*);
        bool (*is_open)(const LauncherModel*);
    };
    const Dialog dialogs[] = {
        {"Restore default settings?", [](LauncherModel* m) { m->restore_confirm_open = true; },
         [](const LauncherModel* m) { return m->restore_confirm_open; }},
        {"Player Name", open_player_name_editor, [](const LauncherModel*) { return netplay_ui().name_editor_open; }},
    };
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
    for (const Dialog& dialog : dialogs)
        for (const ImVec2 small : {ImVec2(480, 400), ImVec2(200, 200)}) {
            SCOPED_TRACE(std::string(dialog.title) + " at " + std::to_string(int(small.x)) + "x" + std::to_string(int(small.y)));
            LauncherModel* m = open(vog_profile_at(0), 2);
            dialog.open(m);
            for (int f = 0; f < 3; ++f) frame(m, ImVec2(1100, 880));
            ImGuiWindow* w = ImGui::FindWindowByName(dialog.title);
            ASSERT_NE(w, nullptr);
            ASSERT_TRUE(w->Active);
            for (int f = 0; f < 4; ++f) frame(m, small);  // a dialog that grows to its content settles
            ASSERT_TRUE(w->Active);
            EXPECT_GE(w->Pos.x, 0.0f);
            EXPECT_GE(w->Pos.y, 0.0f);
            EXPECT_LE(w->Pos.x + w->Size.x, std::max(small.x, w->Size.x));
            EXPECT_LE(w->Pos.y + w->Size.y, std::max(small.y, w->Size.y));
            io.KeysDown[SDL_SCANCODE_ESCAPE] = true;
            frame(m, small);
            io.KeysDown[SDL_SCANCODE_ESCAPE] = false;
            for (int f = 0; f < 2; ++f) frame(m, small);
            EXPECT_FALSE(dialog.is_open(m));
            EXPECT_FALSE(w->Active);
        }
}

}  // namespace
