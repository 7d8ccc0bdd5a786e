// The menu model against a fake host: opening and closing, sections and
// folders, cursor wrap and skipping, value steps, confirm-twice, toasts,
// text edits and the message box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/menu_model.h"
#include "frontend/menu_schema.h"
#include "tests/menu/menu_fake_host.h"
#include "support/process_state_guard.h"

namespace {

const char* const kColors[] = {"Red", "Green", "Blue"};
const int32_t kColorValues[] = {10, 20, 30};

class MenuModel : public ::testing::Test {
 protected:
  FakeMenuHost host;
  std::vector<CycMenuItem> items;
  CycMenuModel* m = nullptr;

  void build(uint64_t features = 0, uint8_t navigation_flags = 0, bool text = false) {
    CycMenuSchema s{};
    s.features = features;
    s.callbacks = host.callbacks(text);
    s.extra_items = items.data();
    s.extra_count = items.size();
    s.navigation_flags = navigation_flags;
    m = menu_build_schema(&s);
    ASSERT_NE(m, nullptr);
  }
  void TearDown() override { menu_destroy(m); }

  int in(CycMenuInput e, int pressed = 1, int repeat = 0) { return menu_input(m, e, pressed, repeat); }
  void open_section(const char* name) {
    menu_open(m);
    ASSERT_EQ(menu_open_at_section(m, name), 1);
  }
  std::string cursor_id() {
    const CycMenuItem* item = menu_row(m, m->cursor, nullptr, 0);
    return item ? item->id : "(folder)";
  }
  std::vector<std::string> page() {
    std::vector<std::string> out;
    char name[64];
    for (uint64_t i = 0; i < menu_row_count(m); ++i) {
      const CycMenuItem* item = menu_row(m, i, name, sizeof name);
      out.push_back(item ? item->id : std::string("[") + name + "]");
    }
    return out;
  }
  void add_choice(const char* id, const char* section, bool with_values) {
    CycMenuItem c = make_item(id, section, CYC_MENU_CHOICE, with_values ? 0 : 5, with_values ? 2 : 7);
    c.options = kColors;
    c.option_count = 3;
    c.option_values = with_values ? kColorValues : nullptr;
    items.push_back(c);
  }
};

TEST_F(MenuModel, ClosedMenuTakesOnlyAPressedMenuEvent) {
  items = {make_item("a.x", "A", CYC_MENU_TOGGLE)};
  build();
  for (int e = CYC_MENU_INPUT_BACK; e <= CYC_MENU_INPUT_ACCEPT; ++e) EXPECT_EQ(in(CycMenuInput(e)), 0);
  EXPECT_EQ(in(CYC_MENU_INPUT_MENU, 0, 0), 0);  // a release
  EXPECT_EQ(in(CYC_MENU_INPUT_MENU, 1, 1), 0);  // auto-repeat
  EXPECT_FALSE(menu_is_open(m));
  EXPECT_TRUE(host.open_events.empty());

  EXPECT_EQ(in(CYC_MENU_INPUT_MENU), 1);
  EXPECT_TRUE(menu_is_open(m));
  EXPECT_EQ(host.open_events, std::vector<int>{1});
  // Open: everything is consumed, pressed or not, known or not.
  EXPECT_EQ(in(CYC_MENU_INPUT_UP, 0, 0), 1);
  EXPECT_EQ(in(CycMenuInput(42)), 1);
  EXPECT_EQ(in(CYC_MENU_INPUT_MENU, 1, 1), 1);
  EXPECT_TRUE(menu_is_open(m));  // a repeated menu event does not close
  EXPECT_EQ(in(CYC_MENU_INPUT_MENU), 1);
  EXPECT_FALSE(menu_is_open(m));
  EXPECT_EQ(host.open_events, (std::vector<int>{1, 0}));
}

TEST_F(MenuModel, BackLeavesFoldersThenSectionsThenCloses) {
  items = {make_item("a.x", "A", CYC_MENU_TOGGLE), make_item("b.x", "B", CYC_MENU_TOGGLE),
           make_item("b.deep", "B/Sub", CYC_MENU_TOGGLE)};
  build();
  in(CYC_MENU_INPUT_MENU);
  in(CYC_MENU_INPUT_DOWN);  // highlight B
  in(CYC_MENU_INPUT_ACCEPT);
  EXPECT_EQ(page(), (std::vector<std::string>{"b.x", "[Sub]"}));
  in(CYC_MENU_INPUT_DOWN);
  in(CYC_MENU_INPUT_ACCEPT);  // enter Sub
  EXPECT_STREQ(m->subpath, "Sub");
  EXPECT_EQ(page(), std::vector<std::string>{"b.deep"});
  in(CYC_MENU_INPUT_BACK, 1, 1);  // repeats do nothing
  EXPECT_STREQ(m->subpath, "Sub");
  in(CYC_MENU_INPUT_BACK);
  EXPECT_STREQ(m->subpath, "");
  EXPECT_EQ(m->cursor, 1u);  // back on the folder row it left from
  in(CYC_MENU_INPUT_BACK);
  EXPECT_EQ(m->in_section, 0u);
  EXPECT_EQ(m->section_index, 1u);  // the section just left stays highlighted
  in(CYC_MENU_INPUT_BACK);
  EXPECT_FALSE(menu_is_open(m));
  // Reopening keeps the highlighted section.
  in(CYC_MENU_INPUT_MENU);
  EXPECT_EQ(m->section_index, 1u);
  EXPECT_EQ(m->in_section, 0u);
}

TEST_F(MenuModel, UpAndDownWrapOnSectionsAndRows) {
  items = {make_item("a.1", "A", CYC_MENU_TOGGLE), make_item("a.2", "A", CYC_MENU_TOGGLE),
           make_item("a.3", "A", CYC_MENU_TOGGLE), make_item("b.1", "B", CYC_MENU_TOGGLE)};
  build();
  in(CYC_MENU_INPUT_MENU);
  in(CYC_MENU_INPUT_UP);
  EXPECT_EQ(m->section_index, 1u);
  in(CYC_MENU_INPUT_DOWN, 1, 1);  // repeat allowed
  EXPECT_EQ(m->section_index, 0u);
  in(CYC_MENU_INPUT_ACCEPT);
  in(CYC_MENU_INPUT_UP);
  EXPECT_EQ(cursor_id(), "a.3");
  in(CYC_MENU_INPUT_DOWN);
  EXPECT_EQ(cursor_id(), "a.1");
  EXPECT_EQ(menu_current_index(m), 0u);
  EXPECT_EQ(menu_visible_count(m), 3u);
}

TEST_F(MenuModel, SkipDisabledOnlyWithTheNavigationFlag) {
  items = {make_item("a.1", "A", CYC_MENU_TOGGLE), make_item("a.2", "A", CYC_MENU_TOGGLE),
           make_item("a.f", "A/F", CYC_MENU_TOGGLE), make_item("a.3", "A", CYC_MENU_TOGGLE)};
  host.disabled = {"a.1", "a.2"};
  for (uint8_t flags : {0, 1}) {
    SCOPED_TRACE(flags);
    build(0, flags);
    open_section("A");
    EXPECT_EQ(page(), (std::vector<std::string>{"a.1", "a.2", "[F]", "a.3"}));
    EXPECT_EQ(m->cursor, flags ? 2u : 0u);  // the first row that stops the cursor: the folder
    menu_select_first_row(m);
    in(CYC_MENU_INPUT_DOWN);
    EXPECT_EQ(m->cursor, flags ? 3u : 1u);
    in(CYC_MENU_INPUT_DOWN);
    EXPECT_EQ(m->cursor, flags ? 2u : 2u);  // flagged: wraps past both disabled rows to the folder
    menu_destroy(m);
    m = nullptr;
  }
}

TEST_F(MenuModel, AllRowsDisabledLeavesTheCursorAlone) {
  items = {make_item("a.1", "A", CYC_MENU_TOGGLE), make_item("a.2", "A", CYC_MENU_TOGGLE),
           make_item("a.3", "A", CYC_MENU_TOGGLE)};
  host.disabled = {"a.1", "a.2", "a.3"};
  build(0, 1);
  open_section("A");
  EXPECT_EQ(m->cursor, 0u);  // no row qualifies
  m->cursor = 1;
  in(CYC_MENU_INPUT_DOWN);
  EXPECT_EQ(m->cursor, 1u);
  in(CYC_MENU_INPUT_UP);
  EXPECT_EQ(m->cursor, 1u);
  // Disabled items are inert.
  in(CYC_MENU_INPUT_ACCEPT);
  EXPECT_TRUE(host.sets.empty());
}

TEST_F(MenuModel, StepRulesByTypeAndRepeat) {
  items = {make_item("t", "A", CYC_MENU_TOGGLE), make_item("r", "A", CYC_MENU_RANGE, 0, 100, 5),
           make_item("act", "A", CYC_MENU_ACTION, 0, 0, 0), make_item("txt", "A", CYC_MENU_TEXT),
           make_item("f.x", "A/F", CYC_MENU_TOGGLE)};
  add_choice("c", "A", true);
  build(0, 0, true);
  host.values["r"] = 50;
  host.values["c"] = 10;
  host.values["t"] = 7;  // any non-zero value is On
  open_section("A");
  struct Step {
    uint64_t row;
    CycMenuInput input;
    int repeat;
    const char* id;
    int32_t want;  // value afterwards
  } steps[] = {
      {0, CYC_MENU_INPUT_RIGHT, 1, "t", 7},   // a held key never flips a toggle
      {0, CYC_MENU_INPUT_LEFT, 0, "t", 0},    // left, right and accept all flip it
      {0, CYC_MENU_INPUT_ACCEPT, 0, "t", 1},  // logical negation: 0 becomes 1
      {1, CYC_MENU_INPUT_RIGHT, 1, "r", 55},  // held keys step ranges
      {1, CYC_MENU_INPUT_LEFT, 0, "r", 50},
      {1, CYC_MENU_INPUT_ACCEPT, 0, "r", 55},  // accept counts as +1
      {5, CYC_MENU_INPUT_RIGHT, 1, "c", 20},   // and choices
      {5, CYC_MENU_INPUT_ACCEPT, 0, "c", 30},
      {5, CYC_MENU_INPUT_ACCEPT, 0, "c", 10},  // wraps from the last to the first
      {5, CYC_MENU_INPUT_LEFT, 0, "c", 30},
  };
  for (const Step& s : steps) {
    m->cursor = s.row;
    in(s.input, 1, s.repeat);
    EXPECT_EQ(host.values[s.id], s.want) << s.id << " input " << s.input << " repeat " << s.repeat;
  }
  EXPECT_EQ(host.changed_calls, 9);

  // Held accept runs no action, opens no edit and enters no folder.
  m->cursor = 2;
  in(CYC_MENU_INPUT_ACCEPT, 1, 1);
  m->cursor = 3;
  in(CYC_MENU_INPUT_ACCEPT, 1, 1);
  m->cursor = 4;
  in(CYC_MENU_INPUT_ACCEPT, 1, 1);
  EXPECT_TRUE(host.activations.empty());
  EXPECT_FALSE(menu_is_editing_text(m));
  EXPECT_STREQ(m->subpath, "");
  // Left and right never run actions.
  m->cursor = 2;
  in(CYC_MENU_INPUT_RIGHT);
  EXPECT_TRUE(host.activations.empty());
  in(CYC_MENU_INPUT_ACCEPT);
  EXPECT_EQ(host.activations, std::vector<std::string>{"act"});
  EXPECT_STREQ(m->toast, "Done");
  EXPECT_EQ(m->toast_frames, CYC_MENU_TOAST_SHORT_FRAMES);
}

TEST_F(MenuModel, RangeLimitsAndChoicesOutsideTheirTable) {
  items = {make_item("r", "A", CYC_MENU_RANGE, 0, 100, 5), make_item("z", "A", CYC_MENU_RANGE, 1, 8, 0)};
  add_choice("c", "A", true);
  add_choice("plain", "A", false);  // values 5..7
  build();
  host.values = {{"r", 100}, {"z", 3}, {"c", 99}, {"plain", 42}};
  open_section("A");
  in(CYC_MENU_INPUT_RIGHT);  // at the maximum: no set call
  host.values["r"] = 0;
  in(CYC_MENU_INPUT_LEFT);  // at the minimum: no set call
  EXPECT_TRUE(host.sets.empty());
  m->cursor = 1;
  in(CYC_MENU_INPUT_RIGHT);  // step 0 counts as 1
  EXPECT_EQ(host.values["z"], 4);
  m->cursor = 2;
  in(CYC_MENU_INPUT_RIGHT);  // 99 is not in the table: steps from position 0
  EXPECT_EQ(host.values["c"], 20);
  m->cursor = 3;
  in(CYC_MENU_INPUT_LEFT);  // outside min..max: position 0, left wraps to the last
  EXPECT_EQ(host.values["plain"], 7);
  host.refuse_set = true;
  in(CYC_MENU_INPUT_RIGHT);
  EXPECT_EQ(host.values["plain"], 7);
  EXPECT_EQ(host.changed_calls, 3);  // refused sets report no change
}

TEST_F(MenuModel, ValueTexts) {
  items = {make_item("t", "A", CYC_MENU_TOGGLE), make_item("r", "A", CYC_MENU_RANGE, -5, 5),
           make_item("act", "A", CYC_MENU_ACTION), make_item("n", "A", CYC_MENU_CHOICE, 0, 9)};
  add_choice("c", "A", true);
  add_choice("plain", "A", false);
  build();
  struct Case {
    const char* id;
    int32_t value;
    const char* text;
  } cases[] = {
      {"t", 0, "Off"},      {"t", -1, "On"},      {"r", -3, "-3"},   {"act", 0, ">"},
      {"n", 4, "4"},        {"c", 20, "Green"},   {"c", 21, "?"},    {"plain", 5, "Red"},
      {"plain", 7, "Blue"}, {"plain", 8, "?"},    {"plain", 4, "?"},
  };
  char text[96];
  for (const Case& c : cases) {
    host.values[c.id] = c.value;
    const CycMenuItem* item = nullptr;
    for (const CycMenuItem& i : m->owned_items)
      if (std::string(i.id) == c.id) item = &i;
    menu_value_text(m, item, text);
    EXPECT_STREQ(text, c.text) << c.id << "=" << c.value;
  }
  host.unreadable.insert("t");
  menu_value_text(m, &m->owned_items[0], text);
  EXPECT_STREQ(text, "?");
}

TEST_F(MenuModel, ConfirmTwiceWithinTheToastAndItsLapse) {
  build((uint64_t{1} << 17) | (uint64_t{1} << 18));
  open_section("System");
  ASSERT_EQ(page(), (std::vector<std::string>{"system.return_to_launcher", "system.quit"}));
  m->cursor = 1;
  in(CYC_MENU_INPUT_ACCEPT);
  EXPECT_TRUE(host.activations.empty());
  EXPECT_STREQ(m->toast, "Press again to quit");
  EXPECT_EQ(m->toast_frames, CYC_MENU_TOAST_FRAMES);
  m->toast_frames = 1;  // still showing at the last frame
  in(CYC_MENU_INPUT_ACCEPT);
  EXPECT_EQ(host.activations, std::vector<std::string>{"system.quit"});
  EXPECT_EQ(m->pending_confirm, nullptr);

  // Lapsed: the toast is gone, so the next accept starts over.
  host.activations.clear();
  in(CYC_MENU_INPUT_ACCEPT);
  m->toast_frames = 0;
  in(CYC_MENU_INPUT_ACCEPT);
  EXPECT_TRUE(host.activations.empty());
  EXPECT_NE(m->pending_confirm, nullptr);

  // Another confirmed item in between restarts the confirmation for it.
  m->cursor = 0;
  in(CYC_MENU_INPUT_ACCEPT);
  EXPECT_STREQ(m->toast, "Press again for the launcher");
  m->cursor = 1;
  in(CYC_MENU_INPUT_ACCEPT);
  EXPECT_TRUE(host.activations.empty());
  EXPECT_STREQ(m->toast, "Press again to quit");

  // Any other toast cancels it; so does closing, which also hides it.
  menu_show_toast(m, "Hello");
  in(CYC_MENU_INPUT_ACCEPT);
  EXPECT_TRUE(host.activations.empty());
  menu_close(m);
  EXPECT_EQ(m->pending_confirm, nullptr);
  EXPECT_EQ(m->toast_frames, 0u);
  EXPECT_STREQ(m->toast, "");
}

TEST_F(MenuModel, ConfirmComparesIdsAsText) {
  items = {make_item(nullptr, "A", CYC_MENU_ACTION), make_item(nullptr, "A", CYC_MENU_ACTION)};
  build();
  EXPECT_EQ(menu_confirm(m, &m->owned_items[0], nullptr), 0);
  EXPECT_STREQ(m->toast, "Press again to confirm");
  EXPECT_EQ(menu_confirm(m, &m->owned_items[1], "x"), 1);  // two null ids match
  EXPECT_EQ(menu_confirm(m, &m->owned_items[1], ""), 0);
  EXPECT_EQ(m->toast_frames, 0u);  // an empty text shows nothing...
  EXPECT_EQ(menu_confirm(m, &m->owned_items[1], ""), 0);  // ...so it can never be confirmed
}

TEST_F(MenuModel, ToastsLengthsAndCuts) {
  items = {make_item("t", "A", CYC_MENU_TOGGLE)};
  build();
  menu_show_toast(m, std::string(CYC_MENU_TOAST_BYTES + 40, 'x').c_str());
  EXPECT_EQ(std::string(m->toast).size(), CYC_MENU_TOAST_BYTES - 1);
  EXPECT_EQ(m->toast_frames, 180u);
  menu_show_toast(m, nullptr);
  EXPECT_EQ(m->toast_frames, 0u);
  open_section("A");
  in(CYC_MENU_INPUT_ACCEPT);
  EXPECT_STREQ(m->toast, "Saved");
  EXPECT_EQ(m->toast_frames, 90u);
  // Closing keeps an ordinary toast running.
  menu_close(m);
  EXPECT_EQ(m->toast_frames, 90u);
}

// A change the host applied but could not save says so, and why, for as long
// as a shown toast; a value step and a committed text alike.
TEST_F(MenuModel, AChangeTheHostCannotSaveIsToldNotSaved) {
  items = {make_item("t", "A", CYC_MENU_TOGGLE), make_item("name", "A", CYC_MENU_TEXT)};
  build(0, 0, true);
  host.saved = 0;
  host.not_saved = "config.ini was not read and is left as it is (larger than 1048576 bytes)";
  open_section("A");
  in(CYC_MENU_INPUT_ACCEPT);
  EXPECT_EQ(host.values["t"], 1) << "the change still applies to this session";
  EXPECT_STREQ(m->toast, "Not saved: config.ini was not read and is left as it is (larger than 1048576 bytes)");
  EXPECT_EQ(m->toast_frames, CYC_MENU_TOAST_FRAMES);
  host.saved = 1;
  in(CYC_MENU_INPUT_ACCEPT);
  EXPECT_STREQ(m->toast, "Saved");
  EXPECT_EQ(m->toast_frames, CYC_MENU_TOAST_SHORT_FRAMES);
  // No reason given: still not "Saved".
  host.saved = 0;
  host.not_saved = "";
  EXPECT_EQ(menu_commit_text(m, &m->owned_items[1], "Grace"), 1);
  EXPECT_STREQ(m->toast, "Not saved: the settings file could not be written");
  EXPECT_EQ(host.changed_calls, 3);
}

TEST_F(MenuModel, FoldersInOrderOfFirstAppearanceAndDepthLimit) {
  items = {make_item("m.g1", "Mods/Graphics", CYC_MENU_TOGGLE), make_item("m.top", "Mods", CYC_MENU_TOGGLE),
           make_item("m.a1", "Mods/Audio", CYC_MENU_TOGGLE),    make_item("m.g2", "Mods/Graphics", CYC_MENU_TOGGLE),
           make_item("x", "Modsy", CYC_MENU_TOGGLE),            make_item("x2", "Modsy/Graphics", CYC_MENU_TOGGLE)};
  std::string deep = "Deep";
  for (int i = 1; i <= 9; ++i) deep += "/L" + std::to_string(i);
  items.push_back(make_item("deep", deep.c_str(), CYC_MENU_TOGGLE));
  build();

  open_section("Mods");
  EXPECT_EQ(page(), (std::vector<std::string>{"[Graphics]", "m.top", "[Audio]"}));
  EXPECT_EQ(menu_enter_folder(m, 1), 0);  // an item row is no folder
  ASSERT_EQ(menu_enter_folder(m, 0), 1);
  EXPECT_EQ(page(), (std::vector<std::string>{"m.g1", "m.g2"}));
  char crumb[64];
  menu_breadcrumb(m, crumb, sizeof crumb);
  EXPECT_STREQ(crumb, "Mods > Graphics");
  menu_breadcrumb(m, crumb, 8);  // copying stops with fewer than 5 bytes of room
  EXPECT_STREQ(crumb, "Mods");
  EXPECT_EQ(menu_section_item_count(m, 0), 1u);  // only the direct member
  EXPECT_STREQ(menu_section_item(m, 0, 0)->id, "m.top");

  open_section("Deep");
  for (int level = 1; level <= 8; ++level) ASSERT_EQ(menu_enter_folder(m, 0), 1) << level;
  EXPECT_EQ(m->depth, 8u);
  EXPECT_EQ(menu_row_count(m), 1u);  // the L9 folder row is there...
  EXPECT_EQ(menu_enter_folder(m, 0), 0);  // ...but a ninth level is refused
  in(CYC_MENU_INPUT_ACCEPT);
  EXPECT_EQ(m->depth, 8u);
  EXPECT_EQ(menu_leave_folder(m), 1);
  EXPECT_STREQ(m->subpath, "L1/L2/L3/L4/L5/L6/L7");
}

TEST_F(MenuModel, TextEditAndCommit) {
  items = {make_item("name", "A", CYC_MENU_TEXT), make_item("none", "A", CYC_MENU_TEXT)};
  build(0, 0, true);
  host.texts["name"] = "Ada";
  open_section("A");
  CycMenuRowInfo info{};
  ASSERT_EQ(menu_row_info(m, 0, &info), 1);
  EXPECT_STREQ(info.value, "Ada");
  in(CYC_MENU_INPUT_ACCEPT);
  EXPECT_TRUE(menu_is_editing_text(m));
  EXPECT_STREQ(m->edit_buffer, "Ada");
  EXPECT_EQ(menu_commit_text(m, &m->owned_items[0], "Grace"), 1);
  EXPECT_EQ(host.texts["name"], "Grace");
  EXPECT_STREQ(m->toast, "Saved");
  EXPECT_EQ(host.changed_calls, 1);
  m->cursor = 1;
  in(CYC_MENU_INPUT_ACCEPT);
  EXPECT_STREQ(m->edit_buffer, "");  // text_get had nothing
  menu_close(m);
  EXPECT_FALSE(menu_is_editing_text(m));
  EXPECT_EQ(menu_commit_text(m, &m->owned_items[0], nullptr), 0);
}

TEST_F(MenuModel, RowInfoForSectionsFoldersAndItems) {
  items = {make_item("a.t", "A", CYC_MENU_TOGGLE), make_item("a.f", "A/Sub", CYC_MENU_TOGGLE)};
  host.disabled = {"a.t"};
  build();
  menu_open(m);
  CycMenuRowInfo info{};
  ASSERT_EQ(menu_row_info(m, 0, &info), 1);
  EXPECT_STREQ(info.label, "A");
  EXPECT_EQ(info.item, nullptr);
  EXPECT_EQ(menu_row_info(m, 1, &info), 0);
  menu_open_section(m, 0);
  ASSERT_EQ(menu_row_info(m, 0, &info), 1);
  EXPECT_STREQ(info.label, "a.t");
  EXPECT_STREQ(info.value, "Off");
  EXPECT_EQ(info.enabled, 0u);
  ASSERT_EQ(menu_row_info(m, 1, &info), 1);
  EXPECT_STREQ(info.label, "Sub");
  EXPECT_STREQ(info.value, "");
  EXPECT_EQ(info.enabled, 1u);
}

TEST_F(MenuModel, MessageBoxAndDestroyReportsClosing) {
  items = {make_item("a", "A", CYC_MENU_TOGGLE)};
  build();
  // A body that names a long path comes whole; only one past the buffer is cut.
  menu_set_message(m, std::string(200, 't').c_str(), std::string(400, 'b').c_str());
  EXPECT_EQ(std::string(m->message_title).size(), 95u);
  EXPECT_EQ(std::string(m->message_body).size(), 400u);
  menu_set_message(m, "t", std::string(CYC_MENU_MESSAGE_BODY_BYTES + 10, 'b').c_str());
  EXPECT_EQ(std::string(m->message_body).size(), CYC_MENU_MESSAGE_BODY_BYTES - 1);
  EXPECT_TRUE(menu_has_message(m));
  menu_set_message(m, nullptr, nullptr);
  EXPECT_FALSE(menu_has_message(m));
  menu_open(m);
  menu_open(m);  // reopening only resets
  EXPECT_EQ(host.open_events, std::vector<int>{1});
  menu_destroy(m);
  m = nullptr;
  EXPECT_EQ(host.open_events, (std::vector<int>{1, 0}));
}

TEST(MenuModelNull, EveryOperationTakesANullModel) {
  char buf[96] = "x";
  EXPECT_EQ(menu_input(nullptr, CYC_MENU_INPUT_MENU, 1, 0), 0);
  EXPECT_EQ(menu_row_count(nullptr), 0u);
  EXPECT_EQ(menu_row(nullptr, 0, buf, sizeof buf), nullptr);
  EXPECT_STREQ(buf, "");
  menu_breadcrumb(nullptr, buf, sizeof buf);
  menu_value_text(nullptr, nullptr, buf);
  EXPECT_STREQ(buf, "");
  menu_open(nullptr);
  menu_close(nullptr);
  menu_adjust(nullptr, 1, 1, 0);
  menu_destroy(nullptr);
  EXPECT_EQ(menu_create(nullptr), nullptr);
  EXPECT_EQ(menu_has_message(nullptr), 0);
}

}  // namespace
