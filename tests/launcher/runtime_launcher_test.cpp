// The program's own launcher road under a private Xvfb: the runtime opens the
// launcher before the game, its answers reach config.ini, and SkipLauncher
// (with --launcher) decides the next start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stb/stb_image.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>
#include <fstream>
#include <string>
#include <vector>

#include "tests/driver/background_job.h"
#include "tests/driver/cartridges.h"
#include "tests/driver/save_process.h"
#include "tests/launcher/window_support.h"
#include "tests/support/long_folder.h"
#include "tests/support/testroms.h"
#include "launcher/shell/launcher.h"

#if defined(VOG_GAME_PROGRAM)

namespace fs = std::filesystem;

namespace {

class RuntimeLauncher : public PrivateXTest {
protected:
    void SetUp() override {
        rom = cyc_testrom_path("instr_misc/instr_misc.nes");
        CYC_REQUIRE_TESTROM(rom);
        start_private_x("vog_runtime_");
    }
    // The program's environment: the run's log stays in the test's folder; no
    // replay is recorded.
    std::vector<std::string> game_env() {
        return xvfb.env({join_text({"BRASSLYRE_DIAGNOSTICS_DIR=", dir.string()}), "BRASSLYRE_REPLAY_RECORD=0"});
    }
    // Runs the program on the public ROM with a private config.ini; the game,
    // when it starts, ends by itself after a few frames.
    HostRun run(const std::string& script, std::vector<std::string> extra = {},
                const std::string& program = VOG_GAME_PROGRAM, int timeout_s = 60) {
        std::vector<std::string> env = game_env();
        if (!script.empty()) env.push_back(join_text({"LNG_SCRIPT=", script}));
        std::vector<std::string> args = {rom, "--config", (dir / "config.ini").string(), "--exit-after", "30"};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_program(dir, own(program), env, args, timeout_s);
    }
    // The program as a private copy in the test's folder: its saves/ stays there.
    std::string own(const std::string& program) {
        return private_program(dir, program, fs::path(program).filename().string()).string();
    }
    std::string config() { return read_text(dir / "config.ini"); }
    std::string rom;
};

TEST_F(RuntimeLauncher, QuitInTheLauncherEndsWithoutPlaying) {
    HostRun r = run("wait:2;quit");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("[dbg] script: 2 commands"), std::string::npos) << r.err;
}

// The launcher's stdout and stderr into one pipe nobody reads (a page, full
// before it starts): its lines never hold it. Its script runs to its quit,
// and a stop signal closes it as its close button does.
TEST_F(RuntimeLauncher, OutputNobodyReadsNeverHoldsTheLauncher) {
    for (const bool by_signal : {false, true}) {
        SCOPED_TRACE(by_signal ? "SIGTERM" : "its script's quit");
        const std::string fifo = (dir / (by_signal ? "signal.fifo" : "quit.fifo")).string();
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        fcntl(reader, F_SETPIPE_SZ, 4096);
        const int filler = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(filler, 0);
        while (write(filler, "x", 1) == 1) {
        }
        close(filler);
        std::map<std::string, std::string> env;
        for (const std::string& e : game_env()) env[e.substr(0, e.find('='))] = e.substr(e.find('=') + 1);
        env["LNG_SCRIPT"] = by_signal ? "wait:1000000" : "wait:30;quit";
        SaveProcess p;
        p.stdout_to = p.stderr_to = fifo;
        ASSERT_TRUE(p.start(own(VOG_GAME_PROGRAM), {rom, "--config", (dir / "config.ini").string()}, env,
                            dir.string()));
        if (by_signal) {
            // Its window is up: the launcher's frames run.
            std::string search = "env";
            for (const std::string& e : xvfb.env({})) search += " '" + e + "'";
            search += " xdotool search --onlyvisible --pid " + std::to_string(p.pid()) + " >/dev/null 2>&1";
            ASSERT_TRUE(p.wait_until([&] { return std::system(search.c_str()) == 0; }));
            p.signal(SIGTERM);
        }
        EXPECT_EQ(p.wait(), 0) << "held by its output";
        EXPECT_FALSE(p.killed_by_signal());
        close(reader);
    }
}

