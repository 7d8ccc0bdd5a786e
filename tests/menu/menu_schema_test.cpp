// The schema builder: catalogue order, item records, defaults and the
// confirmation texts of the two confirmed actions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/menu_model.h"
#include "frontend/menu_schema.h"
#include "tests/menu/menu_fake_host.h"

namespace {

// Owns a model returned by menu_build_schema and passes it to menu_destroy when the scope ends, so
// a test that stops at a failed ASSERT still releases it. The raw pointer m stays public for the
// helpers that take a plain model.
struct MenuPtr {
  CycMenuModel* m;
  explicit MenuPtr(CycMenuModel* menu) : m(menu) {}
  ~MenuPtr() { menu_destroy(m); }
  CycMenuModel* operator->() const { return m; }
};

// Lists item ids in model order. A null id becomes an empty string, so such an item still holds
// its place in the comparison instead of reaching the std::string constructor as null.
std::vector<std::string> ids(const CycMenuModel* m) {
  std::vector<std::string> out;
  for (uint64_t i = 0; i < m->config.item_count; ++i) out.push_back(m->config.items[i].id ? m->config.items[i].id : "");
  return out;
}

// The schema is value-initialised before the mask is set, so extras, range maxima, view mode mask
// and labels, and callbacks all start at zero or null.
CycMenuSchema schema_with(uint64_t features) {
  CycMenuSchema s{};
  s.features = features;
  return s;
}

// Single-bit feature mask; b must lie in 0..63. For example, bit(12) is 0x1000.
constexpr uint64_t bit(int b) { return uint64_t{1} << b; }

// Linear search that returns null when no id matches. It builds a std::string from each id it
// passes, so every id before the match must be non-null.
const CycMenuItem* find_item(const CycMenuModel* m, const char* id) {
  for (uint64_t i = 0; i < m->config.item_count; ++i)
    if (std::string(m->config.items[i].id) == id) return &m->config.items[i];
  return nullptr;
}

// No model is built when there is nothing to show, whether the schema pointer is null or neither
// features nor extra items give an item.
TEST(MenuSchema, NoFeaturesAndNoExtraItemsMakeNoMenu) {
  EXPECT_EQ(menu_build_schema(nullptr), nullptr);
  CycMenuSchema s = schema_with(0);
  EXPECT_EQ(menu_build_schema(&s), nullptr);
  s.extra_count = 3;  // a count without items fills nothing
  EXPECT_EQ(menu_build_schema(&s), nullptr);
}

// Masks are written in scrambled bit order, and the expected ids show the catalogue's fixed order.
// For example, bits 4, 16 and 7 put integer_scale first and resolution_scale last.
TEST(MenuSchema, CatalogueOrderIsNotBitOrder) {
  struct Case {
    uint64_t features;
    std::vector<std::string> ids;
  } cases[] = {
      {bit(4) | bit(16) | bit(7), {"graphics.integer_scale", "graphics.fmv_filter", "graphics.resolution_scale"}},
      {bit(19), {"display.menu_dim", "display.menu_opacity"}},
      {bit(18) | bit(21) | bit(12) | bit(0), {"display.fullscreen", "system.resume", "system.state_slot", "system.quit"}},
      // The runtime menu's features (bits 0, 1, 4, 5, 10, 11, 12, plus 2 for the view mode).
      {0x1C37,
       {"display.fullscreen", "display.window_scale", "display.view_mode", "graphics.integer_scale",
        "graphics.linear_filter", "audio.enabled", "audio.volume", "system.resume"}},
      // Bits 22 to 63 add nothing.
      {bit(22) | bit(63) | bit(10), {"audio.enabled"}},
  };
  // Each case builds a fresh model. On failure, std::hex prints the case's mask, for example 1c37
  // for the runtime menu.
  for (const Case& c : cases) {
    CycMenuSchema s = schema_with(c.features);
    MenuPtr m(menu_build_schema(&s));
    ASSERT_NE(m.m, nullptr);
    EXPECT_EQ(ids(m.m), c.ids) << std::hex << c.features;
  }
}

// One mask covering a choice, a toggle, two ranges and an action checks the fields each item type
// gets. Plain-label choices have no option_values, toggles span 0 to 1 in steps of 1, and actions
// have zero bounds and no options.
TEST(MenuSchema, CatalogueItemRecords) {
  CycMenuSchema s = schema_with(bit(0) | bit(1) | bit(3) | bit(6) | bit(11) | bit(12) | bit(19) | bit(21));
  MenuPtr m(menu_build_schema(&s));
  ASSERT_NE(m.m, nullptr);
  const CycMenuItem* fs = find_item(m.m, "display.fullscreen");
  EXPECT_STREQ(fs->section, "Display");
  EXPECT_STREQ(fs->label, "Fullscreen");
  EXPECT_STREQ(fs->description, "Choose windowed or fullscreen output.");
  EXPECT_EQ(fs->type, CYC_MENU_CHOICE);
  ASSERT_EQ(fs->option_count, 3u);
  EXPECT_STREQ(fs->options[1], "Borderless");
  EXPECT_EQ(fs->option_values, nullptr);

  const CycMenuItem* hud = find_item(m.m, "display.widescreen_hud");
  EXPECT_EQ(hud->type, CYC_MENU_TOGGLE);
  EXPECT_EQ(hud->min, 0);
  EXPECT_EQ(hud->max, 1);
  EXPECT_EQ(hud->step, 1);

  const CycMenuItem* volume = find_item(m.m, "audio.volume");
  EXPECT_EQ(volume->type, CYC_MENU_RANGE);
  EXPECT_EQ(volume->max, 100);
  EXPECT_EQ(volume->step, 5);
  // Menu opacity steps by 10, while volume steps by 5.
  EXPECT_EQ(find_item(m.m, "display.menu_opacity")->step, 10);

  const CycMenuItem* resume = find_item(m.m, "system.resume");
  EXPECT_EQ(resume->type, CYC_MENU_ACTION);
  EXPECT_EQ(resume->min | resume->max | resume->step, 0);
  EXPECT_EQ(resume->options, nullptr);
  EXPECT_TRUE(m->confirm_texts.empty());  // neither confirmed action is on
}

// Both zero and negative maxima fall back to the defaults 8, 8 and 10. A positive value is kept as
// given, even one above the default such as 12 for state slots.
TEST(MenuSchema, RangeMaximaDefaultBelowOne) {
  for (int32_t given : {0, -3}) {
    CycMenuSchema s = schema_with(bit(1) | bit(7) | bit(21));
    s.window_scale_max = s.resolution_scale_max = s.state_slot_max = given;
    MenuPtr m(menu_build_schema(&s));
    EXPECT_EQ(find_item(m.m, "display.window_scale")->max, 8);
    EXPECT_EQ(find_item(m.m, "graphics.resolution_scale")->max, 8);
    EXPECT_EQ(find_item(m.m, "system.state_slot")->max, 10);
  }
  CycMenuSchema s = schema_with(bit(1) | bit(7) | bit(21));
  s.window_scale_max = 4;
  s.resolution_scale_max = 3;
  s.state_slot_max = 12;
  MenuPtr m(menu_build_schema(&s));
  EXPECT_EQ(find_item(m.m, "display.window_scale")->max, 4);
  EXPECT_EQ(find_item(m.m, "graphics.resolution_scale")->max, 3);
  EXPECT_EQ(find_item(m.m, "system.state_slot")->max, 12);
}

// Native (value 0) is always present. Mask bit 1 adds value 1 and bit 2 adds value 2, while bit 0
// adds nothing, so mask 6 gives three options and mask 1 gives one. The max stays 2 whatever the
// mask.
TEST(MenuSchema, ViewModeOptionsFollowTheMask) {
  struct Case {
    uint32_t mask;
    std::vector<std::string> labels;
    std::vector<int32_t> values;
  } cases[] = {
      {0, {"Native"}, {0}},
      {1, {"Native"}, {0}},
      {2, {"Native", "16:9 fixed"}, {0, 1}},
      {4, {"Native", "Adaptive"}, {0, 2}},
      {6, {"Native", "16:9 fixed", "Adaptive"}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    CycMenuSchema s = schema_with(bit(2));
    s.view_mode_mask = c.mask;
    MenuPtr m(menu_build_schema(&s));
    const CycMenuItem* vm = find_item(m.m, "display.view_mode");
    ASSERT_EQ(vm->option_count, c.labels.size()) << c.mask;
    EXPECT_EQ(vm->max, 2);
    for (size_t i = 0; i < c.labels.size(); ++i) {
      EXPECT_EQ(vm->options[i], c.labels[i]);
      EXPECT_EQ(vm->option_values[i], c.values[i]);
    }
  }
  // A non-null entry in view_mode_labels replaces the label of that one value. Index 2 becomes
  // "Live" while index 1 keeps its default.
  CycMenuSchema s = schema_with(bit(2));
  s.view_mode_mask = 6;
  s.view_mode_labels[2] = "Live";
  MenuPtr m(menu_build_schema(&s));
  EXPECT_STREQ(find_item(m.m, "display.view_mode")->options[2], "Live");
  EXPECT_STREQ(find_item(m.m, "display.view_mode")->options[1], "16:9 fixed");
}

// With mask 4 only values 0 and 2 exist, so RIGHT from 0 lands on 2 and RIGHT again wraps to 0,
// never stopping at 1. The fake host records each value the menu reports.
TEST(MenuSchema, ViewModeStepsBetweenExistingValuesOnly) {
  FakeMenuHost host;
  CycMenuSchema s = schema_with(bit(2));
  s.view_mode_mask = 4;
  s.callbacks = host.callbacks();
  MenuPtr m(menu_build_schema(&s));
  menu_open(m.m);
  menu_input(m.m, CYC_MENU_INPUT_ACCEPT, 1, 0);  // into Display
  menu_input(m.m, CYC_MENU_INPUT_RIGHT, 1, 0);
  EXPECT_EQ(host.values["display.view_mode"], 2);
  menu_input(m.m, CYC_MENU_INPUT_RIGHT, 1, 0);
  EXPECT_EQ(host.values["display.view_mode"], 0);
  menu_input(m.m, CYC_MENU_INPUT_LEFT, 1, 0);
  EXPECT_EQ(host.values["display.view_mode"], 2);
  // menu_value_text gives the option's label for the current value rather than the number.
  char text[96];
  menu_value_text(m.m, find_item(m.m, "display.view_mode"), text);
  EXPECT_STREQ(text, "Adaptive");
}

// confirm_texts holds one entry per item, and it is non-null only for the launcher return (bit 17)
// and quit (bit 18) items. Bit 12 adds system.resume as an item that must stay null.
TEST(MenuSchema, ConfirmationTextsOnlyForTheConfirmedActions) {
  struct Case {
    uint64_t features;
    const char* launcher;
    const char* quit;
  } cases[] = {
      {bit(17) | bit(12), "Press again for the launcher", nullptr},
      {bit(18) | bit(12), nullptr, "Press again to quit"},
      {bit(17) | bit(18), "Press again for the launcher", "Press again to quit"},
  };
  for (const Case& c : cases) {
    CycMenuSchema s = schema_with(c.features);
    MenuPtr m(menu_build_schema(&s));
    ASSERT_EQ(m->confirm_texts.size(), m->config.item_count);
    for (uint64_t i = 0; i < m->config.item_count; ++i) {
      const std::string id = m->config.items[i].id;
      const char* want = id == "system.return_to_launcher" ? c.launcher : id == "system.quit" ? c.quit : nullptr;
      if (want)
        EXPECT_STREQ(m->confirm_texts[i], want) << id;
      else
        EXPECT_EQ(m->confirm_texts[i], nullptr) << id;
    }
  }
}

// Extras follow the catalogue items in their given order. Items whose section path is malformed
// still count in ids but open no section of their own. Null and empty paths land in "Settings", so
// the three sections are Audio, Picture and Settings, and Settings holds game.b and game.c.
TEST(MenuSchema, ExtraItemsFollowTheCatalogueInOrderAndBadPathsNeverShow) {
  CycMenuItem extras[] = {
      make_item("game.a", "Picture", CYC_MENU_TOGGLE),     make_item("game.bad1", "/Picture", CYC_MENU_TOGGLE),
      make_item("game.bad2", "Picture/", CYC_MENU_TOGGLE), make_item("game.bad3", "Pic//ture", CYC_MENU_TOGGLE),
      make_item("game.b", nullptr, CYC_MENU_TOGGLE),       make_item("game.c", "", CYC_MENU_TOGGLE),
  };
  CycMenuSchema s = schema_with(bit(10));
  s.extra_items = extras;
  s.extra_count = 6;
  MenuPtr m(menu_build_schema(&s));
  EXPECT_EQ(ids(m.m), (std::vector<std::string>{"audio.enabled", "game.a", "game.bad1", "game.bad2", "game.bad3",
                                                "game.b", "game.c"}));
  ASSERT_EQ(menu_section_count(m.m), 3u);
  EXPECT_STREQ(menu_section_name(m.m, 0), "Audio");
  EXPECT_STREQ(menu_section_name(m.m, 1), "Picture");
  EXPECT_STREQ(menu_section_name(m.m, 2), "Settings");  // null and empty paths
  menu_open_section(m.m, 1);
  ASSERT_EQ(menu_row_count(m.m), 1u);
  EXPECT_STREQ(menu_row(m.m, 0, nullptr, 0)->id, "game.a");
  menu_open_section(m.m, 2);
  EXPECT_EQ(menu_row_count(m.m), 2u);

  // Only extra items: the menu holds just those.
  CycMenuSchema only = schema_with(0);
  // With extra_count 1, only the first extra is read, even though the array holds six.
  only.extra_items = extras;
  only.extra_count = 1;
  MenuPtr m2(menu_build_schema(&only));
  EXPECT_EQ(ids(m2.m), std::vector<std::string>{"game.a"});
}

// A valid path is non-empty, has no leading or trailing slash and no empty segment between
// slashes. Any depth of segments is allowed.
TEST(MenuSchema, PathValidity) {
  EXPECT_TRUE(menu_section_path_valid("Mods"));
  EXPECT_TRUE(menu_section_path_valid("Mods/Graphics/Deep"));
  for (const char* bad : {"", "/Mods", "Mods/", "Mods//Graphics", "/"}) EXPECT_FALSE(menu_section_path_valid(bad)) << bad;
}

}  // namespace
