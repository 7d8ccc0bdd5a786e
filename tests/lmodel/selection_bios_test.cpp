// Selection files (reading precedence, the writer's own locations, the host's
// callbacks) and the BIOS check, select, reject and pending flows.
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>

#include "launcher/model/bios_check.h"
#include "launcher/model/game_identify.h"
#include "launcher/model/launcher_settings.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/model/selection_files.h"
#include "../support/long_folder.h"
#include "lmodel_fixture.h"

namespace {

class Selection : public ScratchDir {};

TEST_F(Selection, ReadPrecedenceAndLineRules) {
  std::string game = write("game.nes", "x");
  struct Case {
    const char* what;
    std::string content;
    bool found;
  };
  const Case kCases[] = {
      {"CR LF removed", game + "\r\n", true},
      {"only the first line", "\n" + game + "\n", false},
      {"a deleted file is skipped", path("deleted.nes") + "\n", false},
      {"no line end", game, true},
      // Cut at the NUL, the line would name the game: it names nothing.
      {"a NUL byte in the line", game + std::string(1, '\0') + ".old\n", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    write("sel.cfg", c.content);
    std::string out;
    EXPECT_EQ(vog_file_read_cfg("sel.cfg", &out), c.found ? 1 : 0);
    if (c.found) {
      EXPECT_EQ(out, game);
    }
  }
  // A name with a folder is used as it is; an absent name beside the program
  // is looked up there.
  std::filesystem::create_directory(path("sub"));
  write("sub/my.cfg", game + "\n");
  std::string out;
  EXPECT_EQ(vog_file_read_cfg("sub/my.cfg", &out), 1);
  std::string beside = std::string(vog_exe_dir()) + "/rom.cfg";
  std::ofstream(beside) << game << "\n";
  EXPECT_EQ(vog_file_read_cfg("rom.cfg", &out), 1);
  EXPECT_EQ(out, game);
}

// The model looks for its game in the host's selection file, then in rom.cfg
// as given and beside the program: where these are one file (the program run
// in its own folder, its settings there), it is read, and a refusal told, once.
TEST_F(Selection, OneFileUnderSeveralNamesIsReadOnce) {
  vog_set_exe_dir(dir_.c_str());
  const std::string selection = path("rom.cfg");
  ASSERT_EQ(mkfifo(selection.c_str(), 0600), 0);
  LauncherDescriptor d{};
  d.selection_file_name = selection.c_str();
  auto m = std::make_unique<LauncherModel>();
  testing::internal::CaptureStderr();
  vog_model_init(m.get(), nullptr, &d, nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "cannot read the selection file " + selection +
                     ": is a FIFO (no choice is remembered from it; the file is left as it is)\n");
  EXPECT_FALSE(m->file.selected);
  // A bare rom.cfg that is another file is still read after the host's.
  std::filesystem::remove(selection);
  std::filesystem::create_directory(path("settings"));
  const std::string game = write("game.nes", "x");
  write("settings/rom.cfg", path("deleted.nes") + "\n");
  write("rom.cfg", game + "\n");
  d.selection_file_name = "settings/rom.cfg";
  vog_model_init(m.get(), nullptr, &d, nullptr);
  EXPECT_EQ(std::string(m->file.path), game);
}

TEST_F(Selection, WriterNeverTouchesTheWorkingDirectory) {
  const std::string planted = "/somebody/else/their.nes\n";
  write("rom.cfg", planted);
  write("disc.cfg", planted);
  std::string game = write("game.nes", "x");
  auto m = new_model();
  vog_model_init(m.get(), nullptr, nullptr, game.c_str());
  vog_file_save_selection(m.get());
  std::string beside = std::string(vog_exe_dir()) + "/rom.cfg";
  EXPECT_EQ(read(beside), game + "\n");
  // Nothing chosen: the launcher's own files go, the planted ones stay.
  vog_file_identify(m.get(), nullptr);
  vog_file_save_selection(m.get());
  vog_file_save_selection(nullptr);
  EXPECT_FALSE(std::filesystem::exists(beside));
  EXPECT_EQ(read(path("rom.cfg")), planted);
  EXPECT_EQ(read(path("disc.cfg")), planted);
}

struct SavedSelection {
  int calls = 0;
  std::string game, bios;
};

void save_selection(void* user, const char* game, const char* bios) {
  SavedSelection* s = (SavedSelection*)user;
  s->calls++;
  s->game = game;
  s->bios = bios;
}

TEST_F(Selection, HostPersistsSelection) {
  SavedSelection saved;
  LauncherDescriptor d{};
  d.host_persists_selection = 1;
  d.save_selection = save_selection;
  d.selection_user_data = &saved;
  auto m = new_model();
  vog_model_init(m.get(), nullptr, &d, nullptr);
  vog_file_save_selection(m.get());
  EXPECT_EQ(saved.calls, 1);
  EXPECT_EQ(saved.game, "");
  EXPECT_EQ(saved.bios, "");
  EXPECT_FALSE(std::filesystem::exists(std::string(vog_exe_dir()) + "/rom.cfg"));
}

TEST_F(Selection, RememberVerifiedOnlyWhenVerified) {
  std::string game = write("game.nes", "abc");
  const char* good_sha1 = "a9993e364706816aba3e25717850c26c9cd0d89d";
  const char* list[] = {good_sha1};
  LauncherDescriptor d{};
  d.expected_sha1 = list;
  d.expected_sha1_count = 1;
  d.selection_file_name = "picked.cfg";
  std::string target = std::string(vog_exe_dir()) + "/picked.cfg";
  auto m = new_model();
  vog_model_init(m.get(), nullptr, &d, game.c_str());
  ASSERT_TRUE(vog_file_is_verified(m.get()));
  vog_model_finish(m.get(), nullptr);
  EXPECT_EQ(read(target), game + "\n");
  EXPECT_FALSE(std::filesystem::exists(path("picked.cfg")));  // a bare name is not written here
  std::remove(target.c_str());
  // Not verified while the host expects a digest: nothing written.
  std::string wrong = write("wrong.nes", "abd");
  vog_model_init(m.get(), nullptr, &d, wrong.c_str());
  vog_model_finish(m.get(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(target));
  // A selection file with a folder is written where the host named it.
  std::string named = path("cfg/rom.cfg");
  std::filesystem::create_directory(path("cfg"));
  d.selection_file_name = named.c_str();
  vog_model_init(m.get(), nullptr, &d, game.c_str());
  vog_model_finish(m.get(), nullptr);
  EXPECT_EQ(read(named), game + "\n");
}

// The host's BIOS check, scripted per test.
struct FakeBios {
  int ran = 1, ok = 0, warn = 0, needs_prepare = 0, not_required = 0;
  std::string message;
};
int bios_calls = 0;
std::string bios_checked;  // the path the last check was given

int fake_bios_check(void* user, const char* bios, const char* game, LauncherBiosCheck* out) {
  FakeBios* f = (FakeBios*)user;
  bios_calls++;
  bios_checked = bios ? bios : "(null)";
  out->ok = f->ok;
  out->warn = f->warn;
  out->needs_prepare = f->needs_prepare;
  out->not_required = f->not_required;
  snprintf(out->message, sizeof out->message, "%s", f->message.c_str());
  return f->ran;
}

class Bios : public Selection {
 protected:
  void SetUp() override {
    Selection::SetUp();
    // With a BIOS the model picks the disc console; its game is a disc image,
    // made once the scratch folder exists.
    game_ = write("game.cue", "disk");
    d_.uses_bios = 1;
    d_.bios_check = fake_bios_check;
    d_.bios_user_data = &bios_;
    d_.host_persists_selection = 1;
    d_.save_selection = save_selection;
    d_.selection_user_data = &saved_;
  }
  void init(const char* bios_path = "") {
    LauncherSettings s{};
    vog_str_copy(s.bios_path, sizeof s.bios_path, bios_path);
    vog_model_init(m_.get(), &s, &d_, game_.c_str());
  }
  FakeBios bios_;
  SavedSelection saved_;
  LauncherDescriptor d_{};
  std::unique_ptr<LauncherModel> m_ = new_model();
  std::string game_;
};

TEST_F(Bios, WithoutCallbacks) {
  LauncherDescriptor none{};
  auto m = new_model();
  vog_model_init(m.get(), nullptr, &none, nullptr);
  EXPECT_TRUE(m->bios_ok);
  EXPECT_STREQ(m->bios_message, "");
  EXPECT_FALSE(vog_bios_is_required(m.get()));

  none.uses_bios = 1;
  vog_model_init(m.get(), nullptr, &none, nullptr);
  EXPECT_TRUE(m->bios_ok);
  EXPECT_STREQ(m->bios_message, "Using OpenBIOS.");
  LauncherSettings s{};
  vog_str_copy(s.bios_path, sizeof s.bios_path, path("missing.rom").c_str());
  vog_model_init(m.get(), &s, &none, nullptr);
  EXPECT_FALSE(m->bios_ok);
  EXPECT_STREQ(m->bios_message, "BIOS file not found.");
  EXPECT_TRUE(vog_bios_is_missing(m.get()));
}

struct VerifyCase {
  const char* what;
  const char* bios;  // "" or "bios.rom"
  FakeBios answer;
  bool ok;
  const char* message;
};

TEST_F(Bios, VerifyTable) {
  write("bios.rom", "bios");
  const VerifyCase kCases[] = {
      {"usable", "bios.rom", {1, 1, 0, 0, 0, "FDS BIOS OK"}, true, "FDS BIOS OK"},
      {"not required", "bios.rom", {1, 0, 0, 0, 1, ""}, true, ""},
      {"check did not run", "bios.rom", {0, 1, 0, 0, 0, "x"}, false, "BIOS verification failed."},
      {"empty path ok, host names its BIOS", "", {1, 1, 0, 0, 0, ""}, true, ""},
      {"empty path refused", "", {1, 0, 0, 0, 0, "No FDS BIOS selected"}, false, "No FDS BIOS selected"},
  };
  d_.bios_noun = "FDS BIOS";
  for (const VerifyCase& c : kCases) {
    SCOPED_TRACE(c.what);
    bios_ = c.answer;
    init(c.bios[0] ? path(c.bios).c_str() : "");
    EXPECT_EQ(m_->bios_ok, c.ok);
    EXPECT_STREQ(m_->bios_message, c.message);
  }
  // Without a BIOS noun an empty answer on an empty path reads "Using OpenBIOS.".
  d_.bios_noun = nullptr;
  bios_ = {1, 1, 0, 0, 0, ""};
  init("");
  EXPECT_STREQ(m_->bios_message, "Using OpenBIOS.");
}

TEST_F(Bios, SelectAcceptRejectAndPending) {
  std::string good = write("good.rom", "g"), bad = write("bad.rom", "b"), retail = write("retail.rom", "r");
  bios_ = {1, 1, 0, 0, 0, "ok"};
  init(good.c_str());
  int calls = bios_calls, saves = saved_.calls;
  vog_bios_select(m_.get(), good.c_str());  // the same path: no check, no save
  EXPECT_EQ(bios_calls, calls);
  EXPECT_EQ(saved_.calls, saves);

  bios_ = {1, 0, 0, 0, 0, ""};
  vog_bios_select(m_.get(), bad.c_str());
  EXPECT_TRUE(m_->bios_rejected);
  EXPECT_STREQ(m_->bios_message, "That file is not a usable BIOS.");
  EXPECT_EQ(std::string(m_->settings.bios_path), good);

  bios_ = {1, 0, 0, 1, 0, ""};
  vog_bios_select(m_.get(), retail.c_str());
  EXPECT_TRUE(m_->retail_notice_open);
  EXPECT_EQ(std::string(m_->pending_bios_path), retail);
  EXPECT_STREQ(m_->bios_message,
               "This retail BIOS is not compiled into the current build. Generate & rebuild to add it (or Use "
               "OpenBIOS).");
  EXPECT_EQ(std::string(m_->settings.bios_path), good);
  bios_ = {1, 1, 0, 0, 0, "back"};
  vog_bios_dismiss_retail_notice(m_.get());
  EXPECT_FALSE(m_->retail_notice_open);
  EXPECT_STREQ(m_->pending_bios_path, "");
  EXPECT_STREQ(m_->bios_message, "back");

  // Use OpenBIOS: the path is cleared and the selection saved.
  bios_ = {1, 1, 0, 0, 0, ""};
  vog_bios_open_prompt(m_.get());
  vog_bios_use_free_bios(m_.get());
  EXPECT_FALSE(m_->bios_prompt_open);
  EXPECT_STREQ(m_->settings.bios_path, "");
  EXPECT_EQ(saved_.bios, "");
  EXPECT_EQ(saved_.calls, saves + 1);
}

// A BIOS picked at a path longer than a path may be (a file browser's entry in
// a long folder) is told so in its row, never cut: the file at the cut name is
// neither checked, used nor remembered, and the BIOS chosen before stays. One
// of 4,095 bytes is taken whole.
TEST_F(Bios, APickedPathPastWhatAPathMayHaveIsNeverCut) {
  const std::string good = write("good.rom", "g");
  bios_ = {1, 1, 0, 0, 0, "ok"};
  init(good.c_str());
  for (size_t length : {4096u, 4100u, 4095u}) {
    SCOPED_TRACE(length);
    const std::string bios = cyc_long_folder(path("long" + std::to_string(length)), length - 11) + "/bbbbbb.rom";
    ASSERT_EQ(bios.size(), length);
    // What a cut would name: a file there.
    std::ofstream(length > 4095 ? bios.substr(0, 4095) : bios) << "bios";
    const int saves = saved_.calls;
    bios_checked.clear();
    vog_bios_select(m_.get(), bios.c_str());
    if (length == 4095) {
      EXPECT_EQ(bios_checked, bios);
      EXPECT_EQ(std::string(m_->settings.bios_path), bios);
      EXPECT_EQ(saved_.bios, bios);
      continue;
    }
    EXPECT_EQ(bios_checked, "") << "checked a cut name";
    EXPECT_EQ(std::string(m_->settings.bios_path), good);
    EXPECT_EQ(saved_.calls, saves);
    EXPECT_TRUE(m_->bios_rejected);
    EXPECT_EQ(std::string(m_->bios_message), "This file's path is " + std::to_string(length) +
                                                 " bytes, more than a path may have (4,095). Move it to a folder "
                                                 "with a shorter path, then select it again.");
    EXPECT_STREQ(vog_bios_kept_note(m_.get()), "The BIOS chosen before stays selected.");
  }
}

// Restore Defaults resets the settings and keeps the chosen BIOS, as it keeps
// the chosen game: the BIOS row and PLAY stay true to the file in use.
int named_bios_check(void*, const char* bios, const char*, LauncherBiosCheck* out) {
  out->ok = bios && *bios;
  snprintf(out->message, sizeof out->message, "%s", out->ok ? "FDS BIOS OK" : "No FDS BIOS selected");
  return 1;
}

TEST_F(Bios, RestoreDefaultsKeepsTheChosenBios) {
  std::string good = write("good.rom", "g");
  LauncherSettings defaults{};
  defaults.window_scale = 3;
  d_.default_settings = &defaults;
  d_.bios_noun = "FDS BIOS";
  d_.bios_check = named_bios_check;
  init(good.c_str());
  m_->settings.window_scale = 5;
  ASSERT_TRUE(m_->bios_ok);
  vog_settings_request_restore_defaults(m_.get());
  vog_settings_restore_defaults(m_.get());
  EXPECT_EQ(m_->settings.window_scale, 3);
  EXPECT_EQ(std::string(m_->settings.bios_path), good);
  EXPECT_TRUE(m_->bios_ok);
  EXPECT_STREQ(m_->bios_message, "FDS BIOS OK");
}

TEST_F(Bios, BlocksPlay) {
  std::string missing = path("missing.rom");
  bios_ = {1, 0, 0, 0, 0, "bad"};
  init(missing.c_str());
  EXPECT_TRUE(vog_bios_blocks_play(m_.get()));  // no noun: a BIOS that is not ok blocks
  d_.bios_noun = "FDS BIOS";
  init(missing.c_str());
  EXPECT_FALSE(vog_bios_blocks_play(m_.get()));  // with a noun only a BIOS to prepare blocks
  d_.bios_noun = nullptr;
  // The game file's size unknown: nothing blocks.
  std::remove(game_.c_str());
  init(missing.c_str());
  EXPECT_FALSE(vog_bios_blocks_play(m_.get()));
}

}  // namespace