// Started as a background job of a terminal that stops the writers of
// background jobs (`stty tostop`), a line on the terminal would stop it until
// the shell brought it back: the launcher opens, PLAY starts the game, and
// the game ends by itself with its save, its warning (the scale asked for is
// lowered; the rest goes into the session log) on the terminal.
TEST_F(RuntimeLauncher, ABackgroundJobOnATerminalPlaysToItsEndWithItsSave) {
    const std::string game = (dir / "game.nes").string();
    std::ofstream(game, std::ios::binary) << battery_cartridge(0x42);
    std::map<std::string, std::string> env;
    for (const std::string& e : game_env()) env[e.substr(0, e.find('='))] = e.substr(e.find('=') + 1);
    env["LNG_SCRIPT"] = "wait:1;click:970,818;wait:3;quit";
    const BackgroundJob job =
        run_as_background_job(own(VOG_GAME_PROGRAM),
                              {game, "--config", (dir / "config.ini").string(), "--exit-after", "30", "--launcher",
                               "--scale", "99"},
                              env, dir.string());
    ASSERT_TRUE(job.started);
    EXPECT_EQ(job.stop_signal, 0) << "stopped by " << sigabbrev_np(job.stop_signal) << "\n" << job.terminal;
    EXPECT_FALSE(job.timed_out) << job.terminal;
    EXPECT_EQ(job.code, 0) << job.terminal;
    EXPECT_NE(job.terminal.find("--scale: 99 is more than 8"), std::string::npos) << job.terminal;
    const std::string save = read_text(dir / "saves" / "game.sav");
    ASSERT_EQ(save.size(), 8192u) << job.terminal;
    EXPECT_EQ(uint8_t(save[0]), 0x42) << "the game's writes are in its save";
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

// The desktop going away while the launcher is open (the X server ends,
// shutting down or killed) closes it as its close button does: a change made
// in it reaches config.ini, its window size is kept, the reason is said, and
// the program ends without the game.
TEST_F(RuntimeLauncher, ALostDisplayClosesTheLauncherAsItsCloseButtonDoes) {
    for (const int sig : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGKILL");
        if (sig != SIGTERM) {
            ASSERT_TRUE(xvfb.start()) << "Xvfb is installed but did not start";
        }
        for (const char* file : {"config.ini", "launcher-window.ini", "changed.png"}) fs::remove(dir / file);
        // The volume's "-" from the default 100, then a picture once it is
        // done; the launcher then stays open.
        const std::string shot = (dir / "changed.png").string();
        // A deadline far past any load: the run ends by itself only when it fails.
        auto launcher = std::async(std::launch::async, [&] {
            return run(join_text({"view:settings;wait:1;click:918,206;wait:1;shot:", shot, ";wait:1000000"}), {},
                       VOG_GAME_PROGRAM, 600);
        });
        while (!fs::exists(shot) && launcher.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        }
        ASSERT_TRUE(fs::exists(shot)) << "the launcher did not reach its picture";
        xvfb.server.stop(sig);
        const HostRun r = launcher.get();
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.err.find("[launcher] the connection to the X display :"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(": the launcher closed as if its window were closed"), std::string::npos) << r.err;
        EXPECT_NE(config().find("Volume = 95"), std::string::npos) << config();
        EXPECT_TRUE(fs::exists(dir / "launcher-window.ini"));
        EXPECT_EQ(r.out.find("ppu: implementation="), std::string::npos) << "the game started";
    }
}

// A program whose own path is too long for the system to name keeps none of
// its files: config.ini, the launcher's window size and its remembered game
// are each refused for their length, as the session log is, and none is
// read or written in the folder the program was started from instead.
TEST_F(RuntimeLauncher, AProgramTooLongToNameKeepsNoFileOfTheLauncherBesideItOrElsewhere) {
    for (const std::string& program : {std::string(VOG_GAME_PROGRAM), std::string(VOG_NATIVE_PROGRAM)}) {
        const std::string name = fs::path(program).filename().string();
        SCOPED_TRACE(name);
        // A folder of 4,090 characters, which the system still names: the
        // program's own path is past 4,095.
        fs::path deep = dir / name;
        const std::string part(200, 'd');
        while (deep.string().size() + 1 + part.size() < 4090) deep /= part;
        deep /= std::string(4090 - deep.string().size() - 1, 'e');
        ASSERT_EQ(deep.string().size(), 4090u);
        fs::create_directories(deep);
        const int folder = open(deep.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        ASSERT_EQ(linkat(AT_FDCWD, program.c_str(), folder, name.c_str(), 0), 0) << std::strerror(errno);
        close(folder);
        std::vector<std::string> env = game_env();
        env.push_back("LNG_SCRIPT=wait:3;quit");
        HostRun r = run_program(deep, "./" + name, env, {rom, "--exit-after", "30", "--launcher"});
        // Its lines are beside it too, at a path too long to open by name.
        const int there = open(deep.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int lines = there >= 0 ? openat(there, "run.err", O_RDONLY | O_CLOEXEC) : -1;
        char chunk[4096];
        for (ssize_t n; lines >= 0 && (n = read(lines, chunk, sizeof chunk)) > 0;) r.err.append(chunk, size_t(n));
        if (lines >= 0) close(lines);
        if (there >= 0) close(there);
        EXPECT_NE(r.err.find("[dbg] script: 2 commands"), std::string::npos) << "the launcher ran\n" << r.err;
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::vector<std::string> made;
        for (const auto& e : fs::directory_iterator(deep)) {
            const std::string n = e.path().filename().string();
            if (n != name && n != "run.out" && n != "run.err") made.push_back(n);
        }
        EXPECT_EQ(made, std::vector<std::string>()) << r.err;
        for (const std::string file : {"config.ini", "launcher-window.ini"}) {
            const size_t length = deep.string().size() + 1 + file.size();
            const std::string said = "/" + file + ": its path is " + std::to_string(length).insert(1, ",") +
                                     " characters, " + std::to_string(length - 4095) +
                                     " more than a path may have (4,095)";
            EXPECT_NE(r.err.find(said), std::string::npos) << said << "\n" << r.err;
        }
        fs::remove_all(dir / name);
    }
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

// The script's "shot:" is an output of the run like any other: a FIFO with a
// reader gets the whole picture, and one nobody reads, a folder, a block
// device and the game file itself are refused before anything is written,
// with the run ending in an error; /dev/null takes it. "size:" never hands
// the GL driver a window larger than launcher-window.ini allows.
TEST_F(RuntimeLauncher, ScriptShotsAndSizesGoThroughTheOutputGuard) {
    const std::string game = (dir / "game.nes").string();
    fs::copy_file(rom, game);
    const std::string original = read_text(game);
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    const bool block_device = mknod((dir / "disk").c_str(), S_IFBLK | 0600, makedev(240, 0)) == 0;
    // A refused start shows its error box, which waits for a click: the
    // refusals run hidden, where the box's words go to the session log.
    auto shoot = [&](const std::string& path, bool refused = false) {
        std::vector<std::string> env = game_env();
        env.push_back(join_text({"LNG_SCRIPT=wait:2;shot:", path, ";quit"}));
        std::vector<std::string> args = {game, "--config", (dir / "config.ini").string()};
        if (refused) args.push_back("--hidden");
        return run_program(dir, own(VOG_GAME_PROGRAM), env, args, 30);
    };
    struct Refusal {
        std::string path, reason;
    };
    // Refused with the run's other outputs at start, before the launcher shows.
    const auto place = [](const std::string& path, const char* reason) {
        return join_text({"LNG_SCRIPT shot ", path, ": ", reason});
    };
    std::vector<Refusal> refusals = {
        {fifo, place(fifo, "no process is reading this FIFO")},
        {(dir / "folder").string(), place((dir / "folder").string(), "is a directory")},
        {game, "LNG_SCRIPT shot: output files must be different from the ROM image"}};
    if (block_device) refusals.push_back({(dir / "disk").string(), place((dir / "disk").string(), "is a block device")});
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.path);
        HostRun r = shoot(c.path, true);
        EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("[dbg] script"), std::string::npos) << "the launcher ran";
    }
    EXPECT_EQ(read_text(game), original);
    EXPECT_TRUE(fs::is_empty(dir / "folder"));

    HostRun r = shoot("/dev/null");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // A reader gets one whole PNG of the window's size.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string png;
    std::thread drain([&] {
        char buffer[65536];
        for (int idle = 0; idle < 20000; ++idle) {  // the program's run ends the loop long before
            const ssize_t n = read(reader, buffer, sizeof buffer);
            if (n > 0) png.append(buffer, size_t(n)), idle = 0;
            if (n == 0 && !png.empty()) break;  // the writer closed
            usleep(1000);
        }
    });
    r = shoot(fifo);
    drain.join();
    close(reader);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    int w = 0, h = 0, n = 0;
    ASSERT_TRUE(stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), int(png.size()), &w, &h, &n))
        << png.size() << " bytes";
    EXPECT_NE(r.err.find(join_text({"[dbg] shot -> ", fifo, " (", std::to_string(w), "x", std::to_string(h), ")"})),
              std::string::npos)
        << r.err;
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");

    // A size far beyond any display is fitted to it.
    std::vector<std::string> env = game_env();
    env.push_back(join_text({"LNG_SCRIPT=size:99999x99999;wait:3;shot:", (dir / "big.png").string(), ";quit"}));
    r = run_program(dir, own(VOG_GAME_PROGRAM), env, {game, "--config", (dir / "config.ini").string()}, 30);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_TRUE(stbi_info((dir / "big.png").c_str(), &w, &h, &n)) << r.err;
    EXPECT_LE(w, 1920);
    EXPECT_LE(h, 1080);
    // Only the side that does not fit shrinks: the height asked for stays.
    env.back() = join_text({"LNG_SCRIPT=size:2000x300;wait:3;shot:", (dir / "wide.png").string(), ";quit"});
    r = run_program(dir, own(VOG_GAME_PROGRAM), env, {game, "--config", (dir / "config.ini").string()}, 30);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_TRUE(stbi_info((dir / "wide.png").c_str(), &w, &h, &n)) << r.err;
    EXPECT_EQ(w, 1920 - 64);
    EXPECT_EQ(h, 300);
}

