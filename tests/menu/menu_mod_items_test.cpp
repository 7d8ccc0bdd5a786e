// Mod settings in the runtime menu, over a test double of a host's mod
// provider (this program ships none): the rows a provider's features and
// options give, their values, a change committed or refused, and when an
// option row can be changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/menu_items.h"
#include "launcher/model/mod_provider.h"
#include "tests/menu/ui_fixture.h"

namespace {

// Shared state that every callback in fake_provider reads and changes; the callbacks are
// capture-free lambdas that ignore their context pointer, so this global is their only way to
// reach the test's data.
struct FakeMods {
  struct Option {
    std::string key, label, description, value;
    // In the first test, 0 gives a toggle row read from "true"/"false", 1 a choice row, 2 a range
    // row, and 7 no row at all.
    int type;
    // Non-zero makes the option's row report disabled even while its feature is on.
    int read_only = 0;
    std::vector<std::pair<std::string, std::string>> choices;
  };
  struct Feature {
    std::string id, title, note;
    // A feature with restricted set and enabled at 0 gets no row.
    int enabled, restricted;
    std::vector<Option> options;
  };
  std::vector<Feature> features;
  bool commit_ok = true;
  std::string error;
  // Log of set, enable and commit calls in the order they arrive, so a test can check that each
  // change is followed by a commit.
  std::vector<std::string> calls;
  // Counts calls to the host's reset_history hook; only successful changes should add to it.
  int resets = 0;
};
FakeMods g_mods;

HaldenLauncherCModProvider fake_provider() {
  HaldenLauncherCModProvider p{};
  p.feature_count = [](void*) { return int(g_mods.features.size()); };
  // Returns 0 for an index outside the feature list; snprintf cuts each string to its field's size
  // and always ends it with a terminator.
  p.get_feature = [](void*, int i, HaldenLauncherCModFeature* out) {
    if (i < 0 || i >= int(g_mods.features.size())) return 0;
    const auto& f = g_mods.features[size_t(i)];
    std::snprintf(out->id, sizeof out->id, "%s", f.id.c_str());
    std::snprintf(out->package_id, sizeof out->package_id, "pkg");
    std::snprintf(out->title, sizeof out->title, "%s", f.title.c_str());
    std::snprintf(out->description, sizeof out->description, "%s", f.note.c_str());
    out->enabled = f.enabled;
    out->restricted = f.restricted;
    return 1;
  };
  // Finds the feature by id on every call, so once a feature is removed from g_mods, its options
  // can no longer be read. The range limits are fixed at 1..9 with step 0, which the menu is
  // expected to show as step 1.
  p.get_feature_option = [](void*, const char*, const char* feature, int i, HaldenLauncherCModOption* out) {
    for (const auto& f : g_mods.features) {
      if (f.id != feature) continue;
      if (i < 0 || i >= int(f.options.size())) return 0;
      const auto& o = f.options[size_t(i)];
      std::snprintf(out->key, sizeof out->key, "%s", o.key.c_str());
      std::snprintf(out->label, sizeof out->label, "%s", o.label.c_str());
      std::snprintf(out->description, sizeof out->description, "%s", o.description.c_str());
      std::snprintf(out->value, sizeof out->value, "%s", o.value.c_str());
      out->type = o.type;
      out->min = 1;
      out->max = 9;
      out->step = 0;
      out->read_only = o.read_only;
      return 1;
    }
    return 0;
  };
  p.get_feature_option_choice = [](void*, const char*, const char* feature, const char* key, int i,
                                   HaldenLauncherCModChoice* out) {
    // Returns 0 when the feature or key does not match, or when the index is past the option's
    // choice list.
    for (const auto& f : g_mods.features)
      for (const auto& o : f.options)
        if (f.id == feature && o.key == key && i >= 0 && i < int(o.choices.size())) {
          std::snprintf(out->value, sizeof out->value, "%s", o.choices[size_t(i)].first.c_str());
          std::snprintf(out->label, sizeof out->label, "%s", o.choices[size_t(i)].second.c_str());
          return 1;
        }
    return 0;
  };
  // The call is logged before the search and reports success even when no feature has that id.
  p.set_feature_enabled = [](void*, const char*, const char* feature, int on) {
    g_mods.calls.push_back(std::string("enable ") + feature + "=" + std::to_string(on));
    for (auto& f : g_mods.features)
      if (f.id == feature) f.enabled = on;
    return 1;
  };
  p.set_feature_option = [](void*, const char*, const char* feature, const char* key, const char* value) {
    g_mods.calls.push_back(std::string("set ") + feature + "." + key + "=" + value);
    for (auto& f : g_mods.features)
      for (auto& o : f.options)
        if (f.id == feature && o.key == key) o.value = value;
    return 1;
  };
  // Logs the game path it was given; success depends only on commit_ok, which lets a test force
  // the refused-commit path.
  p.commit = [](void*, const char* game) {
    g_mods.calls.push_back(std::string("commit ") + game);
    return g_mods.commit_ok ? 1 : 0;
  };
  // The menu reads this text after a refused commit; an empty string leads to the menu's fallback
  // message.
  p.last_error = [](void*) { return g_mods.error.c_str(); };
  return p;
}

class ModItems : public UiFixture {
 protected:
  // Each fixture instance holds its own provider, and the host refers to it by address, so it
  // stays valid for the whole test.
  HaldenLauncherCModProvider provider = fake_provider();
  void start_with_mods() {
    CycMenuHost host = make_ui_host();
    host.mods = &provider;
    // The path passed to every commit, checked in the recorded calls.
    host.game_path = "/games/game.nes";
    host.reset_history = [] { ++g_mods.resets; };
    ASSERT_TRUE(cyc_ui_init(window, renderer, &host));
  }
  // Returns the first menu item whose label matches, or nullptr; items with a null label are
  // skipped.
  const CycMenuItem* row(const char* label) {
    CycMenuModel* m = cyc_ui_menu();
    for (uint64_t i = 0; i < m->config.item_count; ++i)
      if (m->config.items[i].label && std::string(m->config.items[i].label) == label) return &m->config.items[i];
    return nullptr;
  }
};

}  // namespace

