// The ImGui overlay driven by a mouse: frames of Dear ImGui with a scripted
// pointer and no renderer. Positions are those of ImGui's built-in font at
// 800 x 600 (two panes) and 600 x 500 (one pane), as the golden picture shows.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/menu_model.h"
#include "frontend/menu_overlay.h"
#include "frontend/menu_schema.h"
#include "tests/menu/menu_fake_host.h"
#include "tests/support/drawn_text.h"

namespace {

class Gui {
 public:
  Gui(float w, float h) : ctx_(ImGui::CreateContext()) {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(w, h);
    unsigned char* pixels;
    int tw, th;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &tw, &th);
    ImGui::StyleColorsDark();
  }
  ~Gui() { ImGui::DestroyContext(ctx_); }
  void frame(CycMenuModel* m, ImVec2 mouse = ImVec2(-FLT_MAX, -FLT_MAX), bool down = false, float dt = 1.f / 60) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = dt;
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    draw_runtime_ui(m);
    ImGui::Render();
  }
  // The pointer arrives (moving), presses and lets go.
  void click(CycMenuModel* m, ImVec2 at) {
    frame(m, ImVec2(at.x + 3, at.y + 2));
    frame(m, at);
    frame(m, at, true);
    frame(m, at, false);
  }

 private:
  ImGuiContext* ctx_;
};

class MenuOverlay : public ::testing::Test {
 protected:
  FakeMenuHost host;
  CycMenuModel* m = nullptr;
  void SetUp() override {
    CycMenuSchema s{};
    s.title = "Cinderfist Duo 2";
    s.subtitle = "NES";
    s.console_id = "nes";
    s.features = 0x1C33;  // Display, Graphics, Audio (enabled, volume), System
    s.callbacks = host.callbacks();
    m = menu_build_schema(&s);
    ASSERT_NE(m, nullptr);
    host.values["audio.enabled"] = 1;
    host.values["audio.volume"] = 50;
    menu_open(m);
  }
  void TearDown() override { menu_destroy(m); }
};

TEST_F(MenuOverlay, OnePaneClickOpensASectionAndBackReturnsToTheList) {
  Gui gui(600, 500);
  gui.frame(m);
  gui.click(m, ImVec2(300, 227));  // the third section row, Audio
  EXPECT_EQ(m->in_section, 1u);
  EXPECT_EQ(m->section_index, 2u);
  gui.frame(m);
  ImVec2 back;
  ASSERT_TRUE(drawn_text_at("< Back", &back)) << drawn_text();
  gui.click(m, back);
  EXPECT_EQ(m->in_section, 0u);
  EXPECT_EQ(m->section_index, 2u);
  EXPECT_TRUE(menu_is_open(m));
}

TEST_F(MenuOverlay, TwoPanesHoverPreviewsWithoutTakingTheKeyboardFocus) {
  Gui gui(800, 600);
  gui.frame(m);
  gui.frame(m, ImVec2(140, 150));
  gui.frame(m, ImVec2(140, 160));  // moving over Graphics
  EXPECT_EQ(m->section_index, 1u);
  EXPECT_EQ(m->in_section, 0u);
  // A pointer resting there does not take the selection back from the keys.
  menu_input(m, CYC_MENU_INPUT_DOWN, 1, 0);
  gui.frame(m, ImVec2(140, 160));
  EXPECT_EQ(m->section_index, 2u);
  // Clicking the current section in the side pane changes nothing.
  gui.click(m, ImVec2(140, 212));
  EXPECT_EQ(m->section_index, 2u);
  EXPECT_EQ(m->in_section, 0u);
}

TEST_F(MenuOverlay, ClickingARangeRowSelectsItOnlyTheSteppersChangeIt) {
  Gui gui(800, 600);
  ASSERT_TRUE(menu_open_at_section(m, "Audio"));
  gui.frame(m);
  gui.click(m, ImVec2(400, 220));  // the Volume row's body
  EXPECT_EQ(m->cursor, 1u);
  EXPECT_EQ(host.values["audio.volume"], 50);
  EXPECT_TRUE(host.sets.empty());
  gui.click(m, ImVec2(704, 224));  // "+"
  EXPECT_EQ(host.values["audio.volume"], 55);
  gui.click(m, ImVec2(660, 224));  // "-"
  gui.click(m, ImVec2(660, 224));
  EXPECT_EQ(host.values["audio.volume"], 45);
  // A click on a toggle row flips it.
  gui.click(m, ImVec2(400, 150));
  EXPECT_EQ(host.values["audio.enabled"], 0);
  // "Resume" closes the menu.
  gui.click(m, ImVec2(706, 518));
  EXPECT_FALSE(menu_is_open(m));
}