// A script past its limits is refused whole before the launcher shows (no
// shot to a cut name, no command dropped in silence); a script's "size:" is
// not kept in launcher-window.ini for the player's next launcher.
TEST_F(RuntimeLauncher, AScriptPastItsLimitsIsRefusedAndItsSizeIsNotKept) {
    const std::string shot = (dir / "abcdefghij.png").string();
    std::string many;
    for (int i = 0; i < 64; ++i) many += "wait:1;";
    std::string long_text = "text:" + std::string(2100 - shot.size(), 'a') + ";shot:" + shot + ";quit";
    const struct {
        std::string script, said;
    } cases[] = {
        {many + "shot:" + shot + ";quit", "[launcher] LNG_SCRIPT has 66 commands, more than 64; none of it is run\n"},
        {long_text, "[launcher] LNG_SCRIPT is " + std::to_string(long_text.size()) +
                        " bytes, more than 2047; none of it is run\n"},
        {"wait:1;shot:;shot:" + shot + ";quit",
         "[launcher] LNG_SCRIPT command 2, shot:, names no file; none of it is run\n"},
        {"shot:" + shot + ";shot: \t;quit", "[launcher] LNG_SCRIPT command 2, shot:, names no file; none of it is run\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        HostRun r = run(c.script, {"--hidden"});  // no error box to wait on
        EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("[dbg] script"), std::string::npos) << "the launcher ran";
        for (const auto& e : fs::directory_iterator(dir))
            EXPECT_EQ(e.path().filename().string().rfind("abcdefgh", 0), std::string::npos) << e.path();
    }
    // At the limits it runs.
    std::string most;
    for (int i = 0; i < 63; ++i) most += "wait:0;";
    HostRun r = run(most + "quit");
    EXPECT_NE(r.err.find("[dbg] script: 64 commands"), std::string::npos) << r.err;
    // Blanks around a picture's name are no part of it.
    r = run("wait:2;shot:  " + (dir / "blanks.png").string() + " \t;quit");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / "blanks.png")) << r.err;

    LauncherWindowIni ini;
    vog_window_ini_locate((dir / "config.ini").c_str(), &ini);
    vog_window_ini_write(&ini, 1024, 768);
    const std::string kept = read_text(ini.path);
    r = run("size:400x300;wait:2;quit");
    EXPECT_NE(r.err.find("[dbg] script: 3 commands"), std::string::npos) << r.err;
    EXPECT_EQ(read_text(ini.path), kept);
}

// The verified game remembered by cinderfist2's launcher, next to a
// cyc_interp that remembers its own cartridge beside the same config.ini.
class RememberedGame : public RuntimeLauncher {
protected:
    void SetUp() override {
        RuntimeLauncher::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        game = (dir / "game.nes").string();
        fs::copy_file(VOG_NATIVE_ROM, game);
    }
    // A start without a game file; the launcher's script quits at once.
    HostRun start(const std::string& program = VOG_NATIVE_PROGRAM) {
        std::vector<std::string> env = game_env();
        env.push_back("LNG_SCRIPT=wait:2;quit");
        return run_program(dir, own(program), env, {"--config", (dir / "config.ini").string(), "--exit-after", "30"});
    }
    void skip_launcher() {
        std::string text = config();
        const size_t at = text.find("SkipLauncher = 0");
        ASSERT_NE(at, std::string::npos) << text;
        text.replace(at, 16, "SkipLauncher = 1");
        std::ofstream(dir / "config.ini", std::ios::trunc) << text;
    }
    // The launcher shown for a game file (even with SkipLauncher = 1), and
    // PLAY pressed.
    HostRun play(const std::string& file, const std::string& program = VOG_NATIVE_PROGRAM,
                 std::initializer_list<std::string> extra_env = {}) {
        std::vector<std::string> env = game_env();
        env.insert(env.end(), extra_env.begin(), extra_env.end());
        env.push_back("LNG_SCRIPT=wait:1;click:970,818;wait:3;quit");
        return run_program(dir, own(program), env,
                           {file, "--config", (dir / "config.ini").string(), "--exit-after", "30", "--launcher"});
    }
    static bool game_ran(const HostRun& r) { return r.out.find("ppu: implementation=") != std::string::npos; }
    static bool launcher_shown(const HostRun& r) { return r.err.find("[dbg] script: 2 commands") != std::string::npos; }
    std::string game;
};