TEST_F(ModItems, FeaturesAndOptionsBecomeRowsWithTheirValuesAndRules) {
  // g_mods outlives each test, so it is reset before any new data is put in.
  g_mods = FakeMods{};
  // Fields in order: id, title, note, enabled, restricted, options; each option is key, label,
  // description, value, type, read_only, choices.
  g_mods.features = {
      {"hud", "Big HUD", "A larger status bar.", 1, 0,
       {{"size", "Size", "How big", "2", 1, 0, {{"1", "Small"}, {"2", "Medium"}, {"3", ""}}},
        {"glow", "Glow", "", "true", 0, 0, {}},
        {"speed", "Speed", "Frames per step", "4", 2, 0, {}},
        {"empty", "Empty choice", "", "", 1, 0, {}},
        {"text", "Some text", "", "x", 7, 0, {}},
        {"locked", "Locked", "", "false", 0, 1, {}}}},
      {"secret", "Secret", "Hidden unless on.", 0, 1, {}},
      {"music", "New music", "", 0, 0, {{"loud", "Loud", "", "0", 0, 0, {}}}},
  };
  start_with_mods();
  ASSERT_NE(row("Big HUD"), nullptr);
  EXPECT_EQ(row("Secret"), nullptr) << "a restricted feature that is off is left out";
  EXPECT_EQ(row("Empty choice"), nullptr) << "a choice with no choices is dropped";
  EXPECT_EQ(row("Some text"), nullptr) << "other option types have no row";
  const CycMenuItem* size = row("Size");
  ASSERT_NE(size, nullptr);
  EXPECT_STREQ(size->section, "Mods");
  EXPECT_EQ(size->type, uint32_t(CYC_MENU_CHOICE));
  ASSERT_EQ(size->option_count, 3u);
  EXPECT_STREQ(size->options[2], "3") << "a choice without a label shows its value";
  EXPECT_STREQ(size->description, "Big HUD: How big");
  EXPECT_STREQ(row("Glow")->description, "Big HUD") << "an option without a description shows the feature's title";
  const CycMenuItem* speed = row("Speed");
  EXPECT_EQ(speed->type, uint32_t(CYC_MENU_RANGE));
  EXPECT_EQ(speed->min, 1);
  EXPECT_EQ(speed->max, 9);
  EXPECT_EQ(speed->step, 1) << "a step below 1 counts as 1";

  int32_t v = -1;
  EXPECT_EQ(cyc_ui_item_get(nullptr, row("Big HUD"), &v), 1);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(cyc_ui_item_get(nullptr, size, &v), 1);
  // The value "2" sits at position 1 among the choices "1", "2" and "3".
  EXPECT_EQ(v, 1) << "the position of the value among the choices";
  EXPECT_EQ(cyc_ui_item_get(nullptr, row("Glow"), &v), 1);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(cyc_ui_item_get(nullptr, speed, &v), 1);
  EXPECT_EQ(v, 4);
  // A number option's text is its decimal value whole, or unknown.
  for (const char* text : {"4x", "", "0x10", "2.5", " 4", "2147483648"}) {
    // Each text is refused and v keeps -1; "2147483648" is one past INT32_MAX.
    g_mods.features[0].options[2].value = text;
    v = -1;
    EXPECT_EQ(cyc_ui_item_get(nullptr, speed, &v), 0) << text;
    EXPECT_EQ(v, -1) << text;
  }
  // The lowest int32 value still parses.
  g_mods.features[0].options[2].value = "-2147483648";
  EXPECT_EQ(cyc_ui_item_get(nullptr, speed, &v), 1);
  EXPECT_EQ(v, INT32_MIN);
  g_mods.features[0].options[2].value = "4";

  // Enabled: options only while their feature is on and they are not read-only.
  EXPECT_EQ(cyc_ui_item_enabled(nullptr, size), 1);
  // Refused because read_only is 1, even though "hud" is on.
  EXPECT_EQ(cyc_ui_item_enabled(nullptr, row("Locked")), 0);
  EXPECT_EQ(cyc_ui_item_enabled(nullptr, row("Loud")), 0) << "its feature is off";
  EXPECT_EQ(cyc_ui_item_enabled(nullptr, row("New music")), 1);

  // A change is set, committed for the game file, and clears the rewind history.
  EXPECT_EQ(cyc_ui_item_set(nullptr, size, 2), 1);
  EXPECT_EQ(cyc_ui_item_set(nullptr, row("Glow"), 0), 1);
  EXPECT_EQ(cyc_ui_item_set(nullptr, speed, 7), 1);
  EXPECT_EQ(cyc_ui_item_set(nullptr, row("New music"), 1), 1);
  EXPECT_EQ(g_mods.calls, (std::vector<std::string>{"set hud.size=3", "commit /games/game.nes", "set hud.glow=false",
                                                    "commit /games/game.nes", "set hud.speed=7",
                                                    "commit /games/game.nes", "enable music=1",
                                                    "commit /games/game.nes"}));
  // One reset for each of the four committed changes.
  EXPECT_EQ(g_mods.resets, 4);
  EXPECT_STREQ(cyc_ui_menu()->toast, "Mod setting applied");
  // The menu reads the enabled state from the provider each time, so enabling "music" frees its
  // option.
  EXPECT_EQ(cyc_ui_item_enabled(nullptr, row("Loud")), 1) << "its feature is on now";
  // The choices take positions 0..2, so 3 is outside them.
  EXPECT_EQ(cyc_ui_item_set(nullptr, size, 3), 0) << "a choice position out of range is refused";

  // A refused commit shows the provider's error, or the fallback text.
  g_mods.commit_ok = false;
  g_mods.error = "The package is damaged";
  // With commit failing, the set returns 0 and the toast shows last_error.
  EXPECT_EQ(cyc_ui_item_set(nullptr, row("Glow"), 1), 0);
  EXPECT_STREQ(cyc_ui_menu()->toast, "The package is damaged");
  g_mods.error.clear();
  EXPECT_EQ(cyc_ui_item_set(nullptr, row("Glow"), 1), 0);
  EXPECT_STREQ(cyc_ui_menu()->toast, "The mod setting was not applied");
  // Refused commits leave the rewind history alone.
  EXPECT_EQ(g_mods.resets, 4);

  // A feature the provider no longer lists is unavailable.
  g_mods.features.erase(g_mods.features.begin());
  EXPECT_EQ(cyc_ui_item_get(nullptr, row("Big HUD"), &v), 0);
  EXPECT_EQ(cyc_ui_item_get(nullptr, row("Glow"), &v), 0);
}

