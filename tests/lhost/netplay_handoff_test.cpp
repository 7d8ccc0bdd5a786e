// The netplay launch-record handoff through the test host: no window opens,
// the outcome is reported on stderr, in the status file beside the record and
// in the runner's result, and the variable is gone afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/launcher/window_support.h"
#include "tests/support/long_folder.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a folder of its own, named by the process id and the test's name, so no test
// reads a record or status file that another test left.
class NetplayHandoff : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip check comes before any folder is made, so a skipped test leaves nothing in the
        // temporary directory.
        VOG_SKIP_WITHOUT_TEST_HOST();
        dir = fs::temp_directory_path() /
              ("vog_handoff_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removing first clears whatever an earlier run with the same process id and test name
        // left there, so each test starts from an empty folder.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Every run sets the dummy SDL video and audio drivers and passes the record path through
    // HALDEN_NETPLAY_LAUNCH rather than the arguments; the path need not exist, which the
    // missing-record cases rely on.
    HostRun run(const std::string& record, const std::vector<std::string>& args) {
        return run_host(dir, {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HALDEN_NETPLAY_LAUNCH=" + record},
                        args, 30);
    }
    // Binary mode writes the text byte for byte, with no newline translation; an empty text leaves
    // an empty file, which the empty-record case needs.
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    fs::path dir;
};

TEST_F(NetplayHandoff, WithoutAProviderItFailsWithTheUpdateMessage) {
    const std::string record = (dir / "match.rec").string();
    write("match.rec", "lobby=1");
    // The same failure is expected with no arguments and with --no-descriptor.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"--no-descriptor"}}) {
        HostRun r = run(record, args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.out.find("action=1 path=[(unset)]"), std::string::npos) << r.out;
        const std::string why =
            "this build of the game cannot start a match it did not negotiate itself; update the game";
        EXPECT_EQ(r.err, "netplay handoff: " + why + "\n");
        // The status file is one line of JSON with ok false and the same reason as stderr; this
        // reason has nothing to escape, so both texts match.
        EXPECT_EQ(read_text(record + ".status"), "{\"ok\":false,\"why\":\"" + why + "\"}\n");
        EXPECT_NE(r.out.find("netplay_env=gone"), std::string::npos);
        // Removing the status file after each pass means the next pass checks a file of its own,
        // and it frees the name for mkfifo below, which fails on an existing path.
        fs::remove(record + ".status");
    }
    // A status FIFO nobody reads is reported, never waited for.
    ASSERT_EQ(mkfifo((record + ".status").c_str(), 0600), 0);
    // With a FIFO in place of the status file and no reader, the run must still end with exit code
    // 0 and name the FIFO on stderr.
    HostRun r = run(record, {});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("netplay handoff: cannot write " + record + ".status: no process is reading this FIFO\n"),
              std::string::npos)
        << r.err;
}

