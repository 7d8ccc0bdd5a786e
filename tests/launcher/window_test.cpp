// The launcher window under a private Xvfb with Mesa's software OpenGL: open
// and close, launcher-window.ini, the debug script, screenshots against a
// golden image, and PLAY/QUIT/skip through scripted clicks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/files/file_digest.h"
#include "tests/launcher/window_support.h"
#include "tests/support/golden_png.h"
#include "tests/support/testroms.h"

namespace fs = std::filesystem;

namespace {

// The SHA-256 of an iNES image's body (after its 16-byte header), as hex: the
// digest a host expects for a verified ROM.
std::string body_sha256(const std::string& rom) {
    std::string bytes = read_text(rom);
    char hex[65];
    cyc_digest_sha256_hex(reinterpret_cast<const uint8_t*>(bytes.data()) + 16, bytes.size() - 16, hex);
    return hex;
}

class LauncherWindowTest : public PrivateXTest {
protected:
    void SetUp() override {
        VOG_SKIP_WITHOUT_TEST_HOST();
        // Room for a window at twice the default size (the forced-scale test).
        xvfb.screen = "2400x1900x24";
        start_private_x("vog_window_");
    }
    std::vector<std::string> x_env(const std::string& script = "") {
        return script.empty() ? xvfb.env() : xvfb.env({join_text({"LNG_SCRIPT=", script})});
    }
    std::string settings() { return (dir / "config.ini").string(); }
};

void expect_golden(const fs::path& shot, const std::string& golden_name) {
    int w = 0, h = 0;
    cyc_png_difference(shot.string(), shot.string(), &w, &h);
    EXPECT_EQ(w, 1100);
    EXPECT_EQ(h, 880);
    cyc_expect_golden_png(shot, fs::path(VOG_GOLDEN_DIR) / golden_name);
}

TEST_F(LauncherWindowTest, OpensAtDefaultSizeAndEndsOnSmokeFrames) {
    std::vector<std::string> env = x_env();
    env.push_back("LNG_SMOKE_FRAMES=3");
    HostRun r = run_host(dir, env, {"--settings", settings()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("action=1 path=[(unset)]"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.err.find("[launcher] SDL runtime 2."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[launcher] desktop scale 1.00 ("), std::string::npos) << r.err;
    EXPECT_EQ(read_text(dir / "launcher-window.ini"),
              "# Launcher dimensions in logical UI units.\nlogical_width=1100\nlogical_height=880\n");
    // A limit that is no whole number would never end the loop: the launcher
    // refuses it before its window opens.
    fs::remove(dir / "launcher-window.ini");
    env.back() = "LNG_SMOKE_FRAMES=3x";
    r = run_host(dir, env, {"--settings", settings()});
    EXPECT_NE(r.out.find("action=2 "), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.err.find("[launcher] LNG_SMOKE_FRAMES: \"3x\" is not a whole decimal number"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir / "launcher-window.ini"));
}

TEST_F(LauncherWindowTest, ResumeModeSmokeEndsInPlayAndWindowIniSizeIsKept) {
    std::ofstream(dir / "launcher-window.ini") << "logical_width=900\nlogical_height=700\n";
    std::vector<std::string> env = x_env(join_text({"wait:1;shot:", (dir / "r.png").string(), ";wait:100"}));
    env.push_back("LNG_SMOKE_FRAMES=4");
    HostRun r = run_host(dir, env, {"--settings", settings(), "--resume", "--rom", "/remembered.nes"});
    EXPECT_NE(r.out.find("action=0 path=[/remembered.nes]"), std::string::npos) << r.out << r.err;
    int w = 0, h = 0;
    cyc_png_difference((dir / "r.png").string(), (dir / "r.png").string(), &w, &h);
    EXPECT_EQ(w, 900);
    EXPECT_EQ(h, 700);
    EXPECT_NE(read_text(dir / "launcher-window.ini").find("logical_width=900\n"), std::string::npos);
}

// A host opened over its running game names it with either switch; the
// window runner reads it itself: it leaves the game's settings file unread
// (the running game's settings stand) and closing the window resumes.
TEST_F(LauncherWindowTest, EitherRunningGameSwitchResumesAndKeepsTheSettingsUnread) {
    std::ofstream(settings()) << "[Sound]\nVolume = 40\n";
    const struct {
        std::vector<std::string> args;
        bool running;
    } cases[] = {{{}, false}, {{"--resume"}, true}, {{"--switch", "game_running"}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "neither" : c.args.back());
        std::vector<std::string> env = x_env();
        env.push_back("LNG_SMOKE_FRAMES=3");
        std::vector<std::string> args = {"--settings", settings(), "--console", "SUPER NINTENDO", "--rom",
                                         "/remembered.nes"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const HostRun r = run_host(dir, env, args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.out.find(c.running ? "action=0 path=[/remembered.nes]" : "action=1 "), std::string::npos)
            << r.out << r.err;
        EXPECT_NE(r.out.find(c.running ? "volume=80 " : "volume=40 "), std::string::npos) << r.out;
    }
}

TEST_F(LauncherWindowTest, GamepadPlayerIsPairedAndRecordedWhenTheLauncherPlays) {
    // Player 3 of the disc console (beyond the two players the per-frame
    // pairing serves without a multitap) is given the connected controller
    // only when the launcher ends in play, after the pads were closed.
    std::vector<std::string> env = x_env();
    env.push_back("LNG_SMOKE_FRAMES=4");
    HostRun r = run_host(dir, env,
                         {"--settings", settings(), "--resume", "--console", "PLAYSTATION", "--console-id", "psx",
                          "--virtual-pad", "--gamepad-player", "3"});
    EXPECT_NE(r.out.find("action=0 "), std::string::npos) << r.out << r.err;
    const size_t at = r.out.find("pad_guid3=[");
    ASSERT_NE(at, std::string::npos) << r.out << r.err;
    const std::string guid = r.out.substr(at + 11, r.out.find(']', at) - at - 11);
    EXPECT_EQ(guid.size(), 32u) << "the controller's GUID: " << r.out;
    // The device record beside the bindings (which sit beside the settings).
    const std::string record = read_text(dir / "input.ini");
    EXPECT_NE(record.find(guid), std::string::npos) << record;
    EXPECT_NE(record.find("Test virtual controller"), std::string::npos) << record;
}

TEST_F(LauncherWindowTest, ClosingDuringACommitCancelsIt) {
    // The host's preparation asks for a long commit as soon as a file is
    // chosen; the launcher shows only the commit window, and the close
    // request of the smoke-frame limit stops the commit instead of waiting.
    const std::string rom = (dir / "game.nes").string();
    std::ofstream(rom, std::ios::binary) << std::string(16 + 16384 + 8192, '\0');
    const fs::path shot = dir / "commit.png";
    std::vector<std::string> env = x_env(join_text({"wait:20;shot:", shot.string(), ";wait:100000"}));
    env.push_back("LNG_SMOKE_FRAMES=40");
    HostRun r = run_host(dir, env, {"--settings", settings(), "--rom", rom, "--mod-commit"});
    EXPECT_NE(r.out.find("commit=cancelled"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("action=1 "), std::string::npos) << "quit\n" << r.out << r.err;
    int w = 0, h = 0;
    cyc_png_difference(shot.string(), shot.string(), &w, &h);
    EXPECT_EQ(w, 1100) << "no picture of the commit window";
}

TEST_F(LauncherWindowTest, NoDescriptorPlaysRememberedPathWithoutWindowIni) {
    // Without a descriptor nothing is expected of the file, so a readable
    // remembered file may be played; no launcher-window.ini is read or written.
    std::ofstream(dir / "game.nes", std::ios::binary) << std::string(16 + 16384 + 8192, '\0');
    const std::string game = (dir / "game.nes").string();
    HostRun r = run_host(dir, x_env("wait:1;click:970,818;wait:3;quit"), {"--no-descriptor", "--rom", game});
    EXPECT_NE(r.out.find(join_text({"action=0 path=[", game, "]"})), std::string::npos) << r.out << r.err;
    EXPECT_FALSE(fs::exists(dir / "launcher-window.ini"));
    EXPECT_NE(r.err.find("[dbg] script: 4 commands"), std::string::npos);
}

TEST_F(LauncherWindowTest, DummyVideoDriverFailsWithResultTwo) {
    HostRun r = run_host(dir, {"SDL_VIDEODRIVER=dummy"}, {"--settings", settings()});
    EXPECT_NE(r.out.find("action=2 path=[(unset)]"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("[launcher] SDL_CreateWindow failed: "), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "launcher-window.ini"));
}

// One golden per page: the dashboard without a file, the settings page of
// this program's console, and the settings page of a host that needs a BIOS.
TEST_F(LauncherWindowTest, PageScreenshotsMatchGoldens) {
    struct Page {
        const char* golden;
        const char* view;
        std::vector<std::string> extra;
    } pages[] = {
        {"dashboard.png", "dashboard", {"--version", "1.2.3"}},
        {"settings.png", "settings", {}},
        {"settings_bios.png", "settings", {"--uses-bios", "--bios-noun", "FDS BIOS"}},
    };
    for (const Page& p : pages) {
        fs::path shot = dir / p.golden;
        std::vector<std::string> args = {"--settings", settings()};
        args.insert(args.end(), p.extra.begin(), p.extra.end());
        HostRun r = run_host(dir, x_env(join_text({"view:", p.view, ";wait:2;shot:", shot.string(), ";quit"})), args);
        ASSERT_NE(r.err.find(join_text({"[dbg] shot -> ", shot.string(), " (1100x880)"})), std::string::npos) << r.err;
        expect_golden(shot, p.golden);
    }
}

TEST_F(LauncherWindowTest, UnrecognizedRomDisablesPlayWithItsReason) {
    // A ROM whose digest is not the expected one: "ROM not recognized", PLAY
    // disabled, and hovering it shows why (the shot is taken while hovered).
    std::string rom = cyc_testrom_path("instr_misc/instr_misc.nes");
    CYC_REQUIRE_TESTROM(rom);
    fs::path shot = dir / "unrecognized.png";
    HostRun r = run_host(dir, x_env(join_text({"wait:1;click:970,818;wait:30;shot:", shot.string(), ";quit"})),
                         {"--settings", settings(), "--rom", rom, "--sha256", std::string(64, '0')});
    EXPECT_NE(r.out.find("action=1"), std::string::npos) << r.out << r.err;
    expect_golden(shot, "dashboard_unrecognized.png");
}

TEST_F(LauncherWindowTest, BuiltinBrowserChoosesTheGameThenPlay) {
    // Browse For ROM opens the built-in browser in HOME; a click on the
    // listed file, "Use selected file", then PLAY starts that file.
    std::string rom = cyc_testrom_path("instr_misc/instr_misc.nes");
    CYC_REQUIRE_TESTROM(rom);
    fs::create_directories(dir / "home");
    fs::copy_file(rom, dir / "home" / "game.nes");
    std::vector<std::string> env =
        x_env("wait:1;click:223,628;wait:2;click:268,343;wait:2;click:303,708;wait:2;click:970,818;wait:3;quit");
    env.push_back(join_text({"HOME=", (dir / "home").string()}));
    HostRun r = run_host(dir, env, {"--settings", settings()});
    EXPECT_NE(r.out.find(join_text({"action=0 path=[", (dir / "home" / "game.nes").string(), "]"})), std::string::npos)
        << r.out << r.err;
}

TEST_F(LauncherWindowTest, VolumeButtonChangesTheSettingsHandedBack) {
    // "+" of the audio section twice, then quit: 80 -> 90.
    HostRun r = run_host(dir, x_env("view:settings;wait:1;click:1036,206;wait:1;click:1036,206;wait:1;quit"),
                         {"--settings", settings()});
    EXPECT_NE(r.out.find("volume=90 "), std::string::npos) << r.out << r.err;
}

TEST_F(LauncherWindowTest, ClickOnVerifiedPlayReturnsPlayWithPath) {
    std::string rom = cyc_testrom_path("instr_misc/instr_misc.nes");
    CYC_REQUIRE_TESTROM(rom);
    const std::string hex = body_sha256(rom);
    // The click lands on PLAY (bottom right of the 1100 x 880 frame).
    fs::create_directories(dir / "cfg");
    HostRun r = run_host(dir, x_env("wait:1;click:970,818;wait:3;quit"),
                         {"--settings", (dir / "cfg" / "config.ini").string(), "--rom", rom, "--sha256", hex});
    EXPECT_NE(r.out.find(std::string("action=0 path=[").append(rom).append("]")), std::string::npos) << r.out << r.err;
    // The verified game is remembered beside the host's settings file, not
    // beside the host program that other runs share.
    EXPECT_NE(read_text(dir / "cfg" / "rom.cfg").find("instr_misc.nes"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "rom.cfg"));
}

TEST_F(LauncherWindowTest, ForcedScaleTwoMapsWindowClicksToLogicalUnits) {
    std::string rom = cyc_testrom_path("instr_misc/instr_misc.nes");
    CYC_REQUIRE_TESTROM(rom);
    const std::string hex = body_sha256(rom);
    std::vector<std::string> env = x_env(join_text({"wait:2;shot:", (dir / "big.png").string(), ";click:1940,1636;wait:3;quit"}));
    env.push_back("LNG_FORCE_SCALE=2");
    env.push_back("LNG_FORCE_USABLE_BOUNDS=2400x1900");
    // The window is 2200 x 1760 pixels; the click at window (1940, 1636) is
    // PLAY at logical (970, 818), and the logical size is what is remembered.
    HostRun r = run_host(dir, env, {"--settings", settings(), "--rom", rom, "--sha256", hex});
    EXPECT_NE(r.err.find("(2200x1760)"), std::string::npos) << r.err;
    // The start line says the scale in effect and where it came from.
    EXPECT_NE(r.err.find("[launcher] desktop scale 2.00 (LNG_FORCE_SCALE)\n"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("action=0 path=["), std::string::npos) << r.out << r.err;
    EXPECT_EQ(read_text(dir / "launcher-window.ini"),
              "# Launcher dimensions in logical UI units.\nlogical_width=1100\nlogical_height=880\n");
}

TEST_F(LauncherWindowTest, KeysPressedAndReleasedInOnePassReachThePage) {
    // Backspace moves focus to PLAY, Space activates it: each key's press and
    // release arrive in one pass, which ImGui 1.86 would lose without the loop
    // holding the release back a pass.
    std::string rom = cyc_testrom_path("instr_misc/instr_misc.nes");
    CYC_REQUIRE_TESTROM(rom);
    const std::string hex = body_sha256(rom);
    HostRun r = run_host(dir, x_env("wait:1;key:Backspace;wait:1;key:Space;wait:3;quit"),
                         {"--settings", settings(), "--rom", rom, "--sha256", hex});
    EXPECT_NE(r.out.find("action=0 path=["), std::string::npos) << r.out << r.err;
}

// The same click or key in frames in a row counts each time: three clicks on
// the audio section's "-" take the volume from 100 to 85, and three Backspaces
// in the identity name (its field at 757,532) delete three characters.
TEST_F(LauncherWindowTest, RepeatedPressesInFramesInARowEachCount) {
    HostRun volume = run_host(
        dir, x_env("view:settings;wait:3;click:918,206;click:918,206;click:918,206;wait:3;quit"),
        {"--settings", settings(), "--volume", "100"});
    EXPECT_NE(volume.out.find("volume=85 "), std::string::npos) << volume.out << volume.err;
    HostRun name = run_host(dir,
                            x_env("wait:3;click:757,532;wait:2;text:abcd;wait:2;key:Backspace;key:Backspace;"
                                  "key:Backspace;wait:3;quit"),
                            {"--settings", settings(), "--console", "NINTENDO DS", "--console-id", "nds", "--identity"});
    EXPECT_NE(name.out.find("nickname=[a]"), std::string::npos) << name.out << name.err;
}

TEST_F(LauncherWindowTest, SkipCheckboxAsksThenStoresTheSetting) {
    // The checkbox, then "Skip on Boot" in the confirmation, then quit: the
    // settings block handed back carries the switch.
    HostRun r = run_host(dir, x_env("wait:1;click:40,818;wait:2;click:532,492;wait:2;quit"), {"--settings", settings()});
    EXPECT_NE(r.out.find("skip_launcher=1"), std::string::npos) << r.out << r.err;
}

}  // namespace

// With no display SDL falls back to an invisible driver by itself; the launcher
// must say so and end, not run where nobody can see or close it.
TEST_F(LauncherWindowTest, NoDisplayEndsWithAMessageInsteadOfAnInvisibleWindow) {
    HostRun r = run_host(dir, {"SDL_VIDEODRIVER=", "DISPLAY=", "WAYLAND_DISPLAY="}, {"--settings", settings()}, 30);
    EXPECT_NE(r.out.find("action=2 path=[(unset)]"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.err.find("[launcher] no display to open a window on"), std::string::npos) << r.err;
}
