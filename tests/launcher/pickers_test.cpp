// Native pickers with stub zenity/kdialog scripts first on PATH (recording
// their arguments and environment), and the built-in browser on a temporary
// tree.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/toolkit/launcher_pickers.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file. A file that was never written gives an empty string, so argv_of on a stub
// that did not run gives an empty list.
std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Splits on newlines. A final newline adds no empty last element, so the stub's
// one-argument-per-line record compares directly with an argument vector.
std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream ss(s);
    for (std::string l; std::getline(ss, l);) out.push_back(l);
    return out;
}

// A temporary PATH holding stub tools. Each stub writes its argv (one per
// line) to <name>.argv, its environment to <name>.env, then prints/exits as
// told by <name>.out / <name>.err / <name>.code.
class Pickers : public ::testing::Test {
protected:
    // PATH is set to the stub folder alone, so only stubs can be found as picker tools. The
    // desktop variables are cleared so kdialog is tried only where a test sets one, and the
    // built-in picker variable is cleared so the native tools are used.
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vog_pickers_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "bin");
        old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (dir / "bin").c_str(), 1);
        unsetenv("XDG_SESSION_DESKTOP");
        unsetenv("XDG_CURRENT_DESKTOP");
        unsetenv("HALDEN_UI_BUILTIN_FILE_PICKER");
    }
    // The built-in browser is process-wide. Resetting it drops an open browser and any callback
    // that captures the finished test's locals before the next test runs.
    void TearDown() override {
        setenv("PATH", old_path.c_str(), 1);
        fs::remove_all(dir);
        vog_builtin_browser() = LauncherBuiltinBrowser{};
    }
    // Each call rewrites the script and its .out and .err files, so a test can change what a tool
    // answers between calls.
    void stub(const std::string& name, const std::string& out, int code, const std::string& err = "") {
        fs::path base = dir / name;
        std::ofstream(base.string() + ".out") << out;
        std::ofstream(base.string() + ".err") << err;
        fs::path script = dir / "bin" / name;
        std::ofstream s(script);
        // The script calls env and cat by absolute path because PATH holds only the stub folder
        // while it runs. It writes the argv record first, so that record exists for any stub that
        // started.
        s << "#!/bin/sh\n"
          << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << base.string() << ".argv'\n"
          << "/usr/bin/env > '" << base.string() << ".env'\n"
          << "/bin/cat '" << base.string() << ".out'\n"
          << "/bin/cat '" << base.string() << ".err' >&2\n"
          << "exit " << code << "\n";
        s.close();
        chmod(script.c_str(), 0755);
    }
    std::vector<std::string> argv_of(const std::string& name) { return lines(slurp(dir / (name + ".argv"))); }
    // The .argv file appears only once the stub has run, and tests remove it to tell a later run
    // apart.
    bool ran(const std::string& name) { return fs::exists(dir / (name + ".argv")); }
    fs::path dir;
    std::string old_path;
};

TEST_F(Pickers, ZenityArgumentVectors) {
    stub("zenity", "/roms/a.nes\n", 0);
    char out[512];
    const char* pats[] = {"*.nes", "*.NES"};
    // The label is followed by " | " and the patterns joined by spaces. The tool's trailing
    // newline is not part of the delivered path.
    EXPECT_EQ(pick_open_file("Pick ROM", pats, 2, "NES ROM (.nes)", out, sizeof out), 1);
    EXPECT_STREQ(out, "/roms/a.nes");
    EXPECT_EQ(argv_of("zenity"), (std::vector<std::string>{"--file-selection", "--title=Pick ROM",
                                                           "--file-filter=NES ROM (.nes) | *.nes *.NES"}));
    // With nothing given, the title falls back to "Select file" and two filters are passed: "*"
    // and "All files | *".
    EXPECT_EQ(pick_open_file(nullptr, nullptr, 0, nullptr, out, sizeof out), 1);
    EXPECT_EQ(argv_of("zenity"), (std::vector<std::string>{"--file-selection", "--title=Select file",
                                                           "--file-filter=*", "--file-filter=All files | *"}));
    // A save passes --save and --confirm-overwrite with the title "Save file". The count of 1
    // limits the filter to the first pattern.
    EXPECT_EQ(pick_save_file(nullptr, pats, 1, nullptr, out, sizeof out), 1);
    EXPECT_EQ(argv_of("zenity"), (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite",
                                                           "--title=Save file", "--file-filter=*.nes"}));
    // Folder mode passes --directory and gives the start folder as --filename with a trailing
    // slash added.
    EXPECT_EQ(pick_folder("Folder", "/tmp", out, sizeof out), 1);
    EXPECT_EQ(argv_of("zenity"),
              (std::vector<std::string>{"--file-selection", "--directory", "--title=Folder", "--filename=/tmp/"}));
}

