// Page helpers that do not need a frame: the game-file request's start path
// and patterns, the cover gallery scan, shader presets and the audio-buffer
// slider's rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "launcher/model/game_identify.h"
#include "launcher/model/launcher_model.h"
#include "launcher/sections/launcher_cover_gallery.h"
#include "launcher/sections/launcher_game_panel.h"
#include "launcher/sections/launcher_settings_pages.h"
#include "launcher/toolkit/launcher_game_files.h"
#include "launcher/toolkit/launcher_pickers.h"
#include "launcher/toolkit/launcher_widgets.h"

namespace fs = std::filesystem;

namespace {

// Fixture giving each test an empty folder of its own and a clean HALDEN_DISC_HINT. The hint is
// cleared both before and after each test, so a hint set by one test or by the caller's
// environment cannot change the start path another test expects.
class PageHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep concurrent runs and separate tests apart. The
        // remove_all below then clears anything a crashed earlier run left under the same name.
        dir = fs::temp_directory_path() / ("vog_pages_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        unsetenv("HALDEN_DISC_HINT");
    }
    void TearDown() override {
        fs::remove_all(dir);
        unsetenv("HALDEN_DISC_HINT");
    }
    // Makes the parent folders and a file of `bytes` 'x' characters, one by default, so every
    // touched file is non-empty.
    void touch(const fs::path& p, size_t bytes = 1) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
    }
    fs::path dir;
};

TEST_F(PageHelpers, GameFileRequestStartPathAndPatterns) {
    auto m = std::make_unique<LauncherModel>();
    vog_model_init(m.get(), nullptr, nullptr, nullptr);
    LauncherPickerRequest r;
    // The null entry in the middle is dropped while the count of 3 still reaches "*.fds", as the
    // expected filters show.
    const char* pats[] = {"*.nes", nullptr, "*.fds"};
    // An empty title falls back to "Select game file" and a null filter label to an empty label.
    // With no hint and no selected file the start path stays empty.
    build_game_file_request(&r, m.get(), "", pats, 3, nullptr, true);
    EXPECT_EQ(r.title, "Select game file");
    EXPECT_EQ(r.filters, (std::vector<std::string>{"*.nes", "*.fds"}));
    EXPECT_EQ(r.filter_label, "");
    EXPECT_TRUE(r.in_wizard);
    EXPECT_EQ(r.start_path, "");
    // A hint naming a folder is ignored; naming a file it is the start.
    setenv("HALDEN_DISC_HINT", dir.c_str(), 1);
    build_game_file_request(&r, m.get(), "T", nullptr, 0, "L", false);
    EXPECT_EQ(r.start_path, "");
    touch(dir / "hint.cue");
    setenv("HALDEN_DISC_HINT", (dir / "hint.cue").c_str(), 1);
    build_game_file_request(&r, m.get(), "T", nullptr, 0, "L", false);
    EXPECT_EQ(r.start_path, (dir / "hint.cue").string());
    // The selected file comes first while it exists.
    touch(dir / "game.nes", 64);
    vog_file_identify(m.get(), (dir / "game.nes").c_str());
    build_game_file_request(&r, m.get(), "T", nullptr, 0, "L", false);
    EXPECT_EQ(r.start_path, (dir / "game.nes").string());
    // Once the selected file is gone, the start path falls back to the hint file.
    fs::remove(dir / "game.nes");
    build_game_file_request(&r, m.get(), "T", nullptr, 0, "L", false);
    EXPECT_EQ(r.start_path, (dir / "hint.cue").string());
}

TEST_F(PageHelpers, CoverGalleryOrderAndRefusals) {
    fs::path g = dir / "SLUS-00001";
    for (const char* f : {"back.png", "Front.JPG", "disc.tga", "extra.png", "notes.txt", "x.gif"}) touch(g / f);
    // The expected list leaves out a folder whose name ends in .png, the symlink, the oversized
    // file and the .txt and .gif files.
    fs::create_directories(g / "x.png");
    fs::create_symlink(g / "back.png", g / "link.png");
    touch(g / "big.png");
    // 33554433 bytes is 32 × 1024 × 1024 (33554432) plus one.
    fs::resize_file(g / "big.png", 33554433);  // sparse: one byte over the cap
    std::vector<std::string> names;
    for (const std::string& p : scan_cover_gallery(dir.string(), "SLUS-00001"))
        names.push_back(fs::path(p).filename().string());
    // Extension matching ignores case, as Front.JPG shows.
    EXPECT_EQ(names, (std::vector<std::string>{"Front.JPG", "back.png", "disc.tga", "extra.png"}));
    // Refused names: the parent reference, a hidden name, one holding a separator, the empty name
    // and a 65-character name.
    const std::vector<std::string> bad_names = {"..", ".hidden", "a/b", "", std::string(65, 'a')};
    for (const std::string& bad : bad_names)
        EXPECT_TRUE(scan_cover_gallery(dir.string(), bad).empty()) << bad;
    // A name holding both "back" and "front" ranks 0 and a .jpeg disc image ranks 2. The last
    // check has Cover_B sort before cover_a, so ties are not broken by case-insensitive name
    // order.
    EXPECT_EQ(cover_image_rank("/x/backfront.png"), 0);
    EXPECT_EQ(cover_image_rank("/x/Disc2.jpeg"), 2);
    EXPECT_TRUE(cover_image_less("/x/Cover_B.png", "/x/cover_a.png"));
}

