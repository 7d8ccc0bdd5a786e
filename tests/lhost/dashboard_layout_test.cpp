// The dashboard's layout with the sections that sit beside and under the
// controller panel: each pak card drawn once whichever player's tab is chosen,
// no child drawn twice in a frame, and boxes one gap apart, each as high as
// what it holds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/imgui_compat.h"
#include "launcher/model/launcher_model.h"
#include "launcher/shell/launcher_frame.h"
#include "launcher/toolkit/launcher_theme.h"
#include "support/drawn_text.h"
#include "tests/support/headless_imgui.h"

namespace {

class DashboardLayout : public ::testing::Test {
protected:
    void SetUp() override {
        theme_ = start_headless_imgui(kThemeDefault);
        vog_set_current_theme(&theme_);
    }
    void TearDown() override { ImGui::DestroyContext(); }

    void open(const char* profile_id, int players) {
        const LauncherConsoleProfile* p = vog_profile_find(profile_id);
        ASSERT_NE(p, nullptr);
        d_.title = "Game";
        d_.console_name = p->console_name;
        d_.console_id = p->id;
        d_.max_players = players;
        d_.pak_count = 4;
        d_.offers_identity_row = 1;
        vog_model_init(m_.get(), nullptr, &d_, nullptr);
    }
    void frame(ImVec2 mouse = ImVec2(-100, -100), int held = -1) {
        drawn_text_mouse(mouse, held);
        ImGui::GetIO().DisplaySize = ImVec2(width_, 2000);  // tall: every card row is drawn
        ImGui::NewFrame();
        draw_launcher_frame(m_.get(), theme_, width_);
        ImGui::Render();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // The child window drawn with this id in the last frame (ImGui names a
    // child "parent/id_XXXXXXXX").
    static ImGuiWindow* child(const std::string& id) {
        ImGuiWindow* found = nullptr;
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && std::string(w->Name).find("/" + id + "_") != std::string::npos) found = w;
        return found;
    }
    static float bottom(const ImGuiWindow* w) { return w->Pos.y + w->Size.y; }

    LauncherTheme theme_;
    float width_ = 1100;
    LauncherDescriptor d_{};
    std::unique_ptr<LauncherModel> m_ = std::make_unique<LauncherModel>();
};

size_t count_of(const std::string& text, const std::string& what) {
    const std::string hay = drawn_text_squeezed(text), needle = drawn_text_squeezed(what);
    size_t n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}

TEST_F(DashboardLayout, EachPakCardIsDrawnOnceBesideThePanelOrUnderIt) {
    open("n64", 4);
    m_->settings.pak_state[0] = m_->settings.pak_state[1] = m_->settings.pak_state[3] = 1;
    for (int layout = 0; layout < 6; ++layout) {
        width_ = layout < 3 ? 1100.0f : 700.0f;  // side by side, and one column
        const int tab = layout % 3 + 1;
        const std::string name = "PLAYER " + std::to_string(tab);
        frames(2);
        ASSERT_TRUE(click_drawn([this](ImVec2 at, int held) { frame(at, held); }, name)) << name;
        frames(3);
        const std::string text = drawn_text();
        SCOPED_TRACE("tab " + name + ", width " + std::to_string(int(width_)) + "\n" + text);
        for (int slot : {1, 2, 4})
            EXPECT_EQ(count_of(text, "PLAYER " + std::to_string(slot) + " - TRANSFER"), 1u) << slot;
        EXPECT_EQ(count_of(text, "PLAYER 3 - TRANSFER"), 0u);
        // A child begun twice in one frame draws its second content over the
        // first and leaves a hole where it was laid out.
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && (w->Flags & ImGuiWindowFlags_ChildWindow)) { EXPECT_EQ(w->BeginCount, 1) << w->Name; }
        for (const char* id : {"pk0", "pk1", "pk3"}) EXPECT_NE(child(id), nullptr) << id;
    }
}

// The chosen tab outlives a change of layout (the controller section is drawn
// in another child when the window narrows) and does not outlive its launcher
// window: player 2's card stays beside the panel, and a new context starts at
// player 1, whose panel has no card beside it.
TEST_F(DashboardLayout, TheChosenTabStaysThroughLayoutsAndNotIntoANewWindow) {
    open("n64", 4);
    m_->settings.pak_state[1] = 1;
    const auto card_beside_panel = [this] {
        const ImGuiWindow* card = child("pk1");
        const ImGuiWindow* panel = child("pc");
        EXPECT_NE(card, nullptr);
        EXPECT_NE(panel, nullptr);
        return card && panel && card->Pos.y < bottom(panel);
    };
    frames(2);
    EXPECT_FALSE(card_beside_panel()) << "player 1's tab comes first";
    ASSERT_TRUE(click_drawn([this](ImVec2 at, int held) { frame(at, held); }, "PLAYER 2"));
    frames(3);
    EXPECT_TRUE(card_beside_panel());
    width_ = 700.0f;
    frames(3);
    EXPECT_TRUE(card_beside_panel()) << "the narrow layout forgot the chosen tab";
    ImGui::DestroyContext();
    theme_ = start_headless_imgui(kThemeDefault);
    frames(3);
    EXPECT_FALSE(card_beside_panel()) << "a new launcher window kept the last one's tab";
}

// Between the controller panel and the box under it there is one gap of the
// dashboard's spacing, not that gap plus the padding of an invisible region;
// every fitted box ends one window padding below what it holds.
TEST_F(DashboardLayout, BoxesUnderThePanelFollowItAfterOneGap) {
    struct Case {
        const char* profile;
        const char* next;  // the box under the controller section
    } cases[] = {{"psx", "mcp0"}, {"nds", "identity"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        open(c.profile, 2);
        frames(4);
        const ImGuiWindow* panel = child("player0");
        const ImGuiWindow* next = child(c.next);
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(next, nullptr);
        const ImGuiStyle& style = ImGui::GetStyle();
        const float gap = next->Pos.y - bottom(panel);
        EXPECT_NEAR(gap, theme_.spacing_md + 2 * style.ItemSpacing.y, 1.0f);
        for (const ImGuiWindow* w : {panel, const_cast<const ImGuiWindow*>(child("pc")), const_cast<const ImGuiWindow*>(child("identity"))}) {
            if (!w) continue;
            SCOPED_TRACE(w->Name);
            EXPECT_NEAR(bottom(w), w->DC.CursorMaxPos.y + w->WindowPadding.y, 1.0f);
        }
    }
}

}  // namespace
