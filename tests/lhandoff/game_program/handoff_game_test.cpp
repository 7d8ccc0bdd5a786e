// With the game's own native code linked, the descriptor the handoff builds
// expects exactly the image that code was generated from: the launcher verifies
// it, and PLAY hands its path back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "cart/cart.h"
#include "cart/ines_loader.h"
#include "frontend/launcher_handoff.h"
#include "launcher/model/game_identify.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/model/readiness.h"
#include "tests/driver/run_program.h"

namespace {

bool verified = false;
int32_t verdict = -1;
std::string status, message;

int check_window(const char*, LauncherSettings* settings, const LauncherDescriptor* descriptor, const char*,
                 const char* remembered, char* chosen, size_t size) {
  auto model = std::make_unique<LauncherModel>();
  LauncherDescriptor d = *descriptor;
  d.host_persists_selection = 1;
  vog_model_init(model.get(), settings, &d, remembered);
  verified = vog_file_is_verified(model.get()) && vog_file_ready_to_play(model.get());
  verdict = model->file.verdict;
  char line[64];
  vog_file_status_line(model.get(), line, sizeof line);
  status = line;
  message = model->file.message;
  snprintf(chosen, size, "%s", vog_file_launch_path(model.get()));
  return 0;
}

TEST(HandoffGame, ExpectedDigestVerifiesTheGeneratedImage) {
  cyc_launcher_set_window(check_window, [](int) {});
  CycSettings settings;
  default_settings(&settings);
  const char* game = CYC_HANDOFF_ROM;
  const char* path = game;
  ASSERT_EQ(run_launcher(&settings, nullptr, nullptr, &path, false, nullptr), 0);
  EXPECT_EQ(cyc_launcher_descriptor()->expected_sha256_count, 1u);
  EXPECT_TRUE(verified);
  EXPECT_EQ(std::string(path), game);
  cyc_launcher_set_window(nullptr, nullptr);
}

// The game program keeps rom.cfg, and a skipped launcher starts only a file
// that still verifies: the image its code was generated from.
TEST(HandoffGame, RememberedGameMustStillVerify) {
  char tmpl[] = "/tmp/cyc_remembered_game_XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string config = dir + "/config.ini", copy = dir + "/copy.nes";
  std::ifstream in(CYC_HANDOFF_ROM, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 16u);
  std::ofstream(copy, std::ios::binary) << bytes;
  std::ofstream(dir + "/rom.cfg") << copy << "\n";
  std::string found, why;
  ASSERT_TRUE(cyc_launcher_remembered_game(config.c_str(), &found, &why));
  EXPECT_EQ(found, copy);
  bytes[bytes.size() / 2] ^= 0x5A;  // another image: refused, the launcher decides
  std::ofstream(copy, std::ios::binary | std::ios::trunc) << bytes;
  EXPECT_FALSE(cyc_launcher_remembered_game(config.c_str(), &found, &why));
  std::system(("rm -rf '" + dir + "'").c_str());
}

// The game reads rom.cfg in the folder it was started from as well, after its
// own beside config.ini (none here), and leaves it as it is.
TEST(HandoffGame, RomCfgInTheCurrentFolderIsRead) {
  char tmpl[] = "/tmp/cyc_cwd_rom_cfg_XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  std::filesystem::create_directories(dir + "/settings");
  std::filesystem::create_directories(dir + "/program");
  std::filesystem::create_directories(dir + "/work");
  const std::string cfg = dir + "/work/rom.cfg";
  std::ofstream(cfg) << CYC_HANDOFF_ROM << "\n";
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir + "/work");
  vog_set_exe_dir((dir + "/program").c_str());  // nothing remembered beside the program either
  cyc_launcher_set_window(check_window, [](int) {});
  CycSettings settings;
  default_settings(&settings);
  const char* path = nullptr;
  verified = false;
  EXPECT_EQ(run_launcher(&settings, (dir + "/settings/config.ini").c_str(), nullptr, &path, false, nullptr), 0);
  cyc_launcher_set_window(nullptr, nullptr);
  vog_set_exe_dir(nullptr);
  std::filesystem::current_path(before);
  EXPECT_TRUE(verified) << status << ": " << message;
  EXPECT_EQ(std::string(path ? path : "(none)"), CYC_HANDOFF_ROM);
  std::ifstream in(cfg);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
            std::string(CYC_HANDOFF_ROM) + "\n");
  std::system(("rm -rf '" + dir + "'").c_str());
}