TEST_F(RememberedGame, SkippedLauncherStartsTheVerifiedGameOrShowsItselfWithoutOne) {
    // Nothing remembered yet: with SkipLauncher = 1 the launcher still shows
    // (the player must choose a game); it is not a usage error.
    HostRun first = start();
    EXPECT_EQ(first.exit_code, 0) << first.err;
    EXPECT_TRUE(launcher_shown(first)) << first.err;
    skip_launcher();
    HostRun bare = start();
    EXPECT_EQ(bare.exit_code, 0) << bare.err;
    EXPECT_TRUE(launcher_shown(bare)) << bare.err;
    EXPECT_EQ(bare.err.find("usage:"), std::string::npos) << bare.err;

    // PLAY on the verified game remembers it; the next bare start plays it
    // straight away in the game window.
    HostRun chosen = play(game);
    EXPECT_TRUE(game_ran(chosen)) << chosen.out << chosen.err;
    EXPECT_NE(read_text(dir / "rom.cfg").find("game.nes"), std::string::npos);
    HostRun again = start();
    EXPECT_EQ(again.exit_code, 0) << again.err;
    EXPECT_FALSE(launcher_shown(again)) << again.err;
    EXPECT_TRUE(game_ran(again)) << again.out << again.err;
}

// A remembered game that was moved, with SkipLauncher = 1: the launcher
// opens with it as its choice (its panel says it cannot be opened), and
// stderr names it, its selection file and why; nothing is forgotten.
TEST_F(RememberedGame, ARememberedGameThatIsGoneIsNamedWithWhy) {
    HostRun chosen = play(game);
    ASSERT_TRUE(game_ran(chosen)) << chosen.out << chosen.err;
    skip_launcher();
    const std::string remembered = read_text(dir / "rom.cfg");
    fs::rename(game, dir / "moved.nes");
    std::vector<std::string> env = game_env();
    const fs::path shot = dir / "gone.png";
    env.push_back("LNG_SCRIPT=wait:2;shot:" + shot.string() + ";quit");
    HostRun r = run_program(dir, own(VOG_NATIVE_PROGRAM), env,
                            {"--config", (dir / "config.ini").string(), "--exit-after", "30"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("the game remembered in " + (dir / "rom.cfg").string() + ", " + game +
                         ", cannot be started: No such file or directory\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("[dbg] script: 3 commands"), std::string::npos) << "the launcher shown: " << r.err;
    EXPECT_FALSE(game_ran(r)) << r.out;
    EXPECT_TRUE(fs::exists(shot)) << r.err;
    EXPECT_EQ(read_text(dir / "rom.cfg"), remembered);
}

// The mean difference per channel of two shots' game panels (the dashboard's
// left column, without the title's and the footer's animations); -1 when a
// shot is missing or not of the launcher's default size.
double panel_difference(const fs::path& a, const fs::path& b) {
    int wa = 0, ha = 0, wb = 0, hb = 0, c = 0;
    unsigned char* pa = stbi_load(a.c_str(), &wa, &ha, &c, 3);
    unsigned char* pb = stbi_load(b.c_str(), &wb, &hb, &c, 3);
    double diff = -1.0;
    if (pa && pb && wa == 1100 && ha == 880 && wb == wa && hb == ha) {
        double sum = 0;
        int n = 0;
        for (int y = 120; y < 770; ++y)
            for (int x = 0; x < 430; ++x, n += 3)
                for (int k = 0; k < 3; ++k) {
                    const size_t i = size_t(y * wa + x) * 3 + k;
                    sum += std::abs(int(pa[i]) - int(pb[i]));
                }
        diff = sum / n;
    }
    stbi_image_free(pa);
    stbi_image_free(pb);
    return diff;
}

// A remembered game that cannot be started (gone, a folder, unreadable, a
// path past 4,095 bytes whose first 4,095 name the verified game, a damaged
// image), with the launcher shown as usual and with SkipLauncher = 1: both
// starts say on stderr which game was remembered, where, and why it cannot
// start, and open the launcher on it, whose game panel is the same picture
// both ways (its words, not "No ROM loaded"). Nothing is forgotten or cut.
TEST_F(RememberedGame, ARememberedGameThatCannotStartIsToldTheSameWayWithOrWithoutTheLauncher) {
    const std::string d = dir.string();
    fs::create_directory(dir / "folder.nes");
    fs::copy_file(game, dir / "locked.nes");
    fs::permissions(dir / "locked.nes", fs::perms::none);
    std::string bytes = read_text(game);
    bytes[bytes.size() / 2] ^= 0x5A;
    std::ofstream(dir / "damaged.nes", std::ios::binary) << bytes;
    std::ofstream(dir / "short.nes", std::ios::binary) << bytes.substr(0, 20);
    const std::string overlong = cyc_long_folder(d + "/long", 4096 - 9) + "/game.nes";
    ASSERT_EQ(overlong.size(), 4096u);
    fs::copy_file(game, overlong.substr(0, 4095));  // what a cut would start
    // root reads any file: the unreadable row runs as nobody, in a folder
    // nobody may write.
    const bool as_root = geteuid() == 0;
    const bool can_drop = !as_root || fs::exists("/usr/bin/setpriv");
    if (as_root) fs::permissions(dir, fs::perms::all);

    // Nothing remembered: the panel as it is then.
    const fs::path none = dir / "none.png";
    {
        std::vector<std::string> env = game_env();
        env.push_back("LNG_SCRIPT=wait:3;shot:" + none.string() + ";quit");
        HostRun r = run_program(dir, own(VOG_NATIVE_PROGRAM), env,
                                {"--config", (dir / "config.ini").string(), "--exit-after", "30"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        ASSERT_TRUE(fs::exists(none)) << r.err;
    }
    const std::string not_verified = "it is no longer the verified game, or this program cannot start it";
    struct Case {
        const char* name;
        std::string path, why;
        const char* program = VOG_NATIVE_PROGRAM;
        const char* selection = "rom.cfg";
    } cases[] = {
        {"gone", d + "/gone.nes", "No such file or directory"},
        {"folder", d + "/folder.nes", "is a directory"},
        {"locked", d + "/locked.nes", "Permission denied"},
        {"overlong", overlong, "its path is 4,096 characters, 1 more than a path may have (4,095)"},
        {"damaged", d + "/damaged.nes", not_verified},
        {"gone (cyc_interp)", d + "/gone.nes", "No such file or directory", VOG_GAME_PROGRAM, "cyc_interp-rom.cfg"},
        {"cut short (cyc_interp)", d + "/short.nes", "this program cannot start it", VOG_GAME_PROGRAM,
         "cyc_interp-rom.cfg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool locked = std::string(c.name) == "locked";
        if (locked && !can_drop) {
            std::printf("[ note ] the unreadable game's row is not run: as root without setpriv nobody's run "
                        "cannot be started\n");
            continue;
        }
        const fs::path selection = dir / c.selection;
        std::ofstream(selection, std::ios::trunc) << c.path << "\n";
        if (as_root) fs::permissions(selection, fs::perms::all);
        fs::path shots[2];
        for (int skip : {0, 1}) {
            SCOPED_TRACE(skip ? "SkipLauncher = 1" : "SkipLauncher = 0");
            std::string text = config();
            const size_t at = text.find("SkipLauncher = ");
            ASSERT_NE(at, std::string::npos) << text;
            text[at + 15] = skip ? '1' : '0';
            std::ofstream(dir / "config.ini", std::ios::trunc) << text;
            if (as_root) fs::permissions(dir / "config.ini", fs::perms::all);
            shots[skip] = dir / (std::string("panel") + std::to_string(skip) + ".png");
            fs::remove(shots[skip]);
            std::vector<std::string> env = game_env();
            env.push_back("LNG_SCRIPT=wait:3;shot:" + shots[skip].string() + ";quit");
            std::string program = own(c.program);
            std::vector<std::string> args = {"--config", (dir / "config.ini").string(), "--exit-after", "30"};
            if (locked && as_root) {
                args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", program});
                program = "/usr/bin/setpriv";
            }
            HostRun r = run_program(dir, program, env, args);
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_NE(r.err.find("the game remembered in " + selection.string() + ", " + c.path +
                                 ", cannot be started: " + c.why + "\n"),
                      std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find("[dbg] script: 3 commands"), std::string::npos) << "the launcher shown: " << r.err;
            EXPECT_FALSE(game_ran(r)) << r.out;
            EXPECT_EQ(read_text(selection), c.path + "\n");
        }
        // The same panel both ways, and not the one with nothing remembered.
        const double same = panel_difference(shots[0], shots[1]);
        EXPECT_GE(same, 0.0) << "a shot is missing or of another size";
        EXPECT_LT(same, 0.5) << shots[0] << " and " << shots[1] << " differ";
        EXPECT_GT(panel_difference(shots[0], none), 2.0) << shots[0] << " is the panel of no game";
        fs::remove(selection);
    }
}

// A game named on the command line that cannot be read is the launcher's
// selection, unreadable: PLAY never starts the remembered game in its place,
// and what is remembered stays.
TEST_F(RememberedGame, ANamedGameThatCannotBeReadIsNeverSwappedForTheRememberedOne) {
    HostRun chosen = play(game);
    ASSERT_TRUE(game_ran(chosen)) << chosen.out << chosen.err;
    const std::string remembered = read_text(dir / "rom.cfg");
    ASSERT_NE(remembered.find("game.nes"), std::string::npos);
    const fs::path fifo = dir / "pipe.nes", big = dir / "big.nes";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(big).close();
    fs::resize_file(big, (size_t(128) << 20) + 1);
    for (const fs::path& named : {fifo, big, dir / "missing.nes"}) {
        SCOPED_TRACE(named.string());
        HostRun r = play(named.string());
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.err.find("[dbg] script: 4 commands"), std::string::npos) << r.err;
        EXPECT_FALSE(game_ran(r)) << r.out;
        EXPECT_EQ(read_text(dir / "rom.cfg"), remembered);
    }
}

// "--config config.ini", named without a folder, started in another folder
// than the program's: the verified game is remembered beside that config.ini
// (never beside the program, which every folder's runs share) and started
// from there; another folder's run does not see it.
TEST_F(RememberedGame, AConfigNamedWithoutAFolderKeepsTheRememberedGameBesideIt) {
    const fs::path here = dir / "here", there = dir / "there";
    fs::create_directories(here);
    fs::create_directories(there);
    const std::string program = own(VOG_NATIVE_PROGRAM);
    auto launch = [&](const fs::path& folder, std::vector<std::string> args, const std::string& script) {
        std::vector<std::string> env = game_env();
        env.push_back(join_text({"LNG_SCRIPT=", script}));
        args.insert(args.end(), {"--config", "config.ini", "--exit-after", "30"});
        return run_program(folder, program, env, args);
    };
    HostRun chosen = launch(here, {game}, "wait:1;click:970,818;wait:3;quit");
    ASSERT_TRUE(game_ran(chosen)) << chosen.out << chosen.err;
    EXPECT_NE(read_text(here / "rom.cfg").find("game.nes"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "rom.cfg"));
    HostRun again = launch(here, {}, "wait:2;click:970,818;wait:3;quit");
    EXPECT_TRUE(game_ran(again)) << again.out << again.err;
    HostRun other = launch(there, {}, "wait:2;click:970,818;wait:3;quit");
    EXPECT_FALSE(game_ran(other)) << other.out << other.err;
    EXPECT_FALSE(fs::exists(there / "rom.cfg"));
}

// A sound driver that does not exist: the launcher, which plays no sound,
// opens, and PLAY starts the game, silent and saying so.
TEST_F(RememberedGame, PlayWithASoundDriverThatDoesNotExistStartsTheGameSilent) {
    HostRun chosen = play(game, VOG_NATIVE_PROGRAM, {"SDL_AUDIODRIVER=nosuchdriver"});
    EXPECT_EQ(chosen.exit_code, 0) << chosen.err;
    EXPECT_TRUE(game_ran(chosen)) << chosen.out << chosen.err;
    EXPECT_NE(chosen.err.find("nosuchdriver"), std::string::npos) << chosen.err;
    EXPECT_NE(chosen.err.find(" (continuing without sound)"), std::string::npos) << chosen.err;
}

TEST_F(RememberedGame, InterpreterRunLeavesTheGamesRememberedFileAlone) {
    HostRun created = start();  // config.ini
    ASSERT_EQ(created.exit_code, 0) << created.err;
    skip_launcher();
    HostRun chosen = play(game);
    ASSERT_TRUE(game_ran(chosen)) << chosen.out << chosen.err;
    const std::string remembered = read_text(dir / "rom.cfg");
    ASSERT_NE(remembered.find("game.nes"), std::string::npos);

    // cyc_interp plays another cartridge through its launcher beside the same
    // config.ini: it remembers that one in its own file.
    HostRun other = play(rom, VOG_GAME_PROGRAM);
    EXPECT_TRUE(game_ran(other)) << other.out << other.err;
    EXPECT_EQ(read_text(dir / "rom.cfg"), remembered);
    EXPECT_NE(read_text(dir / "cyc_interp-rom.cfg").find("instr_misc.nes"), std::string::npos);

    // The game still starts its verified file without the launcher.
    HostRun again = start();
    EXPECT_FALSE(launcher_shown(again)) << again.err;
    EXPECT_TRUE(game_ran(again)) << again.out << again.err;
}

// A remembered file that the program would refuse (the game's ROM with the
// battery bit set, or an image cyc_interp cannot load) brings up the launcher
// with SkipLauncher = 1, not the "Cannot start game" refusal, and the
// launcher names the program's reason.
TEST_F(RememberedGame, RememberedFileTheProgramRefusesBringsUpTheLauncher) {
    HostRun created = start();  // config.ini
    ASSERT_EQ(created.exit_code, 0) << created.err;
    skip_launcher();
    std::string bytes = read_text(game);
    ASSERT_GT(bytes.size(), 16u);
    bytes[6] = static_cast<char>(bytes[6] ^ 0x02);  // the battery bit
    const fs::path variant = dir / "variant.nes";
    std::ofstream(variant, std::ios::binary) << bytes;
    std::ofstream(dir / "rom.cfg") << variant.string() << "\n";
    // The launcher's own report of its verdict, then quit.
    std::vector<std::string> env = game_env();
    const fs::path shot = dir / "variant.png";
    env.push_back(join_text({"LNG_SCRIPT=wait:3;shot:", shot.string(), ";quit"}));
    HostRun r = run_program(dir, own(VOG_NATIVE_PROGRAM), env,
                            {"--config", (dir / "config.ini").string(), "--exit-after", "30"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("[dbg] script: 3 commands"), std::string::npos) << r.err;
    EXPECT_FALSE(game_ran(r)) << r.out;
    EXPECT_EQ(r.err.find("runs only"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(shot)) << r.err;

    // cyc_interp's remembered file that it cannot load: the same road.
    const fs::path broken = dir / "broken.nes";
    std::ofstream(broken, std::ios::binary) << std::string("NES\x1a\x01\x01\x00\x00", 8) << std::string(8, '\0');
    std::ofstream(dir / "cyc_interp-rom.cfg") << broken.string() << "\n";
    HostRun other = start(VOG_GAME_PROGRAM);
    EXPECT_EQ(other.exit_code, 0) << other.err;
    EXPECT_TRUE(launcher_shown(other)) << other.err;
    EXPECT_EQ(other.err.find("cannot load selected ROM"), std::string::npos) << other.err;
}

TEST_F(RuntimeLauncher, SettingsPageLeavesValuesItOnlyShows) {
    // A config.ini as the program writes it, with a scale the in-game menu
    // offers but the launcher's list does not: looking at the page changes
    // nothing in the file.
    HostRun first = run("wait:1;quit");
    ASSERT_EQ(first.exit_code, 0) << first.err;
    std::string text = config();
    const size_t at = text.find("WindowScale = ");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, text.find('\n', at) - at, "WindowScale = 8");
    std::ofstream(dir / "config.ini", std::ios::trunc) << text;
    HostRun looked = run("view:settings;wait:3;quit");
    EXPECT_EQ(looked.exit_code, 0) << looked.err;
    EXPECT_EQ(config(), text);
}

// The launcher open, with the volume's "-" pressed (from the default 100),
// in a process the test signals: after its picture, in the file shot (a
// regular file, or a FIFO the test holds, whose write then waits for it).
class LauncherSignals : public RuntimeLauncher {
protected:
    bool start(SaveProcess* p, const std::string& shot, const std::map<std::string, std::string>& extra = {}) {
        std::map<std::string, std::string> env = extra;
        for (const std::string& e : game_env()) env[e.substr(0, e.find('='))] = e.substr(e.find('=') + 1);
        env["LNG_SCRIPT"] = join_text({"view:settings;wait:1;click:918,206;wait:1;shot:", shot, ";wait:1000000"});
        return p->start(own(VOG_GAME_PROGRAM), {rom, "--config", (dir / "config.ini").string(), "--launcher"}, env,
                        dir.string());
    }
    void forget_files() {
        for (const char* file : {"config.ini", "launcher-window.ini", "changed.png"}) fs::remove(dir / file);
    }
    // What was changed in it is kept as its close button keeps it, and the game did not start.
    void expect_kept(const SaveProcess& p) {
        EXPECT_NE(config().find("Volume = 95"), std::string::npos) << config();
        EXPECT_TRUE(fs::exists(dir / "launcher-window.ini"));
        EXPECT_EQ(p.out().find("ppu: implementation="), std::string::npos) << "the game started";
    }
    // Every temporary name the program p may write config.ini through is
    // taken: its writes of it fail ("File exists") until they are given back.
    std::vector<fs::path> take_config_temporaries(const SaveProcess& p) {
        std::vector<fs::path> taken;
        for (int n = 0; n < 100; ++n) {
            taken.push_back(dir / ("config.ini.cyctmp-" + std::to_string(p.pid()) + "-" + std::to_string(n)));
            std::ofstream(taken.back()) << "";
        }
        return taken;
    }
    static std::string closing(const std::string& name) {
        return name + ": the launcher is closing as if its window were closed, keeping what was changed in it";
    }
    static std::string closed(const std::string& name) {
        return name + ": the launcher closed as if its window were closed";
    }
};

// Every signal that ends a session closes the launcher as its close button
// does: what was changed in it is kept, the program ends with 0 without the
// game, and stderr says at once that it is closing, then that it closed.
TEST_F(LauncherSignals, EachStopSignalClosesTheLauncherAsItsCloseButtonDoes) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM}) {
        const std::string name = std::string("SIG") + sigabbrev_np(sig);
        SCOPED_TRACE(name);
        forget_files();
        SaveProcess p;
        const fs::path shot = dir / "changed.png";
        ASSERT_TRUE(start(&p, shot.string()));
        ASSERT_TRUE(p.wait_until([&] { return fs::exists(shot); })) << p.err();
        p.signal(sig);
        EXPECT_EQ(p.wait(), 0) << p.err();
        EXPECT_FALSE(p.killed_by_signal());
        const std::string err = p.err();
        EXPECT_NE(err.find(closing(name)), std::string::npos) << err;
        EXPECT_NE(err.find(closed(name)), std::string::npos) << err;
        expect_kept(p);
    }
}

// The display stops answering (its X server stopped) with the launcher open,
// then a stop signal: the launcher's thread is held by the display, so the
// held end keeps what its close would have kept from its last whole frame
// (config.ini among it, which the launcher's host writes once the launcher
// returns) and says so; the files are those a close with a live display keeps.
TEST_F(LauncherSignals, AHeldDisplayStillKeepsWhatWasChangedInTheLauncher) {
    const fs::path shot = dir / "changed.png";
    const fs::path selection = dir / "cyc_interp-rom.cfg";
    std::string remembered;
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "the display held" : "the display answering");
        forget_files();
        fs::remove(selection);
        SaveProcess p;
        ASSERT_TRUE(start(&p, shot.string()));
        ASSERT_TRUE(p.wait_until([&] { return fs::exists(shot); })) << p.err();
        if (held) kill(xvfb.server.pid(), SIGSTOP);
        p.signal(SIGTERM);
        const int code = p.wait();
        if (held) kill(xvfb.server.pid(), SIGCONT);
        EXPECT_EQ(code, 0) << p.err();
        expect_kept(p);
        if (!held) {
            remembered = read_text(selection);
            continue;
        }
        EXPECT_EQ(read_text(selection), remembered);
        EXPECT_NE(p.err().find("SIGTERM: the launcher did not close within 5 seconds (held by a display, a driver or a "
                               "disk that does not answer); what was changed in it was kept from its last whole "
                               "frame (written: "),
                  std::string::npos)
            << p.err();
        EXPECT_NE(p.err().find((dir / "config.ini").string() + "), and it ended\n"), std::string::npos) << p.err();
    }
}

// The same held end where two of the launcher's files cannot be written
// (something else stands in their place): every file it writes is named, as
// written or not written with why, and what was changed is said kept only in
// part; the program ends with 2.
TEST_F(LauncherSignals, AHeldEndNamesEveryFileItWritesAndWhyOneWasNot) {
    const fs::path shot = dir / "changed.png";
    forget_files();
    const fs::path window_ini = dir / "launcher-window.ini", selection = dir / "cyc_interp-rom.cfg";
    fs::remove(selection);
    fs::create_directory(window_ini);
    fs::create_directory(selection);
    SaveProcess p;
    ASSERT_TRUE(start(&p, shot.string()));
    ASSERT_TRUE(p.wait_until([&] { return fs::exists(shot); })) << p.err();
    kill(xvfb.server.pid(), SIGSTOP);
    p.signal(SIGTERM);
    const int code = p.wait();
    kill(xvfb.server.pid(), SIGCONT);
    const std::string err = p.err();
    EXPECT_EQ(code, 2) << err;
    EXPECT_NE(config().find("Volume = 95"), std::string::npos) << config();
    const std::string said = "SIGTERM: the launcher did not close within 5 seconds (held by a display, a driver or a "
                             "disk that does not answer); what was changed in it was kept in part from its last "
                             "whole frame (written: " + (dir / "config.ini").string() + "; not written: ";
    const size_t at = err.find(said);
    ASSERT_NE(at, std::string::npos) << err;
    const std::string line = err.substr(at, err.find('\n', at) - at);
    EXPECT_NE(line.find(window_ini.string() + " ("), std::string::npos) << line;
    EXPECT_NE(line.find("cyc_interp-rom.cfg ("), std::string::npos) << line;
    fs::remove(window_ini);
    fs::remove(selection);
}

// The held end names config.ini in one clause, its path and why, whatever
// kept it from being written: its write failed (every temporary name the
// program may write it through is taken), or it was left as it is from the
// start on (it could not be read), which is no failure, as at a close.
TEST_F(LauncherSignals, AHeldEndNamesConfigIniOnceWithWhyItWasNotWritten) {
    struct Case {
        const char* name;
        bool unreadable;  // else its write fails
        const char* why;
        int code;
    };
    const Case cases[] = {
        {"its write failed", false, "File exists)", 2},
        {"left as it is", true, "it was not read and is left as it is (", 0},
    };
    const fs::path shot = dir / "changed.png", config_ini = dir / "config.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forget_files();
        if (c.unreadable) fs::create_directory(config_ini);
        SaveProcess p;
        ASSERT_TRUE(start(&p, shot.string()));
        ASSERT_TRUE(p.wait_until([&] { return fs::exists(shot); })) << p.err();
        const std::vector<fs::path> taken = c.unreadable ? std::vector<fs::path>() : take_config_temporaries(p);
        kill(xvfb.server.pid(), SIGSTOP);
        p.signal(SIGTERM);
        const int code = p.wait();
        kill(xvfb.server.pid(), SIGCONT);
        for (const fs::path& t : taken) fs::remove(t);
        const std::string err = p.err();
        EXPECT_EQ(code, c.code) << err;
        const std::string said = "not written: " + config_ini.string() + " (" + c.why;
        const size_t at = err.find(said);
        ASSERT_NE(at, std::string::npos) << err;
        const std::string line = err.substr(err.rfind('\n', at) + 1, err.find('\n', at) - err.rfind('\n', at) - 1);
        EXPECT_NE(line.find("SIGTERM: the launcher did not close within 5 seconds"), std::string::npos) << line;
        // The file's name once, in its path.
        EXPECT_EQ(line.find("config.ini"), line.rfind("config.ini")) << line;
        fs::remove(config_ini);
    }
}

