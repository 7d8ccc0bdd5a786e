// The in-game UI layer on a real (dummy-driver) window with SDL's software
// renderer: what it draws and when, the pause it reports, the order of menu,
// panel and game UI, and one golden picture of the overlay.
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "frontend/game_hooks.h"
#include "frontend/menu_overlay.h"
#include "launcher/toolkit/launcher_theme.h"
#include "ui/glyph_marker.h"
#include "frontend/state_panel.h"
#include "frontend/state_slots.h"
#include "runtime/png_writer.h"
#include "support/drawn_text.h"
#include "tests/menu/ui_fixture.h"

namespace {

constexpr uint32_t kGame = 0xFF5A7896;  // the grey-blue game picture of present()

class UiLayer : public UiFixture {};

int count_not(const std::vector<uint32_t>& px, uint32_t colour) {
  int n = 0;
  for (uint32_t p : px) n += p != colour;
  return n;
}

TEST_F(UiLayer, DrawsNothingWhileNothingIsShown) {
  start();
  const std::vector<uint32_t> px = present();
  EXPECT_EQ(count_not(px, kGame), 0);
  EXPECT_EQ(ImGui::GetFrameCount(), 0);  // no UI frame was even started
  EXPECT_FALSE(cyc_ui_active());
}

TEST_F(UiLayer, OpenMenuDimsTheGameAndPausesIt) {
  start();
  cyc_ui_toggle_menu();
  EXPECT_TRUE(cyc_ui_active());
  const std::vector<uint32_t> px = present();
  // The corner is outside the 752 x 552 window: the game darkened by black at alpha 150.
  const uint32_t corner = px[0];
  const auto dim = [](uint32_t c) { return (c * (255 - 150) + 127) / 255; };
  EXPECT_NEAR(int((corner >> 16) & 0xFF), int(dim(0x5A)), 1);
  EXPECT_NEAR(int((corner >> 8) & 0xFF), int(dim(0x78)), 1);
  EXPECT_NEAR(int(corner & 0xFF), int(dim(0x96)), 1);
  EXPECT_GT(count_not(px, corner), 752 * 552 / 2);  // the window covers the middle
  cyc_ui_toggle_menu();
  EXPECT_FALSE(cyc_ui_active());
  EXPECT_EQ(count_not(present(), kGame), 0);
}

TEST_F(UiLayer, OpacityZeroAndDimZeroLeaveTheGameVisibleBehindTheText) {
  start();
  cyc_ui_toggle_menu();
  cyc_ui_set_message("Title", "Body");
  present();
  const size_t empty_spot = size_t(400) * width + 400;  // inside the items pane, no text
  const size_t message_spot = size_t(30) * width + 400;  // inside the message window, no text
  std::vector<uint32_t> px = present();
  EXPECT_NE(px[empty_spot], kGame);
  EXPECT_NE(px[message_spot], kGame);
  EXPECT_NE(px[size_t(5) * width + 5], kGame);
  menu_set_backdrop(cyc_ui_menu(), 0.f, 0.f);
  px = present();
  EXPECT_EQ(px[empty_spot], kGame);
  EXPECT_EQ(px[message_spot], kGame);
  EXPECT_EQ(px[size_t(5) * width + 5], kGame);
}

// The game's name in the menu's title: a character the atlas lacks is asked
// for in the frame it is first shown and the atlas built again; one that no
// font holds (here ImGui's own font: the test has no fonts beside it) is then
// the missing-glyph mark, never a "?" that would read as part of the name.
TEST_F(UiLayer, TitleCharactersTheAtlasLacksAreAskedForAndMarked) {
  CycMenuHost host = make_ui_host();
  host.title = "\xCE\xA9 game \xE7\x99\xB8.nes";  // Omega, a kanji
  ASSERT_TRUE(cyc_ui_init(window, renderer, &host));
  cyc_ui_toggle_menu();
  present();
  present();
  const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
  for (const ImWchar cp : {ImWchar(0x3A9), ImWchar(0x7678)}) {
    EXPECT_FALSE(vog_font_holds(font, cp)) << std::hex << cp;
    EXPECT_EQ(font->FindGlyph(cp), font->FallbackGlyph) << std::hex << cp;
  }
  EXPECT_EQ(font->FallbackChar, 0xFFFD);
  EXPECT_NE(font->FindGlyph('?'), font->FallbackGlyph);
}

TEST_F(UiLayer, MessageAloneShowsOnlyTheTopWindow) {
  start();
  cyc_ui_set_message("DISK 1 SIDE A", "Motor on");
  EXPECT_FALSE(cyc_ui_active());  // a message never takes the input
  present();  // an automatically sized window shows from its second frame
  const std::vector<uint32_t> px = present();
  int changed_top = 0, changed_bottom = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (px[size_t(y) * width + x] != kGame) (y < 120 ? changed_top : changed_bottom)++;
  EXPECT_GT(changed_top, 500);
  EXPECT_EQ(changed_bottom, 0);
  EXPECT_EQ(px[size_t(300) * width + 5], kGame);  // no dimming
  cyc_ui_set_message(nullptr, nullptr);
  EXPECT_EQ(count_not(present(), kGame), 0);
}

TEST_F(UiLayer, GameUiTakesInputAndTurnsOnImGuiNavigation) {
  static bool wanted = false;
  static int drawn = 0;
  static CycGameHooks hooks{};
  hooks.ui_wanted = [](void*) { return wanted; };
  hooks.ui_draw = [](void*) {
    ++drawn;
    ImGui::Begin("game ui");
    ImGui::End();
  };
  wanted = false;
  drawn = 0;
  start(&hooks);
  present();
  EXPECT_EQ(drawn, 0);
  wanted = true;
  EXPECT_TRUE(cyc_ui_active());
  present();
  EXPECT_EQ(drawn, 1);
  EXPECT_TRUE(ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard);
  cyc_ui_menu_input(CYC_MENU_INPUT_MENU, false);  // ignored while the game's UI is up
  EXPECT_FALSE(menu_is_open(cyc_ui_menu()));
  wanted = false;
  cyc_ui_toggle_menu();
  present();
  EXPECT_EQ(drawn, 2);  // drawn after the menu in every UI frame
  EXPECT_FALSE(ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard);
}

TEST_F(UiLayer, WithoutAMenuEveryEntryPointIsSafe) {
  cyc_ui_toggle_menu();
  cyc_ui_menu_input(CYC_MENU_INPUT_ACCEPT, false);
  cyc_ui_set_message("x", "y");
  cyc_ui_draw();
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  cyc_ui_event(&e);
  EXPECT_FALSE(cyc_ui_active());
  EXPECT_FALSE(cyc_ui_open_states(0));
  EXPECT_EQ(cyc_ui_menu(), nullptr);
}

TEST(UiOverlayLayout, CompactAndLargeSizes) {
  struct Case {
    float w, h;
    bool large;
    float ww, wh;
    bool two;
  } cases[] = {
      {1280, 720, false, 780, 672, true},
      {600, 500, false, 552, 452, false},
      {1920, 1080, true, 1920 - 54, 1080 - 54, true},  // margin 0.05 x 1080 (0.025 x 1080 > 20)
      {640, 480, true, 600, 440, false},               // margin 40
  };
  for (const Case& c : cases) {
    const CycOverlayLayout l = runtime_overlay_layout(c.w, c.h, c.large);
    EXPECT_FLOAT_EQ(l.window_w, c.ww);
    EXPECT_FLOAT_EQ(l.window_h, c.wh);
    EXPECT_EQ(l.two_panes, c.two) << c.w;
  }
  LauncherTheme t;
  runtime_theme_for_console(&t, "nes");
  EXPECT_FLOAT_EQ(t.accent.r, 0.898f);
  EXPECT_FLOAT_EQ(t.panel.b, 0.118f);
  EXPECT_FLOAT_EQ(t.row_height, 44.f);
  runtime_theme_for_console(&t, nullptr);
  EXPECT_FLOAT_EQ(t.accent.g, 0.361f);
}

// ImGui's built-in font and SDL's software renderer make the picture nearly the same
// on every machine (see the tolerance below): the golden image is the overlay as a player sees it,
// inside the Audio section with Volume selected and a toast showing.
// CYC_UPDATE_GOLDEN=1 rewrites it (uncompressed: recompress before committing).
TEST_F(UiLayer, OverlayMatchesTheGoldenPicture) {
  start();
  // The golden picture was drawn with the built-in font: the UI font file,
  // when one sits beside the test program, is left to the panel.
  ImGuiIO& io = ImGui::GetIO();
  io.FontDefault = io.Fonts->AddFontDefault();
  CycMenuModel* menu = cyc_ui_menu();
  cyc_ui_toggle_menu();
  ASSERT_TRUE(menu_open_at_section(menu, "Audio"));
  cyc_ui_menu_input(CYC_MENU_INPUT_DOWN, false);
  cyc_ui_menu_input(CYC_MENU_INPUT_LEFT, false);  // Volume 95: "Saved"
  present();  // the first frame lays the windows out
  const std::vector<uint32_t> px = present();

  const std::string golden = std::string(CYC_SOURCE_DIR) + "/tests/menu/golden/overlay_800x600.png";
  if (const char* update = std::getenv("CYC_UPDATE_GOLDEN"); update && *update) {
    ASSERT_TRUE(cyc_png_write(golden.c_str(), px.data(), width, height));
    GTEST_SKIP() << "wrote " << golden;
  }
  int w = 0, h = 0, n = 0;
  unsigned char* data = stbi_load(golden.c_str(), &w, &h, &n, 3);
  ASSERT_NE(data, nullptr) << golden << " (set CYC_UPDATE_GOLDEN=1 to write it)";
  ASSERT_EQ(w, width);
  ASSERT_EQ(h, height);
  // SDL's software rasteriser picks its float paths by CPU, so an
  // antialiased edge can land one row over on another machine: a pixel
  // matches when the golden pixel at it or beside it is within a few levels.
  auto close = [&](uint32_t got, int j) {
    for (int k = 0; k < 3; ++k) {
      const int g = int(got >> (16 - 8 * k) & 0xFF);
      if (std::abs(g - int(data[3 * j + k])) > 8) return false;
    }
    return true;
  };
  int mismatches = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t got = px[size_t(y * w + x)];
      bool ok = false;
      for (int dy = -1; dy <= 1 && !ok; ++dy) {
        for (int dx = -1; dx <= 1 && !ok; ++dx) {
          const int yy = y + dy, xx = x + dx;
          if (yy >= 0 && yy < h && xx >= 0 && xx < w) ok = close(got, yy * w + xx);
        }
      }
      mismatches += !ok;
    }
  }
  stbi_image_free(data);
  if (mismatches == 0) return;
  // The picture drawn, kept for a look in a folder of its own.
  char folder[] = "/tmp/cyc_overlay_XXXXXX";
  const std::string actual = mkdtemp(folder) ? std::string(folder) + "/overlay_800x600_actual.png" : "";
  if (!actual.empty()) cyc_png_write(actual.c_str(), px.data(), width, height);
  ADD_FAILURE() << mismatches << " pixels differ from " << golden << "; the picture drawn: " << actual;
}

}  // namespace

