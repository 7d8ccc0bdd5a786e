// Every writer the run's file table guards, run through the real programs
// (cinderfist2 and cyc_interp, their launcher included): each writes its file,
// and none is refused as "not one of this run's outputs". The sources are
// read too: a file of the programs that calls a guarded writer and has no
// row here fails, so a new writer cannot go untried.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/launcher/window_support.h"
#include "tests/support/long_folder.h"

#if defined(VOG_GAME_PROGRAM)

namespace fs = std::filesystem;

namespace {

struct Writer {
    const char* name;
    const char* source;             // the program file whose writer this row runs
    const char* program;            // VOG_NATIVE_PROGRAM or VOG_GAME_PROGRAM
    const char* mode;               // "headless", "window" or "launcher"
    std::vector<std::string> args;  // "@x" is the scratch file x
    std::vector<std::string> env;   // the same
    std::vector<std::string> files; // written, not empty
    const char* holds = "";         // text the first file holds
};

constexpr const char* kNoMatch =
    "{\"ok\":false,\"why\":\"this build of the game cannot start a match it did not negotiate itself; update the "
    "game\"}\n";

class RunWriters : public PrivateXTest {
protected:
    void SetUp() override { start_private_x("vog_writers_"); }
    std::string at(const std::string& text) const {
        const size_t a = text.find('@');
        return a == std::string::npos ? text : text.substr(0, a) + (dir / text.substr(a + 1)).string();
    }
};

// The program files (not the file module itself, which the writers use) that
// call a writer the table guards.
std::set<std::string> guarded_writer_files() {
    const std::regex call("cyc_(file_open_output|file_fopen_output|file_write_output|file_replace_output|png_write)"
                          "[ \t]*\\(");
    std::set<std::string> found;
    const fs::path root = CYC_SOURCE_DIR;
    for (const char* folder : {"app", "cart", "core", "demo", "frontend", "game", "launcher", "native", "runtime",
                               "tools", "ui"}) {
        if (!fs::exists(root / folder)) continue;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / folder)) {
            const std::string rel = e.path().lexically_relative(root).string();
            if (e.path().extension() != ".cpp" || rel.rfind("runtime/files/", 0) == 0) continue;
            // The picture writer is one of the guarded writers itself.
            if (rel == "runtime/png_writer.cpp") continue;
            std::string text = read_text(e.path());
            text = std::regex_replace(text, std::regex("//[^\n]*"), "");
            if (std::regex_search(text, call)) found.insert(rel);
        }
    }
    return found;
}