// Three seconds from the frame that first shows the toast, however long ago
// the frame before it was drawn (a loaded host stalls for seconds; a menu
// opened again draws its first frame long after the last): that time passed
// before the toast was there.
TEST_F(MenuOverlay, ToastLastsThreeSecondsFromItsFirstFrameAtAnyDisplayRate) {
  const struct {
    float rate, gap;
  } cases[] = {{60.f, 1.f / 60}, {144.f, 1.f / 144}, {60.f, 3.f}, {144.f, 5.f}, {60.f, 600.f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz after " + std::to_string(c.gap) + " s");
    Gui gui(800, 600);
    gui.frame(m);
    menu_show_toast(m, "Press again to quit");
    gui.frame(m, ImVec2(-FLT_MAX, -FLT_MAX), false, c.gap);
    EXPECT_EQ(m->toast_frames, CYC_MENU_TOAST_FRAMES) << "shown whole in its first frame";
    const int before = int(std::floor(2.95f * c.rate)), after = int(std::ceil(3.05f * c.rate));
    int frames = 0;
    for (; frames < before; ++frames) gui.frame(m, ImVec2(-FLT_MAX, -FLT_MAX), false, 1.f / c.rate);
    EXPECT_GT(m->toast_frames, 0u);
    for (; frames < after; ++frames) gui.frame(m, ImVec2(-FLT_MAX, -FLT_MAX), false, 1.f / c.rate);
    EXPECT_EQ(m->toast_frames, 0u);
  }
}

// The child window (a list pane) whose name contains the given part, after a frame.
ImGuiWindow* pane(const char* part) {
  for (ImGuiWindow* w : GImGui->Windows)
    if (std::strstr(w->Name, part)) return w;
  return nullptr;
}

// One row is lit, the selected one: the pointer resting on another row
// after the keys moved the selection lights nothing (it once lit both).
TEST_F(MenuOverlay, OnlyTheSelectedRowIsLitWhereverThePointerRests) {
  LauncherTheme theme;
  runtime_theme_for_console(&theme, "nes");
  auto colour = [](LauncherColor c) { return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a)); };
  const ImU32 lit[] = {colour(theme.control_hover), colour(theme.card), colour(theme.accent_dim)};
  for (const ImVec2 size : {ImVec2(800, 600), ImVec2(600, 500)}) {
    SCOPED_TRACE(testing::Message() << size.x << "x" << size.y);
    Gui gui(size.x, size.y);
    ASSERT_TRUE(menu_open_at_section(m, "Audio"));
    gui.frame(m);
    gui.frame(m);
    // The pointer comes to rest on the second row, Volume, and selects it.
    ImVec2 at;
    ASSERT_TRUE(drawn_text_at("Volume", &at)) << drawn_text();
    gui.frame(m, ImVec2(at.x + 3, at.y + 2));
    gui.frame(m, at);
    gui.frame(m, at);
    ASSERT_EQ(m->cursor, 1u);
    // The keys move the selection up; the pointer stays where it rests.
    menu_input(m, CYC_MENU_INPUT_UP, 1, 0);
    gui.frame(m, at);
    gui.frame(m, at);
    ASSERT_EQ(m->cursor, 0u);
    ImGuiWindow* rows = pane(size.x >= 640 ? "##items" : "##content");
    ASSERT_NE(rows, nullptr);
    // Each filled row is one run of vertices in a lit colour.
    int runs = 0;
    bool in_run = false;
    for (const ImDrawVert& v : rows->DrawList->VtxBuffer) {
      const bool is_lit = std::find(std::begin(lit), std::end(lit), v.col) != std::end(lit);
      runs += is_lit && !in_run;
      in_run = is_lit;
    }
    EXPECT_EQ(runs, 1);
    menu_close(m);
    menu_open(m);
  }
}