TEST_F(Pickers, KdialogOnKdeAndFallbackToZenity) {
    // kdialog is tried first on a KDE desktop. Here it exits 2 with a message, and the request
    // then falls to zenity.
    stub("kdialog", "", 2, "no display");
    stub("zenity", "/picked\nsecond line\n", 0);
    setenv("XDG_CURRENT_DESKTOP", "kde", 1);
    char out[512];
    EXPECT_EQ(pick_open_file(nullptr, nullptr, 0, "Games", out, sizeof out), 1);
    EXPECT_STREQ(out, "/picked");  // first line only
    // kdialog takes the start folder "." as a positional argument and the filter as pattern then
    // label. The title goes in as two separate arguments.
    EXPECT_EQ(argv_of("kdialog"), (std::vector<std::string>{"--getopenfilename", ".", "* | Games", "--title",
                                                            "Select file"}));
    EXPECT_TRUE(ran("zenity"));
    // kdialog succeeding: zenity does not run.
    fs::remove(dir / "zenity.argv");
    stub("kdialog", "/k\n", 0);
    EXPECT_EQ(pick_folder(nullptr, nullptr, out, sizeof out), 1);
    EXPECT_EQ(argv_of("kdialog"),
              (std::vector<std::string>{"--getexistingdirectory", ".", "--title", "Select folder"}));
    EXPECT_FALSE(ran("zenity"));
    unsetenv("XDG_CURRENT_DESKTOP");
}

// pick_save_file returns 1 with a path, 0 for a cancel and -1 for a failure. In every case here
// the buffer holds "" whenever the result is not 1.
TEST_F(Pickers, ExitClassification) {
    char out[512];
    struct {
        std::string out, err;
        int code, result;
        const char* path;
    } cases[] = {
        {"/a\n", "", 0, 1, "/a"},
        {"", "", 0, -1, ""},                 // exit 0 without a path
        {"", "", 1, 0, ""},                  // cancel
        // Exit 1 with a tool that says it could not open is a failure ...
        {"", "cannot open display", 1, -1, ""},
        {"", "(zenity:9): Gtk-WARNING **: 12:00:00.000: cannot open display: :99\n", 1, -1, ""},
        {"", "qt.qpa.xcb: could not connect to display :99\nqt.qpa.plugin: Could not load the Qt platform plugin "
             "\"xcb\" in \"\" even though it was found.\n", 1, -1, ""},
        // ... and a cancel with warnings of its own is a cancel.
        {"", "(zenity:9): Gtk-Message: 12:00: GtkDialog mapped without a transient parent.\n", 1, 0, ""},
        {"", "(zenity:9): Gtk-WARNING **: 12:00:00.000: Theme parsing error: gtk.css:12:3: not a number\n", 1, 0, ""},
        {"", "(zenity:9): dbind-WARNING **: 12:00:00.000: Couldn't connect to accessibility bus: Failed to connect "
             "to socket /run/user/0/at-spi/bus: No such file or directory\n", 1, 0, ""},
        {"", "", 5, -1, ""},
    };
    // Exit 0 with no output counts as a failure. Exit 1 is a cancel unless stderr says the display
    // could not be opened or reached. Another code, such as 5, is a failure.
    for (auto& c : cases) {
        stub("zenity", c.out, c.code, c.err);
        EXPECT_EQ(pick_save_file(nullptr, nullptr, 0, nullptr, out, sizeof out), c.result) << c.code << c.err;
        EXPECT_STREQ(out, c.path);
    }
    // With zenity gone and no KDE desktop set, no native picker is available. A pick then fails
    // with -1, also when no output buffer is given.
    fs::remove(dir / "bin" / "zenity");
    EXPECT_FALSE(native_picker_available());
    EXPECT_EQ(pick_open_file(nullptr, nullptr, 0, nullptr, out, sizeof out), -1);
    EXPECT_EQ(pick_open_file(nullptr, nullptr, 0, nullptr, nullptr, 0), -1);
}

