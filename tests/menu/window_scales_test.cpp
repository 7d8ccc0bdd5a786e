// The menu and the notices in the game window at its scales 1 to 4 (the
// picture's 256 x 240 times the scale), drawn by the UI layer with the
// window's own fonts on SDL's dummy driver: every row of every page reads
// whole under its page's heading, and a notice fits the window in type no
// larger than the window's size asks, its folder paths broken only after a
// slash.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/menu_model.h"
#include "support/drawn_text.h"
#include "tests/menu/ui_fixture.h"

namespace {

class WindowScales : public UiFixture, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    width = 256 * GetParam();
    height = 240 * GetParam();
    UiFixture::SetUp();
  }
  // A disk image's menu (its Disk Drive page and disk shortcut row too) in a
  // window with no sound device.
  void start_without_sound() {
    CycMenuHost host = make_ui_host(nullptr, true);
    host.sound_device = [] { return false; };
    ASSERT_TRUE(cyc_ui_init(window, renderer, &host));
  }
};

TEST_P(WindowScales, EveryRowReadsWholeUnderItsPageHeading) {
  start_without_sound();
  CycMenuModel* m = cyc_ui_menu();
  cyc_ui_toggle_menu();
  for (uint64_t section = 0; section < menu_section_count(m); ++section) {
    menu_open_section(m, section);
    char crumb[256];
    menu_breadcrumb(m, crumb, sizeof crumb);
    const uint64_t rows = menu_row_count(m);
    for (uint64_t row = 0; row < rows; ++row) {
      present();
      present();
      char name[112];
      const CycMenuItem* item = menu_row(m, row, name, sizeof name);
      const std::string label = item ? item->label : name;
      SCOPED_TRACE(std::string(crumb) + ", row " + label);
      const std::string text = drawn_text();
      EXPECT_TRUE(drew(text, crumb)) << "the page's heading is out of view:\n" << text;
      EXPECT_TRUE(drew(text, label)) << text;
      if (item && std::string(item->id) == "audio.enabled") {
        EXPECT_TRUE(drew(text, "No sound device")) << text;
      }
      for (const std::string& fault : drawn_faults()) ADD_FAILURE() << fault << "\n" << text;
      cyc_ui_menu_input(CYC_MENU_INPUT_DOWN, false);
    }
    menu_back_to_sections(m);
  }
}

// The glyph lines of the last frame below the line that starts with the
// title, as their text (blanks are drawn as nothing).
std::vector<std::string> lines_below(const std::string& title) {
  std::vector<std::string> lines;
  float top = -1e9f;
  for (const DrawnGlyph& g : drawn_glyphs()) {
    if (g.top > top + 1.f || g.top < top - 1.f) {
      lines.emplace_back();
      top = g.top;
    }
    drawn_text_append_utf8(lines.back(), g.codepoint);
  }
  const auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.rfind(drawn_text_squeezed(title), 0) == 0;
  });
  return at == lines.end() ? std::vector<std::string>{} : std::vector<std::string>(at + 1, lines.end());
}

TEST_P(WindowScales, ANoticeFitsTheWindowItsPathsBrokenAfterASlash) {
  start_without_sound();
  const std::string folder = "/home/player/games/a_much_longer_saves_folder_name/with/several/levels/of/folders";
  const std::string tail = "the disk's writes wait in memory for the next try";
  const std::string body = "cannot write disk.fdssave (File exists) in " + folder + "; " + tail;
  cyc_ui_set_message("DISK NOT SAVED", body.c_str());
  present();
  present();
  const std::string text = drawn_text();
  EXPECT_TRUE(drew(text, "DISK NOT SAVED")) << text;
  EXPECT_TRUE(drew(text, body)) << "the whole notice in view:\n" << text;
  // Each line ends where a word ends, or in a path at one of its slashes.
  const std::string squeezed = drawn_text_squeezed(body);
  std::vector<size_t> ends;
  for (size_t at = 0, kept = 0; at <= body.size(); ++at) {
    if (at == body.size() || body[at] == ' ') {
      ends.push_back(kept);
      continue;
    }
    if (body[at] == '/') ends.push_back(kept);
    ++kept;
    if (body[at] == '/') ends.push_back(kept);
  }
  size_t read = 0;
  for (const std::string& line : lines_below("DISK NOT SAVED")) {
    read += line.size();
    EXPECT_NE(std::find(ends.begin(), ends.end(), read), ends.end())
        << "a line breaks inside a word: ..." << squeezed.substr(read >= 12 ? read - 12 : 0, 24) << "\n" << text;
  }
  EXPECT_EQ(read, squeezed.size()) << text;

  // A path longer than the window can hold loses characters from its middle,
  // marked; the words around it stay.
  std::string deep = "/home";
  while (deep.size() < 4000) deep += "/folder" + std::to_string(deep.size());  // a path's 4,095 bytes
  const std::string long_body = "cannot write disk.fdssave (File exists) in " + deep + "; " + tail;
  cyc_ui_set_message("DISK NOT SAVED", long_body.c_str());
  present();
  present();
  const std::string cut = drawn_text();
  EXPECT_TRUE(drew(cut, "DISK NOT SAVED")) << cut;
  EXPECT_TRUE(drew(cut, "cannot write disk.fdssave (File exists) in /home/folder5")) << cut;
  EXPECT_TRUE(drew(cut, tail)) << cut;
  for (const DrawnGlyph& g : drawn_glyphs()) {
    EXPECT_GE(g.top, 0.f) << cut;
    EXPECT_LE(g.centre.y, float(height)) << cut;
  }
}

