// The program's own launcher road under a private Xvfb: the runtime opens the
// launcher before the game, its answers reach config.ini, and SkipLauncher
// (with --launcher) decides the next start.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/launcher/window_support.h"
#include "tests/support/testroms.h"

#if defined(VOG_GAME_PROGRAM)

namespace fs = std::filesystem;

namespace {

std::string join_all(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& p : parts) out.append(p);
    return out;
}

class RuntimeLauncher : public ::testing::Test {
protected:
    void SetUp() override {
        rom = cyc_testrom_path("instr_misc/instr_misc.nes");
        CYC_REQUIRE_TESTROM(rom);
        dir = fs::temp_directory_path() / join_all({"vog_runtime_", std::to_string(getpid()), "_",
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name()});
        fs::remove_all(dir);
        fs::create_directories(dir);
        VOG_START_XVFB(xvfb);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Runs the program on the public ROM with a private config.ini; the game,
    // when it starts, ends by itself after a few frames.
    HostRun run(const std::string& script, std::vector<std::string> extra = {},
                const std::string& program = VOG_GAME_PROGRAM) {
        std::vector<std::string> env = {join_all({"DISPLAY=:", std::to_string(xvfb.display)}), "SDL_VIDEODRIVER=x11",
                                        "SDL_AUDIODRIVER=dummy", "HALDEN_UI_BUILTIN_FILE_PICKER=1",
                                        // The run's log stays in the test's folder; no replay is recorded.
                                        join_all({"BRASSLYRE_DIAGNOSTICS_DIR=", dir.string()}),
                                        "BRASSLYRE_REPLAY_RECORD=0"};
        if (!script.empty()) env.push_back(join_all({"LNG_SCRIPT=", script}));
        std::vector<std::string> args = {rom, "--config", (dir / "config.ini").string(), "--exit-after", "30"};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_program(dir, program, env, args);
    }
    std::string config() { return read_text(dir / "config.ini"); }
    std::string rom;
    fs::path dir;
    PrivateXvfb xvfb;
};

TEST_F(RuntimeLauncher, QuitInTheLauncherEndsWithoutPlaying) {
    HostRun r = run("wait:2;quit");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("[dbg] script: 2 commands"), std::string::npos) << r.err;
}

TEST_F(RuntimeLauncher, NativeProgramRefusesPlayForARomThatIsNotItsOwn) {
    // The public ROM is not the image the native code was generated from: the
    // launcher says "ROM not recognized" and PLAY stays disabled, so the click
    // on it does nothing and the script's quit ends the launcher.
    HostRun r = run("wait:1;click:970,818;wait:3;quit", {}, VOG_NATIVE_PROGRAM);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string log;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".log") log += read_text(e.path());
    EXPECT_NE(log.find("launcher handoff result=1"), std::string::npos) << log;
}

TEST_F(RuntimeLauncher, VolumeChangedInTheLauncherReachesConfigIni) {
    // The audio section's "-" from the default 100.
    HostRun r = run("view:settings;wait:1;click:918,206;wait:1;quit");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(config().find("Volume = 95"), std::string::npos) << config();
}

TEST_F(RuntimeLauncher, SkipOnBootThenTheNextStartGoesStraightToTheGame) {
    HostRun first = run("wait:1;click:40,818;wait:2;click:532,492;wait:2;quit");
    EXPECT_EQ(first.exit_code, 0) << first.err;
    EXPECT_NE(config().find("SkipLauncher = 1"), std::string::npos) << config();
    // Next start: no launcher (its script would print), the game runs its frames.
    HostRun second = run("wait:1;quit");
    EXPECT_EQ(second.err.find("[dbg] script"), std::string::npos) << second.err;
    // --launcher brings it back for one run.
    HostRun third = run("wait:1;quit", {"--launcher"});
    EXPECT_NE(third.err.find("[dbg] script: 2 commands"), std::string::npos) << third.err;
}

}  // namespace

#endif