TEST_F(RunWriters, EveryGuardedWriterWritesThroughTheRealPrograms) {
    const std::string game = (dir / "game.nes").string();
    fs::copy_file(VOG_NATIVE_ROM, game);
    const std::string native = VOG_NATIVE_PROGRAM, interp = VOG_GAME_PROGRAM;
    const Writer writers[] = {
        {"--hash-out", "runtime/headless.cpp", native.c_str(), "headless", {"--hash-out", "@hash.txt"}, {}, {"hash.txt"}},
        {"--trace-out", "runtime/headless.cpp", native.c_str(), "headless",
         {"--trace-frame", "1", "--trace-out", "@trace.txt"}, {}, {"trace.txt"}},
        {"--frame-log", "runtime/headless.cpp", native.c_str(), "headless", {"--frame-log", "@frames.txt"}, {},
         {"frames.txt"}},
        {"--wav-out", "runtime/headless.cpp", native.c_str(), "headless", {"--wav-out", "@sound.wav"}, {},
         {"sound.wav"}},
        {"--state-out", "runtime/headless.cpp", native.c_str(), "headless",
         {"--state-frame", "1", "--state-out", "@state.txt"}, {}, {"state.txt"}},
        {"--mem-out", "runtime/headless.cpp", native.c_str(), "headless", {"--mem-frame", "1", "--mem-out", "@mem.bin"},
         {}, {"mem.bin"}},
        {"--shot-every", "runtime/headless.cpp", interp.c_str(), "headless",
         {"--screenshot", "@shot.png", "--shot-every", "2"}, {}, {"shot_00000.png", "shot_00002.png", "shot.png"}},
        {"--screenshot", "runtime/run_end.cpp", native.c_str(), "headless", {"--screenshot", "@last.png"}, {},
         {"last.png"}},
        {"--miss-log", "runtime/run_end.cpp", native.c_str(), "headless", {"--miss-log", "@miss.txt"}, {},
         {"miss.txt"}},
        {"--ring-out", "runtime/run_end.cpp", native.c_str(), "headless", {"--ring-out", "@ring.txt"}, {},
         {"ring.txt"}},
        {"--ram-view-list", "runtime/run_end.cpp", native.c_str(), "headless", {"--ram-view-list", "@views.txt"}, {},
         {"views.txt"}},
        {"--save-state", "runtime/state/state.cpp", native.c_str(), "headless", {"--save-state", "2:@state.cycstate"},
         {}, {"state.cycstate"}},
        {"--capture-log", "runtime/diagnostic_files.cpp", native.c_str(), "headless",
         {"--capture-log", "@capture.txt"}, {}, {"capture.txt"}},
        {"BRASSLYRE_CYC_RING_DUMP", "runtime/diagnostic_files.cpp", interp.c_str(), "headless", {},
         {"BRASSLYRE_CYC_RING_DUMP=@dump.txt"}, {"dump.txt"}},
        {"--present-out (headless)", "runtime/media_output.cpp", native.c_str(), "headless",
         {"--present-out", "@present.png", "--present-every", "2"}, {}, {"present_00002.png"}},
        {"--scroll-log", "frontend/game_settings.cpp", native.c_str(), "headless", {"--scroll-log", "@scroll.txt"}, {},
         {"scroll.txt"}},
        {"--oam-log", "frontend/game_settings.cpp", native.c_str(), "headless", {"--oam-log", "@oam.txt"}, {},
         {"oam.txt"}},
        {"--present-out (window)", "frontend/window_loop.cpp", interp.c_str(), "window",
         {"--present-out", "@window.png", "--present-every", "2"}, {}, {"window.png", "window_00002.png"}},
        {"LNG_SCRIPT shot", "launcher/shell/launcher_debug_script.cpp", interp.c_str(), "launcher", {},
         {"LNG_SCRIPT=wait:2;shot:@launcher.png;quit"}, {"launcher.png"}},
        // This program's launcher has no netplay provider: the status says so.
        {"HALDEN_NETPLAY_LAUNCH (cinderfist2)", "launcher/shell/launcher_runner.cpp", native.c_str(), "launcher", {},
         {"HALDEN_NETPLAY_LAUNCH=@rec.json"}, {"rec.json.status"}, kNoMatch},
        {"HALDEN_NETPLAY_LAUNCH (cyc_interp)", "launcher/shell/launcher_runner.cpp", interp.c_str(), "launcher", {},
         {"HALDEN_NETPLAY_LAUNCH=@other.json"}, {"other.json.status"}, kNoMatch},
    };
    std::ofstream(dir / "rec.json") << "{}\n";
    std::ofstream(dir / "other.json") << "{}\n";

    std::set<std::string> tried;
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        tried.insert(w.source);
        const std::string program = private_program(dir, w.program, fs::path(w.program).filename().string()).string();
        std::vector<std::string> env = xvfb.env({"BRASSLYRE_DIAGNOSTICS_DIR=" + dir.string(), "BRASSLYRE_REPLAY_RECORD=0"});
        for (const std::string& e : w.env) env.push_back(at(e));
        std::vector<std::string> args = {game, "--config", (dir / "config.ini").string()};
        const std::string mode = w.mode;
        if (mode == "headless") args.insert(args.end(), {"--frames", "5"});
        else args.insert(args.end(), {"--exit-after", "6"});
        if (mode == "launcher") args.push_back("--launcher");
        if (mode == "window") args.push_back("--no-launcher");
        for (const std::string& a : w.args) args.push_back(at(a));
        const HostRun r = run_program(dir, program, env, args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err.find("one of this run's outputs"), std::string::npos) << r.err;
        if (*w.holds && !w.files.empty()) {
            EXPECT_EQ(read_text(dir / w.files[0]), w.holds);
        }
        for (const std::string& f : w.files) {
            EXPECT_TRUE(fs::exists(dir / f) && fs::file_size(dir / f) > 0) << f << " not written\n" << r.err;
            fs::remove(dir / f);
        }
    }
    // The IPS export needs a disk image its BIOS boots and writes to, which the
    // disk tests build: DiskSave.ExportIntoAStreamGetsOneWholePatch runs it
    // through the real program into a file, a pipe, a FIFO and devices.
    tried.insert("runtime/disk_save.cpp");
    for (const std::string& source : guarded_writer_files())
        EXPECT_TRUE(tried.count(source)) << source << " writes through the run's table and no row here runs it";
}

