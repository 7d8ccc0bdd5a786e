// The launcher driven as a player would: real X keys (xdotool's XTEST under a
// private Xvfb) and an SDL virtual game controller. Focus crosses every region
// of a page, Tab and the arrows move it, Return and Space press, Escape backs
// out, and PLAY is one step away (Down, Backspace or Start).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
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
    // The most inputs the host has said it is ready after ("ready inputs=N"
    // on its standard error), or -1.
    int ready_inputs() {
        static const std::string mark = "vog_test_host: ready inputs=";
        const std::string err = read_text(dir / "run.err");
        int most = -1;
        for (size_t at = err.find(mark); at != std::string::npos; at = err.find(mark, at + 1))
            most = std::max(most, std::atoi(err.c_str() + at + mark.size()));
        return most;
    }
    // Waits until the host is ready after at least `inputs` key events; false
    // when it ended first or the deadline passed.
    bool wait_ready(int inputs, std::future<HostRun>& run, int seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < until) {
            if (ready_inputs() >= inputs) return true;
            if (run.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready)
                return ready_inputs() >= inputs;
        }
        return false;
    }
    // Runs the host on the public ROM; once its window has the keyboard and
    // the host says the launcher has drawn its page, taps each key (held 60
    // ms, well under the key-repeat delay) and waits until the launcher has
    // taken it and drawn a few passes before the next one. A loaded machine
    // can take seconds for the first frames, and a key that comes earlier, or
    // two keys in one pass, go astray.
    HostRun drive(const std::vector<std::string>& keys, std::vector<std::string> extra = {}) {
        std::vector<std::string> env = xvfb.env();
        env.insert(env.end(), extra_env.begin(), extra_env.end());
        std::vector<std::string> args = {"--settings", (dir / "config.ini").string(), "--ready-marks"};
        if (with_rom) args.insert(args.end(), {"--rom", rom});
        args.insert(args.end(), extra.begin(), extra.end());
        // The marks of an earlier run in this folder must not count.
        std::filesystem::remove(dir / "run.err");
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
            bool ready = focused && wait_ready(0, run, 60);
            EXPECT_TRUE(!focused || ready) << "the launcher never said it was ready for keys\n"
                                           << read_text(dir / "run.err");
            int inputs = 0;
            for (size_t i = 0; ready && i < keys.size(); ++i) {
                const std::string& k = keys[i];
                x(join_text({"keydown ", k, " sleep 0.06 keyup ", k}));
                // A down and an up event for each key of a chord (shift+Tab).
                inputs += 2 * int(1 + std::count(k.begin(), k.end(), '+'));
                ready = wait_ready(inputs, run, 30);
                // The last key may end the launcher before it is ready again.
                if (!ready && run.wait_for(std::chrono::seconds(0)) == std::future_status::ready) break;
                EXPECT_TRUE(ready) << "the launcher did not take " << k << " (key " << i + 1 << "): "
                                   << ready_inputs() << " of " << inputs << " key events\n"
                                   << read_text(dir / "run.err");
            }
        }
        return run.get();
    }
    std::string played(const std::string& path = "") { return join_text({"action=0 path=[", path.empty() ? rom : path, "]"}); }
    std::string rom;
    bool with_rom = true;                // the host starts with the public ROM chosen
    std::vector<std::string> extra_env;  // for the host, after the display's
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

TEST_F(LauncherKeysTest, EscapeOverAnOpenListClosesOnlyTheList) {
    // Settings; Tab to the window scale list, Return opens it, Escape closes
    // it and the page stays, the focus on the list: Return opens it again,
    // Down and Return choose the next scale. Backspace and Return play.
    HostRun r = drive({"Tab", "Return", "Tab", "Return", "Escape", "Return", "Down", "Return", "BackSpace", "Return"});
    EXPECT_NE(r.out.find(played()), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("window_scale=4 "), std::string::npos) << "the list was not chosen from again\n" << r.out;
}

