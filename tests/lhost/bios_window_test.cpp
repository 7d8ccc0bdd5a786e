// The BIOS dialogs in a real launcher window (private Xvfb, software GL), each
// opened the way a player opens it: "BIOS not ready to Play" by PLAY with a
// retail BIOS chosen, "Switch BIOS?" by picking one in the built-in browser.
// A click on Generate & rebuild starts the disc prepare on the selected disc
// only when the button is enabled.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/launcher/window_support.h"

namespace fs = std::filesystem;

namespace {

// The dialogs show the BIOS path wrapped: the files live in a folder with a
// short name, so that it takes one line and the buttons stay where the
// script clicks.
class BiosWindow : public PrivateXTest {
protected:
    void SetUp() override {
        VOG_SKIP_WITHOUT_TEST_HOST();
        start_private_x("vog_bios_window_");
        std::string name = (fs::temp_directory_path() / "vbwXXXXXX").string();
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        files = name;
        for (const char* file : {"game.cue", "game.nes", "good.rom", "retail.rom"})
            std::ofstream(files / file) << std::string(4096, 'x');
    }
    void TearDown() override {
        std::error_code ec;
        if (!files.empty()) fs::remove_all(files, ec);
        PrivateXTest::TearDown();
    }
    std::string path(const char* name) const { return (files / name).string(); }
    fs::path files;
};

TEST_F(BiosWindow, GenerateStartsTheDiscPrepareOnlyWhenEnabled) {
    // At the default size PLAY sits at (970, 818); on the settings page the
    // BIOS "Browse" at (989, 462), in the browser retail.rom at (269, 369) and
    // "Use selected file" at (303, 708); Generate at (418, 502) in the prompt
    // and (418, 511) in the notice, Use OpenBIOS at (600, 502) and (600, 511).
    const std::string by_play = "wait:8;click:970,818;wait:10;click:418,502";
    const std::string by_pick = "view:settings;wait:8;click:989,462;wait:8;click:269,369;wait:4;click:303,708;wait:8;"
                                "click:418,511";
    struct Case {
        const char* what;
        bool switching;
        const char* game;
        std::vector<std::string> extra;
        bool starts;
    } cases[] = {
        {"BIOS not ready to Play, a disc of the set missing", false, "game.cue", {"--discs", "2", "--missing-discs"}, false},
        {"BIOS not ready to Play, ready", false, "game.cue", {}, true},
        {"Switch BIOS?, a file that is not a disc image", true, "game.nes", {}, false},
        {"Switch BIOS?, ready", true, "game.cue", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A settings folder of its own: the selection one run saves beside it
        // is not the next one's.
        const fs::path own = dir / std::to_string(&c - cases);
        fs::create_directories(own);
        const std::string shot = (dir / "after_click.png").string();
        std::vector<std::string> args = {"--console",  "SONY PLAYSTATION", "--console-id", "psx",
                                         "--uses-bios", "--build-features", "--retail-bios", "--disc-prepare",
                                         "--bios",      path(c.switching ? "good.rom" : "retail.rom"),
                                         "--rom",       path(c.game),
                                         "--settings",  (own / "config.ini").string()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        // A disabled Generate leaves the dialog open: Use OpenBIOS, pressed
        // next, shows it was there (the BIOS becomes none).
        const std::string open_bios = c.switching ? ";wait:10;click:600,511" : ";wait:10;click:600,502";
        const std::string script = (c.switching ? by_pick : by_play) + ";wait:10;shot:" + shot +
                                   (c.starts ? "" : open_bios) + ";wait-ready;wait:4";
        HostRun r = run_host(dir, xvfb.env({"LNG_SCRIPT=" + script}), args, 90);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(fs::exists(shot)) << r.err;
        const std::string prepared = c.starts ? path("game.cue") : "";
        EXPECT_NE(r.out.find("prepared=[" + prepared + "]\n"), std::string::npos) << r.out;
        // Generate keeps the retail BIOS to build; after a disabled one, Use
        // OpenBIOS selected none.
        const std::string bios = c.starts ? path("retail.rom") : "";
        EXPECT_NE(r.out.find("bios=[" + bios + "]\n"), std::string::npos) << r.out;
        fs::remove(shot);
    }
}

}  // namespace
