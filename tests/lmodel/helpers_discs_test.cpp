// String, path and file helpers; disc sets (labels, SBI pairing, finding the
// other discs by number); views and limits with a netplay provider.
#include <cstring>
#include <string>

#include "launcher/model/disc_sets.h"
#include "launcher/model/game_identify.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/model/netplay_provider.h"
#include "lmodel_fixture.h"

namespace {

// Helpers adds nothing to ScratchDir. The file tests below rely on its dir_, path(), write() and
// read() for a scratch folder.
class Helpers : public ScratchDir {};

TEST_F(Helpers, PathsAndTexts) {
  char buf[64];
  // A plain name is joined under the folder. A name that already holds a slash comes back
  // unchanged, as "saves/rom.cfg" shows, and an empty name fails.
  EXPECT_TRUE(vog_path_join("/opt/app", "rom.cfg", buf, sizeof buf));
  EXPECT_STREQ(buf, "/opt/app/rom.cfg");
  EXPECT_TRUE(vog_path_join("/opt/app", "saves/rom.cfg", buf, sizeof buf));
  EXPECT_STREQ(buf, "saves/rom.cfg");
  EXPECT_FALSE(vog_path_join("/opt/app", "", buf, sizeof buf));
  // The joined "/a/very/long/folder/name/indeed/file.cfg" is 40 characters, more than the 16-byte
  // buffer holds. So the join reports failure instead of handing back a cut path.
  EXPECT_FALSE(vog_path_join("/a/very/long/folder/name/indeed", "file.cfg", buf, 16));
  // The folder part, whether split by backslash or slash, is ignored and case does not matter. A
  // longer extension such as ".bak" is still a different name.
  EXPECT_TRUE(vog_path_same_file_name("C:\\Games\\ROM.CFG", "rom.cfg"));
  EXPECT_FALSE(vog_path_same_file_name("/x/rom.cfg", "rom.cfg.bak"));
  char stem[128];
  // Only the last extension ".CUE" is dropped and the rest is lowered. The return is the stem's
  // length, and "game.disc1" is 10 characters.
  EXPECT_EQ(vog_path_stem_lower("/x/Game.Disc1.CUE", stem), 10u);
  EXPECT_STREQ(stem, "game.disc1");
  // A name that starts with its only dot keeps it, so ".hidden" is not stripped to an empty stem.
  vog_path_stem_lower(".hidden", stem);
  EXPECT_STREQ(stem, ".hidden");
  char text[] = "  a b  ";
  vog_str_trim(text);
  EXPECT_STREQ(text, "a b");
  EXPECT_TRUE(vog_str_equal_nocase("NeS", "nes"));
  EXPECT_FALSE(vog_str_equal_nocase("nes", "ness"));
  char small[4];
  // The copy stops at size minus one, leaving 3 characters plus the terminator.
  vog_str_copy(small, sizeof small, "abcdef");
  EXPECT_STREQ(small, "abc");
  char app[8] = "ab";
  // Appending stops when the 8-byte buffer is full: "ab" plus "cdefg" makes 7 characters and the
  // terminator.
  vog_str_appendf(app, sizeof app, "%s", "cdefghij");
  EXPECT_STREQ(app, "abcdefg");
}

// The selection files hold one path a line, read back whole: a path as long
// as the system takes comes back as it was written, and a name its reader
// would take as another (a line break inside it, a carriage return its reader
// drops) is not written at all: the file keeps what it held, and stderr says
// why the choice is not remembered. disc.cfg's lines are its discs.
TEST_F(Helpers, SelectionLinesComeBackWholeOrAreNotWritten) {
  // The path is 1 + 200 + 1 + 3790 + 4 = 3,996 bytes, near the 4,095 a path may have. It must come
  // back unchanged.
  const std::string long_path = "/" + std::string(200, 'd') + "/" + std::string(3790, 'e') + ".nes";
  ASSERT_TRUE(vog_cfg_write_line(dir_.c_str(), "x.cfg", long_path.c_str()));
  std::string line;
  ASSERT_TRUE(vog_cfg_read_line(VOG_STORE_SELECTION, path("x.cfg").c_str(), &line));
  EXPECT_EQ(line, long_path);
  ASSERT_TRUE(vog_cfg_write_line(dir_.c_str(), "x.cfg", "/path/one"));
  // Each refused value is paired with the way stderr shows it, where a line feed or carriage
  // return is escaped as \n or \r.
  const struct {
    const char* value;
    const char* shown;
  } refused[] = {
      {"/games/my\ngame.nes", "/games/my\\ngame.nes"},
      {"/games/game.nes\r", "/games/game.nes\\r"},
      {"/games/my\rgame.nes", "/games/my\\rgame.nes"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.shown);
    // Capture starts before the write so that the refusal message is caught.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(vog_cfg_write_line(dir_.c_str(), "x.cfg", c.value));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "cannot write the selection file " + path("x.cfg") + ": the name " + c.shown +
                  " holds a line break, which the file cannot keep; the choice made here will not be remembered\n");
    // After every refusal the file still holds the line written earlier.
    EXPECT_EQ(read(path("x.cfg")), "/path/one\n");
  }
  // With the trailing true argument, line breaks inside the value are kept as separate lines and
  // each line ends in \n. A carriage return is still refused.
  EXPECT_TRUE(vog_cfg_write_line(dir_.c_str(), "disc.cfg", "/games/one.cue\n/games/two.cue", true));
  EXPECT_EQ(read(path("disc.cfg")), "/games/one.cue\n/games/two.cue\n");
  EXPECT_FALSE(vog_cfg_write_line(dir_.c_str(), "disc.cfg", "/games/one.cue\r\n/games/two.cue", true));
}