// config.ini cannot be written when the launcher closes: whichever end
// keeps what was changed in it (its own close, with the display answering or
// back just before the held end's bound; the held end; the display lost,
// through Xlib's returning handler or, as before libX11 1.8, its last
// resort), the program ends with 2, a file not written, and one account of
// the end is given.
TEST_F(LauncherSignals, AConfigIniNotWrittenAtTheCloseEndsWith2WhicheverEndKeptIt) {
    enum End { kAnswering, kBackAt4800, kHeld, kLost, kLostOldXlib };
    const std::pair<End, const char*> ends[] = {{kAnswering, "the display answering"},
                                                {kBackAt4800, "the display back at 4.8 s"},
                                                {kHeld, "the display held"},
                                                {kLost, "the display lost"},
                                                {kLostOldXlib, "the display lost, as before libX11 1.8"}};
    const fs::path shot = dir / "changed.png";
    for (const auto& [end, name] : ends) {
        SCOPED_TRACE(name);
        forget_files();
        if (end == kLost || end == kLostOldXlib) {
            ASSERT_TRUE(xvfb.start());  // each loss takes a server down
        }
        SaveProcess p;
        std::map<std::string, std::string> extra;
        if (end == kLostOldXlib) extra["BRASSLYRE_X_TEST_OLD_XLIB"] = "1";
        ASSERT_TRUE(start(&p, shot.string(), extra));
        ASSERT_TRUE(p.wait_until([&] { return fs::exists(shot); })) << p.err();
        const std::vector<fs::path> taken = take_config_temporaries(p);
        switch (end) {
            case kAnswering: p.signal(SIGTERM); break;
            case kBackAt4800:
                kill(xvfb.server.pid(), SIGSTOP);
                p.signal(SIGTERM);
                std::this_thread::sleep_for(std::chrono::milliseconds(4800));
                kill(xvfb.server.pid(), SIGCONT);
                break;
            case kHeld:
                kill(xvfb.server.pid(), SIGSTOP);
                p.signal(SIGTERM);
                break;
            case kLost:
            case kLostOldXlib: xvfb.server.stop(SIGKILL); break;
        }
        const int code = p.wait();
        if (end == kHeld) kill(xvfb.server.pid(), SIGCONT);
        for (const fs::path& t : taken) fs::remove(t);
        const std::string err = p.err();
        EXPECT_EQ(code, 2) << err;
        const bool lost = end == kLost || end == kLostOldXlib;
        const bool by_close = err.find(lost ? "the launcher closed as if its window were closed" : closed("SIGTERM")) !=
                              std::string::npos;
        const bool by_held_end = err.find("SIGTERM: the launcher did not close within 5 seconds") != std::string::npos;
        EXPECT_NE(by_close, by_held_end) << "one account of the end, not " << (by_close ? "two" : "none") << "\n" << err;
        const std::string config_ini = (dir / "config.ini").string();
        EXPECT_TRUE(err.find("cannot write the settings file " + config_ini) != std::string::npos ||
                    err.find("not written: " + config_ini + " (") != std::string::npos)
            << err;
    }
}