// A record under a folder past the old 1,024-byte field: its status file is
// written beside it, and stderr names it whole.
TEST_F(NetplayHandoff, ARecordUnderALongFolderIsAnsweredBesideIt) {
    const fs::path folder = cyc_long_folder(dir.string(), 1300);
    const std::string record = (folder / "match.rec").string();
    std::ofstream(record) << "lobby=1\n";
    HostRun r = run(record, {"--netplay", "refuse"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "netplay handoff: the game refused the launch record\n");
    EXPECT_EQ(read_text(record + ".status"), "{\"ok\":false,\"why\":\"the game refused the launch record\"}\n");
    // A record that does not exist still gets a status file beside it, and stderr carries the
    // whole folder path followed by the errno text.
    r = run(folder.string() + "/missing.rec", {"--netplay", "accept"});
    EXPECT_EQ(r.err, "netplay handoff: cannot read the launch record " + folder.string() +
                         "/missing.rec: No such file or directory\n");
    EXPECT_TRUE(fs::exists(folder.string() + "/missing.rec.status"));
}

TEST_F(NetplayHandoff, FailuresOfTheRecordAndTheProvider) {
    write("empty.rec", "");
    write("match.rec", "lobby=1\n");
    const std::string empty = (dir / "empty.rec").string(), match = (dir / "match.rec").string();
    const std::string missing = (dir / "missing.rec").string();
    // status_why is set only where the status file's escaped form differs from stderr, and empty
    // means the two are the same; for refuse-why the tab becomes a space and each quote gains a
    // backslash, so bad<tab>record "x" is written as bad record \"x\".
    struct Case {
        std::string record;
        std::vector<std::string> args;
        std::string why;         // as printed on stderr
        std::string status_why;  // as escaped in the status file
    } cases[] = {
        {empty, {"--netplay", "accept"}, "the launch record " + empty + " is empty or too large", ""},
        {missing, {"--netplay", "accept"}, "cannot read the launch record " + missing + ": No such file or directory", ""},
        {match, {"--netplay", "refuse"}, "the game refused the launch record", ""},
        {match, {"--netplay", "refuse-why"}, "bad\trecord \"x\"", "bad record \\\"x\\\""},
        {match, {"--netplay", "unsettled"}, "the game could not settle the match: no seat", ""},
        {match, {"--netplay", "accept", "--mods-refuse"}, "the game's mods could not be cleared for the match", ""},
    };
    for (const Case& c : cases) {
        HostRun r = run(c.record, c.args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.out.find("action=1 "), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "netplay handoff: " + c.why + "\n");
        // Worked case: for refuse-why status_why is the escaped text, and for the other five cases
        // it falls back to why.
        const std::string status_why = c.status_why.empty() ? c.why : c.status_why;
        EXPECT_EQ(read_text(c.record + ".status"), "{\"ok\":false,\"why\":\"" + status_why + "\"}\n") << c.why;
        // Every failure must leave the launch triple at 0,0,0, where a settled match reports
        // 1,1,77.
        EXPECT_NE(r.out.find("launch=0,0,0"), std::string::npos) << r.out;
        fs::remove(c.record + ".status");
    }
}

TEST_F(NetplayHandoff, ASettledMatchIsStoredAndReported) {
    write("match.rec", "lobby=1\nseat=2\n");
    const std::string record = (dir / "match.rec").string();
    // The ROM given with --rom must reach both the host's path and the game's mods list.
    HostRun r = run(record, {"--netplay", "accept", "--rom", "/games/cf2.nes"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("action=0 path=[/games/cf2.nes]"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "netplay handoff: " + record + " -> session 77, slot 1\n");
    EXPECT_EQ(read_text(record + ".status"), "{\"ok\":true}\n");
    // The record is echoed whole between brackets, with its newlines, showing that it was read
    // unchanged.
    EXPECT_NE(r.out.find("record=[lobby=1\nseat=2\n] consumed=1 mods=[/games/cf2.nes] launch=1,1,77"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("netplay_env=gone"), std::string::npos);
}

// A game path longer than the host's buffer is handed back as none, never
// cut into another file's name: the host keeps the whole path it gave.
TEST_F(NetplayHandoff, AGamePathTooLongForTheHostsBufferIsNotCut) {
    write("match.rec", "lobby=1\n");
    const std::string record = (dir / "match.rec").string();
    // rom is "/games/" plus 600 'g' plus ".nes", 611 bytes in all.
    const std::string rom = "/games/" + std::string(600, 'g') + ".nes";
    HostRun r = run(record, {"--netplay", "accept", "--rom", rom});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // action=0 with an empty path means the path was withheld whole rather than truncated; on
    // failure the message shows only the output's first 200 bytes.
    EXPECT_NE(r.out.find("action=0 path=[]\n"), std::string::npos) << r.out.substr(0, 200);
    EXPECT_NE(r.out.find("mods=[" + rom + "]"), std::string::npos) << "the game's own callbacks get it whole";
}

}  // namespace
