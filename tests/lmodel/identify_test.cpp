// Game-file identification end to end on public ROMs and small fixtures: the
// header rule, the expected digests, known dumps, archives and every verdict
// with its exact text.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "launcher/model/game_identify.h"
#include "launcher/model/readiness.h"
#include "runtime/files/file_digest.h"
#include "lmodel_fixture.h"
#include "support/testroms.h"

namespace {

// SHA-256 of nestest.nes after its 16-byte header, as Python's hashlib gives it.
const char kNestestBodySha256[] = "170c2031deab24f653a5b3374f2371b704319fee56bea3bb6f45b04444695c42";

void hex_to_bytes(const char* hex, uint8_t* out, size_t n) {
  for (size_t i = 0; i < n; ++i) sscanf(hex + 2 * i, "%2hhx", &out[i]);
}

std::string status(const LauncherModel& m) {
  char buf[128];
  vog_file_status_line(&m, buf, sizeof buf);
  return buf;
}

class Identify : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    hex_to_bytes(kNestestBodySha256, expected_[0], 32);
    d_.title = "Cinderfist Duo 2";
    d_.console_name = "NINTENDO ENTERTAINMENT SYSTEM";
    d_.expected_sha256 = expected_;
    d_.expected_sha256_count = 1;
    nestest_ = cyc_testrom_path("other/nestest.nes");
    other_ = cyc_testrom_path("instr_misc/instr_misc.nes");
  }
  void identify(const std::string& path) {
    vog_model_init(m_.get(), nullptr, &d_, nullptr);
    vog_file_identify(m_.get(), path.c_str());
  }
  uint8_t expected_[1][32];
  LauncherDescriptor d_{};
  std::unique_ptr<LauncherModel> m_ = new_model();
  std::string nestest_, other_;
};

TEST_F(Identify, PublicRomsGiveVerifiedNotRecognisedAndWrong) {
  CYC_REQUIRE_TESTROM(nestest_);
  CYC_REQUIRE_TESTROM(other_);
  identify(nestest_);
  EXPECT_EQ(m_->file.verdict, LAUNCHER_VERDICT_VERIFIED);
  EXPECT_EQ(status(*m_), "ROM verified");
  EXPECT_STREQ(m_->file.sha256_text, kNestestBodySha256);
  EXPECT_STREQ(m_->file.file_name, "nestest.nes");
  EXPECT_STREQ(m_->file.size_text, "0.02 MB (0 Mbit)");
  EXPECT_TRUE(vog_file_is_verified(m_.get()));

  identify(other_);
  EXPECT_EQ(m_->file.verdict, LAUNCHER_VERDICT_NOT_RECOGNIZED);
  EXPECT_EQ(status(*m_), "ROM not recognized");
  EXPECT_EQ(std::string(m_->file.message),
            std::string("This file matches no known dump: it may be another revision or region, a hack, a "
                        "translation or a bad dump. Cinderfist Duo 2 needs the ROM it was built from (SHA-256 ") +
                kNestestBodySha256 + ").");

  // A known-dump row naming the other ROM: the wrong-ROM text with its note.
  std::string other_sha = m_->file.sha256_text;
  LauncherKnownDump dumps[] = {{"Instruction test (misc)", other_sha.c_str(), "", "", 0, "Pick the game instead."}};
  d_.known_dumps = dumps;
  d_.known_dump_count = 1;
  d_.identify_note = "See the README.";
  identify(other_);
  EXPECT_EQ(m_->file.verdict, LAUNCHER_VERDICT_WRONG);
  EXPECT_EQ(status(*m_), "Wrong ROM");
  EXPECT_STREQ(m_->file.identified_as, "Instruction test (misc)");
  EXPECT_EQ(std::string(m_->file.message),
            std::string("This is Instruction test (misc). Cinderfist Duo 2 needs the ROM it was built from (SHA-256 ") +
                kNestestBodySha256 + "). Pick the game instead. See the README.");
  char report[2048];
  size_t n = vog_file_report(m_.get(), report, sizeof report);
  EXPECT_EQ(n, strlen(report));
  EXPECT_NE(std::string(report).find("Cinderfist Duo 2: Wrong ROM\nFile: "), std::string::npos);
  EXPECT_NE(std::string(report).find("Identified as: Instruction test (misc)\n"), std::string::npos);
  EXPECT_EQ(vog_file_report(m_.get(), nullptr, 10), 0u);
}