TEST_F(Pickers, ChildEnvironmentIsFiltered) {
    stub("zenity", "/a\n", 0);
    // The bundle's LD_LIBRARY_PATH must not reach the tool; the saved host value takes its place.
    setenv("LD_LIBRARY_PATH", "/bundle/lib", 1);
    setenv("HALDEN_HOST_LD_LIBRARY_PATH", "/host/lib", 1);
    // OWD is dropped while OWDX is kept, so removal goes by the exact variable name and not by
    // prefix.
    setenv("OWDX", "kept", 1);
    setenv("OWD", "dropped", 1);
    setenv("GTK_PATH", "dropped", 1);
    char out[512];
    ASSERT_EQ(pick_open_file(nullptr, nullptr, 0, nullptr, out, sizeof out), 1);
    std::vector<std::string> env = lines(slurp(dir / "zenity.env"));
    auto has = [&](const std::string& e) { return std::find(env.begin(), env.end(), e) != env.end(); };
    EXPECT_TRUE(has("LD_LIBRARY_PATH=/host/lib"));
    EXPECT_FALSE(has("LD_LIBRARY_PATH=/bundle/lib"));
    EXPECT_TRUE(has("OWDX=kept"));
    EXPECT_FALSE(has("OWD=dropped"));
    EXPECT_FALSE(has("GTK_PATH=dropped"));
    // HALDEN_HOST_LD_LIBRARY_PATH itself is never passed on to the tool.
    for (const std::string& e : env) EXPECT_NE(e.rfind("HALDEN_HOST_LD_LIBRARY_PATH=", 0), 0u) << e;
    unsetenv("HALDEN_HOST_LD_LIBRARY_PATH");
    // Without a saved host value, LD_LIBRARY_PATH is removed from the tool's environment
    // altogether.
    ASSERT_EQ(pick_open_file(nullptr, nullptr, 0, nullptr, out, sizeof out), 1);
    env = lines(slurp(dir / "zenity.env"));
    for (const std::string& e : env) EXPECT_NE(e.rfind("LD_LIBRARY_PATH=", 0), 0u) << e;
    // setenv changes the test process itself, so each variable set here is removed before the next
    // test.
    unsetenv("LD_LIBRARY_PATH");
    unsetenv("OWDX");
    unsetenv("OWD");
    unsetenv("GTK_PATH");
}

TEST_F(Pickers, ExtensionCheckAndFilterText) {
    const char* cue_upper[] = {"*.CUE"};
    const char* cue[] = {"*.cue"};
    const char* any[] = {"*.*"};
    // Matching ignores case and needs the pattern's extension to be the last one, so disc.cue.bak
    // is refused. It also needs a real dot, so a bare "cue" is refused. "*.*" accepts a name with
    // no extension, and an empty pattern list accepts any file.
    EXPECT_TRUE(check_picked_extension(nullptr, cue_upper, 1, "/d/disc.cue"));
    EXPECT_FALSE(check_picked_extension(nullptr, cue, 1, "/d/disc.cue.bak"));
    EXPECT_FALSE(check_picked_extension(nullptr, cue, 1, "/d/cue"));
    EXPECT_TRUE(check_picked_extension(nullptr, any, 1, "/d/noext"));
    EXPECT_TRUE(check_picked_extension(nullptr, nullptr, 0, "/d/x"));
    char text[256];
    const char* pats[] = {"", "*.a", "", "*.b"};
    // Empty patterns are skipped when joining, and no patterns give "*".
    join_filter_patterns(text, pats, 4);
    EXPECT_STREQ(text, "*.a *.b");
    join_filter_patterns(text, nullptr, 0);
    EXPECT_STREQ(text, "*");
    // A rejected pick delivers nothing.
    stub("zenity", "/d/disc.bin\n", 0);
    char out[512];
    // A picked file of the wrong type returns 0, like a cancel, and leaves the buffer empty.
    EXPECT_EQ(pick_open_file(nullptr, cue, 1, nullptr, out, sizeof out), 0);
    EXPECT_STREQ(out, "");
}