TEST_F(PageHelpers, ShaderPresetsSkipHiddenAndTitleCase) {
    touch(dir / "crt-royale_fast.glslp");
    // Only two presets are listed. The file under a folder starting with an underscore, the hidden
    // file and readme.txt are skipped, while the .GLSL file is kept, so the extension match
    // ignores case.
    touch(dir / "crt" / "_private" / "x.glsl");
    touch(dir / ".hidden.glslp");
    touch(dir / "retro" / "scan-lines.GLSL");
    touch(dir / "readme.txt");
    std::vector<std::string> names;
    for (const LauncherShaderPreset& p : scan_shader_presets_in(dir.string())) names.push_back(p.name);
    // Names come from the path below dir with the extension dropped: '-', '_' and '/' become word
    // breaks and each word is capitalised, so retro/scan-lines.GLSL gives "Retro Scan Lines".
    EXPECT_EQ(names, (std::vector<std::string>{"Crt Royale Fast", "Retro Scan Lines"}));
    // Paths that differ only by a retro/.. step still match, while an empty stored path matches
    // nothing.
    EXPECT_TRUE(shader_preset_matches((dir / "crt-royale_fast.glslp").string(),
                                      (dir / "retro" / ".." / "crt-royale_fast.glslp").c_str()));
    EXPECT_FALSE(shader_preset_matches((dir / "crt-royale_fast.glslp").string(), ""));
    // A missing folder yields an empty list.
    EXPECT_TRUE(scan_shader_presets_in((dir / "missing").string()).empty());
}

TEST(GamePanel, ReservedHeightForTheCover) {
    LauncherDescriptor d{};
    d.console_name = "NINTENDO ENTERTAINMENT SYSTEM";
    auto m = std::make_unique<LauncherModel>();
    vog_model_init(m.get(), nullptr, &d, nullptr);
    // An NES descriptor without a save path reserves 198, and passing true adds 84 more.
    EXPECT_FLOAT_EQ(game_panel_reserved_height(m.get(), false), 198.0f);
    EXPECT_FLOAT_EQ(game_panel_reserved_height(m.get(), true), 198.0f + 84.0f);
    // Setting a save path adds 96, even when the path does not exist. The model is initialised
    // again after each change to the descriptor before it is measured.
    d.sram_path = "/nonexistent/game.sav";
    vog_model_init(m.get(), nullptr, &d, nullptr);
    EXPECT_FLOAT_EQ(game_panel_reserved_height(m.get(), false), 198.0f + 96.0f);
    d.console_name = "PLAYSTATION";
    d.sram_path = nullptr;
    vog_model_init(m.get(), nullptr, &d, nullptr);
    // A PLAYSTATION descriptor without a save path reserves 372.
    EXPECT_FLOAT_EQ(game_panel_reserved_height(m.get(), false), 372.0f);
}

TEST(AudioBuffer, PositionAndCaption) {
    struct {
        int ms, pos;
        const char* caption;
    } cases[] = {
        {200, 32, "200 ms - More reserve"}, {20, 0, "20 ms - Experimental / Unstable"},
        {70, 10, "70 ms - Recommended"},    {15, 0, "15 ms - Experimental"},
        {45, 5, "45 ms - Experimental"},    {180, 32, "180 ms - More reserve"},
    };
    // The positions fit (ms - 20) / 5 held between 0 and 32: 45 gives 5, 70 gives 10 and 180 gives
    // 32, while 15 is held at 0 and 200 at 32. For captions, 20 reads Experimental / Unstable, 15
    // and 45 read Experimental, 70 reads Recommended, and 180 and 200 read More reserve.
    for (auto& c : cases) {
        EXPECT_EQ(audio_buffer_position(c.ms), c.pos) << c.ms;
        EXPECT_EQ(audio_buffer_caption(c.ms), c.caption);
    }
    // One step left from the right end of 200 gives 175.
    EXPECT_EQ((audio_buffer_position(200) - 1) * 5 + 20, 175);
}

}  // namespace
