// The save page widgets in a headless ImGui context: the battery-save row
// with the password, the memory-card grid of a memory-card console, and the
// Transfer Pak body.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../lmodel/lmodel_fixture.h"
#include "ui/imgui_compat.h"
#include "support/headless_imgui.h"
#include "launcher/mods/save_page.h"
#include "launcher/mods/save_slots.h"
#include "launcher/toolkit/launcher_theme.h"
#include "support/drawn_text.h"

namespace {

class SavePage : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    start_headless_imgui(ImVec2(900, 700));
    theme = vog_theme_make(kThemeNes);
    m = new_model();
    vog_model_init(m.get(), nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    ImGui::DestroyContext();
    ScratchDir::TearDown();
  }
  void frames(int n, void (*draw)(LauncherModel*, const LauncherTheme&), bool compact = false) {
    for (int i = 0; i < n; ++i) {
      ImGui::NewFrame();
      ImGui::Begin("page");
      save_in_dashboard_column = compact;
      draw(m.get(), theme);
      EXPECT_FALSE(save_in_dashboard_column);
      ImGui::End();
      ImGui::Render();
    }
  }
  LauncherTheme theme;
  std::unique_ptr<LauncherModel> m;
};

const LauncherConsoleProfile* find_profile(const char* id) {
  for (int i = 0; i < vog_profile_count(); ++i)
    if (!std::strcmp(vog_profile_at(i)->id, id)) return vog_profile_at(i);
  return nullptr;
}

}  // namespace

TEST_F(SavePage, GridColumnsAndCardNames) {
  EXPECT_EQ(memcard_grid_columns(3, 700, 8), 2);
  EXPECT_EQ(memcard_grid_columns(2, 200, 8), 1);
  EXPECT_EQ(memcard_grid_columns(2, 2000, 8), 2);
  char name[64];
  memcard_display_name("/cards/", 0, name, sizeof name);
  EXPECT_STREQ(name, "Memory Card 1");
  memcard_display_name("", 1, name, sizeof name);
  EXPECT_STREQ(name, "Memory Card 2");
  memcard_display_name("C:\\saves\\game.mcd", 0, name, sizeof name);
  EXPECT_STREQ(name, "game.mcd");
  memcard_display_name(("/x/" + std::string(60, 'n')).c_str(), 0, name, sizeof name);
  EXPECT_EQ(std::strlen(name), 39u);
}

// One page frame of a save widget with the mouse at `at`, button `held`.
void save_frame(LauncherModel* m, const LauncherTheme& theme, void (*draw)(LauncherModel*, const LauncherTheme&),
                ImVec2 at, int held) {
  drawn_text_mouse(at, held);
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(900, 700));
  ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoTitleBar);
  draw(m, theme);
  save_in_dashboard_column = false;
  ImGui::End();
  ImGui::Render();
}

// Each save widget shows what the model holds: the battery-save row without
// and with a save and a password, the memory cards in both layouts and with
// one slot capped away, and the Transfer Pak bodies with and without a
// cartridge. Drawing alone changes nothing.
TEST_F(SavePage, EveryWidgetShowsWhatTheModelHolds) {
  std::string pw = path("pw.txt"), sram;
  using Draw = void (*)(LauncherModel*, const LauncherTheme&);
  const Draw in_dashboard_column = [](LauncherModel* model, const LauncherTheme& t) {
    save_in_dashboard_column = true;
    ImGui::BeginChild("column", ImVec2(0, 200));
    page_save(model, t);
    ImGui::EndChild();
    EXPECT_FALSE(save_in_dashboard_column) << "set only while the section is drawn";
  };
  const Draw paks = [](LauncherModel* model, const LauncherTheme& t) {
    pak_body_transfer(model, t, 0);
    pak_body_transfer(model, t, 1);
  };
  const DrawnStep<Draw> steps[] = {
      {"no save data", [] {}, page_save, {"SAVES", "no save yet", "Import"}, {"Password", "Memory Card"}},
      {"a password and a save",
       [&] {
         sram = write("game.srm", "data");
         m->host.password_text_path = pw.c_str();
         m->host.sram_path = sram.c_str();
         vog_password_save(m.get(), "ABCD");
       },
       page_save, {"SAVES", "Password", "ABCD", "game.srm"}, {"no save yet"}},
      {"memory cards",
       [&] {
         m->profile = find_profile("psx");
         ASSERT_NE(m->profile, nullptr);
         ASSERT_EQ(m->profile->save_kind, 2);
         vog_memcard_set_path(m.get(), 0, "/cards/");
         m->settings.memory_card_inserted[1] = -1;
       },
       page_save, {"Memory Card 1", "Memory Card 2", "0 / 15", "Browse"}, {"SAVES", "Password"}},
      {"memory cards in the dashboard column", [] {}, in_dashboard_column, {"Memory Card 1", "Memory Card 2"}, {}},
      {"one card slot capped away", [&] { m->host.slot_cap = 1; }, page_save, {"Memory Card 1"}, {"Memory Card 2"}},
      {"Transfer Paks",
       [&] {
         m->player_limit = 2;
         m->pak_count = 2;
         vog_pak_set_cart(m.get(), 1, "/carts/red.gbc");
       },
       paks, {"No cartridge", "Insert cartridge...", "red.gbc", "Change cartridge...", "Battery save"}, {}},
  };
  for (const DrawnStep<Draw>& step : steps) {
    step.change();
    for (int i = 0; i < 3; ++i) save_frame(m.get(), theme, step.draw, ImVec2(-100, -100), -1);
    expect_drawn_step(step);
  }
  EXPECT_STREQ(m->password, "ABCD") << "drawing alone changes nothing";
}