// What the tool prints is handed on whole, as long as a path may be and
// past it: the launcher then judges the file it names, or tells a path too
// long for the system, never a cut name (another folder, another file).
TEST_F(Pickers, PickedPathIsHandedOnWhole) {
    std::string deep = "/roms";
    while (deep.size() < 1500) deep += "/" + std::string(200, 'd');
    std::vector<std::string> picks = {"/roms/a.nes", deep + "/a.nes"};
    // The lengths sit just below, at and above the 4096-byte output buffer used further down.
    for (size_t length : {4095u, 4096u, 4100u, 9000u}) {
        std::string path = "/roms";
        while (path.size() + 201 < length - 6) path += "/" + std::string(200, 'd');
        path += "/" + std::string(length - path.size() - 7, 'e') + "/a.nes";
        picks.push_back(path);
    }
    for (const std::string& picked : picks) {
        SCOPED_TRACE(picked.size());
        stub("zenity", picked + "\n", 0);
        std::string answer = "(not called)";
        // The callback form receives the whole printed path at every length tried.
        request_open_file(nullptr, "Pick", {"*.nes"}, "NES ROM", [&](const char* p) { answer = p ? p : "(null)"; });
        EXPECT_EQ(answer, picked);
        char out[4096];
        // The fixed-buffer form returns 1 only while the path and its terminator fit in 4096
        // bytes. So 4095 succeeds, and 4096 and longer give -1.
        EXPECT_EQ(pick_open_file(nullptr, nullptr, 0, nullptr, out, sizeof out), picked.size() < sizeof out ? 1 : -1);
    }
}

TEST_F(Pickers, RequestsFallBackToBuiltinBrowser) {
    // No tool: the built-in browser takes the request.
    bool called = false;
    // No tool is on PATH, so the built-in browser opens with the request's title and the callback
    // waits until the browser is finished.
    request_open_file(nullptr, "Pick", {"*.nes"}, "NES ROM", [&](const char*) { called = true; });
    EXPECT_TRUE(vog_builtin_browser().open);
    EXPECT_STREQ(vog_builtin_browser().title, "Pick");
    EXPECT_FALSE(called);
    // Finishing with a null path runs the callback and closes the browser.
    finish_builtin_browser(nullptr);
    EXPECT_TRUE(called);
    EXPECT_FALSE(vog_builtin_browser().open);
    // A failing tool sets the process-wide flag and opens the browser.
    stub("zenity", "", 3, "broken");
    LauncherPickerRequest r;
    r.kind = 7;
    // zenity exiting 3 with an error is a failure. It sets native_picker_failed and opens the
    // built-in browser for the same request.
    open_file_picker(nullptr, std::move(r));
    EXPECT_TRUE(native_picker_failed);
    EXPECT_TRUE(vog_builtin_browser().open);
    finish_builtin_browser(nullptr);
    // Forced built-in browser even with a working tool; "FALSE" and "no" do not force.
    stub("zenity", "/z\n", 0);
    // The value "yes" sends the request to the built-in browser although zenity would answer.
    // Finishing with null then hands the callback a null path.
    setenv("HALDEN_UI_BUILTIN_FILE_PICKER", "yes", 1);
    const char* got = nullptr;
    std::string answer;
    request_folder(nullptr, "F", [&](const char* p) { answer = p ? p : "(null)"; });
    EXPECT_TRUE(vog_builtin_browser().open);
    finish_builtin_browser(nullptr);
    EXPECT_EQ(answer, "(null)");
    for (const char* off : {"FALSE", "no"}) {
        setenv("HALDEN_UI_BUILTIN_FILE_PICKER", off, 1);
        answer.clear();
        // With FALSE or no, zenity answers and the callback runs inside request_folder, before it
        // returns.
        request_folder(nullptr, "F", [&](const char* p) { answer = p ? p : "(null)"; });
        EXPECT_EQ(answer, "/z") << off;
    }
    (void)got;
}