TEST_F(MenuOverlay, RangeDescriptionWrapsClearOfTheSteppers) {
  // A narrow two-pane window: "Resize the window in native-size steps." is
  // wider than the room left of the "-" button.
  Gui gui(700, 600);
  ASSERT_TRUE(menu_open_at_section(m, "Display"));
  menu_input(m, CYC_MENU_INPUT_DOWN, 1, 0);
  menu_input(m, CYC_MENU_INPUT_UP, 1, 0);  // the cursor on Fullscreen: the range row's texts are muted
  gui.frame(m);
  gui.frame(m);
  ImGuiWindow* items = pane("##items");
  ASSERT_NE(items, nullptr);
  LauncherTheme theme;
  runtime_theme_for_console(&theme, "nes");
  const ImU32 button = ImGui::ColorConvertFloat4ToU32(ImVec4(theme.control.r, theme.control.g, theme.control.b, 1));
  const ImU32 muted =
      ImGui::ColorConvertFloat4ToU32(ImVec4(theme.text_muted.r, theme.text_muted.g, theme.text_muted.b, 1));
  ImRect steppers(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
  for (const ImDrawVert& v : items->DrawList->VtxBuffer)
    if (v.col == button) steppers.Add(v.pos);
  ASSERT_LT(steppers.Min.x, steppers.Max.x) << "the - and + buttons are drawn";
  int muted_glyph_corners = 0, inside = 0;
  for (const ImDrawVert& v : items->DrawList->VtxBuffer) {
    if (v.col != muted) continue;
    ++muted_glyph_corners;
    if (steppers.Contains(v.pos)) ++inside;
  }
  EXPECT_GT(muted_glyph_corners, 100) << "the descriptions are drawn";
  EXPECT_EQ(inside, 0) << "no description text under the steppers";
}

// A page longer than the list pane, as the Controls and Disk Drive pages are
// at small window sizes.
class MenuOverlayScroll : public ::testing::Test {
 protected:
  FakeMenuHost host;
  std::vector<std::string> ids;
  std::vector<CycMenuItem> items;
  CycMenuModel* m = nullptr;
  void SetUp() override {
    for (int i = 0; i < 12; ++i) {
      char id[16];
      std::snprintf(id, sizeof id, "row.%d", i);
      ids.push_back(id);
    }
    for (const std::string& id : ids) items.push_back(make_item(id.c_str(), "Many", CYC_MENU_TOGGLE));
    CycMenuSchema s{};
    s.console_id = "nes";
    s.callbacks = host.callbacks();
    s.extra_items = items.data();
    s.extra_count = items.size();
    m = menu_build_schema(&s);
    ASSERT_NE(m, nullptr);
  }
  void TearDown() override { menu_destroy(m); }
};

TEST_F(MenuOverlayScroll, KeysScrollTheSelectedRowIntoViewAndTheWheelStillScrolls) {
  struct Case {
    float w, h;
    const char* pane;
  };
  for (const Case c : {Case{600, 500, "##content"}, Case{800, 600, "##items"}}) {
    SCOPED_TRACE(c.pane);
    Gui gui(c.w, c.h);
    ImGui::GetIO().FontGlobalScale = 1.6f;  // about the window's 20-pixel font: a taller breadcrumb
    host.sets.clear();
    host.values.clear();
    ASSERT_TRUE(menu_open_at_section(m, "Many"));
    gui.frame(m);
    for (int i = 0; i < 11; ++i) {  // down to the last row, a frame after each press
      menu_input(m, CYC_MENU_INPUT_DOWN, 1, 0);
      gui.frame(m);
    }
    gui.frame(m);
    ASSERT_EQ(m->cursor, 11u);
    ImGuiWindow* list = pane(c.pane);
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->ContentSize.y, list->InnerRect.GetHeight()) << "the page is longer than its pane";
    // The row the player sees at the bottom of the pane (above its padding)
    // is the selected one.
    const ImVec2 bottom((list->InnerRect.Min.x + list->InnerRect.Max.x) * 0.5f,
                        list->InnerRect.Max.y - list->WindowPadding.y - 16);
    gui.click(m, bottom);
    ASSERT_EQ(host.sets.size(), 1u);
    EXPECT_EQ(host.sets[0], "row.11=1");

    // The click's "Saved" grows the footer, and the list follows the
    // selection as it shrinks; then the mouse wheel scrolls away from the
    // selection, and the list stays there.
    gui.frame(m, bottom);
    gui.frame(m, bottom);
    const float scrolled = list->Scroll.y;
    ImGui::GetIO().MouseWheel = 1.f;
    gui.frame(m, bottom);
    for (int i = 0; i < 3; ++i) gui.frame(m, bottom);
    EXPECT_LT(list->Scroll.y, scrolled);

    // Down from the last row wraps to the first: back to the top of the page.
    menu_input(m, CYC_MENU_INPUT_DOWN, 1, 0);
    gui.frame(m);
    gui.frame(m);
    EXPECT_EQ(m->cursor, 0u);
    EXPECT_EQ(list->Scroll.y, 0.f);
    menu_close(m);
  }
}

}  // namespace