// The display stops answering with the launcher open, a stop signal comes,
// and the display answers again just before the held end's bound: the
// launcher closes late, and its exit is slow too (stderr goes to a pipe the
// test fills as the display comes back, so the exit waits for that reader).
// One thread ends the program and says how, never two: the launcher's own
// close, or (under load, the close coming after the bound) the held end;
// what was changed is kept either way. Back 4.8 s after the signal, the
// close comes about as the bound does; back 4.5 s after, a slower build's
// (the thread sanitizer's) exit runs as the bound comes.
TEST_F(LauncherSignals, ADisplayBackJustBeforeTheBoundEndsTheProgramOnce) {
    for (const int held_ms : {4800, 4500}) {
        SCOPED_TRACE(std::to_string(held_ms) + " ms");
        const fs::path shot = dir / "changed.png";
        const fs::path fifo = dir / "stderr.fifo";
        forget_files();
        fs::remove(fifo);
        // The session logs of the time before.
        std::vector<fs::path> logs;
        for (const fs::directory_entry& e : fs::directory_iterator(dir))
            if (e.path().extension() == ".log") logs.push_back(e.path());
        for (const fs::path& old : logs) fs::remove(old);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // The test's own end of the pipe, a reader that never reads.
        const int pipe_end = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(pipe_end, 0);
        SaveProcess p;
        p.stderr_to = fifo.string();
        ASSERT_TRUE(start(&p, shot.string()));
        ASSERT_TRUE(p.wait_until([&] { return fs::exists(shot); }));
        kill(xvfb.server.pid(), SIGSTOP);
        p.signal(SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(held_ms));
        const std::string fill(4096, 'x');
        while (write(pipe_end, fill.data(), fill.size()) > 0) {
        }
        kill(xvfb.server.pid(), SIGCONT);
        const int code = p.wait();
        close(pipe_end);
        std::string log;
        for (const fs::directory_entry& e : fs::directory_iterator(dir))
            if (e.path().extension() == ".log") log += read_text(e.path());
        EXPECT_EQ(code, 0) << log;
        const bool by_close = log.find(closed("SIGTERM")) != std::string::npos;
        const bool by_held_end = log.find("within 5 seconds") != std::string::npos;
        EXPECT_NE(by_close, by_held_end) << "one account of the end, not " << (by_close ? "two" : "none") << "\n"
                                         << log;
        expect_kept(p);
    }
}

