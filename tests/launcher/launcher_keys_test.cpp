// The launcher driven as a player would: real X keys (xdotool's XTEST under a
// private Xvfb) and an SDL virtual game controller. Focus crosses every region
// of a page, Tab and the arrows move it, Return and Space press, Escape backs
// out, and PLAY is one step away (Down, Backspace or Start).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "tests/launcher/window_support.h"
#include "tests/support/testroms.h"

#ifdef VOG_TEST_HOST

namespace fs = std::filesystem;

namespace {

class LauncherKeysTest : public PrivateXTest {
protected:
    void SetUp() override {
        rom = cyc_testrom_path("instr_misc/instr_misc.nes");
        CYC_REQUIRE_TESTROM(rom);
        start_private_x("vog_keys_", true);
    }

    int x(const std::string& args) {
        return std::system(join_text({"DISPLAY=:", std::to_string(xvfb.display), " timeout 60 xdotool ", args,
                                      " >/dev/null 2>&1"}).c_str());
    }
    // Runs the host on the public ROM; once its window has the keyboard, taps
    // each key (held 60 ms, well under the key-repeat delay, then 400 ms for
    // the next frames) and waits for the launcher's answer.
    HostRun drive(const std::vector<std::string>& keys, std::vector<std::string> extra = {}) {
        const std::vector<std::string> env = xvfb.env();
        std::vector<std::string> args = {"--settings", (dir / "config.ini").string(), "--rom", rom};
        args.insert(args.end(), extra.begin(), extra.end());
        auto run = std::async(std::launch::async, [&] { return run_host(dir, env, args, 90); });
        if (!keys.empty()) {
            // Short searches again and again: a `search --sync` ends with
            // BadWindow when a window it walks goes away meanwhile, as SDL's
            // own windows do while it starts.
            bool focused = false;
            for (int i = 0; i < 240 && !focused; ++i) {
                focused = x("search --name 'Test Game' windowfocus --sync") == 0;
                if (!focused) usleep(250 * 1000);
            }
            EXPECT_TRUE(focused) << "no launcher window";
            usleep(1500 * 1000);  // fonts and the first frames
            for (const std::string& k : keys) {
                x("keydown " + k);
                usleep(60 * 1000);
                x("keyup " + k);
                usleep(400 * 1000);
            }
        }
        return run.get();
    }
    std::string played() { return join_text({"action=0 path=[", rom, "]"}); }
    std::string rom;
};

TEST_F(LauncherKeysTest, KeyboardAloneReachesAndPressesPlay) {
    struct Case {
        const char* what;
        std::vector<std::string> keys;
    } cases[] = {
        // PLAY lies straight below the first control; Return presses it.
        {"Down, Return", {"Down", "Return"}},
        // The first Tab shows the focus (the first control), Shift+Tab wraps
        // to the last one; Space presses too.
        {"Tab, Shift+Tab, Space", {"Tab", "shift+Tab", "space"}},
        // Backspace jumps to PLAY from inside a panel.
        {"Tab, Tab, Backspace, Return", {"Tab", "Tab", "BackSpace", "Return"}},
    };
    for (const Case& c : cases) {
        HostRun r = drive(c.keys);
        EXPECT_NE(r.out.find(played()), std::string::npos) << c.what << "\n" << r.out << r.err;
    }
}

TEST_F(LauncherKeysTest, TabCrossesPanelsAndEscapeBacksOut) {
    // Settings (the first control), Return opens its page with the focus on
    // "< Back"; Tab runs through the display panel (scale, fullscreen, linear
    // filtering) into the audio panel ("-", then "+"); Return presses "+";
    // Escape goes back to the dashboard; Down and Return play.
    HostRun r = drive({"Tab", "Return", "Tab", "Tab", "Tab", "Tab", "Tab", "Return", "Escape", "Down", "Return"});
    EXPECT_NE(r.out.find(played()), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("volume=85 "), std::string::npos) << "the + of the audio panel was pressed\n" << r.out;
}

TEST_F(LauncherKeysTest, EscapeClosesADialogWithoutItsAction) {
    // PLAY, then left to the skip checkbox; Return asks for confirmation and
    // Escape cancels it, so the setting stays off.
    HostRun r = drive({"BackSpace", "Left", "Return", "Escape", "Right", "Return"});
    EXPECT_NE(r.out.find(played()), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("skip_launcher=0"), std::string::npos) << r.out;
}

TEST_F(LauncherKeysTest, VirtualControllerReachesAndPressesPlay) {
    struct Case {
        const char* taps;
    } cases[] = {
        {"dpdown,a"},     // the d-pad moves, A presses
        {"start,start"},  // Start shows PLAY, a second Start presses it
        {"b,a"},          // the right face button jumps to PLAY too
    };
    for (const Case& c : cases) {
        HostRun r = drive({}, {"--host-sdl", "--pad-taps", c.taps});
        EXPECT_NE(r.out.find(played()), std::string::npos) << c.taps << "\n" << r.out << r.err;
    }
}

}  // namespace

#endif