// A status file that could never be written is skipped with a line: the
// handoff still runs and the start is not refused for it.
TEST_F(RunWriters, ANetplayStatusFileThatCannotBeWrittenIsSkipped) {
    const std::string game = (dir / "game.nes").string();
    fs::copy_file(VOG_NATIVE_ROM, game);
    std::ofstream(dir / "rec.json") << "{}\n";
    fs::create_directory(dir / "rec.json.status");
    std::ofstream(dir / "next.json") << "{}\n";
    struct Case {
        const char* record;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"rec.json", {}, "status file " },
        // The status file's name is the run's settings file: never written over.
        {"next.json", {"--config", (dir / "next.json.status").string()}, "it is the run's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        std::vector<std::string> env = xvfb.env({"BRASSLYRE_DIAGNOSTICS_DIR=" + dir.string(), "BRASSLYRE_REPLAY_RECORD=0",
                                                 "HALDEN_NETPLAY_LAUNCH=" + (dir / c.record).string()});
        std::vector<std::string> args = {game, "--exit-after", "6", "--launcher"};
        if (c.args.empty()) args.insert(args.end(), {"--config", (dir / "config.ini").string()});
        for (const std::string& a : c.args) args.push_back(a);
        if (!c.args.empty()) std::ofstream(dir / "next.json.status") << "[Display]\n";
        const HostRun r = run_program(dir, VOG_GAME_PROGRAM, env, args);
        EXPECT_NE(r.exit_code, 2) << r.err;
        EXPECT_NE(r.err.find("netplay handoff: this build of the game cannot start a match"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("not written"), std::string::npos) << r.err;
        if (!c.args.empty()) {
            EXPECT_EQ(read_text(dir / "next.json.status").find("\"ok\""), std::string::npos);
        }
    }
    EXPECT_TRUE(fs::is_directory(dir / "rec.json.status"));
}