TEST_F(Pickers, BuiltinBrowserListsSortsAndFilters) {
    fs::path tree = dir / "tree";
    fs::create_directories(tree / "Zeta");
    fs::create_directories(tree / "alpha");
    for (const char* f : {"b.cue", "a.CUE", "c.bin", "B2.cue"}) std::ofstream(tree / f) << "x";
    LauncherPickerRequest r;
    r.filters = {"*.cue"};
    // A start path naming a file opens its folder with that file already selected.
    r.start_path = (tree / "b.cue").string();
    open_builtin_browser(nullptr, std::move(r));
    auto& b = vog_builtin_browser();
    EXPECT_EQ(std::string(b.directory), tree.string());
    EXPECT_EQ(std::string(b.selected), (tree / "b.cue").string());
    std::vector<std::string> names;
    for (const LauncherBrowserEntry& e : builtin_browser_list()) names.push_back(fs::path(e.path).filename().string());
    // Folders come first, then files, each in case-insensitive name order. c.bin is filtered out
    // by "*.cue", which matches a.CUE too.
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Zeta", "a.CUE", "b.cue", "B2.cue"}));
    // Confirm a non-matching file: refused with the generic text (no label).
    std::snprintf(b.selected, sizeof b.selected, "%s", (tree / "c.bin").c_str());
    EXPECT_FALSE(builtin_browser_confirm(false));
    EXPECT_STREQ(b.status, "Select an existing file of the right type.");
    std::string chosen;
    // on_done is set on the live browser after opening. A successful confirm calls it with the
    // full path and closes the browser.
    b.on_done = [&](const char* p) { chosen = p ? p : ""; };
    std::snprintf(b.selected, sizeof b.selected, "%s", (tree / "a.CUE").c_str());
    EXPECT_TRUE(builtin_browser_confirm(false));
    EXPECT_EQ(chosen, (tree / "a.CUE").string());
    EXPECT_FALSE(b.open);

    // An empty pattern lists every file; a missing folder shows the status.
    LauncherPickerRequest all;
    all.filters = {""};
    all.start_path = tree.string();
    open_builtin_browser(nullptr, std::move(all));
    // An empty filter lists every entry: two folders and four files, six in all.
    EXPECT_EQ(builtin_browser_list().size(), 6u);
    // Writing the directory buffer directly points the browser at a folder that does not exist.
    std::snprintf(b.directory, sizeof b.directory, "%s", (tree / "missing").c_str());
    EXPECT_TRUE(builtin_browser_list().empty());
    EXPECT_STREQ(b.status, "Unable to open this folder.");
}

// Home shows the folder HOME names, whole; one longer than a path may have
// is said, the folder shown kept (cut, it would be another folder).
TEST_F(Pickers, BuiltinBrowserHomeIsNeverCut) {
    const std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    std::string home = (dir / "home").string();
    while (home.size() < 4060) home += "/" + std::string(std::min<size_t>(200, 4060 - home.size() - 1), 'h');
    fs::create_directories(home);
    const std::string longer = home + "/" + std::string(40, 'l');
    // The 4101-byte folder is made relative to an open handle on home, because a full path that
    // long exceeds the 4095-byte limit a single path may have.
    const int at = open(home.c_str(), O_RDONLY | O_DIRECTORY);
    mkdirat(at, std::string(40, 'l').c_str(), 0755);
    close(at);
    // The folder that a cut to 4095 bytes would name exists, so going there by mistake would
    // succeed and fail the directory check below.
    fs::create_directories(longer.substr(0, 4095));  // what a cut would name
    LauncherPickerRequest r;
    r.start_path = dir.string();
    open_builtin_browser(nullptr, std::move(r));
    auto& b = vog_builtin_browser();
    setenv("HOME", longer.c_str(), 1);
    // The too-long HOME is refused and the browser stays in dir.
    EXPECT_FALSE(builtin_browser_go_home());
    EXPECT_EQ(std::string(b.directory), dir.string());
    EXPECT_STREQ(b.status, "HOME is 4101 bytes, more than a path may have (4,095).");
    setenv("HOME", home.c_str(), 1);
    // At 4060 bytes, HOME is taken whole and the status is cleared.
    EXPECT_TRUE(builtin_browser_go_home());
    EXPECT_EQ(std::string(b.directory), home);
    EXPECT_STREQ(b.status, "");
    setenv("HOME", old_home.c_str(), 1);
    finish_builtin_browser(nullptr);
}