TEST_F(Helpers, CfgFilesAndWholeReads) {
  vog_cfg_write_line(dir_.c_str(), "x.cfg", "/path/one");
  EXPECT_EQ(read(path("x.cfg")), "/path/one\n");
  std::string line;
  EXPECT_TRUE(vog_cfg_read_line(VOG_STORE_SELECTION, path("x.cfg").c_str(), &line));
  EXPECT_EQ(line, "/path/one");
  // A trailing slash on the folder is accepted, and the empty value still removes x.cfg.
  vog_cfg_write_line((dir_ + "/").c_str(), "x.cfg", "");  // an empty value removes the file
  EXPECT_FALSE(std::filesystem::exists(path("x.cfg")));
  vog_cfg_write_line(dir_.c_str(), "y.cfg", nullptr);  // and never creates one
  EXPECT_FALSE(std::filesystem::exists(path("y.cfg")));
  uint8_t* data = nullptr;
  // size starts at 99 so the check below shows that the read set it to 0 for an empty file.
  size_t size = 99;
  ASSERT_TRUE(vog_file_read_all(write("empty", "").c_str(), &data, &size));
  EXPECT_EQ(size, 0u);
  // The buffer is released with free by the caller.
  free(data);
  // The last argument bounds the size, so the 100-byte file is refused at a bound of 99.
  EXPECT_FALSE(vog_file_read_all(write("big", std::string(100, 'x')).c_str(), &data, &size, 99));
  EXPECT_FALSE(vog_file_read_all(dir_.c_str(), &data, &size));  // a folder is not a file
  vog_file_copy(write("src", "copy me").c_str(), path("dst").c_str());
  EXPECT_EQ(read(path("dst")), "copy me");
}

// entries_ hold pointers into the paths_ strings, so each test fills paths_ before it builds
// entries_ and calls init.
class Discs : public ScratchDir {
 protected:
  // count selects how many of the three entries the descriptor lists. current is passed as the
  // path of the current disc, and nullptr passes none.
  void init(int count, const char* current = nullptr) {
    d_.console_name = "PLAYSTATION";
    d_.discs = entries_;
    d_.disc_count = count;
    d_.host_persists_selection = 1;
    vog_model_init(m_.get(), nullptr, &d_, current);
  }
  LauncherDiscEntry entries_[3] = {};
  std::string paths_[3];
  LauncherDescriptor d_{};
  std::unique_ptr<LauncherModel> m_ = new_model();
};

TEST_F(Discs, FindSiblingsByNumber) {
  // The three discs share a name and differ only in the number. Entries 1 and 2 point at files
  // that do not exist.
  std::string d1 = write("Game (Disc 1).cue", "1"), d2 = write("Game (Disc 2).cue", "2");
  write("Game (Disc 3).cue", "3");
  paths_[0] = d1;
  paths_[1] = path("elsewhere/b.cue");
  paths_[2] = path("elsewhere/c.cue");
  for (int i = 0; i < 3; ++i) entries_[i] = {0, nullptr, paths_[i].c_str()};
  init(3);
  // Before the search only disc 1's file is present.
  EXPECT_EQ(vog_disc_count_present(m_.get()), 1);
  // The two other files are found beside disc 1 by swapping its number, and the count of present
  // discs becomes 3.
  EXPECT_EQ(vog_disc_find_siblings(m_.get()), 2);
  EXPECT_EQ(std::string(vog_disc_path(m_.get(), 1)), d2);
  EXPECT_EQ(vog_disc_count_present(m_.get()), 3);
  // The expected name still comes from the listed path, not from the file that was found.
  EXPECT_STREQ(vog_disc_expected_name(m_.get(), 1), "b.cue");
  // An entry with no label and number 0 is labelled by its position, so index 2 becomes "Disc 3".
  EXPECT_STREQ(vog_disc_label(m_.get(), 2), "Disc 3");
}

