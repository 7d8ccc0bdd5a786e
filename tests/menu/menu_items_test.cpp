// The runtime menu's items over the live settings record and the window's
// callbacks: sections, the value rules of each id, config.ini at once, quit
// twice, the state items, the game module's items and the shortcut lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/game_hooks.h"
#include "frontend/menu_items.h"
#include "tests/menu/ui_fixture.h"
#include "tests/support/readme_text.h"

namespace {

// Helpers over the menu the UI built; item() searches the config's items by id and returns null
// for an id the menu does not offer, which the tests use to check absence.
class MenuItems : public UiFixture {
 protected:
  CycMenuModel* menu() { return cyc_ui_menu(); }
  std::vector<std::string> sections() {
    std::vector<std::string> out;
    for (uint64_t i = 0; i < menu_section_count(menu()); ++i) out.push_back(menu_section_name(menu(), i));
    return out;
  }
  const CycMenuItem* item(const char* id) {
    for (uint64_t i = 0; i < menu()->config.item_count; ++i)
      if (menu()->config.items[i].id && std::string(menu()->config.items[i].id) == id) return &menu()->config.items[i];
    return nullptr;
  }
  // Opens the menu at a section and puts the cursor straight on the row of the given id rather
  // than navigating to it; FAIL ends the helper if no such row exists.
  void open_at(const char* section, const char* id) {
    menu_open(menu());
    ASSERT_TRUE(menu_open_at_section(menu(), section));
    for (uint64_t i = 0; i < menu_row_count(menu()); ++i)
      if (const CycMenuItem* it = menu_row(menu(), i, nullptr, 0); it && std::string(it->id) == id) {
        menu()->cursor = i;
        return;
      }
    FAIL() << id << " not in " << section;
  }
  void nav(CycMenuInput e, bool repeat = false) { cyc_ui_menu_input(e, repeat); }
};

TEST_F(MenuItems, CartridgeMenuSectionsAndControlsLines) {
  start();
  // A cartridge start gets five sections; Disk Drive appears only for a disk image.
  EXPECT_EQ(sections(), (std::vector<std::string>{"Display", "Graphics", "Audio", "System", "Controls"}));
  EXPECT_STREQ(menu()->config.subtitle, "NES");
  EXPECT_STREQ(menu()->config.title, "Cinderfist Duo 2");
  // These ids stay out of the config entirely for a cartridge, so item() finds none.
  EXPECT_EQ(item("cyc.disk.side"), nullptr);
  EXPECT_EQ(item("cyc.shortcut.0"), nullptr);  // no disk shortcut line
  EXPECT_EQ(item("cyc.zapper.mouse"), nullptr);
  EXPECT_EQ(item("display.view_mode"), nullptr);  // no game module offering view modes

  ASSERT_TRUE(menu_open_at_section(menu(), "Controls"));
  // Six shortcut rows, each disabled and labelled "name: binding".
  ASSERT_EQ(menu_row_count(menu()), 6u);
  std::vector<std::string> labels;
  for (uint64_t i = 0; i < 6; ++i) {
    const CycMenuItem* line = menu_row(menu(), i, nullptr, 0);
    EXPECT_FALSE(menu_item_enabled(menu(), line));
    labels.push_back(line->label);
  }
  // Row 0 is shortcut 1, since the cartridge has no shortcut 0: row 2 is cyc.shortcut.3, the one
  // unbound below.
  EXPECT_EQ(labels[0], "Menu: ESCAPE / RB");
  EXPECT_EQ(labels[2], "Screenshot: F12");
  EXPECT_EQ(labels[4], "Save-state menu: F7 / BACK+LEFTSTICK");
  // The skip-disabled flag is clear: the cursor still stops on them, and accept does nothing.
  nav(CYC_MENU_INPUT_DOWN);
  EXPECT_EQ(menu()->cursor, 1u);
  // Accepting a disabled row sets nothing, so there is no settings save and no toast.
  nav(CYC_MENU_INPUT_ACCEPT);
  EXPECT_EQ(g_ui_log.save_settings, 0);
  EXPECT_EQ(menu()->toast_frames, 0u);

  // An unbound shortcut says so (after the texts refresh).
  g_ui_settings.bindings.shortcuts[3] = {0, 0};
  // The label text is rebuilt by the refresh, which is why it follows the binding change.
  cyc_ui_refresh();
  EXPECT_STREQ(item("cyc.shortcut.3")->label, "Screenshot: unbound");
}

// docs/game-window.md names the Controls rows as the menu shows them, and counts them
// for a cartridge and for a disk image.
TEST_F(MenuItems, TheManualCountsAndNamesTheControlsRows) {
  // Collects the Controls row names with everything from the last ": " on removed, then closes the
  // menu.
  auto controls = [&] {
    std::vector<std::string> names;
    EXPECT_TRUE(menu_open_at_section(menu(), "Controls"));
    for (uint64_t i = 0; i < menu_row_count(menu()); ++i) {
      const std::string label = menu_row(menu(), i, nullptr, 0)->label;
      names.push_back(label.substr(0, label.rfind(": ")));
    }
    menu_close(menu());
    return names;
  };
  start();
  const std::vector<std::string> cartridge = controls();
  // Shut down before starting again as a disk image, the second argument of start.
  cyc_ui_shutdown();
  start(nullptr, true);
  const std::vector<std::string> disk = controls();
  // The disk image adds exactly one row, in front, and the rest match the cartridge's rows in
  // order.
  ASSERT_EQ(cartridge.size() + 1, disk.size());
  EXPECT_EQ(std::vector<std::string>(disk.begin() + 1, disk.end()), cartridge);
  const char* const counts[] = {"", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
  // counts has words for 0 through 9, so at most nine rows can be spelled.
  ASSERT_LT(disk.size(), std::size(counts));
  std::string sentence = "- Controls: the shortcut bindings, for reading (they change in the launcher): ";
  for (size_t i = 0; i < cartridge.size(); ++i)
    sentence += cartridge[i] + (i + 2 < cartridge.size() ? ", " : i + 1 < cartridge.size() ? " and " : ", ");
  // With six cartridge rows the sentence ends "... six rows; a disk image adds Disk (show / swap
  // side) first, seven."
  sentence += std::string(counts[cartridge.size()]) + " rows; a disk image adds " + disk[0] + " first, " +
              counts[disk.size()] + ".";
  // The manual must contain this sentence word for word, so renaming, adding or reordering a
  // Controls row means updating the manual as well.
  EXPECT_NE(cyc_doc_words("docs/game-window.md").find(sentence), std::string::npos) << sentence;
}

TEST_F(MenuItems, SettingsItemsWriteTheRecordApplyAndSaveAtOnce) {
  start();
  open_at("Audio", "audio.volume");
  // One LEFT lowers the volume to 95, applies the display settings and rewrites config.ini, each
  // once.
  nav(CYC_MENU_INPUT_LEFT);
  EXPECT_EQ(g_ui_settings.volume, 95);
  EXPECT_EQ(g_ui_log.apply_display, 1);
  EXPECT_EQ(g_ui_log.save_settings, 1);  // config.ini rewritten at once
  g_ui_settings.volume = 0;
  // At the minimum 0 the LEFT press makes no set call, so the save count stays at 1.
  nav(CYC_MENU_INPUT_LEFT);  // at 0: no set, nothing saved
  EXPECT_EQ(g_ui_settings.volume, 0);
  EXPECT_EQ(g_ui_log.save_settings, 1);

  // Each case sets a value directly and reads it back: out-of-range values are clamped into the
  // item's range and still count as applied, e.g. window_scale 12 stores 8 and -4 stores 1, volume
  // 140 stores 100, while synthesis 2 is refused with 0 and leaves 1 in place.
  struct Case {
    const char* id;
    int32_t value;
    int applied;
    // Member pointer to the settings field the item writes.
    int32_t CycSettings::*field;
    int32_t stored;
  } cases[] = {
      {"display.window_scale", 12, 1, &CycSettings::window_scale, 8},
      {"display.window_scale", -4, 1, &CycSettings::window_scale, 1},
      {"display.fullscreen", 9, 1, &CycSettings::fullscreen, 2},
      {"audio.volume", 140, 1, &CycSettings::volume, 100},
      {"graphics.integer_scale", 5, 1, &CycSettings::integer_scale, 1},
      {"graphics.linear_filter", 0, 1, &CycSettings::linear_filter, 0},
      {"cyc.vsync", -1, 1, &CycSettings::vsync, 1},
      {"audio.enabled", 0, 1, &CycSettings::audio_enabled, 0},
      {"audio.synthesis", 1, 1, &CycSettings::synthesis, 1},
      {"audio.synthesis", 2, 0, &CycSettings::synthesis, 1},  // refused, unchanged
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cyc_ui_item_set(nullptr, item(c.id), c.value), c.applied) << c.id << " " << c.value;
    EXPECT_EQ(g_ui_settings.*c.field, c.stored) << c.id << " " << c.value;
    int32_t read = -99;
    EXPECT_EQ(cyc_ui_item_get(nullptr, item(c.id), &read), 1);
    EXPECT_EQ(read, c.stored);
  }
  // An id the UI does not know makes both get and set return 0.
  CycMenuItem unknown{};
  unknown.id = "cyc.nothing";
  int32_t v = 0;
  EXPECT_EQ(cyc_ui_item_get(nullptr, &unknown, &v), 0);
  EXPECT_EQ(cyc_ui_item_set(nullptr, &unknown, 1), 0);
}

TEST_F(MenuItems, WindowScaleOnlyWhileWindowed) {
  start();
  open_at("Display", "display.fullscreen");
  EXPECT_TRUE(menu_item_enabled(menu(), item("display.window_scale")));
  // One RIGHT from windowed (0) gives fullscreen 1, which disables the window scale row; LEFT back
  // to 0 enables it again.
  nav(CYC_MENU_INPUT_RIGHT);  // Borderless
  EXPECT_EQ(g_ui_settings.fullscreen, 1);
  EXPECT_FALSE(menu_item_enabled(menu(), item("display.window_scale")));
  nav(CYC_MENU_INPUT_LEFT);
  EXPECT_TRUE(menu_item_enabled(menu(), item("display.window_scale")));
}

// The scale row shows the scale the window got when the display holds it
// below the chosen one, and that the chosen one does not fit.
int32_t g_fitted_scale = 0;

TEST_F(MenuItems, WindowScaleShowsTheScaleTheWindowGot) {
  CycMenuHost host = make_ui_host();
  // A captureless lambda holds no state, so the fitted scale it reports comes from the global
  // g_fitted_scale.
  host.window_scale = [] { return g_fitted_scale; };
  // This test builds the UI from its own host instead of start(), to supply the window_scale
  // callback.
  ASSERT_TRUE(cyc_ui_init(window, renderer, &host));
  open_at("Display", "display.window_scale");
  const struct {
    int32_t chosen, fitted;
    const char* shown;
  } cases[] = {{8, 4, "4 (8 does not fit)"}, {3, 3, "3"}, {2, 0, "under 1 (2 does not fit)"}};
  for (const auto& c : cases) {
    g_ui_settings.window_scale = c.chosen;
    g_fitted_scale = c.fitted;
    char shown[96];
    menu_value_text(menu(), item("display.window_scale"), shown);
    char given[96] = "";
    // The shown value replaces the plain value text only when menu_item_shown_value returns true;
    // 3 in 3 reads just "3", and a fitted 0 reads "under 1".
    if (menu_item_shown_value(menu(), item("display.window_scale"), given, sizeof given)) std::snprintf(shown, 96, "%s", given);
    EXPECT_STREQ(shown, c.shown) << c.chosen << " in " << c.fitted;
  }
  // Fullscreen has no window scale to tell.
  g_ui_settings.fullscreen = 1;
  char given[96] = "";
  // In fullscreen there is no shown value, so the row keeps its plain value text as in the loop
  // above.
  EXPECT_FALSE(menu_item_shown_value(menu(), item("display.window_scale"), given, sizeof given)) << given;
}

TEST_F(MenuItems, QuitTwiceWithinItsWindow) {
  start();
  open_at("System", "cyc.quit");
  nav(CYC_MENU_INPUT_ACCEPT);
  EXPECT_STREQ(menu()->toast, "Press again to quit");
  EXPECT_EQ(g_ui_log.quit, 0);
  // 2999 ticks after the first press is still inside the window, so the second press quits.
  g_ui_log.ticks += 2999;
  nav(CYC_MENU_INPUT_ACCEPT);
  EXPECT_EQ(g_ui_log.quit, 1);

  // Too late: the second press starts over.
  g_ui_log.quit = 0;
  g_ui_log.ticks += 10000;
  nav(CYC_MENU_INPUT_ACCEPT);
  // A gap of 3000 ticks is too late; this press becomes a new first press instead of quitting.
  g_ui_log.ticks += 3000;
  nav(CYC_MENU_INPUT_ACCEPT);
  EXPECT_EQ(g_ui_log.quit, 0);
  // Closing and reopening the menu in between forgets the first press, and
  // the footer no longer asks for a second one.
  g_ui_log.ticks += 10000;
  nav(CYC_MENU_INPUT_ACCEPT);
  EXPECT_STREQ(menu()->toast, "Press again to quit");
  // Closing and reopening clears the request's own toast (toast_frames 0), so the next accept asks
  // again.
  cyc_ui_toggle_menu();
  g_ui_log.ticks += 500;
  cyc_ui_toggle_menu();
  EXPECT_EQ(menu()->toast_frames, 0u) << menu()->toast;
  open_at("System", "cyc.quit");
  nav(CYC_MENU_INPUT_ACCEPT);
  EXPECT_EQ(g_ui_log.quit, 0);
  EXPECT_STREQ(menu()->toast, "Press again to quit");
  nav(CYC_MENU_INPUT_ACCEPT);
  EXPECT_EQ(g_ui_log.quit, 1);

  // Another message in the footer's place ends the request as well.
  g_ui_log.quit = 0;
  g_ui_log.ticks += 10000;
  nav(CYC_MENU_INPUT_ACCEPT);
  // A different toast replaces the request's, so the following accept starts a new request and
  // shows "Press again to quit" again.
  menu_show_toast(menu(), "State saved");
  nav(CYC_MENU_INPUT_ACCEPT);
  EXPECT_EQ(g_ui_log.quit, 0);
  EXPECT_STREQ(menu()->toast, "Press again to quit");
  // Another message while the menu is closed is not the request's to hide.
  cyc_ui_toggle_menu();
  // A toast shown while the menu is closed survives reopening: the reopen only clears the quit
  // request's own toast.
  menu_show_toast(menu(), "State saved");
  cyc_ui_toggle_menu();
  EXPECT_STREQ(menu()->toast, "State saved");
}

TEST_F(MenuItems, ResumeAndStateItems) {
  start();
  open_at("System", "system.resume");
  nav(CYC_MENU_INPUT_ACCEPT);
  EXPECT_FALSE(cyc_ui_active());
  // Without state callbacks the state items are greyed out and refuse to open.
  EXPECT_FALSE(menu_item_enabled(menu(), item("cyc.states")));
  EXPECT_FALSE(menu_item_enabled(menu(), item("cyc.rewind")));
  // Both activation and cyc_ui_open_states refuse while no state callbacks exist.
  EXPECT_EQ(cyc_ui_item_activate(nullptr, item("cyc.states")), 0);
  EXPECT_FALSE(cyc_ui_open_states(0));
  cyc_ui_shutdown();
  // The states flag of the UI log is changed only with the UI shut down; after the new start the
  // item is enabled.
  g_ui_log.states = true;
  start();
  EXPECT_TRUE(menu_item_enabled(menu(), item("cyc.states")));
}

// A stand-in game module: one toggle, one action that opens the game's own UI.
struct FakeGame {
  // The toggle's value, read and written through the ops' user pointer.
  int32_t smooth = 0;
  bool ui_open = false;
  int view_mode = 0;
  // When false, the view-mode setter refuses the mode.
  bool accept_view = true;
  // Set by get to the user pointer it received, to check the ops get their own user.
  void* seen_user = nullptr;
};
// Global because the hooks' lambdas capture nothing and ignore their argument, so they reach the
// game state through it.
FakeGame g_game;

TEST_F(MenuItems, GameItemsGoToTheModulesOwnCallbacks) {
  g_game = FakeGame{};
  // Static so the items, ops and hooks handed to start() outlive this function's locals; each
  // item's second field is its section name.
  static CycMenuItem game_items[] = {
      {"game.smooth", "Smooth scrolling", "Smooth camera", nullptr, CYC_MENU_TOGGLE, 0, 1, 1, nullptr, 0, nullptr},
      {"game.editor", "Picture", "Layout editor", nullptr, CYC_MENU_ACTION, 0, 0, 0, nullptr, 0, nullptr},
  };
  static CycMenuCallbacks ops{};
  ops.user = &g_game;
  ops.get = [](void* u, const CycMenuItem*, int32_t* out) {
    static_cast<FakeGame*>(u)->seen_user = u;
    *out = static_cast<FakeGame*>(u)->smooth;
    return 1;
  };
  ops.set = [](void* u, const CycMenuItem*, int32_t v) {
    static_cast<FakeGame*>(u)->smooth = v;
    return 1;
  };
  ops.activate = [](void* u, const CycMenuItem*) {
    static_cast<FakeGame*>(u)->ui_open = true;
    return 1;
  };
  static CycGameHooks hooks{};
  hooks.menu_items = game_items;
  hooks.menu_item_count = 2;
  hooks.menu_item_ops = &ops;
  hooks.ui_wanted = [](void*) { return g_game.ui_open; };
  // With this nonzero mask the display.view_mode item is offered, unlike the cartridge test
  // without a module.
  hooks.view_mode_mask = 6;
  hooks.view_mode_get = [](void*) { return int32_t(g_game.view_mode); };
  hooks.view_mode_set = [](void*, int32_t mode) {
    if (!g_game.accept_view) return false;
    g_game.view_mode = mode;
    return true;
  };
  start(&hooks);
  // Each game item's section is appended after the built-in sections, in item order.
  EXPECT_EQ(sections(),
            (std::vector<std::string>{"Display", "Graphics", "Audio", "System", "Controls", "Smooth scrolling", "Picture"}));
  open_at("Smooth scrolling", "game.smooth");
  nav(CYC_MENU_INPUT_ACCEPT);
  EXPECT_EQ(g_game.smooth, 1);
  EXPECT_EQ(g_game.seen_user, &g_game);
  EXPECT_EQ(g_ui_log.save_settings, 1);  // the module's values reach config.ini too
  EXPECT_EQ(g_ui_log.apply_display, 0);

  // The view mode goes through the module's setter; ViewMode follows only when it accepts.
  ASSERT_NE(item("display.view_mode"), nullptr);
  EXPECT_EQ(cyc_ui_item_set(nullptr, item("display.view_mode"), 2), 1);
  EXPECT_EQ(g_ui_settings.view_mode, 2);
  g_game.accept_view = false;
  EXPECT_EQ(cyc_ui_item_set(nullptr, item("display.view_mode"), 1), 0);
  EXPECT_EQ(g_ui_settings.view_mode, 2);

  // An action that opens the game's own UI closes the menu; menu inputs then go nowhere.
  open_at("Picture", "game.editor");
  // activate sets ui_open, and since ui_wanted then reports true the menu closes while the UI
  // stays active for the game's own screen.
  nav(CYC_MENU_INPUT_ACCEPT);
  EXPECT_FALSE(menu_is_open(menu()));
  EXPECT_TRUE(cyc_ui_active());  // the game's UI has the input
  cyc_ui_menu_input(CYC_MENU_INPUT_MENU, false);
  EXPECT_FALSE(menu_is_open(menu()));
}

TEST_F(MenuItems, DiskProgramAddsTheDriveSection) {
  start(nullptr, true);
  // A disk image adds Disk Drive between System and Controls.
  EXPECT_EQ(sections(), (std::vector<std::string>{"Display", "Graphics", "Audio", "System", "Disk Drive", "Controls"}));
  EXPECT_STREQ(menu()->config.subtitle, "FAMICOM DISK SYSTEM");
  ASSERT_NE(item("cyc.shortcut.0"), nullptr);
  EXPECT_STREQ(item("cyc.shortcut.0")->label, "Disk (show / swap side): D / LB");
  const CycMenuItem* side = item("cyc.disk.side");
  ASSERT_NE(side, nullptr);
  EXPECT_STREQ(side->options[0], "Empty");
  // The Empty option carries value -1, the value that ejects the disk in the drive tests.
  EXPECT_EQ(side->option_values[0], -1);
  EXPECT_STREQ(side->description, "The drive is empty.");
  // The helper options carry the user's [FDS] byte.
  g_ui_settings.fds_fast_load = 1;
  int32_t v = 0;
  ASSERT_EQ(cyc_ui_item_get(nullptr, item("cyc.hle.1"), &v), 1);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(cyc_ui_item_set(nullptr, item("cyc.hle.1"), -1), 1);
  EXPECT_EQ(g_ui_settings.fds_fast_load, -1);
}

}  // namespace