// The save-state panel at the game's scales 1 and 2: the slot list has room for
// a whole slot (title, picture, date or "Empty"), and the buttons stay inside
// the panel. At scale 1 the list was once a 14-pixel strip and the buttons read
// "Save slo" and "Clos".
class SmallPanel : public UiFixture, public ::testing::WithParamInterface<std::pair<int, int>> {
 protected:
  void SetUp() override {
    width = GetParam().first;
    height = GetParam().second;
    UiFixture::SetUp();
  }
};

TEST_P(SmallPanel, TheListHoldsAWholeSlotAndTheButtonsFit) {
  g_ui_log.states = true;
  start();
  ASSERT_TRUE(cyc_ui_open_states(0));
  present();
  present();
  ImGuiWindow* panel = nullptr;
  ImGuiWindow* list = nullptr;
  for (ImGuiWindow* w : GImGui->Windows) {
    if (!w->WasActive) continue;
    if (std::string(w->Name) == "Save states") panel = w;
    if (std::strstr(w->Name, "Save states/slots")) list = w;
  }
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(list, nullptr);
  const float line = panel->CalcFontSize();
  // A slot: its title, a picture at least three lines tall and its last line.
  EXPECT_GE(list->InnerRect.GetHeight(), 6 * line) << list->InnerRect.GetHeight();
  // Nothing is laid out past the panel's right edge (a cut button).
  EXPECT_LE(panel->ContentSize.x, panel->InnerRect.GetWidth()) << panel->ContentSize.x;
}

