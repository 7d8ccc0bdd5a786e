// The PLAY gate and its neighbours, the patched-ROM cache, the MSU-1 copy and
// the battery-save import and clear.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "launcher/model/game_identify.h"
#include "runtime/files/file_digest.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/model/option_accessors.h"
#include "launcher/model/readiness.h"
#include "launcher/model/rom_patch.h"
#include "lmodel_fixture.h"

namespace {

std::string sha1_of(const std::string& bytes) {
  uint8_t d[20];
  char hex[41];
  cyc_digest_sha1((const uint8_t*)bytes.data(), bytes.size(), d);
  cyc_digest_hex(d, 20, hex);
  return hex;
}

class Ready : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    rom_ = "NES\x1A" + std::string(12, '\0') + std::string(64, 'R');
    sha1_ = sha1_of(rom_.substr(16));
    list_[0] = sha1_.c_str();
    d_.expected_sha1 = list_;
    d_.expected_sha1_count = 1;
    game_ = write("game.nes", rom_);
  }
  void init(const std::string& path) { vog_model_init(m_.get(), nullptr, &d_, path.c_str()); }
  std::string rom_, sha1_, game_;
  const char* list_[1];
  LauncherDescriptor d_{};
  std::unique_ptr<LauncherModel> m_ = new_model();
};

TEST_F(Ready, PlayGate) {
  init(game_);
  EXPECT_TRUE(vog_file_is_verified(m_.get()));
  EXPECT_TRUE(vog_file_ready_to_play(m_.get()));
  EXPECT_TRUE(vog_file_can_confirm(m_.get()));
  EXPECT_TRUE(vog_mod_can_edit(m_.get()));
  EXPECT_FALSE(vog_netplay_game_ready(m_.get()));  // no provider

  m_->job_running = true;
  EXPECT_FALSE(vog_file_ready_to_play(m_.get()));
  EXPECT_FALSE(vog_file_can_confirm(m_.get()));
  EXPECT_FALSE(vog_mod_can_edit(m_.get()));
  m_->job_running = false;

  // An enabled ROM patch without a patch file.
  m_->host.offers_rom_patch = 1;
  m_->settings.patch_enabled = 1;
  EXPECT_FALSE(vog_file_ready_to_play(m_.get()));
  vog_patch_set_file(m_.get(), "fix.ips");
  EXPECT_TRUE(vog_file_ready_to_play(m_.get()));

  // Verdict 2 plays only when the host expects nothing.
  std::string other = write("other.nes", "something else");
  init(other);
  EXPECT_FALSE(vog_file_ready_to_play(m_.get()));
  d_.expected_sha1_count = 0;
  init(other);
  EXPECT_EQ(m_->file.verdict, LAUNCHER_VERDICT_NOT_VERIFIED);
  EXPECT_TRUE(vog_file_ready_to_play(m_.get()));
}

TEST_F(Ready, PatchedRomCache) {
  d_.offers_rom_patch = 1;
  std::string cache = path("cache");
  mkdir(cache.c_str(), 0700);
  d_.patch_cache_dir = cache.c_str();
  init(game_);
  // Not offered or not enabled: the unpatched path is recorded.
  EXPECT_TRUE(vog_patch_prepare_rom(m_.get()));
  EXPECT_EQ(std::string(m_->settings.source_rom_path), game_);
  EXPECT_STREQ(m_->settings.patched_rom_sha1, "");

  vog_patch_toggle(m_.get());
  EXPECT_STREQ(m_->patch_message, "Select a patch file first.");
  EXPECT_EQ(m_->settings.patch_enabled, 0);

  // An IPS patch that writes "XY" at body offset 0 (file offset 16).
  std::string ips = std::string("PATCH") + std::string("\x00\x00\x10\x00\x02XY", 7) + "EOF";
  std::string patch = write("fix.ips", ips);
  vog_patch_set_file(m_.get(), patch.c_str());
  ASSERT_TRUE(vog_patch_prepare_rom(m_.get())) << m_->patch_message;
  std::string patched = rom_;
  patched[16] = 'X';
  patched[17] = 'Y';
  std::string name = cache + "/" + sha1_ + "-" + sha1_of(ips) + ".nes";
  EXPECT_EQ(std::string(m_->patched_rom_path), name);
  EXPECT_EQ(read(name), patched);
  EXPECT_STREQ(m_->patch_message, "Patch prepared and checksum-verified.");
  EXPECT_EQ(std::string(vog_file_launch_path(m_.get())), name);
  EXPECT_EQ(std::string(m_->settings.patched_rom_sha1), sha1_of(patched));
  EXPECT_EQ(std::strlen(m_->settings.patched_rom_crc32), 8u);
  // A cache folder given with a trailing slash names the same file.
  std::string with_slash = cache + "/";
  m_->host.patch_cache_dir = with_slash.c_str();
  ASSERT_TRUE(vog_patch_prepare_rom(m_.get()));
  EXPECT_EQ(std::string(m_->patched_rom_path), name);

  // A different expected release: refused, nothing new written.
  std::remove(name.c_str());
  m_->host.expected_patched_sha1 = "0000000000000000000000000000000000000000";
  EXPECT_FALSE(vog_patch_prepare_rom(m_.get()));
  EXPECT_STREQ(m_->patch_message, "This executable was built for a different patch release.");
  EXPECT_FALSE(std::filesystem::exists(name));

  // An unverified source is refused even with a good patch.
  std::string other = write("other.nes", "nope");
  vog_file_identify(m_.get(), other.c_str());
  EXPECT_FALSE(vog_patch_prepare_rom(m_.get()));
  EXPECT_STREQ(m_->patch_message, "The source ROM must verify before applying a patch.");
}

