// The one-line INI editor: every other line survives, the replaced line takes
// the canonical form, and the file is replaced whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bindings/file_text.h"
#include "launcher/input/ini_edit.h"

namespace fs = std::filesystem;

namespace {

// One edit: the file's bytes before it, the section, key and value passed, and the exact bytes
// expected afterwards.
struct Case {
    const char* name;
    const char* before;  // null: no file
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

const Case kCases[] = {
    {"missing file", nullptr, "KeyMap", "Reset", "Ctrl+R", "[KeyMap]\nReset = Ctrl+R\n"},
    {"empty file", "", "KeyMap", "Reset", "Ctrl+R", "[KeyMap]\nReset = Ctrl+R\n"},
    {"insert after last key, before blank", "[A]\nx = 1\n\n[B]\ny = 2\n", "A", "z", "3",
     "[A]\nx = 1\nz = 3\n\n[B]\ny = 2\n"},
    {"absent section after non-empty line", "[A]\nx = 1", "B", "k", "v", "[A]\nx = 1\n\n[B]\nk = v\n"},
    {"absent section after empty line", "[A]\nx = 1\n\n", "B", "k", "v", "[A]\nx = 1\n\n[B]\nk = v\n"},
    {"lower-case header found", "[keymap]\nReset = A\n", "KeyMap", "reset", "B", "[keymap]\nreset = B\n"},
    {"longer header is another section", "[KeyMapX]\nReset = A\n", "KeyMap", "Reset", "B",
     "[KeyMapX]\nReset = A\n\n[KeyMap]\nReset = B\n"},
    {"commented default becomes live", "[KeyMap]\n  # Fullscreen = F11\nPause = P\n", "KeyMap", "Fullscreen", "F10",
     "[KeyMap]\nFullscreen = F10\nPause = P\n"},
    {"live line preferred over earlier comment", "[KeyMap]\n# Fullscreen = F11\n\tFULLSCREEN\t= F2\n", "KeyMap",
     "Fullscreen", "F3", "[KeyMap]\n# Fullscreen = F11\nFullscreen = F3\n"},
    {"longer key not matched", "[KeyMap]\nQuickSaveSlot = 1\n", "KeyMap", "QuickSave", "F5",
     "[KeyMap]\nQuickSaveSlot = 1\nQuickSave = F5\n"},
    {"CR LF written back as LF", "[A]\r\nx = 1\r\n; note\r\n", "A", "x", "2", "[A]\nx = 2\n; note\n"},
    {"null value", "[A]\n", "A", "k", nullptr, "[A]\nk = \n"},
    {"empty section body inserts after header", "[A]\n\n\n[B]\n", "A", "k", "v", "[A]\nk = v\n\n\n[B]\n"},
    // The readers read every section of a name, some taking a key's first
    // line and some its last: every live line of the key takes the value.
    {"the key in a later section of the name", "[A]\n[a]\nk = old\n", "A", "k", "v", "[A]\n[a]\nk = v\n"},
    {"the key in two sections of the name", "[A]\nk = 1\n[A]\nk = 2\n", "A", "k", "v", "[A]\nk = v\n[A]\nk = v\n"},
    {"a new key goes into the first", "[A]\nx = 1\n[A]\ny = 2\n", "A", "k", "v", "[A]\nx = 1\nk = v\n[A]\ny = 2\n"},
};

}  // namespace

// For each row the file is removed, recreated from before unless it is null, edited once, and
// compared byte for byte.
TEST(IniEdit, EdgeTable) {
    const fs::path dir = fs::temp_directory_path() / ("vog_ini_" + std::to_string(getpid()));
    fs::create_directories(dir);
    for (const Case& c : kCases) {
        const fs::path file = dir / "t.ini";
        fs::remove(file);
        // Written in binary so the CR LF row keeps its carriage returns.
        if (c.before) std::ofstream(file, std::ios::binary) << c.before;
        vog_ini_set_value(VOG_STORE_HOST_SETTINGS, file.string().c_str(), c.section, c.key, c.value);
        EXPECT_EQ(slurp(file), c.after) << c.name;
        // Only t.ini may remain; a NAME.tmp-PID-N temporary left by the writer would show here.
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"t.ini"}) << c.name << ": no temporary left";
    }
    fs::remove_all(dir);
}

// A write into a missing folder reports one stderr line with the path and the system error text,
// and creates no file.
TEST(IniEdit, UnwritableFolderLeavesNothing) {
    testing::internal::CaptureStderr();
    vog_ini_set_value(VOG_STORE_NES_KEYS, "/nonexistent-folder/x.ini", "A", "k", "v");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "cannot write the key bindings file /nonexistent-folder/x.ini: No such file or directory; the change is "
              "not kept\n");
    EXPECT_FALSE(fs::exists("/nonexistent-folder/x.ini"));
}

TEST(IniEdit, CleanTextDropsControlCharacters) {
    char out[16];
    // Newline, carriage return and DEL are dropped, while brackets are kept.
    vog_clean_text(out, sizeof out, "Pad\n[x]\r\x7f" "ok");
    EXPECT_STREQ(out, "Pad[x]ok");
    // A 4-byte buffer holds 3 characters plus the terminator.
    vog_clean_text(out, 4, "abcdef");
    EXPECT_STREQ(out, "abc");
    // Cut at whole characters: never half a character shown or stored.
    vog_clean_text(out, sizeof out, "Pad \xE2\x9A\xA1 \xF0\x9F\x98\x80\xF0\x9F\x98\x80");
    EXPECT_STREQ(out, "Pad \xE2\x9A\xA1 \xF0\x9F\x98\x80");
    // With 6 bytes, "Pad" (3 bytes) plus one 2-byte character plus the terminator fill the buffer
    // exactly, and the second 2-byte character is left out.
    vog_clean_text(out, 6, "Pad\n\xC3\xA9\xC3\xA9");
    EXPECT_STREQ(out, "Pad\xC3\xA9");
}