// A status too long for a line (a slot that would not load, and why) moves
// nothing above it: the list keeps its size and columns, and the chosen slot
// stays in view where it was. It once grew to two lines at scale 1, the grid
// went from 2 to 3 columns and the chosen slot scrolled out of view.
TEST_P(SmallPanel, ALongStatusMovesNeitherTheListNorTheChosenSlot) {
  g_ui_log.states = true;
  start();
  ASSERT_TRUE(cyc_ui_open_states(0));
  cyc_states_select_slot(5);  // Slot 06
  state_panel_move(0);
  for (int i = 0; i < 4; ++i) present();  // laid out and scrolled
  auto list_window = [] {
    for (ImGuiWindow* w : GImGui->Windows)
      if (w->WasActive && std::strstr(w->Name, "Save states/slots")) return w;
    return static_cast<ImGuiWindow*>(nullptr);
  };
  ImGuiWindow* list = list_window();
  ASSERT_NE(list, nullptr);
  const ImRect before = list->InnerRect;
  ImVec2 chosen;
  ASSERT_TRUE(drawn_text_at("06", &chosen)) << drawn_text();
  cyc_states_set_status("Could not load this save slot: the state was saved by another version of the program, "
                        "whose save states this one cannot read; save it again from this one");
  for (int i = 0; i < 4; ++i) present();
  list = list_window();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->InnerRect.Min.y, before.Min.y);
  EXPECT_EQ(list->InnerRect.Max.y, before.Max.y);
  ImVec2 after;
  ASSERT_TRUE(drawn_text_at("06", &after)) << "the chosen slot went out of view:\n" << drawn_text();
  EXPECT_EQ(after.x, chosen.x);
  EXPECT_EQ(after.y, chosen.y);
  EXPECT_TRUE(drew(drawn_text(), "Could not load this save slot")) << drawn_text();
  for (const std::string& fault : drawn_faults()) ADD_FAILURE() << fault << "\n" << drawn_text();
}

INSTANTIATE_TEST_SUITE_P(Scales, SmallPanel,
                         ::testing::Values(std::make_pair(234, 219), std::make_pair(256, 240),
                                           std::make_pair(468, 438)));