// A launch record the handoff cannot take is told by what is wrong with it,
// in both programs, before the build's own lack of a netplay provider: each
// case its own words on stderr and in the status file beside it (where one
// can be written). A record whose path is cut to 4,095 bytes would name
// another record, which must never be read in its place.
TEST_F(RunWriters, EachLaunchRecordThatCannotBeTakenIsToldWhy) {
    const std::string game = (dir / "game.nes").string();
    fs::copy_file(VOG_NATIVE_ROM, game);
    const std::string d = dir.string();
    fs::create_directory(dir / "folder.rec");
    ASSERT_EQ(mkfifo((dir / "fifo.rec").c_str(), 0600), 0);
    std::ofstream(dir / "empty.rec").close();
    std::ofstream(dir / "big.rec").close();
    fs::resize_file(dir / "big.rec", 4194305);
    std::ofstream(dir / "damaged.rec", std::ios::binary) << std::string("lobby=1\0seat=2\n", 15);
    std::ofstream(dir / "locked.rec") << "lobby=1\n";
    fs::permissions(dir / "locked.rec", fs::perms::none);
    std::ofstream(dir / "match.rec") << "lobby=1\n";
    fs::create_symlink(dir / "folder.rec", dir / "swapped.rec");
    // 4,096 bytes, and its first 4,095 name a readable record.
    const std::string folder = cyc_long_folder(d + "/long", 4096 - 10);
    const std::string overlong = folder + "/match.rec";
    ASSERT_EQ(overlong.size(), 4096u);
    std::ofstream(overlong.substr(0, 4095)) << "lobby=1\n";
    // root reads any file: the locked record is then read by nobody's run.
    const bool as_root = geteuid() == 0;
    const bool can_drop = !as_root || fs::exists("/usr/bin/setpriv");
    if (as_root) fs::permissions(dir, fs::perms::all);

    const std::string no_provider =
        "this build of the game cannot start a match it did not negotiate itself; update the game";
    const std::string too_long = "its path is 4,096 characters, 1 more than a path may have (4,095)";
    struct Case {
        std::string record, why;
        bool status_written;
    } cases[] = {
        {d + "/missing.rec", "cannot read the launch record " + d + "/missing.rec: No such file or directory", true},
        {d + "/folder.rec", "cannot read the launch record " + d + "/folder.rec: is a directory", true},
        {d + "/swapped.rec", "cannot read the launch record " + d + "/swapped.rec: is a directory", true},
        {d + "/fifo.rec", "cannot read the launch record " + d + "/fifo.rec: is a FIFO", true},
        {overlong, "cannot read the launch record " + overlong + ": " + too_long, false},
        {d + "/locked.rec", "cannot read the launch record " + d + "/locked.rec: Permission denied", true},
        {d + "/empty.rec", "the launch record " + d + "/empty.rec is empty or too large", true},
        {d + "/big.rec", "the launch record " + d + "/big.rec is empty or too large", true},
        // Its contents are the provider's: a NUL inside is not judged here.
        {d + "/damaged.rec", no_provider, true},
        {d + "/match.rec", no_provider, true},
    };
    for (const char* program : {VOG_NATIVE_PROGRAM, VOG_GAME_PROGRAM}) {
        const std::string own = private_program(dir, program, fs::path(program).filename().string()).string();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(program) + " " + c.record.substr(0, 120));
            const bool locked = c.record == d + "/locked.rec";
            if (locked && !can_drop) {
                std::printf("[ note ] the unreadable record's row is not run: as root without setpriv nobody's "
                            "run cannot be started\n");
                continue;
            }
            std::vector<std::string> args = {game, "--config", d + "/config.ini", "--exit-after", "6", "--launcher"};
            std::string run = own;
            if (locked && as_root) {
                args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", own});
                run = "/usr/bin/setpriv";
            }
            const HostRun r = run_program(dir, run,
                                          {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "BRASSLYRE_REPLAY_RECORD=0",
                                           "BRASSLYRE_DIAGNOSTICS_DIR=" + d, "HALDEN_NETPLAY_LAUNCH=" + c.record},
                                          args);
            EXPECT_NE(r.exit_code, 2) << r.err;
            EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), "netplay handoff: " + c.why + "\n") << r.err;
            const std::string status = c.record + ".status";
            if (c.status_written) {
                EXPECT_EQ(read_text(status), "{\"ok\":false,\"why\":\"" + c.why + "\"}\n");
                fs::remove(status);
            } else {
                EXPECT_NE(r.err.find("status file " + status + " not written: its path is 4,103"), std::string::npos)
                    << r.err;
            }
        }
    }
    EXPECT_EQ(read_text(overlong.substr(0, 4095)), "lobby=1\n");
    EXPECT_TRUE(fs::is_directory(dir / "folder.rec"));
}

}  // namespace

#endif