// The header rule decides where hashing starts. The digests of each body were
// computed outside the project (python3 hashlib and zlib over the same bytes),
// so a wrong skip or a wrong digest both show.
struct HeaderCase {
  const char* what;
  std::string bytes;
  const char* sha256;
  const char* sha1;
  const char* crc32;
};

TEST_F(Identify, HeaderSkipRule) {
  std::string ines = std::string("NES\x1A", 4);
  auto fill = [](size_t n, char seed) {
    std::string s(n, 0);
    for (size_t i = 0; i < n; ++i) s[i] = (char)(seed + i * 7);
    return s;
  };
  const HeaderCase kCases[] = {
      {"iNES 40,976 bytes: 16 skipped", ines + fill(40976 - 4, 1),
       "61528c784a0d16b94ebf2e236ece554129ff4aec6e7f39f908cc62c2ad70c571", "d6c2aeaf31f71c27312c4759dafaca45aef2a563",
       "24888798"},
      {"copier 1,536 bytes: 512 skipped", fill(1536, 3),
       "e9183d9a79aad8a047b8e67981210d50b01fc75b1edba5bc32ba3d3ec4d5056d", "d48dd3c1eeccad4e67ba2fb337a050a6cb306f44",
       "5D3DE8ED"},
      {"iNES 528 bytes: 16 skipped", ines + fill(524, 5),
       "7df5b290abcc3f5ec2a2437051b5bf1c8675297b195f62a59ad64ca60bab975b", "f8d0ce2fa707f48bc6b1862f325e81593774c66b",
       "444B673B"},
      {"iNES exactly 16 bytes: nothing skipped", ines + fill(12, 9),
       "38ff3a36510c3cba875087e94189c1ca616119d3b59cdaecff5df72027da4fe5", "cc8f5d9487755714568718d5a10f1babfafb42c6",
       "241AF3B5"},
      {"plain 1,000 bytes: nothing skipped", fill(1000, 11),
       "a4715ad4c5628c5dd1a655ffd9c634591f606481f9d36583e0eb569185dea0c4", "3aa355bbbbaa492ef38839941686d5603b3f1955",
       "9CB87332"},
  };
  for (const HeaderCase& c : kCases) {
    SCOPED_TRACE(c.what);
    identify(write("case.bin", c.bytes));
    EXPECT_STREQ(m_->file.sha256_text, c.sha256);
    EXPECT_STREQ(m_->file.sha1_text, c.sha1);
    EXPECT_STREQ(m_->file.crc32_text, c.crc32);
  }
}

TEST_F(Identify, ArchivesAndUnreadableFiles) {
  // A real ZIP made with the system's zip tool.
  write("inner.nes", "payload");
  ASSERT_EQ(system("zip -q game.zip inner.nes"), 0);
  identify(path("game.zip"));
  EXPECT_EQ(m_->file.verdict, LAUNCHER_VERDICT_ARCHIVE);
  EXPECT_EQ(status(*m_), "Archive, not a ROM");
  EXPECT_STREQ(m_->file.message,
               "This is a ZIP archive, not a ROM. Extract it first, then select the ROM file that was inside.");
  const struct {
    std::string bytes;
    const char* kind;
  } kMagic[] = {{std::string("\x37\x7A\xBC\xAF\x27\x1C\x00", 7), "7-Zip"},
                {std::string("Rar!\x1A\x07\x00", 7), "RAR"},
                {std::string("\x1F\x8B\x08", 3), "gzip"}};
  for (const auto& k : kMagic) {
    identify(write("x.bin", k.bytes));
    EXPECT_EQ(m_->file.verdict, LAUNCHER_VERDICT_ARCHIVE) << k.kind;
    EXPECT_NE(std::string(m_->file.message).find(std::string("a ") + k.kind + " archive"), std::string::npos);
  }
  identify(write("empty.nes", ""));
  EXPECT_EQ(m_->file.verdict, LAUNCHER_VERDICT_UNREADABLE);
  EXPECT_STREQ(m_->file.message, "This file is empty.");
  EXPECT_EQ(status(*m_), "ROM unreadable");
  // The host's own noun for its game file names it in every text.
  d_.file_noun = "Disk";
  identify(path("game.zip"));
  EXPECT_EQ(status(*m_), "Archive, not a Disk");
  EXPECT_STREQ(m_->file.message,
               "This is a ZIP archive, not a Disk. Extract it first, then select the Disk file that was inside.");
  d_.file_noun = nullptr;
  identify(path("missing.nes"));
  EXPECT_STREQ(m_->file.message, "This file could not be opened. It may have been moved or deleted.");
  EXPECT_TRUE(m_->file.selected);
}

