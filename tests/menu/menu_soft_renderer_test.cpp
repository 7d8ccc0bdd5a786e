// The software menu renderer: golden pixels worked out by hand from the
// layout, the NES palettes and the 5 x 7 glyph patterns, at scale 1 and 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/menu_model.h"
#include "frontend/menu_schema.h"
#include "frontend/menu_soft_renderer.h"
#include "tests/menu/menu_fake_host.h"

namespace {

constexpr uint32_t kGrey = 0xFF808080u;

// NES palette row and message colours (x 255, truncated).
constexpr uint32_t kLine = 0xFF33373C, kHighlight = 0xFF2C2F36, kAccent = 0xFFE43127, kMuted = 0xFF898E95,
                   kText = 0xFFEBEBED;
constexpr uint32_t kMsgAccent = 0xFFE43127, kMsgText = 0xFFEBEBED;

// Glyph patterns copied from the font's definition.
constexpr uint64_t kGlyphM = 0x4631AD771, kGlyphA = 0x4631FC62E, kGlyph9 = 0x38217C62E, kGlyphGt = 0x208208888,
                   kGlyphQuestion = 0x100420A2E, kGlyphS = 0x78217420F, kGlyphD = 0x7A318C63E;

struct Buffer {
  int w, h;
  std::vector<uint32_t> px;
  Buffer(int width, int height) : w(width), h(height), px(size_t(width) * height, kGrey) {}
  uint32_t at(int x, int y) const { return px[size_t(y) * w + x]; }
};

// The glyph pattern found at (x, y): bit set where the pixel has the colour.
uint64_t glyph_at(const Buffer& b, int x, int y, int scale, uint32_t colour) {
  uint64_t bits = 0;
  for (int row = 0; row < 7; ++row)
    for (int col = 0; col < 5; ++col)
      for (int dy = 0; dy < scale; ++dy)
        for (int dx = 0; dx < scale; ++dx)
          if (b.at(x + col * scale + dx, y + row * scale + dy) == colour) bits |= uint64_t{1} << (5 * row + 4 - col);
  return bits;
}

struct Menu {
  FakeMenuHost host;
  std::vector<CycMenuItem> items;
  std::vector<std::string> labels;
  CycMenuModel* m = nullptr;
  ~Menu() { menu_destroy(m); }
  void build(const char* title, const char* subtitle) {
    CycMenuSchema s{};
    s.title = title;
    s.subtitle = subtitle;
    s.console_id = "nes";
    s.callbacks = host.callbacks();
    s.extra_items = items.data();
    s.extra_count = items.size();
    m = menu_build_schema(&s);
  }
};

TEST(MenuSoftRenderer, RefusesBadBuffersAndDrawsNothingClosed) {
  Menu menu;
  menu.items = {make_item("a", "A", CYC_MENU_TOGGLE)};
  menu.build(nullptr, nullptr);
  Buffer b(64, 64);
  menu_open(menu.m);
  menu_render(menu.m, b.px.data(), 64, 64, 4 * 64 - 4);  // stride too small
  menu_render(menu.m, b.px.data(), 0, 64, 256);
  menu_render(menu.m, b.px.data(), 64, 0, 256);
  menu_render(menu.m, nullptr, 64, 64, 256);
  menu_render(nullptr, b.px.data(), 64, 64, 256);
  menu_close(menu.m);
  menu_render(menu.m, b.px.data(), 64, 64, 256);
  for (uint32_t p : b.px) ASSERT_EQ(p, kGrey);
}

TEST(MenuSoftRenderer, ClosedMenuDrawsOnlyTheMessageBox) {
  Menu menu;
  menu.items = {make_item("a", "A", CYC_MENU_TOGGLE)};
  menu.build(nullptr, nullptr);
  menu_set_message(menu.m, "DISK", "A\n\nS\n");  // three body lines: the trailing break adds none
  Buffer b(256, 224);
  menu_render(menu.m, b.px.data(), 256, 224, 256 * 4);
  // Box: longest line "DISK" 24 + 8 wide, centred; 4 lines x 9 + 6 high, from y 4.
  const int bx = (256 - 32) / 2, bh = 4 * 9 + 6;
  EXPECT_EQ(b.at(bx, 4), kMsgAccent);  // outline, thickness 1
  EXPECT_EQ(b.at(bx + 31, 4 + bh - 1), kMsgAccent);
  EXPECT_EQ(b.at(bx - 1, 10), kGrey);
  EXPECT_EQ(b.at(bx + 32, 10), kGrey);
  EXPECT_EQ(b.at(128, 4 + bh), kGrey);
  // Fill: box colour 24, 27, 30 at alpha 230 over grey 128.
  EXPECT_EQ(b.at(bx + 1, 5), 0xFF000000u | 34u << 16 | 36u << 8 | 39u);
  EXPECT_EQ(glyph_at(b, bx + 4, 8, 1, kMsgAccent), kGlyphD);     // the title line
  EXPECT_EQ(glyph_at(b, bx + 4, 17, 1, kMsgText), kGlyphA);      // body line 1
  EXPECT_EQ(glyph_at(b, bx + 4, 35, 1, kMsgText), kGlyphS);      // line 3 after the empty line
  // Nothing of the menu itself: the corner keeps its colour.
  EXPECT_EQ(b.at(0, 0), kGrey);
  EXPECT_EQ(b.at(0, 223), kGrey);
}

TEST(MenuSoftRenderer, OpenMenuGoldenPixelsAtScaleOne) {
  Menu menu;
  menu.items = {make_item("a.t", "Audio", CYC_MENU_TOGGLE), make_item("s.t", "System", CYC_MENU_TOGGLE)};
  menu.items[0].description = "HELP";
  menu.build("Menu", "NES");
  menu_open(menu.m);
  Buffer b(256, 224);
  menu_render(menu.m, b.px.data(), 256, 224, 256 * 4);

  // Game dimmed with alpha 130 at the starting dim: 125 x 128 / 255 = 62.
  EXPECT_EQ(b.at(0, 0), 0xFF3E3E3Eu);
  EXPECT_EQ(b.at(255, 223), 0xFF3E3E3Eu);
  // Panel 244 wide from x 6, y 6 to 218, outlined in the accent.
  EXPECT_EQ(b.at(5, 100), 0xFF3E3E3Eu);
  EXPECT_EQ(b.at(6, 6), kAccent);
  EXPECT_EQ(b.at(249, 217), kAccent);
  EXPECT_EQ(b.at(250, 100), 0xFF3E3E3Eu);
  // Panel colour 24, 27, 30 at alpha 238 over the dimmed 62.
  EXPECT_EQ(b.at(8, 8), 0xFF000000u | 26u << 16 | 29u << 8 | 32u);
  // Title at (14, 14), subtitle right-aligned to x 242: "NES" is 18 wide.
  EXPECT_EQ(glyph_at(b, 14, 14, 1, kAccent), kGlyphM);
  EXPECT_EQ(glyph_at(b, 242 - 18 + 6, 14, 1, kMuted), 0x7E10F421Fu);  // its "E"
  EXPECT_EQ(glyph_at(b, 242 - 18 + 12, 14, 1, kMuted), kGlyphS);
  // Separator, highlight of the first section, its name and ">".
  EXPECT_EQ(b.at(14, 30), kLine);
  EXPECT_EQ(b.at(241, 30), kLine);
  EXPECT_EQ(b.at(10, 35), kHighlight);
  EXPECT_EQ(b.at(245, 49), kHighlight);
  EXPECT_EQ(glyph_at(b, 14, 38, 1, kText), kGlyphA);
  EXPECT_EQ(glyph_at(b, 237, 38, 1, kAccent), kGlyphGt);
  EXPECT_EQ(glyph_at(b, 14, 53, 1, kMuted), kGlyphS);  // the other section, muted
  EXPECT_EQ(glyph_at(b, 237, 53, 1, kMuted), kGlyphGt);
  // Help line on the section list.
  EXPECT_EQ(b.at(14, 186), kLine);
  EXPECT_EQ(glyph_at(b, 14, 193, 1, kMuted), 0x3A318C631u);  // "U" of "UP/DOWN"

  // Inside a section: the item's description is the help line, the value right-aligned.
  menu_input(menu.m, CYC_MENU_INPUT_ACCEPT, 1, 0);
  menu_show_toast(menu.m, "OK");
  Buffer c(256, 224);
  menu_render(menu.m, c.px.data(), 256, 224, 256 * 4);
  EXPECT_EQ(glyph_at(c, 14, 193, 1, kMuted), 0x4631FC631u);  // "H" of "HELP"
  EXPECT_EQ(glyph_at(c, 242 - 18, 38, 1, kAccent), 0x3A318C62Eu);  // "O" of the value "Off"
  EXPECT_EQ(glyph_at(c, 242 - 12, 206, 1, kAccent), 0x3A318C62Eu);  // the toast "OK"
}

// Every length but the message box's outline (max(1, s / 2): 1 at both scales).
TEST(MenuSoftRenderer, ScaleTwoDoublesEveryLength) {
  for (bool in_section : {false, true}) {
    Menu menu;
    menu.items = {make_item("a.t", "Audio", CYC_MENU_TOGGLE), make_item("a.r", "Audio", CYC_MENU_RANGE, 0, 9),
                  make_item("s.t", "System/Deep", CYC_MENU_TOGGLE)};
    menu.build("A Long Menu Title", "With a subtitle that needs a second line");
    menu_open(menu.m);
    if (in_section) {
      menu_input(menu.m, CYC_MENU_INPUT_DOWN, 1, 0);
      menu_input(menu.m, CYC_MENU_INPUT_ACCEPT, 1, 0);
      menu_input(menu.m, CYC_MENU_INPUT_ACCEPT, 1, 0);  // into System/Deep: breadcrumb heading
    }
    Buffer small(256, 224), big(512, 448);
    for (size_t i = 0; i < small.px.size(); ++i) small.px[i] = 0xFF000000u | uint32_t(i * 2654435761u) >> 8;
    for (int y = 0; y < 448; ++y)
      for (int x = 0; x < 512; ++x) big.px[size_t(y) * 512 + x] = small.at(x / 2, y / 2);
    menu_show_toast(menu.m, "Toast");
    menu_render(menu.m, small.px.data(), 256, 224, 256 * 4);
    menu_show_toast(menu.m, "Toast");
    menu_render(menu.m, big.px.data(), 512, 448, 512 * 4);
    int mismatches = 0;
    for (int y = 0; y < 448; ++y)
      for (int x = 0; x < 512; ++x) mismatches += big.at(x, y) != small.at(x / 2, y / 2);
    EXPECT_EQ(mismatches, 0) << "in_section " << in_section;
  }
}

TEST(MenuSoftRenderer, HeightBelow224DrawsAtScaleOne) {
  Menu menu;
  menu.items = {make_item("a.t", "Audio", CYC_MENU_TOGGLE)};
  menu.build("Menu", nullptr);
  menu_open(menu.m);
  Buffer b(256, 223);
  menu_render(menu.m, b.px.data(), 256, 223, 256 * 4);
  EXPECT_EQ(glyph_at(b, 14, 14, 1, kAccent), kGlyphM);
  EXPECT_EQ(b.at(100, 223 - 7), kAccent);  // bottom outline of a 211-high panel
  EXPECT_EQ(b.at(14, 223 - 38), kLine);
}

TEST(MenuSoftRenderer, ListScrollsToKeepTheSelectionOnTheLastVisibleRow) {
  static const char kNames[] = "0123456789ABCDEFGHIJKLMNOPQRST";
  Menu menu;
  menu.labels.resize(30);
  for (int i = 0; i < 30; ++i) {
    menu.labels[i] = std::string(1, kNames[i]);
    menu.items.push_back(make_item("x", "List", CYC_MENU_ACTION));
    menu.items.back().label = menu.labels[i].c_str();
  }
  menu.build("Menu", nullptr);
  menu_open(menu.m);
  menu_input(menu.m, CYC_MENU_INPUT_ACCEPT, 1, 0);
  menu.m->cursor = 20;
  const int h = 260;  // room for (260 - 34 - 38) / 15 = 12 rows
  Buffer b(256, h);
  menu_render(menu.m, b.px.data(), 256, h, 256 * 4);
  EXPECT_EQ(glyph_at(b, 14, 38, 1, kMuted), kGlyph9);  // rows 9...
  EXPECT_EQ(glyph_at(b, 14, 38 + 11 * 15, 1, kText), 0x4654C5251u);  // ...to 20 ("K"), selected
  EXPECT_EQ(b.at(10, 38 + 11 * 15 - 3), kHighlight);
  EXPECT_NE(b.at(10, 38 + 12 * 15 - 3), kHighlight);
  EXPECT_EQ(glyph_at(b, 14, 38 + 12 * 15, 1, kMuted), 0u);  // no 13th row ("L")
}

TEST(MenuSoftRenderer, CharactersWithoutGlyphs) {
  Menu menu;
  menu.items = {make_item("a", "A", CYC_MENU_ACTION), make_item("b", "A", CYC_MENU_ACTION)};
  menu.items[0].label = "\xC3\xA9M";  // bytes above 127 draw nothing and take no room
  menu.items[1].label = "~";
  menu.build("Menu", nullptr);
  menu_open(menu.m);
  menu_input(menu.m, CYC_MENU_INPUT_ACCEPT, 1, 0);
  Buffer b(256, 224);
  menu_render(menu.m, b.px.data(), 256, 224, 256 * 4);
  EXPECT_EQ(glyph_at(b, 14, 38, 1, kText), kGlyphM);
  EXPECT_EQ(glyph_at(b, 14, 53, 1, kMuted), kGlyphQuestion);
}

TEST(MenuSoftRenderer, ToastCountsDownOnlyWhileDrawnOpen) {
  Menu menu;
  menu.items = {make_item("a", "A", CYC_MENU_TOGGLE)};
  menu.build("Menu", nullptr);
  menu_show_toast(menu.m, "Saved it");
  Buffer b(256, 224);
  for (int i = 0; i < 10; ++i) menu_render(menu.m, b.px.data(), 256, 224, 256 * 4);
  EXPECT_EQ(menu.m->toast_frames, 180u);  // closed: no countdown
  menu_open(menu.m);
  for (int i = 0; i < 179; ++i) menu_render(menu.m, b.px.data(), 256, 224, 256 * 4);
  EXPECT_EQ(menu.m->toast_frames, 1u);
  const int toast_x = 242 - 8 * 6;
  EXPECT_EQ(glyph_at(b, toast_x, 206, 1, kAccent), kGlyphS);
  menu_render(menu.m, b.px.data(), 256, 224, 256 * 4);
  EXPECT_EQ(menu.m->toast_frames, 0u);
  std::fill(b.px.begin(), b.px.end(), kGrey);
  menu_render(menu.m, b.px.data(), 256, 224, 256 * 4);
  EXPECT_EQ(glyph_at(b, toast_x, 206, 1, kAccent), 0u);
  EXPECT_TRUE(menu_is_open(menu.m));
}

}  // namespace