namespace {

// A stand-in disk drive for the Disk Drive rows.
struct FakeDrive {
  // Twenty sides, more than the sixteen the side item offers.
  int sides = 20;
  int current = 0;
  bool pending = false, waiting = false, motor = true, shown = false;
  int target = -1, last = 0;
  std::string save = "";
  std::vector<std::string> calls;
  // Per helper axis: the value in effect, an unavailable flag, its reason and its source, as the
  // descriptions below show.
  CycFdsHleOption hle[2] = {{true, false, "", "game.toml"}, {false, false, "", "settings"}};
};
FakeDrive g_drive;

// Each entry reads or changes g_drive, and the entries that act append a short word to calls,
// which the tests compare in order; the side name maps side 3 to "DISK 2 SIDE B" (3 / 2 + 1 = 2, 3
// % 2 = 1).
const CycMenuDiskOps kFakeDrive = {
    [](uint64_t, CycDiskStatus* out) {
      *out = CycDiskStatus{};
      out->shown = g_drive.shown;
      out->pending = g_drive.pending;
      out->waiting_for_write = g_drive.waiting;
      out->current = g_drive.current;
      out->target = g_drive.target;
      out->side_count = g_drive.sides;
      out->motor = g_drive.motor;
      out->save_status = g_drive.save.c_str();
      return g_drive.shown;
    },
    [](uint64_t, int64_t) {
      // The first press only shows the drive's status and sets shown; later ones log "press".
      g_drive.calls.push_back(g_drive.shown ? "press" : "show");
      g_drive.shown = true;
      return int32_t(1);
    },
    [](uint64_t, int64_t, int32_t side) {
      g_drive.calls.push_back("select " + std::to_string(side));
      g_drive.pending = true;
      g_drive.target = side;
      g_drive.current = -1;
      // A selection starts a pending swap: the drive is empty (current -1) with the target
      // recorded, which is why the side item reads back the target meanwhile.
      return int32_t(2);
    },
    [](int64_t) {
      g_drive.calls.push_back("eject");
      g_drive.current = -1;
      return true;
    },
    [](int64_t, int32_t side) {
      g_drive.calls.push_back("insert " + std::to_string(side));
      return true;
    },
    [] { g_drive.calls.push_back("cancel"); },
    [] { return int32_t(g_drive.last); },
    [] { return int32_t(g_drive.sides); },
    [](char* buffer, size_t size, int32_t side) { return std::snprintf(buffer, size, "DISK %d SIDE %c", side / 2 + 1, 'A' + side % 2); },
    [] { return g_drive.save.c_str(); },
    [](int32_t axis, CycFdsHleOption* out) {
      *out = g_drive.hle[axis];
      return true;
    },
    [](int32_t axis, int32_t value) { g_drive.calls.push_back("hle " + std::to_string(axis) + "=" + std::to_string(value)); },
};

class DiskItems : public MenuItems {
 protected:
  // The drive is reset and the ops installed after the base setup, and removed after the base
  // teardown, so no test sees another's drive state.
  void SetUp() override {
    MenuItems::SetUp();
    g_drive = FakeDrive{};
    cyc_ui_set_disk_ops(&kFakeDrive);
  }
  void TearDown() override {
    MenuItems::TearDown();
    cyc_ui_set_disk_ops(nullptr);
  }
  std::string description(const char* id) {
    // Refreshed first, since descriptions follow the drive's state only after a refresh.
    cyc_ui_refresh();
    return item(id)->description;
  }
};

TEST_F(DiskItems, TwentySidesOfferEmptyAndSixteen) {
  start(nullptr, true);
  const CycMenuItem* side = item("cyc.disk.side");
  // Twenty sides are capped at sixteen, eight disks of two sides, plus Empty at index 0 with value
  // -1, giving 17 options and a range of -1 to 15.
  ASSERT_EQ(side->option_count, 17u);
  EXPECT_EQ(side->min, -1);
  EXPECT_EQ(side->max, 15);
  EXPECT_STREQ(side->options[1], "Disk 1 Side A");
  EXPECT_STREQ(side->options[16], "Disk 8 Side B");
  // Option 16 is side 15: 15 / 2 + 1 = 8 and 15 % 2 = 1, so Disk 8 Side B.
  EXPECT_EQ(side->option_values[16], 15);
}

TEST_F(DiskItems, InTheDriveEjectsOrSwapsAndShowsTheTargetMeanwhile) {
  start(nullptr, true);
  g_drive.current = 2;
  int32_t v = 0;
  ASSERT_EQ(cyc_ui_item_get(nullptr, item("cyc.disk.side"), &v), 1);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(cyc_ui_item_set(nullptr, item("cyc.disk.side"), 3), 1);
  cyc_ui_item_get(nullptr, item("cyc.disk.side"), &v);
  EXPECT_EQ(v, 3);  // the target while the swap is pending
  EXPECT_EQ(description("cyc.disk.side"), "Swapping: the drive is empty for a moment.");
  EXPECT_STREQ(item("cyc.disk.eject")->label, "Eject the disk");
  // The logged calls show "cancel" and no "eject" for this activation.
  EXPECT_EQ(cyc_ui_item_activate(nullptr, item("cyc.disk.eject")), 1);  // cancels the swap
  EXPECT_EQ(g_drive.calls, (std::vector<std::string>{"select 3", "cancel"}));
  g_drive = FakeDrive{};
  g_drive.current = 1;
  // With a side in the drive, setting -1 (Empty) ejects it.
  EXPECT_EQ(cyc_ui_item_set(nullptr, item("cyc.disk.side"), -1), 1);
  EXPECT_EQ(g_drive.calls, std::vector<std::string>{"eject"});
  EXPECT_EQ(g_ui_log.apply_display, 0);  // drive changes are not display changes
}

TEST_F(DiskItems, DriveTextsAndTheEjectOrInsertAction) {
  start(nullptr, true);
  // Status precedence as the cases show: waiting for a write first, then a pending swap, then an
  // empty drive, then motor off, then motor on with the save status appended.
  struct Case {
    bool waiting, pending, motor;
    int current;
    const char* save;
    const char* status;
  } cases[] = {
      {true, true, true, 0, "", "Waiting for the disk write to finish."},
      {false, true, true, -1, "", "Swapping: the drive is empty for a moment."},
      {false, false, true, -1, "", "The drive is empty."},
      {false, false, false, 0, "", "Motor off."},
      {false, false, true, 0, "saved 2 sides", "Motor on. Save: saved 2 sides"},
  };
  for (const Case& c : cases) {
    g_drive.waiting = c.waiting;
    g_drive.pending = c.pending;
    g_drive.motor = c.motor;
    g_drive.current = c.current;
    g_drive.save = c.save;
    EXPECT_EQ(description("cyc.disk.side"), c.status);
  }
  g_drive = FakeDrive{};
  g_drive.current = -1;
  // Side 2 is the one the action inserts, named "DISK 2 SIDE A" (2 / 2 + 1 = 2, 2 % 2 = 0).
  g_drive.last = 22;  // 22 modulo 20 sides
  cyc_ui_refresh();
  EXPECT_STREQ(item("cyc.disk.eject")->label, "Insert DISK 2 SIDE A");
  EXPECT_EQ(cyc_ui_item_activate(nullptr, item("cyc.disk.eject")), 1);
  EXPECT_EQ(g_drive.calls, std::vector<std::string>{"insert 2"});
  g_drive.sides = 0;
  // With no sides there is nothing to insert, and activation returns 0.
  EXPECT_EQ(cyc_ui_item_activate(nullptr, item("cyc.disk.eject")), 0);
  // "Swap to the next side" first shows the drive's status, then acts.
  g_drive = FakeDrive{};
  // One activation calls press twice: the first shows the status, the second acts.
  EXPECT_EQ(cyc_ui_item_activate(nullptr, item("cyc.disk.next")), 1);
  EXPECT_EQ(g_drive.calls, (std::vector<std::string>{"show", "press"}));
}

TEST_F(DiskItems, HelperOptionsFollowTheirSource) {
  start(nullptr, true);
  // The source sets how the description ends: game.toml reads "the game's default", settings reads
  // "your setting", and cli or env are printed as is and disable the row.
  EXPECT_EQ(description("cyc.hle.0"), "Put in the side the game asks for. Now on (the game's default).");
  EXPECT_EQ(description("cyc.hle.1"), "Run disk loads at full speed. Now off (your setting).");
  EXPECT_TRUE(menu_item_enabled(menu(), item("cyc.hle.0")));
  g_drive.hle[0].source = "cli";  // forced on the command line
  EXPECT_FALSE(menu_item_enabled(menu(), item("cyc.hle.0")));
  EXPECT_EQ(description("cyc.hle.0"), "Put in the side the game asks for. Now on (cli).");
  // A row another source decides shows what is in effect, never the setting it overrides.
  g_ui_settings.fds_fast_load = 0;
  // The env source forces the helper on while the user's setting is 0; get returns the value in
  // effect, 1.
  g_drive.hle[1] = {true, false, "", "env"};
  EXPECT_EQ(description("cyc.hle.1"), "Run disk loads at full speed. Now on (env).");
  int32_t v = -5;
  ASSERT_EQ(cyc_ui_item_get(nullptr, item("cyc.hle.1"), &v), 1);
  EXPECT_EQ(v, 1);
  EXPECT_FALSE(menu_item_enabled(menu(), item("cyc.hle.1")));
  g_drive.hle[1] = {false, false, "", "settings"};
  ASSERT_EQ(cyc_ui_item_get(nullptr, item("cyc.hle.1"), &v), 1);
  EXPECT_EQ(v, 0);
  g_drive.hle[1] = {false, true, "the disk has no loader the helper knows", "settings"};
  EXPECT_EQ(description("cyc.hle.1"), "Unavailable: the disk has no loader the helper knows.");
  // With the helper unavailable, the row stays usable while the user's setting is on, so that
  // setting can still be turned off.
  g_ui_settings.fds_fast_load = 1;  // only switching the user's "on" off stays possible
  EXPECT_TRUE(menu_item_enabled(menu(), item("cyc.hle.1")));
  g_ui_settings.fds_fast_load = 0;
  EXPECT_FALSE(menu_item_enabled(menu(), item("cyc.hle.1")));
  // Setting cyc.hle.0 writes fds_auto_swap and passes the value to the drive as axis 0.
  EXPECT_EQ(cyc_ui_item_set(nullptr, item("cyc.hle.0"), 0), 1);
  EXPECT_EQ(g_ui_settings.fds_auto_swap, 0);
  EXPECT_EQ(g_drive.calls, std::vector<std::string>{"hle 0=0"});
}

}  // namespace