// The battery-save row: a save file that does not exist reads "no save yet";
// editing the password and cancelling shows and writes nothing new.
TEST_F(SavePage, SaveRowWithoutASaveAndPasswordCancel) {
  const std::string pw = path("pw.txt"), sram = path("missing.srm");
  m->host.password_text_path = pw.c_str();
  m->host.sram_path = sram.c_str();
  vog_password_save(m.get(), "ABCD");
  const std::string before = read(pw);
  auto frame = [&](ImVec2 at, int held) { save_frame(m.get(), theme, draw_save_row, at, held); };
  frame(ImVec2(-100, -100), -1);
  std::string text = drawn_text();
  EXPECT_TRUE(drew(text, "no save yet")) << text;
  EXPECT_TRUE(drew(text, "ABCD")) << text;

  ASSERT_TRUE(click_drawn(frame, "Edit"));
  EXPECT_TRUE(drew(drawn_text(), "Cancel")) << "the editor is open";
  ASSERT_TRUE(click_drawn(frame, "Cancel"));
  text = drawn_text();
  EXPECT_TRUE(drew(text, "Edit")) << text;
  EXPECT_TRUE(drew(text, "ABCD")) << text;
  EXPECT_STREQ(m->password, "ABCD");
  EXPECT_EQ(read(pw), before) << "Cancel writes nothing";

  write("missing.srm", "data");
  frame(ImVec2(-100, -100), -1);
  text = drawn_text();
  EXPECT_TRUE(drew(text, "missing.srm")) << text;
  EXPECT_FALSE(drew(text, "no save yet")) << text;
}

// "Remove" on a Transfer Pak takes the cartridge out and keeps the pak.
TEST_F(SavePage, TransferPakRemoveKeepsThePak) {
  m->player_limit = 2;
  m->pak_count = 2;
  vog_pak_set_cart(m.get(), 1, "/carts/red.gbc");
  ASSERT_TRUE(vog_pak_is_enabled(m.get(), 1));
  auto body = [](LauncherModel* model, const LauncherTheme& t) { pak_body_transfer(model, t, 1); };
  auto frame = [&](ImVec2 at, int held) { save_frame(m.get(), theme, body, at, held); };
  frame(ImVec2(-100, -100), -1);
  EXPECT_TRUE(drew(drawn_text(), "red.gbc")) << drawn_text();
  ASSERT_TRUE(click_drawn(frame, "Remove"));
  EXPECT_STREQ(m->settings.pak_cart_path[1], "");
  EXPECT_TRUE(vog_pak_is_enabled(m.get(), 1)) << "the slot keeps a Transfer Pak without a cartridge";
  const std::string text = drawn_text();
  EXPECT_TRUE(drew(text, "No cartridge")) << text;
  EXPECT_TRUE(drew(text, "Insert cartridge...")) << text;
}

#include <cstdlib>
#include <filesystem>

#include "launcher/toolkit/launcher_pickers.h"

// The pickers of the memory-card cell and the Transfer Pak body in the
// built-in browser (forced, as on a system without desktop pickers).
class SavePagePickers : public SavePage {
 protected:
  void SetUp() override {
    SavePage::SetUp();
    setenv("HALDEN_UI_BUILTIN_FILE_PICKER", "1", 1);
  }
  void TearDown() override {
    reset_builtin_browser();
    unsetenv("HALDEN_UI_BUILTIN_FILE_PICKER");
    SavePage::TearDown();
  }
};