namespace {

// A text item: accept opens the edit box, typed text and Enter commit it,
// Escape leaves without committing.
class MenuOverlayText : public ::testing::Test {
 protected:
  FakeMenuHost host;
  CycMenuItem items[1] = {make_item("game.name", "Player", CYC_MENU_TEXT)};
  CycMenuModel* m = nullptr;
  void SetUp() override {
    CycMenuSchema s{};
    s.console_id = "nes";
    s.callbacks = host.callbacks(true);
    s.extra_items = items;
    s.extra_count = 1;
    m = menu_build_schema(&s);
    host.texts["game.name"] = "Ada";
    menu_open(m);
    menu_open_at_section(m, "Player");
  }
  void TearDown() override { menu_destroy(m); }
  // One frame with a key held (ImGui 1.86 reads keys through its key map).
  void key_frame(Gui& gui, ImGuiKey_ key) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[key] = 40 + key;
    io.KeysDown[40 + key] = true;
    gui.frame(m);
    io.KeysDown[40 + key] = false;
    gui.frame(m);
  }
};

TEST_F(MenuOverlayText, TypedTextCommitsOnEnter) {
  Gui gui(800, 600);
  menu_input(m, CYC_MENU_INPUT_ACCEPT, 1, 0);
  ASSERT_TRUE(menu_is_editing_text(m));
  gui.frame(m);
  gui.frame(m);  // the edit box has the keyboard focus, its text selected
  ImGui::GetIO().AddInputCharactersUTF8("Grace");
  gui.frame(m);
  key_frame(gui, ImGuiKey_Enter);
  EXPECT_EQ(host.texts["game.name"], "Grace");
  EXPECT_FALSE(menu_is_editing_text(m));
  EXPECT_STREQ(m->toast, "Saved");
}

TEST_F(MenuOverlayText, EscapeEndsTheEditWithoutCommitting) {
  Gui gui(800, 600);
  menu_input(m, CYC_MENU_INPUT_ACCEPT, 1, 0);
  gui.frame(m);
  gui.frame(m);
  ImGui::GetIO().AddInputCharactersUTF8("Zed");
  gui.frame(m);
  key_frame(gui, ImGuiKey_Escape);
  EXPECT_FALSE(menu_is_editing_text(m));
  EXPECT_EQ(host.texts["game.name"], "Ada");
  EXPECT_EQ(host.changed_calls, 0);
}

}  // namespace

namespace {

// The windows of the last frame whose name holds part, in the order drawn.
std::vector<ImGuiWindow*> windows_named(const char* part) {
  std::vector<ImGuiWindow*> found;
  for (ImGuiWindow* w : GImGui->Windows)
    if (w->WasActive && std::strstr(w->Name, part)) found.push_back(w);
  return found;
}

}  // namespace

// At every scale of the game's picture (256 x 240 and the 8:7 234 x 219, up to
// 3x) the section list shows several sections and every pane stays inside the
// display; at scale 1 it once had a 14-pixel strip.
TEST_F(MenuOverlay, EveryScaleShowsTheSectionListInsideTheWindow) {
  LauncherTheme theme;
  runtime_theme_for_console(&theme, "nes");
  for (const ImVec2 size : {ImVec2(234, 219), ImVec2(256, 240), ImVec2(468, 438), ImVec2(702, 657)}) {
    SCOPED_TRACE(testing::Message() << size.x << "x" << size.y);
    Gui gui(size.x, size.y);
    gui.frame(m);
    gui.frame(m);
    std::vector<ImGuiWindow*> content = windows_named("##content");  // one pane
    if (content.empty()) content = windows_named("##sections");     // two
    ASSERT_EQ(content.size(), 1u);
    // Three rows of the small layout's height, at least.
    EXPECT_GE(content[0]->InnerRect.GetHeight(), 3 * 0.6f * theme.row_height);
    for (ImGuiWindow* w : windows_named("##halden-runtime-ui")) {
      EXPECT_GE(w->Pos.x, 0.f) << w->Name;
      EXPECT_GE(w->Pos.y, 0.f) << w->Name;
      EXPECT_LE(w->Pos.x + w->Size.x, size.x) << w->Name;
      EXPECT_LE(w->Pos.y + w->Size.y, size.y) << w->Name;
    }
  }
}