#include "frontend/menu_palette.h"

namespace {

TEST(MenuPalette, ConsoleIdsPickTheirRow) {
  struct Case {
    const char* id;
    uint32_t accent;
  } cases[] = {
      {"ps2", 0x2D7CFF}, {"gba", 0x766CF0}, {"GBc", 0x9A5CFF}, {"gbx", 0x9A5CFF}, {"ge", 0x16A1E6},
      {"nds", 0x5392EC}, {"N64", 0x3473DF}, {"NESX", 0xE43127}, {"ne", 0x9A5CFF}, {nullptr, 0x9A5CFF},
  };
  for (const Case& c : cases) EXPECT_EQ(menu_palette_for(c.id).accent, c.accent) << (c.id ? c.id : "(null)");
  EXPECT_EQ(menu_palette_for("gb").line, 0x2D381Fu);
  EXPECT_EQ(menu_palette_for("gbc").line, 0x3B2943u);
  EXPECT_EQ(menu_palette_for("nes").accent, 0xE43127u);
  EXPECT_EQ(menu_palette_for(nullptr).panel, 0x131A28u);
  const CycMenuMessagePalette ps = menu_message_palette_for("ps");
  EXPECT_EQ(ps.accent, 0x2D7CFFu);  // 0.18, 0.49, 1.0 x 255, truncated: 45, 124, 255
  EXPECT_EQ(ps.box, 0x121725u);     // 18, 23, 37
}

}  // namespace