// The same through the launcher's own input path with each press that closes
// a list. Escape, the controller's Back and its right face button (which
// otherwise puts the focus on PLAY) close the list alone, so the scale chosen
// next is the list's. Backspace and Start close it and put the focus on PLAY,
// so the next Return plays with the scale as it was.
TEST_F(LauncherKeysTest, EachPressThatClosesAnOpenList) {
    const struct {
        const char* what;
        const char* press;
        bool plays;
    } cases[] = {{"Escape", "key:escape", false},
                 {"Back", "padbutton:4", false},
                 {"B", "padbutton:1", false},
                 {"Backspace", "key:backspace", true},
                 {"Start", "padbutton:6", true}};
    for (const auto& c : cases) {
        fs::remove(dir / "config.ini");
        extra_env = {join_text({"LNG_SCRIPT=view:settings;wait:3;key:Tab;wait:3;key:Tab;wait:3;key:Return;wait:3;",
                                c.press, ";wait:3;key:Return;wait:3;key:Down;wait:3;key:Return;wait:3;quit"})};
        HostRun r = drive({});
        EXPECT_EQ(r.out.find(played()) != std::string::npos, c.plays) << c.what << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find(c.plays ? "window_scale=3 " : "window_scale=4 "), std::string::npos)
            << c.what << "\n" << r.out << r.err;
    }
}

TEST_F(LauncherKeysTest, BuiltinBrowserChoosesByKeyboardAndTabLeavesItsList) {
    // No file chosen yet: Browse For ROM opens the built-in browser in HOME,
    // with the focus in its File field. HOME holds a folder, an empty one and
    // copies of the public ROM.
    const fs::path home = dir / "home";
    fs::create_directories(home / "Folder A");
    fs::create_directories(home / "Zeta");
    for (const fs::path& p : {home / "alpha.nes", home / "beta.nes", home / "Folder A" / "inner.nes"})
        fs::copy_file(rom, p);
    with_rom = false;
    extra_env = {join_text({"HOME=", home.string()})};
    const std::vector<std::string> open = {"Tab", "Tab", "Return"};
    struct Case {
        const char* what;
        std::vector<std::string> keys;
        fs::path chosen;
    } cases[] = {
        // Shift+Tab from the File field lands on the list's first row
        // (a folder); Down three times and Return choose beta.nes; Tab leaves
        // the list for the File field, Tab again reaches "Use selected file".
        {"Down and Return choose a file, Tab leaves the list",
         {"shift+Tab", "Down", "Down", "Down", "Return", "Tab", "Tab", "Return"},
         home / "beta.nes"},
        // Return on the folder enters it, the focus on its first row; Space
        // chooses that file; Shift+Tab leaves the list for "Home" and Tab
        // comes back to the chosen row, then on to the File field and the
        // confirm button.
        {"Return enters a folder, Space chooses, Shift+Tab leaves the list",
         {"shift+Tab", "Return", "space", "shift+Tab", "Tab", "Tab", "Tab", "Return"},
         home / "Folder A" / "inner.nes"},
        // An empty folder lists nothing: the focus goes to the File field.
        // Shift+Tab twice reaches "Up", back in HOME Tab twice returns to the
        // list's first row, and alpha.nes is two rows below.
        {"An empty folder leaves the focus on the File field",
         {"shift+Tab", "Down", "Return", "shift+Tab", "shift+Tab", "Return", "Tab", "Tab", "Down", "Down", "Return", "Tab",
          "Tab", "Return"},
         home / "alpha.nes"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> keys = open;
        keys.insert(keys.end(), c.keys.begin(), c.keys.end());
        keys.insert(keys.end(), {"BackSpace", "Return"});  // PLAY
        fs::remove(dir / "rom.cfg");  // each case starts with no file chosen
        HostRun r = drive(keys);
        EXPECT_NE(r.out.find(played(c.chosen.string())), std::string::npos) << c.what << "\n" << r.out << r.err;
    }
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