// The top of the open menu's list (its scrolling child) in the last frame.
float list_top() {
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (w->WasActive && (std::strstr(w->Name, "##content") || std::strstr(w->Name, "##items")))
      return w->InnerClipRect.Min.y;
  return -1e9f;
}

// With the menu open, its word on a change that was not kept and a notice
// saying the same are both read whole, with the key hints, Resume and the
// focused row: the notice stands beside the footer, not over it, the list
// follows the focus as the footer grows, and a row taller than the list
// shows from its label. At scale 1 the key hints make room for them.
TEST_P(WindowScales, TheMenusWordANoticeAndTheFocusedRowReadWholeTogether) {
  start_without_sound();
  CycMenuModel* m = cyc_ui_menu();
  cyc_ui_toggle_menu();
  const std::string reason = "config.ini could not be written (No space left on device)";
  for (const char* section : {"Display", "Graphics"}) {
    ASSERT_TRUE(menu_open_at_section(m, section));
    for (uint64_t row = 0; row < menu_row_count(m); ++row) {
      const CycMenuItem* item = menu_row(m, row, nullptr, 0);
      ASSERT_NE(item, nullptr);
      SCOPED_TRACE(std::string(section) + ", row " + item->label);
      menu_show_toast(m, "");
      cyc_ui_set_message(nullptr, nullptr);
      present();
      present();
      menu_say_saved(m, false, reason.c_str());
      cyc_ui_set_message("NOT SAVED", reason.c_str());
      present();
      present();
      const std::string text = drawn_text();
      for (const std::string& shown : {"Not saved: " + reason, std::string("NOT SAVED"), std::string("Resume"),
                                       reason, std::string(item->label)})
        EXPECT_TRUE(drew(text, shown)) << shown << "\n" << text;
      // At scale 1 the key hints give their lines to the notice (and the
      // notice's body, which the menu's word already says, is not said twice).
      if (GetParam() > 1) {
        EXPECT_TRUE(drew(text, "Navigate")) << text;
      }
      for (const std::string& fault : drawn_faults()) ADD_FAILURE() << fault << "\n" << text;
      const float top = list_top();
      for (const DrawnGlyph& g : drawn_text_glyphs(item->label))
        EXPECT_GE(g.top, top - 0.5f) << "the focused row's label is sliced at the list's top\n" << text;
      cyc_ui_menu_input(CYC_MENU_INPUT_DOWN, false);
    }
    menu_back_to_sections(m);
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, WindowScales, ::testing::Values(1, 2, 3, 4));

// A short notice covers at most half the picture at every scale: at scale 1
// it takes the small menu's type (it once covered some 70%, in type larger
// than at scale 2).
TEST_P(WindowScales, AShortNoticeCoversAtMostHalfThePicture) {
  start();
  cyc_ui_set_message("NO SAVE KEPT",
                     "The header marks a battery, but this board has no memory to keep: no save is kept.");
  present();
  present();
  const ImGuiWindow* box = ImGui::FindWindowByName("##halden-runtime-ui-toast");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(drew(drawn_text(), "no save is kept.")) << drawn_text();
  EXPECT_LE(box->Size.x * box->Size.y, 0.5f * float(width * height)) << box->Size.x << "x" << box->Size.y;
}

}  // namespace