// The launcher held in a write (its picture into a FIFO the test does not
// read) when a signal comes, then the same signal again: together (a wrapper
// handing on what its sender also sent) it is one request, and the launcher
// closes keeping its changes once the write is done; a second or more later
// it ends the program at once, without them.
TEST_F(LauncherSignals, TheSameSignalASecondLaterEndsTheLauncherAtOnce) {
    for (const bool later : {false, true}) {
        const int sig = later ? SIGINT : SIGTERM;
        const std::string name = std::string("SIG") + sigabbrev_np(sig);
        SCOPED_TRACE(name + (later ? " later" : " together"));
        forget_files();
        const fs::path fifo = dir / "shot.fifo";
        fs::remove(fifo);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        // A page: any picture is larger.
        const int room = fcntl(reader, F_SETPIPE_SZ, 4096);
        ASSERT_GT(room, 0);
        SaveProcess p;
        ASSERT_TRUE(start(&p, fifo.string()));
        ASSERT_TRUE(p.wait_until([&] {
            int held = 0;
            return ioctl(reader, FIONREAD, &held) == 0 && held >= room;
        })) << p.err();
        p.signal(sig);
        ASSERT_TRUE(p.wait_until([&] { return p.err().find(closing(name)) != std::string::npos; })) << p.err();
        if (later) {
            // The handler read its clock before its line came out.
            std::this_thread::sleep_for(std::chrono::milliseconds(1010));
            p.signal(sig);
            EXPECT_EQ(p.wait(), 128 + sig) << p.err();
            EXPECT_TRUE(p.killed_by_signal());
            EXPECT_NE(p.err().find(name + " again: the launcher ended at once, without what was changed in it\n"),
                      std::string::npos)
                << p.err();
            EXPECT_EQ(p.err().find(closed(name)), std::string::npos) << p.err();
            EXPECT_EQ(config().find("Volume = 95"), std::string::npos) << config();
            EXPECT_FALSE(fs::exists(dir / "launcher-window.ini"));
        } else {
            p.signal(sig);
            // The picture taken whole, until the writer closes.
            char block[4096];
            ASSERT_TRUE(p.wait_until([&] { return read(reader, block, sizeof block) == 0; })) << p.err();
            EXPECT_EQ(p.wait(), 0) << p.err();
            EXPECT_FALSE(p.killed_by_signal());
            EXPECT_EQ(p.err().find(name + " again:"), std::string::npos) << p.err();
            EXPECT_NE(p.err().find(closed(name)), std::string::npos) << p.err();
            expect_kept(p);
        }
        close(reader);
    }
}

}  // namespace

#endif