// A file that is there but is no file to read (a FIFO, which must not block
// the launcher, a folder, a device, one past the size bound) is unreadable
// with the reason the driver gives; one at the bound is read.
TEST_F(Identify, UnreadableFilesSayWhy) {
  ASSERT_EQ(mkfifo(path("pipe.nes").c_str(), 0600), 0);
  std::filesystem::create_directory(path("folder.nes"));
  const std::string big = write("big.nes", ""), edge = write("edge.nes", "");
  std::filesystem::resize_file(big, kLauncherIdentifyMaxBytes + 1);
  std::filesystem::resize_file(edge, kLauncherIdentifyMaxBytes);
  const std::string locked = write("locked.nes", "NES\x1a");
  chmod(locked.c_str(), 0);
  const struct {
    std::string path;
    const char* message;
    const char* size;
  } kCases[] = {
      {path("pipe.nes"), "This file could not be read: is a FIFO.", "--"},
      {path("folder.nes"), "This file could not be read: is a directory.", "--"},
      {"/dev/zero", "This file could not be read: is a device.", "--"},
      {big, "This file could not be read: is larger than 128 MiB.", "128.00 MB (1024 Mbit)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    identify(c.path);
    EXPECT_EQ(m_->file.verdict, LAUNCHER_VERDICT_UNREADABLE);
    EXPECT_EQ(status(*m_), "ROM unreadable");
    EXPECT_STREQ(m_->file.message, c.message);
    EXPECT_STREQ(m_->file.size_text, c.size);
    EXPECT_TRUE(m_->file.selected);
  }
  if (geteuid() != 0) {  // root reads any file
    identify(locked);
    EXPECT_STREQ(m_->file.message, "This file could not be read: Permission denied.");
  }
  identify(edge);
  EXPECT_EQ(m_->file.verdict, LAUNCHER_VERDICT_NOT_RECOGNIZED);
  EXPECT_STREQ(m_->file.size_text, "128.00 MB (1024 Mbit)");
}

// A game file's path is held whole up to the 4,095 characters a path may
// have, named on the command line (the remembered path) or picked: at 1,231
// and at 4,000 characters it is identified as it is. One longer than that is
// the choice, shown by its own name and told as too long, never cut into
// another path (where the cut names nothing, or another file).
TEST_F(Identify, PathsAreHeldWholeAndALongerOneIsToldNeverCut) {
  CYC_REQUIRE_TESTROM(nestest_);
  const std::string name = "\xE3\x82\xB7\xE3\x83\xB3 game.nes";
  for (size_t length : {size_t{1231}, size_t{4000}}) {
    SCOPED_TRACE(length);
    std::string folder = path(std::string(200, 'd'));
    while (folder.size() + 1 + name.size() < length)
      folder += "/" + std::string(std::min<size_t>(200, length - folder.size() - name.size() - 2), 'e');
    std::filesystem::create_directories(folder);
    const std::string game = folder + "/" + name;
    std::filesystem::copy_file(nestest_, game);
    for (bool remembered : {true, false}) {
      SCOPED_TRACE(remembered ? "remembered" : "picked");
      if (remembered) vog_model_init(m_.get(), nullptr, &d_, game.c_str());
      else vog_file_identify(m_.get(), game.c_str());
      EXPECT_EQ(std::string(m_->file.path), game);
      EXPECT_NE(status(*m_), "ROM unreadable") << m_->file.message;
      EXPECT_EQ(std::string(m_->file.message).find("more than"), std::string::npos) << m_->file.message;
    }
    std::filesystem::remove_all(path(std::string(200, 'd')));
  }
  // Past what the system takes: no such file can be made, and none is looked for.
  std::string folder = path(std::string(200, 'd'));
  while (folder.size() < 4100) folder += "/" + std::string(200, 'e');
  const std::string game = folder + "/" + name;
  const std::string said = "This file's path is " + std::to_string(game.size()) +
                           " bytes, more than a path may have (4,095). Move it to a folder with a shorter path, then "
                           "select it again.";
  for (bool remembered : {true, false}) {
    SCOPED_TRACE(remembered ? "remembered" : "picked");
    if (remembered) {
      vog_model_init(m_.get(), nullptr, &d_, game.c_str());
    } else {
      identify(nestest_);
      ASSERT_TRUE(vog_file_is_verified(m_.get()));
      vog_file_identify(m_.get(), game.c_str());
    }
    EXPECT_TRUE(m_->file.selected);
    EXPECT_EQ(status(*m_), "ROM unreadable");
    EXPECT_EQ(std::string(m_->file.message), said);
    EXPECT_STREQ(m_->file.file_name, name.c_str());
    EXPECT_STREQ(m_->file.size_text, "--");
    EXPECT_STREQ(m_->file.path, "");
    EXPECT_FALSE(vog_file_ready_to_play(m_.get()));
    char report[2048];
    vog_file_report(m_.get(), report, sizeof report);
    EXPECT_NE(std::string(report).find("File: " + name + "\n"), std::string::npos) << report;
    EXPECT_NE(std::string(report).find(said), std::string::npos) << report;
  }
}

TEST_F(Identify, ExpectationRules) {
  std::string bytes = "some game bytes";
  std::string p = write("g.nes", bytes);
  uint8_t sha1[20];
  char sha1_hex[41];
  cyc_digest_sha1((const uint8_t*)bytes.data(), bytes.size(), sha1);
  cyc_digest_hex(sha1, 20, sha1_hex);
  std::string upper = sha1_hex;
  for (char& c : upper) c = (char)toupper(c);
  const char* sha1_list[] = {"", upper.c_str()};

  // An upper-case expected SHA-1 matches.
  LauncherDescriptor bare{};
  d_ = bare;
  d_.expected_sha1 = sha1_list;
  d_.expected_sha1_count = 2;
  identify(p);
  EXPECT_EQ(m_->file.verdict, LAUNCHER_VERDICT_VERIFIED);

  // CRC-32 matching but SHA-256 not: not verified by expectation.
  d_ = bare;
  d_.has_expected_crc32 = 1;
  d_.expected_crc32 = cyc_digest_crc32((const uint8_t*)bytes.data(), bytes.size());
  d_.expected_sha256 = expected_;
  d_.expected_sha256_count = 1;
  identify(p);
  EXPECT_TRUE(m_->file.crc_match);
  EXPECT_EQ(m_->file.verdict, LAUNCHER_VERDICT_NOT_RECOGNIZED);

  // Nothing to compare against: not verified, no message.
  d_ = bare;
  identify(p);
  EXPECT_EQ(m_->file.verdict, LAUNCHER_VERDICT_NOT_VERIFIED);
  EXPECT_STREQ(m_->file.message, "");
  EXPECT_EQ(status(*m_), "ROM not verified");

  // A supported known dump verifies, even when it looks like a ZIP.
  std::string zipish = std::string("PK\x03\x04", 4) + "rest";
  std::string z = write("z.nes", zipish);
  uint8_t zsha[20];
  char zhex[41];
  cyc_digest_sha1((const uint8_t*)zipish.data(), zipish.size(), zsha);
  cyc_digest_hex(zsha, 20, zhex);
  LauncherKnownDump dumps[] = {{"Odd dump", "", zhex, "", 1, nullptr}};
  d_.known_dumps = dumps;
  d_.known_dump_count = 1;
  identify(z);
  EXPECT_EQ(m_->file.verdict, LAUNCHER_VERDICT_VERIFIED);
  char required[640];
  vog_file_required_text(m_.get(), required);
  EXPECT_EQ(std::string(required), std::string("Odd dump (SHA-1 ") + zhex + ")");
}

TEST_F(Identify, NoFileAndSbiFiles) {
  identify("");
  EXPECT_EQ(status(*m_), "No ROM loaded");
  EXPECT_STREQ(m_->file.size_text, "--");
  std::string p = write("g.nes", "abc");
  identify(p);
  int32_t verdict = m_->file.verdict;
  vog_file_identify(m_.get(), "track.SBI");
  EXPECT_EQ(m_->file.verdict, verdict);
  EXPECT_STREQ(m_->disc_message, "Select a supported disc first, then select its matching SBI file.");
  EXPECT_EQ(std::string(vog_file_launch_path(m_.get())), p);
}

}  // namespace