// At every scale of the game's picture, with the section list and with a
// section open, every text is whole or cut with a mark between characters,
// and each key hint stays on one line (at scale 1 the hints have the width
// under the body, Resume beside the title).
TEST_F(MenuOverlay, EveryScaleDrawsWholeTextsAndWholeHints) {
  for (const ImVec2 size : {ImVec2(234, 219), ImVec2(256, 240), ImVec2(468, 438), ImVec2(702, 657)}) {
    for (const bool in_section : {false, true}) {
      SCOPED_TRACE(testing::Message() << size.x << "x" << size.y << (in_section ? " in a section" : ""));
      Gui gui(size.x, size.y);
      if (in_section) menu_open_section(m, 0);
      gui.frame(m);
      gui.frame(m);
      for (const std::string& fault : drawn_faults()) ADD_FAILURE() << fault << "\n" << drawn_text();
      for (const char* hint : {"Select", "Back", "D-pad / Arrows  Navigate"}) {
        const std::vector<DrawnGlyph> glyphs = drawn_text_glyphs(hint);
        ASSERT_FALSE(glyphs.empty()) << hint << " not drawn:\n" << drawn_text();
        EXPECT_FLOAT_EQ(glyphs.front().top, glyphs.back().top) << hint << " broken over two lines";
      }
      EXPECT_NE(drawn_text().find("Resume"), std::string::npos);
      if (in_section) menu_back_to_sections(m);
    }
  }
}

// A name too long for its box is cut between characters with a mark and fits
// the box; one that fits stays whole. Hints break only between items.
TEST(MenuOverlayFit, LongNamesAreCutWholeAndMarkedHintsBreakBetweenItems) {
  Gui gui(800, 600);
  ImGui::NewFrame();
  const std::string cjk = "\xE3\x82\xB7\xE3\x83\xB3\xE3\x83\x80\xE3\x83\xBC";  // four kana
  std::string long_cjk, accented;
  for (int i = 0; i < 50; ++i) long_cjk += cjk;
  for (int i = 0; i < 80; ++i) accented += "\xC3\xA9";  // e acute
  const struct {
    const char* name;
    std::string text;
  } names[] = {{"ASCII", std::string(200, 'W')},
               {"two-byte letters", std::string(40, 'x') + accented},
               {"kana", long_cjk},
               {"mixed", "Quest " + long_cjk + ".nes"}};
  for (const auto& n : names) {
    for (const float width : {1.f, 30.f, 77.f, 150.f, 333.f}) {
      SCOPED_TRACE(testing::Message() << n.name << " in " << width);
      const std::string cut = runtime_text_fitted(n.text.c_str(), width);
      ASSERT_GE(cut.size(), 3u);
      EXPECT_EQ(cut.substr(cut.size() - 3), "...");  // ImGui's own font has no ellipsis
      const std::string kept = cut.substr(0, cut.size() - 3);
      EXPECT_EQ(n.text.compare(0, kept.size(), kept), 0);
      // Never inside a character: the next byte starts one.
      EXPECT_NE(static_cast<unsigned char>(n.text[kept.size()]) & 0xC0, 0x80);
      if (width >= ImGui::CalcTextSize("...").x) {
        EXPECT_LE(ImGui::CalcTextSize(cut.c_str()).x, width);
      }
    }
    const float whole = ImGui::CalcTextSize(n.text.c_str()).x;
    EXPECT_EQ(runtime_text_fitted(n.text.c_str(), whole), n.text);
  }

  const char* const hints[] = {"Enter / A  Select", "Backspace / B  Back", "D-pad / Arrows  Navigate"};
  const float line = ImGui::GetTextLineHeight(), step = ImGui::GetTextLineHeightWithSpacing();
  float widest = 0.f, all = 0.f;
  for (const char* h : hints) {
    widest = std::max(widest, ImGui::CalcTextSize(h).x);
    all += ImGui::CalcTextSize(h).x;
  }
  // One line when all fit, one item a line at the widest item's width, never
  // more lines than items (an item is never broken while it fits a line).
  EXPECT_FLOAT_EQ(runtime_hints(hints, 3, 800.f, false), line);
  EXPECT_FLOAT_EQ(runtime_hints(hints, 3, widest, false), line + 2 * step);
  for (float w = widest; w < all + 200.f; w += 7.f) EXPECT_LE(runtime_hints(hints, 3, w, false), line + 2 * step + 0.5f);
  ImGui::EndFrame();
}