// The RAM sizes an iNES header implies, as a NES 2.0 byte 10 or 11 nibble.
uint8_t ram_shift(uint32_t size) {
  uint8_t shift = 0;
  while (size > 64u << shift) ++shift;
  return size ? shift : 0;
}

// The launcher gives the program's own verdict: a copy of the game with
// another header (its program data, and so its digest, unchanged) is the
// wrong ROM, told that its game data is right and what the program says of
// its header, and a skipped launcher does not start it as the remembered
// game. A header that only asks for the other region says which starts it,
// and the launcher of that region verifies it.
TEST(HandoffGame, HeaderVariantsGetTheProgramsVerdict) {
  std::ifstream in(CYC_HANDOFF_ROM, std::ios::binary);
  const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(original.size(), 16u);
  CycRomHeader parsed{};
  ASSERT_TRUE(cyc_media_parse_ines_header(reinterpret_cast<const uint8_t*>(original.data()), original.size(), &parsed));
  char tmpl[] = "/tmp/cyc_header_variant_XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string config = dir + "/config.ini", copy = dir + "/variant.nes";
  struct Variant {
    const char* name;
    int byte;
    uint8_t set, clear;
    bool pal;  // marked PAL with the work RAM the original's header implies
  } variants[] = {
      {"battery bit", 6, 0x02, 0x00, false},
      {"NES 2.0 header", 7, 0x08, 0x04, false},
      {"NES 2.0 header marked PAL", 7, 0x08, 0x04, true},
  };
  cyc_launcher_set_window(check_window, [](int) {});
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    std::string bytes = original;
    bytes[v.byte] = static_cast<char>((static_cast<uint8_t>(bytes[v.byte]) | v.set) & ~v.clear);
    if (v.pal) {
      bytes[10] = static_cast<char>(ram_shift(parsed.prg_ram_size) | ram_shift(parsed.prg_nvram_size) << 4);
      bytes[11] = static_cast<char>(ram_shift(parsed.chr_ram_size) | ram_shift(parsed.chr_nvram_size) << 4);
      bytes[12] = 1;
    }
    std::ofstream(copy, std::ios::binary | std::ios::trunc) << bytes;

    // The program's own refusal, headless.
    const ProgramResult run = run_program(binary_path("cinderfist2"), {copy, "--frames", "1"});
    EXPECT_EQ(run.code, 2);
    const size_t at = run.err.find(copy + ": ");
    ASSERT_NE(at, std::string::npos) << run.err;
    const std::string reason = run.err.substr(at + copy.size() + 2, run.err.find('\n', at) - at - copy.size() - 2);

    CycSettings settings;
    default_settings(&settings);
    const char* path = copy.c_str();
    verdict = -1;
    ASSERT_EQ(run_launcher(&settings, nullptr, nullptr, &path, false, nullptr), 0);
    EXPECT_FALSE(verified);
    EXPECT_EQ(verdict, LAUNCHER_VERDICT_WRONG);
    EXPECT_EQ(status, "Wrong ROM");
    EXPECT_EQ(message, "Its game data is the one " + std::string(cyc_launcher_descriptor()->title) +
                           " needs, but this file does not start: " + reason + ".");
    EXPECT_EQ(reason.find("--region pal starts it") != std::string::npos, v.pal) << reason;

    std::ofstream(dir + "/rom.cfg", std::ios::trunc) << copy << "\n";
    std::string found, why;
    EXPECT_FALSE(cyc_launcher_remembered_game(config.c_str(), &found, &why));
    if (!v.pal) continue;
    // Where the message says so, PAL starts it: the program, and the launcher of a PAL run.
    EXPECT_EQ(run_program(binary_path("cinderfist2"), {copy, "--frames", "1", "--region", "pal"}).code, 0);
    ASSERT_EQ(run_launcher(&settings, nullptr, nullptr, &path, false, nullptr, true), 0);
    EXPECT_TRUE(verified) << message;
    EXPECT_TRUE(cyc_launcher_remembered_game(config.c_str(), &found, &why, true));
  }
  cyc_launcher_set_window(nullptr, nullptr);
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
