// The launcher's small entry points: argument filter, skip rule, version text
// and launcher-window.ini.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/shell/launcher.h"

namespace {

// in is argv before filtering, out is the expected argv after it, and verdict is
// filter_launcher_args's return value.
struct FilterCase {
    std::vector<std::string> in;
    std::vector<std::string> out;
    int verdict;
};

// Only the launcher's own flags before "--" are removed, and "--" itself stays. Here the last own
// flag sets the verdict: --skip-launcher after --launcher gives 2, and --launcher after
// --no-launcher gives 1. Look-alikes such as --launcherx or -launcher are kept, and no own flag
// gives 0.
TEST(LauncherArgs, FilterRemovesOwnOptionsUpToDoubleDash) {
    const FilterCase cases[] = {
        {{"prog", "--launcher", "x", "--skip-launcher"}, {"prog", "x"}, 2},
        {{"prog", "--", "--launcher"}, {"prog", "--", "--launcher"}, 0},
        {{"prog", "--no-launcher", "game.nes", "--launcher"}, {"prog", "game.nes"}, 1},
        {{"prog", "game.nes", "--", "--no-launcher"}, {"prog", "game.nes", "--", "--no-launcher"}, 0},
        {{"prog"}, {"prog"}, 0},
        {{"prog", "--launcherx", "-launcher"}, {"prog", "--launcherx", "-launcher"}, 0},
    };
    for (const FilterCase& c : cases) {
        // storage owns the strings and argv holds writable pointers into them, null-terminated
        // like a real argv, so the filter can compact it in place.
        std::vector<std::string> storage = c.in;
        std::vector<char*> argv;
        for (std::string& s : storage) argv.push_back(s.data());
        argv.push_back(nullptr);
        int argc = int(c.in.size());
        EXPECT_EQ(filter_launcher_args(&argc, argv.data()), c.verdict);
        ASSERT_EQ(argc, int(c.out.size()));
        for (int i = 0; i < argc; ++i) EXPECT_EQ(argv[i], c.out[i]);
        // After argc shrinks, argv[argc] must still be null.
        EXPECT_EQ(argv[argc], nullptr);
    }
}

// A null argc, an argc of 0, or a null entry inside the count returns 0 and leaves argc and argv
// unchanged.
TEST(LauncherArgs, FilterRefusesBadInputAndChangesNothing) {
    EXPECT_EQ(filter_launcher_args(nullptr, nullptr), 0);
    char a0[] = "prog", a1[] = "--launcher";
    char* argv[] = {a0, a1, nullptr, nullptr};
    int argc = 0;
    EXPECT_EQ(filter_launcher_args(&argc, argv), 0);
    argc = 3;  // argv[2] is NULL inside the count
    EXPECT_EQ(filter_launcher_args(&argc, argv), 0);
    EXPECT_EQ(argc, 3);
    EXPECT_EQ(argv[1], a1);
}

// verdict is the filter's result and setting is the saved skip_launcher. Verdict 1 always shows
// the launcher, 2 always skips it, and 0 follows the setting.
TEST(LauncherArgs, SkipRule) {
    struct {
        int verdict, setting;
        bool skip;
    } cases[] = {{1, 1, false}, {0, 1, true}, {2, 0, true}, {0, 0, false}, {1, 0, false}, {2, 1, true}};
    for (auto& c : cases) EXPECT_EQ(vog_should_skip_launcher(c.verdict, c.setting), c.skip) << c.verdict << c.setting;
}

// A longer text keeps only its first 127 characters, and null clears it. With nothing pending,
// vog_pending_launch_path returns 0 and leaves the buffer as it was.
TEST(LauncherArgs, VersionTextKeepsFirst127Characters) {
    vog_set_version_text(std::string(200, 'v').c_str());
    EXPECT_EQ(std::string(vog_version_text()), std::string(127, 'v'));
    vog_set_version_text(nullptr);
    EXPECT_STREQ(vog_version_text(), "");
    char buf[16] = "untouched";
    EXPECT_EQ(vog_pending_launch_path(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "untouched");
}

class WindowIni : public ::testing::Test {
protected:
    // Each test gets a folder named from the run's random seed and the test's name, so neither
    // runs nor tests share a launcher-window.ini. config.ini itself is never written; the window
    // file is located beside it.
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("vog_window_ini_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        settings = (dir / "config.ini").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Writes in binary, so \r\n and a byte-order mark reach the file unchanged.
    void write(const std::string& text) { std::ofstream(dir / "launcher-window.ini", std::ios::binary) << text; }
    std::filesystem::path dir;
    std::string settings;
};

// The file name replaces the last path component, with either '/' or '\\' as the separator. A bare
// name gives a bare name, and an empty settings path gives an empty window path. A located ini
// starts at 1100 × 880 before any read.
TEST_F(WindowIni, LocatesBesideSettingsFile) {
    LauncherWindowIni ini;
    vog_window_ini_locate(settings.c_str(), &ini);
    EXPECT_EQ(ini.path, (dir / "launcher-window.ini").string());
    vog_window_ini_locate("C:\\games\\config.ini", &ini);
    EXPECT_EQ(ini.path, "C:\\games\\launcher-window.ini");
    vog_window_ini_locate("config.ini", &ini);
    EXPECT_EQ(ini.path, "launcher-window.ini");
    vog_window_ini_locate("", &ini);
    EXPECT_EQ(ini.path, "");
    EXPECT_EQ(ini.width, 1100);
    EXPECT_EQ(ini.height, 880);
}

// A folder as deep as the system names (past the old 1,024 characters) keeps
// the file beside the settings, whole, written and read back.
TEST_F(WindowIni, DeepFolderKeepsTheFileBesideTheSettings) {
    std::filesystem::path deep = dir;
    while (deep.string().size() < 3600) deep /= std::string(200, 'd');
    std::filesystem::create_directories(deep);
    const std::string deep_settings = (deep / "config.ini").string();
    LauncherWindowIni ini;
    vog_window_ini_locate(deep_settings.c_str(), &ini);
    EXPECT_EQ(ini.path, (deep / "launcher-window.ini").string());
    vog_window_ini_write(&ini, 1024, 768);
    LauncherWindowIni again;
    // Locating afresh and reading back shows that the whole deep path is used by both the write
    // and the read.
    vog_window_ini_locate(deep_settings.c_str(), &again);
    vog_window_ini_read(&again);
    EXPECT_EQ(again.width, 1024);
    EXPECT_EQ(again.height, 768);
}

// Both keys whole numbers in 200..16384, or the default size; a value that
// cannot be used is named on stderr with the size used instead (its leading
// digits never count).
TEST_F(WindowIni, ReadsOnlyWhenBothKeysAreValid) {
    // For a repeated key only the last value is judged: a bad value followed by a good one is read
    // without a message, while a good one followed by 99999 falls back to the default. Blanks,
    // tabs and \r around a value are accepted. A file with only one of the keys falls back
    // silently.
    struct {
        const char* text;
        int w, h;
        const char* said;  // the stderr line after the file's path, or ""
    } cases[] = {
        {"logical_width=1200\nlogical_height=900\n", 1200, 900, ""},
        {"logical_width=1200\nlogical_height=150\n", 1100, 880,
         ":2: logical_height: 150 is out of range (200..16384); using 1100 x 880\n"},
        {"logical_width=1200x\nlogical_height=900\n", 1100, 880,
         ":1: logical_width: \"1200x\" is not a whole decimal number (200..16384); using 1100 x 880\n"},
        {"logical_width=900abc\nlogical_height=700\n", 1100, 880,
         ":1: logical_width: \"900abc\" is not a whole decimal number (200..16384); using 1100 x 880\n"},
        {"logical_width=800x600junk\nlogical_height=700\n", 1100, 880,
         ":1: logical_width: \"800x600junk\" is not a whole decimal number (200..16384); using 1100 x 880\n"},
        {"logical_width=1200\r\nlogical_height=900\r\n", 1200, 900, ""},
        {"logical_width=1200 \t\nlogical_height=16384\n", 1200, 16384, ""},
        {"logical_width= 1200\nlogical_height=900\n", 1200, 900, ""},
        {"logical_width=\nlogical_height=900\n", 1100, 880,
         ":1: logical_width: \"\" is not a whole decimal number (200..16384); using 1100 x 880\n"},
        {"logical_width=abc\nlogical_width=1300\nlogical_height=900\n", 1300, 900, ""},
        {"logical_width=1300\nlogical_width=99999\nlogical_height=900\n", 1100, 880,
         ":2: logical_width: 99999 is out of range (200..16384); using 1100 x 880\n"},
        {"# comment\nlogical_height=700\n", 1100, 880, ""},
    };
    for (auto& c : cases) {
        write(c.text);
        LauncherWindowIni ini;
        vog_window_ini_locate(settings.c_str(), &ini);
        testing::internal::CaptureStderr();
        vog_window_ini_read(&ini);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ini.width, c.w) << c.text;
        EXPECT_EQ(ini.height, c.h) << c.text;
        // An empty c.said means nothing may be printed; otherwise the printed line is the file's
        // path followed by c.said.
        EXPECT_EQ(said, *c.said ? ini.path + std::string(c.said) : "") << c.text;
    }
}

// A file the player wrote in config.ini's style is read, and the same size
// leaves its text alone; another size rewrites it.
TEST_F(WindowIni, ReadsKeysInAnyCaseWithBlanksAndKeepsTheTextForTheSameSize) {
    // A byte-order mark, a comment, CRLF endings, keys in upper and mixed case, and blanks or tabs
    // around '=' and the value are all read.
    const std::string mine = "\xEF\xBB\xBF# my window\r\nLOGICAL_WIDTH = 900\r\n  Logical_Height\t=\t700  \r\n";
    write(mine);
    LauncherWindowIni ini;
    vog_window_ini_locate(settings.c_str(), &ini);
    vog_window_ini_read(&ini);
    EXPECT_EQ(ini.width, 900);
    EXPECT_EQ(ini.height, 700);
    // The same size as was read leaves the file byte for byte as it was.
    vog_window_ini_write(&ini, 900, 700);
    std::ifstream in(dir / "launcher-window.ini", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), mine);
    // A different width rewrites the file in the launcher's three-line format, dropping the mark,
    // the comment and the CRLF endings.
    vog_window_ini_write(&ini, 901, 700);
    std::ifstream again(dir / "launcher-window.ini", std::ios::binary);
    std::stringstream s2;
    s2 << again.rdbuf();
    EXPECT_EQ(s2.str(), "# Launcher dimensions in logical UI units.\nlogical_width=901\nlogical_height=700\n");
}

// A file that holds lines of another kind is not the launcher's (another
// program's file, or a link to one): its size keys are still read, it is
// named once with its first such line, and no size is ever written over it.
TEST_F(WindowIni, FileOfAnotherKindIsNeverWrittenOver) {
    // said is the line number and the first foreign line in quotes; the rest of the message is
    // fixed. Lines starting with '#' or ';' and blank lines are accepted, and size keys read
    // before the foreign line still apply (900 × 700). A long foreign line is cut short with a
    // trailing mark.
    struct {
        const char* text;
        bool through_link;
        int w, h;
        const char* said;
    } cases[] = {
        {"root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1::/:/bin/sh\n", false, 1100, 880, ":1: \"root:x:0:0:root:/root:/bin/bash\""},
        {"root:x:0:0:root:/root:/bin/bash\n", true, 1100, 880, ":1: \"root:x:0:0:root:/root:/bin/bash\""},
        {"logical_width=900\nlogical_height=700\n\n[Other]\nkey=1\n", false, 900, 700, ":4: \"[Other]\""},
        {"# mine\n; also mine\nnotes about \xE3\x82\xB7\xE3\x83\xB3 " "and a great deal more text than a line of this message should carry\n", false,
         1100, 880, ":3: \"notes about \xE3\x82\xB7\xE3\x83\xB3 and a great deal more text than a line of\xE2\x80\xA6\""},
    };
    for (auto& c : cases) {
        // Removed first because create_symlink fails where a file or a link from an earlier case
        // is still there.
        std::filesystem::remove(dir / "launcher-window.ini");
        if (c.through_link) {
            std::ofstream(dir / "other.txt", std::ios::binary) << c.text;
            std::filesystem::create_symlink(dir / "other.txt", dir / "launcher-window.ini");
        } else {
            write(c.text);
        }
        LauncherWindowIni ini;
        vog_window_ini_locate(settings.c_str(), &ini);
        testing::internal::CaptureStderr();
        vog_window_ini_read(&ini);
        // The write happens inside the capture, so any report of its own would show up; the
        // expected text holds the message only once.
        vog_window_ini_write(&ini, 1024, 768);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ini.width, c.w) << c.text;
        EXPECT_EQ(ini.height, c.h) << c.text;
        EXPECT_EQ(said, ini.path + c.said +
                            " is not a line of the launcher's window file (logical_width=, logical_height= or a # "
                            "comment); the file is left as it is and the window size will not be kept\n")
            << c.text;
        std::ifstream in(dir / "launcher-window.ini", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        // The file, or the link's target, keeps its text, and a link stays a link.
        EXPECT_EQ(ss.str(), c.text);
        EXPECT_EQ(std::filesystem::is_symlink(dir / "launcher-window.ini"), c.through_link);
    }
}

// 199 is below the 200 minimum, so that write is skipped and the earlier 1024 stays in the file.
TEST_F(WindowIni, WritesExactFormatAndSkipsOutOfRange) {
    LauncherWindowIni ini;
    vog_window_ini_locate(settings.c_str(), &ini);
    vog_window_ini_write(&ini, 1024, 768);
    std::ifstream in(dir / "launcher-window.ini", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "# Launcher dimensions in logical UI units.\nlogical_width=1024\nlogical_height=768\n");
    vog_window_ini_write(&ini, 199, 768);
    std::ifstream again(dir / "launcher-window.ini", std::ios::binary);
    std::stringstream s2;
    s2 << again.rdbuf();
    EXPECT_NE(s2.str().find("logical_width=1024"), std::string::npos);
}

}  // namespace