TEST_F(Ready, Msu1CopyBesideTheRom) {
  std::string ips = std::string("PATCH") + std::string("\x00\x00\x10\x00\x01M", 6) + "EOF";
  std::string patch = write("msu1.ips", ips);
  d_.msu1_supported = 1;
  d_.msu1_patch_path = patch.c_str();
  d_.has_expected_crc32 = 1;
  d_.expected_crc32 = cyc_digest_crc32((const uint8_t*)rom_.data() + 16, rom_.size() - 16);
  std::filesystem::create_directory(path("dir"));
  std::string sfc = write("dir/Game.sfc", rom_);
  d_.expected_sha1_count = 0;
  // A link in the copy's place is replaced; the file it points at is kept.
  std::string victim = write("victim.bin", "keep me");
  std::filesystem::create_symlink(victim, path("dir/Game.msu1.sfc"));
  init(sfc);
  ASSERT_TRUE(m_->msu1_offer);
  vog_patch_apply_msu1(m_.get());
  EXPECT_EQ(read(victim), "keep me");
  EXPECT_FALSE(std::filesystem::is_symlink(path("dir/Game.msu1.sfc")));
  EXPECT_GT(read(path("dir/Game.msu1.sfc")).size(), rom_.size() - 16);
  EXPECT_TRUE(std::filesystem::exists(path("dir/Game.msu1.sfc")));
  EXPECT_EQ(std::string(m_->file.path), path("dir/Game.msu1.sfc"));
  EXPECT_FALSE(m_->msu1_offer);
}

TEST_F(Ready, UnreadableFileOfKnownSizeDoesNotPlay) {
  // Without expected digests any readable file may play; one whose size is
  // known but whose bytes cannot be read (here: beyond the read limit) may not.
  d_.expected_sha1_count = 0;
  std::string big = write("big.nes", "");
  std::filesystem::resize_file(big, kLauncherIdentifyMaxBytes + 1);  // sparse
  init(big);
  EXPECT_EQ(m_->file.verdict, LAUNCHER_VERDICT_UNREADABLE);
  EXPECT_STRNE(m_->file.size_text, "--");
  EXPECT_FALSE(vog_file_ready_to_play(m_.get()));
  init(game_);
  EXPECT_TRUE(vog_file_ready_to_play(m_.get()));
}

TEST_F(Ready, BatterySaveBackupFirst) {
  std::string save = write("game.sav", "old save");
  std::string chosen = write("import.sav", "new save");
  d_.sram_path = save.c_str();
  init(game_);
  vog_sram_import(m_.get(), chosen.c_str());
  EXPECT_EQ(read(save), "new save");
  EXPECT_EQ(read(save + ".bak"), "old save");
  vog_sram_clear(m_.get());
  EXPECT_FALSE(std::filesystem::exists(save));
  EXPECT_EQ(read(save + ".bak"), "new save");
  // With no save yet, the import copies without a backup.
  std::remove((save + ".bak").c_str());
  vog_sram_import(m_.get(), chosen.c_str());
  EXPECT_EQ(read(save), "new save");
  EXPECT_FALSE(std::filesystem::exists(save + ".bak"));
  // A backup that cannot be written keeps the save where it is.
  mkdir((save + ".bak").c_str(), 0700);  // a folder in the backup's place
  vog_sram_clear(m_.get());
  EXPECT_EQ(read(save), "new save");
}

}  // namespace