TEST_F(Discs, CdWordAndNoFalseMatch) {
  std::string ref = write("GAME_CD1.bin", "1");
  std::string want = write("GAME_CD2.bin", "2");
  paths_[0] = ref;
  paths_[1] = path("missing2.bin");
  for (int i = 0; i < 2; ++i) entries_[i] = {0, nullptr, paths_[i].c_str()};
  init(2);
  // "CD1" is taken as a disc number too, so GAME_CD2.bin is found.
  EXPECT_EQ(vog_disc_find_siblings(m_.get()), 1);
  EXPECT_EQ(std::string(vog_disc_path(m_.get(), 1)), want);

  // "Disc 10" is not disc 1 followed by a 0.
  std::string ten = write("Disc 10.cue", "x");
  write("Disc 20.cue", "y");
  paths_[0] = ten;
  init(2);
  // "Disc 20.cue" exists but is not taken, because the whole number 10 is matched, not a leading
  // 1.
  EXPECT_EQ(vog_disc_find_siblings(m_.get()), 0);
}

TEST_F(Discs, SelectionSbiAndNumbers) {
  std::string a = write("a.cue", "a"), b = write("b.cue", "b");
  paths_[0] = a;
  paths_[1] = b;
  entries_[0] = {0, "First", paths_[0].c_str()};
  entries_[1] = {7, nullptr, paths_[1].c_str()};
  LauncherSettings s{};
  s.disc_number = 2;
  d_.console_name = "PLAYSTATION";
  d_.discs = entries_;
  d_.disc_count = 2;
  vog_model_init(m_.get(), &s, &d_, b.c_str());
  // The current path b wins over the settings' disc_number 2. Selecting b also takes that entry's
  // own number, 7.
  EXPECT_EQ(vog_disc_current_index(m_.get()), 1);
  EXPECT_EQ(m_->settings.disc_number, 7);
  EXPECT_STREQ(vog_disc_label(m_.get(), 0), "First");
  EXPECT_STREQ(vog_disc_label(m_.get(), 1), "Disc 7");
  // An index past the listed discs gives an empty label.
  EXPECT_STREQ(vog_disc_label(m_.get(), 5), "");
  vog_disc_select(m_.get(), 0);
  EXPECT_EQ(std::string(m_->file.path), a);
  // Entry 0 has number 0, so selecting it sets disc_number to its position plus one.
  EXPECT_EQ(m_->settings.disc_number, 1);
  // An SBI file without a pairing callback only says why.
  vog_disc_set_path(m_.get(), 0, "track.sbi");
  EXPECT_STREQ(m_->disc_message, "Select a supported disc first, then select its matching SBI file.");
  EXPECT_EQ(std::string(vog_disc_path(m_.get(), 0)), a);
}

// The counts are indexed by the entered flag. A global pointer reaches them because the
// captureless lambda at 191 cannot capture fake.
struct FakeNetplay {
  int notified[2] = {0, 0};
};
FakeNetplay* netplay_fake = nullptr;

TEST(NetplayViews, NotificationOnEnterAndLeave) {
  FakeNetplay fake;
  netplay_fake = &fake;
  LauncherNetplayProvider provider{};
  // The provider allows 6 players on LAN and 12 otherwise. The model caps both at the descriptor's
  // 8, giving 6 and 8 below.
  provider.player_limit = [](void*, int lan) { return lan ? 6 : 12; };
  // With no settings given, the provider's default name fills player_name and builds the lobby
  // name.
  provider.default_display_name = [](void*) { return "Blaze"; };
  LauncherDescriptor d{};
  d.console_name = "SUPER NINTENDO";
  d.max_players = 8;
  d.netplay_enabled = 1;
  d.netplay = &provider;
  d.netplay_mode_notify = [](int entered) { netplay_fake->notified[entered]++; };
  auto m = new_model();
  vog_model_init(m.get(), nullptr, &d, nullptr);
  EXPECT_TRUE(m->netplay_available);
  EXPECT_STREQ(m->settings.player_name, "Blaze");
  EXPECT_STREQ(m->lobby_name, "Blaze's Lobby");
  EXPECT_EQ(m->lobby_player_limit, 8);
  EXPECT_EQ(vog_netplay_player_limit(m.get(), true), 6);
  EXPECT_EQ(vog_netplay_player_limit(m.get(), false), 8);
  vog_model_set_view(m.get(), 7);
  // Only the switch to view 8 counts as entering, since view 7 leaves the entered count at zero.
  // Going back to view 0 counts once as leaving.
  vog_model_set_view(m.get(), 8);
  EXPECT_EQ(fake.notified[1], 1);
  vog_model_set_view(m.get(), 0);
  EXPECT_EQ(fake.notified[0], 1);
  // With no model the limit is 2.
  EXPECT_EQ(vog_netplay_player_limit(nullptr, true), 2);
}

}  // namespace