TEST_F(ModItems, AtMostFortyEightRowsAndNoneWithoutAProvider) {
  g_mods = FakeMods{};
  // 30 features with one option each could give 60 rows. At the cap of 48, features 0..23 and
  // their options fill it exactly, so "Option 23" is present and "Feature 24" is not.
  for (int i = 0; i < 30; ++i)
    g_mods.features.push_back({"f" + std::to_string(i), "Feature " + std::to_string(i), "", 1, 0,
                               {{"k", "Option " + std::to_string(i), "", "true", 0, 0, {}}}});
  start_with_mods();
  int rows = 0;
  CycMenuModel* m = cyc_ui_menu();
  for (uint64_t i = 0; i < m->config.item_count; ++i)
    if (m->config.items[i].section && std::string(m->config.items[i].section) == "Mods") ++rows;
  EXPECT_EQ(rows, 48);
  EXPECT_NE(row("Option 23"), nullptr);
  EXPECT_EQ(row("Feature 24"), nullptr);
  // The UI is shut down before it is started again with a host that has no mod provider.
  cyc_ui_shutdown();

  // A host without mods must produce no rows in the "Mods" section.
  CycMenuHost host = make_ui_host();
  ASSERT_TRUE(cyc_ui_init(window, renderer, &host));
  for (uint64_t i = 0; i < cyc_ui_menu()->config.item_count; ++i)
    EXPECT_STRNE(cyc_ui_menu()->config.items[i].section, "Mods");
}