TEST_F(Pickers, BuiltinBrowserSaveArmsOverwrite) {
    fs::path tree = dir / "save";
    fs::create_directories(tree);
    std::ofstream(tree / "exists.sav") << "x";
    LauncherPickerRequest r;
    // With kind 1 the browser opens for saving, titled "Save file".
    r.kind = 1;
    r.start_path = tree.string();
    std::string chosen;
    r.on_done = [&](const char* p) { chosen = p ? p : "(null)"; };
    open_builtin_browser(nullptr, std::move(r));
    auto& b = vog_builtin_browser();
    EXPECT_STREQ(b.title, "Save file");
    // Confirming with an empty name is refused with a request to type one.
    EXPECT_FALSE(builtin_browser_confirm(false));
    EXPECT_STREQ(b.status, "Type a file name to save as.");
    std::snprintf(b.selected, sizeof b.selected, "exists.sav");
    // The first confirm on an existing file only arms the overwrite; the second, with the flag
    // set, delivers the path.
    EXPECT_FALSE(builtin_browser_confirm(false));
    EXPECT_TRUE(b.overwrite_armed);
    EXPECT_STREQ(b.status, "That file already exists. Press Overwrite to replace it.");
    EXPECT_TRUE(builtin_browser_confirm(false));
    EXPECT_EQ(chosen, (tree / "exists.sav").string());
    // A bare new name lands in the shown folder; a missing folder is refused.
    LauncherPickerRequest r2;
    r2.kind = 1;
    r2.start_path = tree.string();
    r2.on_done = [&](const char* p) { chosen = p ? p : "(null)"; };
    open_builtin_browser(nullptr, std::move(r2));
    // A name inside a missing folder is refused, while a bare name is joined to the shown folder.
    std::snprintf(b.selected, sizeof b.selected, "nope/new.sav");
    EXPECT_FALSE(builtin_browser_confirm(false));
    EXPECT_STREQ(b.status, "That folder does not exist.");
    std::snprintf(b.selected, sizeof b.selected, "new.sav");
    EXPECT_TRUE(builtin_browser_confirm(false));
    EXPECT_EQ(chosen, (tree / "new.sav").string());
    // Folder mode opens in the file's folder with an empty field.
    LauncherPickerRequest r3;
    // With kind 2 and a file as start path, the browser opens in that file's folder with an empty
    // field, and confirming succeeds.
    r3.kind = 2;
    r3.start_path = (tree / "exists.sav").string();
    open_builtin_browser(nullptr, std::move(r3));
    EXPECT_STREQ(b.selected, "");
    EXPECT_EQ(std::string(b.directory), tree.string());
    EXPECT_TRUE(builtin_browser_confirm(false));
    EXPECT_EQ(chosen, (tree / "new.sav").string());  // r3 has no callback: nothing delivered
    finish_builtin_browser(nullptr);
}

// A save request for a new file: zenity offers no overwrite, and a name that
// exists is refused in the built-in browser, which says why; a new name is
// delivered.
TEST_F(Pickers, NewFileRequestNeverOffersAnOverwrite) {
    fs::create_directories(dir / "cards");
    std::ofstream(dir / "cards" / "old.mcd") << "x";
    std::string chosen = "(none)";
    auto request = [&] {
        LauncherPickerRequest r;
        r.kind = 1;
        // create_new leaves --confirm-overwrite out of zenity's arguments.
        r.create_new = true;
        r.filters = {"*.mcd"};
        r.on_done = [&](const char* p) { chosen = p ? p : "(null)"; };
        return r;
    };
    stub("zenity", (dir / "cards" / "old.mcd").string() + "\n", 0);
    // zenity picks a file that exists, so it is not delivered. The built-in browser opens in that
    // file's folder and says why.
    open_file_picker(nullptr, request());
    EXPECT_EQ(argv_of("zenity"),
              (std::vector<std::string>{"--file-selection", "--save", "--title=Save file", "--file-filter=*.mcd"}));
    EXPECT_EQ(chosen, "(none)");
    LauncherBuiltinBrowser& b = vog_builtin_browser();
    ASSERT_TRUE(b.open);
    EXPECT_EQ(std::string(b.directory), (dir / "cards").string());
    EXPECT_NE(std::string(b.status).find("already exists"), std::string::npos) << b.status;
    // In this mode, confirming an existing name is refused without arming an overwrite.
    EXPECT_FALSE(builtin_browser_confirm(false));
    EXPECT_FALSE(b.overwrite_armed);
    fs::create_symlink(dir / "nowhere", dir / "cards" / "link.mcd");  // a new file cannot be made there either
    std::snprintf(b.selected, sizeof b.selected, "link.mcd");
    // The dangling link is refused as well.
    EXPECT_FALSE(builtin_browser_confirm(false));
    std::snprintf(b.selected, sizeof b.selected, "new.mcd");
    EXPECT_TRUE(builtin_browser_confirm(false));
    EXPECT_EQ(chosen, (dir / "cards" / "new.mcd").string());

    // A pick that does not exist yet is delivered straight from zenity, and the built-in browser
    // stays closed.
    stub("zenity", (dir / "cards" / "other.mcd").string() + "\n", 0);
    open_file_picker(nullptr, request());
    EXPECT_EQ(chosen, (dir / "cards" / "other.mcd").string());
    EXPECT_FALSE(b.open);
}

}  // namespace