// "New" makes a blank card and never writes over a file: an existing name is
// refused with the reason, however often it is confirmed, and no Overwrite is
// offered; a new name makes the card.
TEST_F(SavePagePickers, NewMemoryCardRefusesAnExistingFile) {
  m->profile = find_profile("psx");
  ASSERT_NE(m->profile, nullptr);
  const std::string old_card = write("old.mcd", "someone's saves");
  auto frame = [&](ImVec2 at, int held) { save_frame(m.get(), theme, page_save, at, held); };
  frame(ImVec2(-100, -100), -1);
  ASSERT_TRUE(click_drawn(frame, "New"));  // the second card's
  LauncherBuiltinBrowser& b = vog_builtin_browser();
  ASSERT_TRUE(b.open);
  std::snprintf(b.directory, sizeof b.directory, "%s", dir_.c_str());
  std::snprintf(b.selected, sizeof b.selected, "old.mcd");
  for (int press = 0; press < 2; ++press) {
    EXPECT_FALSE(builtin_browser_confirm(false)) << press;
    EXPECT_FALSE(b.overwrite_armed);
    EXPECT_NE(std::string(b.status).find("already exists"), std::string::npos) << b.status;
  }
  EXPECT_STREQ(m->settings.memory_card_path[1], "");
  EXPECT_EQ(read(old_card), "someone's saves");
  std::snprintf(b.selected, sizeof b.selected, "new.mcd");
  EXPECT_TRUE(builtin_browser_confirm(false));
  EXPECT_EQ(std::string(m->settings.memory_card_path[1]), path("new.mcd"));
  EXPECT_EQ(std::filesystem::file_size(path("new.mcd")), uintmax_t(kMemoryCardImageSize));
}

// "Insert cartridge..." never starts on the game file (which it would refuse):
// it opens with an empty field, in the folder of a cartridge chosen before.
TEST_F(SavePagePickers, CartridgePickerStartsEmptyOrWithTheCartridges) {
  m->player_limit = 2;
  m->pak_count = 2;
  m->settings.pak_state[0] = m->settings.pak_state[1] = 1;
  const std::string game = write("game.z64", "N64 image");
  std::snprintf(m->file.path, sizeof m->file.path, "%s", game.c_str());
  auto paks = [](LauncherModel* model, const LauncherTheme& t) {
    pak_body_transfer(model, t, 0);
    pak_body_transfer(model, t, 1);
  };
  auto frame = [&](ImVec2 at, int held) { save_frame(m.get(), theme, paks, at, held); };
  frame(ImVec2(-100, -100), -1);
  ASSERT_TRUE(click_drawn(frame, "Insert cartridge..."));
  LauncherBuiltinBrowser& b = vog_builtin_browser();
  ASSERT_TRUE(b.open);
  EXPECT_STREQ(b.selected, "");
  finish_builtin_browser(nullptr);

  std::filesystem::create_directories(path("carts"));
  vog_pak_set_cart(m.get(), 0, write("carts/red.gbc", "GB image").c_str());
  frame(ImVec2(-100, -100), -1);
  ASSERT_TRUE(click_drawn(frame, "Insert cartridge..."));  // slot 2's, still empty
  ASSERT_TRUE(b.open);
  EXPECT_STREQ(b.selected, "");
  EXPECT_TRUE(std::filesystem::equivalent(b.directory, path("carts")));
  finish_builtin_browser(nullptr);
}

#include "launcher/mods/mod_pages.h"
#include "mods_double.h"

TEST_F(SavePage, QuickModsCellOnlyWhenTheHostAsksForIt) {
  static int listed;
  ModDouble d;
  d.add_feature("fx", "crt", "CRT mask", false, true).quick = 1;
  d.table.feature_count = [](void* u) {
    ++listed;
    return (int)ModDouble::self(u)->features.size();
  };
  m->mod_provider = &d.table;
  m->profile = find_profile("psx");
  listed = 0;
  frames(2, page_save);
  EXPECT_EQ(listed, 0) << "only the card cells";
  m->host.quick_mods_in_save_page = 1;
  frames(2, page_save);
  frames(2, page_save, true);
  EXPECT_EQ(listed, 4) << "the Quick Mods cell lists the features every frame, in both layouts";
  EXPECT_TRUE(d.log.empty());
}
