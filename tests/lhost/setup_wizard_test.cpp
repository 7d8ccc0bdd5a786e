// The setup wizard and the job progress modal in a headless ImGui context,
// with host job callbacks of the test's own: which modal shows when, the
// status cut to two lines on a character boundary, and every screen of every
// console profile drawn.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ui/imgui_compat.h"
#include "launcher/model/jobs.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/shell/launcher_frame.h"
#include "launcher/shell/launcher_setup_wizard.h"
#include "launcher/toolkit/launcher_theme.h"
#include "tests/support/headless_imgui.h"
#include "support/drawn_text.h"

namespace fs = std::filesystem;

namespace {

// ascii_iequals compares whole strings and folds only ASCII letters, so é and É differ;
// ascii_icontains is false whenever the haystack is empty, even for an empty needle, but true for
// an empty needle in a non-empty haystack.
TEST(SetupWizardText, AsciiComparisonsAndConsoleKind) {
    EXPECT_TRUE(ascii_iequals("Super Nintendo", "SUPER NINTENDO"));
    EXPECT_FALSE(ascii_iequals("SUPER NINTENDO ENTERTAINMENT", "SUPER NINTENDO"));
    EXPECT_FALSE(ascii_iequals("\xC3\xA9", "\xC3\x89"));  // only ASCII letters fold
    EXPECT_TRUE(ascii_icontains("abc", ""));
    EXPECT_FALSE(ascii_icontains("", ""));
    EXPECT_FALSE(ascii_icontains("", "a"));
    EXPECT_TRUE(ascii_icontains("the snes classic", "SNES"));
    struct Case {
        const char* name;
        int kind;
    } cases[] = {{"Sony PlayStation", 1}, {"psx", 1},           {"SNES Classic", 3}, {"super nintendo", 3},
                 {"GBA and SNES", 2},     {"Game Boy Advance", 2}, {"NES", 0},        {"", 0},
                 {nullptr, 0},            {"PS1 and GBA", 1}};
    // As these cases expect, PlayStation names give 1, Game Boy Advance 2, Super Nintendo 3, and
    // anything else, empty and null included, gives 0; where two consoles are named, PlayStation
    // is chosen over GBA and GBA over SNES.
    for (const Case& c : cases) EXPECT_EQ(wizard_console_kind(c.name), c.kind) << (c.name ? c.name : "(null)");
}

// A measure of fixed-width characters: two lines of 40 code points.
bool fits_two_lines(const std::string& s) {
    // Code points are counted by skipping UTF-8 continuation bytes (10xxxxxx); 80 of them are the
    // two lines of 40.
    size_t points = 0;
    for (unsigned char c : s) points += (c & 0xC0) != 0x80;
    return points <= 80;
}

TEST(SetupWizardText, StatusIsCutOnACharacterBoundary) {
    // Text that already fits comes back unchanged, with no ellipsis added.
    EXPECT_EQ(fit_status_text("short", fits_two_lines), "short");
    // 500 characters of two-byte letters: the cut lands between them.
    std::string long_text;
    // 500 two-byte é make 1000 bytes and 500 code points, far past the 80 that fit.
    for (int i = 0; i < 500; ++i) long_text += "\xC3\xA9";
    const std::string cut = fit_status_text(long_text, fits_two_lines);
    ASSERT_GE(cut.size(), 3u);
    // The cut ends in the three-byte UTF-8 ellipsis, which the measure counts as one code point.
    EXPECT_EQ(cut.substr(cut.size() - 3), "\xE2\x80\xA6");
    std::string body = cut.substr(0, cut.size() - 3);
    EXPECT_EQ(body.size() % 2, 0u) << "cut inside a character";
    // Worked: 80 points allowed, less 1 for the ellipsis, leaves 79 é, or 158 bytes; an odd size
    // would mean a split é.
    EXPECT_EQ(body.size(), 79u * 2) << "the longest prefix that fits with the ellipsis";
    // Mixed widths: one-, two- and three-byte characters.
    std::string mixed;
    // Cycling a, é and € lets the cut fall after a character of any of the three byte widths.
    for (int i = 0; i < 200; ++i) mixed += i % 3 == 0 ? "a" : i % 3 == 1 ? "\xC3\xA9" : "\xE2\x82\xAC";
    const std::string cut2 = fit_status_text(mixed, fits_two_lines);
    EXPECT_TRUE(fits_two_lines(cut2));
    // The kept part, without the ellipsis, must be an exact byte prefix of the source.
    EXPECT_EQ(mixed.compare(0, cut2.size() - 3, cut2, 0, cut2.size() - 3), 0);
    // The source byte right after that prefix must start a character rather than continue one, so
    // the cut did not split a character.
    EXPECT_NE((static_cast<unsigned char>(mixed[cut2.size() - 3]) & 0xC0), 0x80u);
}

// The test's host job: reports a long status and waits to be released.
std::atomic<bool> g_release{false};
// g_calls counts the calls to fake_prepare; no test here reads it.
std::atomic<int> g_calls{0};
// A global, because fake_prepare has no other way to reach the status text; the progress test
// fills it before it starts a job.
std::string g_long_status;
// Reports g_long_status at 0.25 progress, then waits through up to 2000 sleeps of 5 ms until
// g_release is set. A path containing "fail" writes the error and returns 0; any other path is
// copied to output and 1 is returned.
int fake_prepare(const char* path, char* output, int output_size, char* error, int error_size,
                 LauncherProgressFn progress, void* context) {
    ++g_calls;
    progress(context, g_long_status.c_str(), 0.25f);
    for (int i = 0; i < 2000 && !g_release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (std::strstr(path, "fail")) {
        // snprintf stops at error_size, so a small buffer truncates the text instead of
        // overflowing.
        std::snprintf(error, size_t(error_size), "the image is not a disc");
        return 0;
    }
    std::snprintf(output, size_t(output_size), "%s", path);
    return 1;
}

class WizardHeadless : public ::testing::Test {
protected:
    void SetUp() override {
        // The theme must be a member that outlives the test, because vog_set_current_theme takes
        // its address.
        theme = start_headless_imgui(kThemePsx);
        vog_set_current_theme(&theme);
        // The folder is named by process id only, so it is shared by every test of this fixture in
        // one run; TearDown removes it after each test.
        dir = fs::temp_directory_path() / ("vog_wizard_" + std::to_string(getpid()));
        fs::create_directories(dir);
        // The selection files a confirmed disc writes go into the test's
        // folder, not beside the test program.
        vog_set_exe_dir(dir.c_str());
    }
    // The exe dir is cleared before the context and the folder go, so nothing is left pointing at
    // a deleted folder.
    void TearDown() override {
        vog_set_exe_dir(nullptr);
        ImGui::DestroyContext();
        fs::remove_all(dir);
    }
    // One backend pass: the progress modal in place of the frame while a job runs.
    void frames(LauncherModel* m, int n) {
        for (int i = 0; i < n; ++i) {
            ImGui::NewFrame();
            // job_running is read on each frame, so the modal replaces the frame on the first pass
            // after a job starts, and the frame returns on the first pass after the job ends.
            if (m->job_running)
                draw_setup_wizard_modal(m, theme);
            else
                draw_launcher_frame(m, theme, 1100);
            ImGui::Render();
        }
    }
    // ImGui keeps a popup's window once it has been created, so finding it by name alone would not
    // tell whether it is showing now.
    static bool shown(const char* popup) {
        ImGuiWindow* w = ImGui::FindWindowByName(popup);
        return w && w->Active;  // drawn in the last frame
    }
    // Writes a small file into the test folder and returns its full path, ready to pass to the
    // model or the job.
    std::string file(const char* name) {
        const fs::path p = dir / name;
        std::ofstream(p) << "disc image";
        return p.string();
    }
    LauncherTheme theme;
    fs::path dir;
};

TEST_F(WizardHeadless, OnlyForBuildHostsOrWhileAJobRuns) {
    LauncherDescriptor d{};
    d.console_name = "SONY PLAYSTATION";
    d.console_id = "psx";
    d.build_force_setup = 1;  // without build features this asks for nothing
    auto m = std::make_unique<LauncherModel>();
    vog_model_init(m.get(), nullptr, &d, nullptr);
    m->setup_required = true;
    frames(m.get(), 3);
    // Even with setup_required forced on by hand, the wizard stays hidden while build_features is
    // 0.
    EXPECT_FALSE(shown("First-run setup"));
    d.build_features = 1;
    vog_model_init(m.get(), nullptr, &d, nullptr);
    // Initialising the same model again with build_features set turns setup_required on by itself.
    EXPECT_TRUE(m->setup_required);
    frames(m.get(), 3);
    EXPECT_TRUE(shown("First-run setup"));
    EXPECT_FALSE(shown("Setup progress"));
}

TEST_F(WizardHeadless, ProgressModalFollowsTheJobToItsEnd) {
    for (int i = 0; i < 500; ++i) g_long_status += "Stage \xC3\xA9 ";
    // Each "Stage é " group is 9 bytes, so the first 255 bytes are 28 whole groups (252 bytes)
    // plus "Sta", and the expected prefix ends on ASCII.
    g_long_status.resize(500);
    for (const char* name : {"game.cue", "fail.cue"}) {
        // The wait flag is reset before each job, or the second job would return at once.
        g_release = false;
        LauncherDescriptor d{};
        d.title = "Test Game";
        d.console_name = "SONY PLAYSTATION";
        d.console_id = "psx";
        d.build_features = 1;
        d.job_disc_prepare = fake_prepare;
        d.generate_button_label = "Generate game";
        auto m = std::make_unique<LauncherModel>();
        vog_model_init(m.get(), nullptr, &d, nullptr);
        // The job runs on a worker; job_running is already true when the start returns.
        vog_job_start_disc_prepare(m.get(), file(name).c_str());
        ASSERT_TRUE(m->job_running);
        // Frames keep drawing while the test waits, up to 400 passes with 2 ms sleeps, until the
        // model shows the reported status; the model is expected to keep only its first 255 bytes.
        for (int i = 0; i < 400 && std::string(m->job_status) != g_long_status.substr(0, 255); ++i) {
            frames(m.get(), 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(std::string(m->job_status), g_long_status.substr(0, 255));
        EXPECT_FLOAT_EQ(m->job_progress, 0.25f);
        EXPECT_TRUE(shown("Setup progress"));
        EXPECT_FALSE(shown("First-run setup"));
        // Releasing lets fake_prepare return, which ends the job.
        g_release = true;
        // The loop ends as soon as job_running falls, or after 400 passes, whichever comes first.
        for (int i = 0; i < 400 && m->job_running; ++i) {
            frames(m.get(), 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(m->job_running);
        if (std::string(name) == "game.cue") {
            EXPECT_STREQ(m->job_status, "Disc ready.");
        } else {
            EXPECT_STREQ(m->job_message, "the image is not a disc");
        }
        // Three more frames draw the launcher frame again, and the progress modal must no longer
        // be active.
        frames(m.get(), 3);
        EXPECT_FALSE(shown("Setup progress"));
    }
    while (vog_job_worker_busy()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// Every screen of the wizard for every console profile: the toolchain
// screen (install and update), the main screen with and without BIOS, a
// disc set, the generate step and the BIOS actions, each with what it must
// show for the console's kind and what it must not.
TEST_F(WizardHeadless, EveryScreenOfEveryProfile) {
    // The expectations count two discs, so the entry with a null path is left out, and the entry
    // with an empty label is drawn as "Disc 2".
    static const LauncherDiscEntry discs[3] = {{1, "Disc 1", "/nonexistent/d1.cue"},
                                               {2, "", "/nonexistent/d2.cue"},
                                               {3, "Disc 3", nullptr}};
    const std::string selected = file("picked.BIN");
    ImGui::GetIO().DisplaySize = ImVec2(1100, 4000);  // no screen is cut by the window
    // drew is checked for every text a screen must show and every text it must not.
    auto expect = [](const std::string& text, const std::vector<std::string>& shows,
                     const std::vector<std::string>& hides) {
        for (const std::string& s : shows) EXPECT_TRUE(drew(text, s)) << "missing: " << s << "\n" << text;
        for (const std::string& s : hides) EXPECT_FALSE(drew(text, s)) << "shown: " << s << "\n" << text;
    };
    for (int p = 0; p < vog_profile_count(); ++p) {
        const LauncherConsoleProfile* profile = vog_profile_at(p);
        const int kind = wizard_console_kind(profile->console_name);
        // Variants: 0 is plain; 1 is a disc set; 2 has a selected file and disc prepare; 3 makes
        // preparing required; 4 offers a toolchain update; 5 is the first toolchain install, with
        // no title and prepare blocked. Odd variants use a BIOS.
        for (int variant = 0; variant < 6; ++variant) {
            SCOPED_TRACE(std::string(profile->id) + " variant " + std::to_string(variant));
            LauncherDescriptor d{};
            d.title = variant == 5 ? nullptr : "Game";
            d.console_name = profile->console_name;
            d.console_id = profile->id;
            d.build_features = 1;
            d.build_force_setup = 1;
            d.uses_bios = variant % 2;
            d.toolchain_check = variant >= 4;
            d.job_disc_prepare = variant == 2 || variant == 3 ? fake_prepare : nullptr;
            d.job_switch = variant == 3;  // preparing is required: the generate step is offered
            d.prepare_from_selection = variant == 3;
            d.disc_prepare_blocked = variant == 5;
            d.discs = variant == 1 ? discs : nullptr;
            d.disc_count = variant == 1 ? 3 : 0;
            auto m = std::make_unique<LauncherModel>();
            vog_model_init(m.get(), nullptr, &d, variant == 2 ? selected.c_str() : nullptr);
            m->setup_required = true;
            // As the expectations show, step 0 is the toolchain screen and step 1 the main screen.
            m->setup_step = variant >= 4 ? 0 : 1;
            m->toolchain_update_offered = variant == 4;
            m->toolchain_ready = variant == 4;
            // The status and the message are set by hand so both lines appear on every screen.
            vog_str_copy(m->job_status, sizeof m->job_status, "Status line");
            vog_str_copy(m->job_message, sizeof m->job_message, "Detail line");
            frames(m.get(), 2);
            EXPECT_TRUE(shown("First-run setup"));
            const std::string text = drawn_text();
            const std::vector<std::string> both = {"Status line", "Detail line", "Quit"};
            expect(text, both, {});

            if (variant >= 4) {
                // The toolchain screen: an update offered, or the first install.
                const bool update = variant == 4;
                expect(text,
                       {update ? "Toolchain update" : "Build tools",
                        update ? "Game found a newer portable cmake/clang pack."
                               : "this game builds game sources on your machine.",
                        "1. Portable toolchain", update ? "Download toolchain update" : "Download latest portable toolchain",
                        "Harrowgate/tessial-toolchains", "Toolchain zip", "Open tessial-toolchains releases",
                        "Browse zip", update ? "Update" : "Next"},
                       {update ? "Build tools" : "Toolchain update", "Setup required", "Continue to launcher"});
                // Only the update screen offers "Skip for now".
                EXPECT_EQ(drew(text, "Skip for now"), update);
                // Variant 5 ends after the first-install screen; variant 4 goes on to check the
                // main screen.
                if (!update) continue;
                m->setup_step = 1;  // "Back" and "Next" lead between the two screens
                frames(m.get(), 2);
                EXPECT_TRUE(shown("First-run setup"));
                // Here the main screen shows "Back", because it follows the toolchain screen;
                // variants 0 to 3 list "Back" among the hidden texts.
                expect(drawn_text(), {"Back", "Setup required", "1. ROM image", "Continue to launcher", "Quit"},
                       {"Toolchain update", "1. Portable toolchain"});
                continue;
            }
            std::vector<std::string> shows, hides = {"Back", "1. Portable toolchain"};
            const bool bios = d.uses_bios;
            // With a BIOS, the BIOS row takes number 1 and the ROM row becomes number 2.
            const char* const step = bios ? "2" : "1";
            if (bios) {
                // The BIOS heading depends on the kind: required for GBA, optional for
                // PlayStation, plain for the rest.
                shows.push_back(kind == 2 ? "1. GBA BIOS (required)"
                                : kind == 1 ? "1. PlayStation BIOS (optional)"
                                            : "1. BIOS");
                shows.push_back("Browse BIOS");
            } else {
                hides.push_back("Browse BIOS");
            }
            if (kind == 1 && bios) shows.push_back("Use Ope...");  // the caption is wider than its row: cut, marked
            // A selected file on a build host leads to the confirm screen, not to the setup
            // screen.
            if (variant == 2) {
                // A generated build: confirm the file.
                expect(text,
                       {"Confirm ROM", "This build is already ready. Confirm a playable ROM below",
                        "1. ROM image", "picked.BIN"},
                       {"Setup required", "Convert raw dump", "Prepare disc", "Continue to launcher"});
                // The track-image note appears only for the PlayStation kind, because the picked
                // file ends in .BIN.
                EXPECT_EQ(drew(text, "You picked a track image (.BIN)."), kind == 1);
                continue;
            }
            shows.push_back("Setup required");
            // The first matching rule wins: PlayStation with BIOS, GBA with BIOS, then SNES with
            // or without BIOS, then any other BIOS, then the plain line.
            shows.push_back(kind == 1 && bios   ? "Game needs a ROM to launch. You must legally own the dumps."
                            : kind == 2 && bios ? "Game needs a Game Boy Advance BIOS dump and a playable ROM"
                            : kind == 3         ? "Game needs a playable Super Nintendo ROM before you can launch."
                            : bios              ? "Game needs a BIOS image and a playable ROM before you can launch."
                                                : "Game needs a playable ROM before you can launch.");
            shows.push_back("Continue to launcher");
            if (variant == 1) {
                // A disc set: both discs with a default file, none located.
                for (const char* s : {"2. Disc images (2)", "0 of 2 located", "- all discs are required.", "Disc 1",
                                      "Disc 2", "d1.cue", "d2.cue", "Find other"})  // cut, as above
                    shows.push_back(s);
                // With a disc set, no ROM row is drawn at all.
                hides.push_back("ROM image");
            } else {
                shows.push_back(std::string(step) + ". ROM image");
                shows.push_back("(none selected)");
                shows.push_back("Browse ROM");
                // The ROM hint depends on the console kind.
                shows.push_back(kind == 1   ? "NOTE: quillmere games require a .cue + .bin dump"
                                : kind == 2 ? "Select your verified Game Boy Advance ROM (.gba)."
                                : kind == 3 ? "Select your Super Nintendo ROM (.sfc / .smc)."
                                            : "Select your game ROM file.");
            }
            if (variant == 3) {
                // The generate step prepares the selected file: with none,
                // its button is disabled and says why.
                const char* button = kind == 1 ? "Prepare disc" : "Convert raw dump";
                // The generate step is numbered 3 and is named for the kind: a disc for
                // PlayStation, a raw dump for every other kind.
                shows.push_back(kind == 1 ? "3. Generate from disc" : "3. Convert raw dump (optional)");
                shows.push_back(button);
                expect(text, shows, hides);
                ImVec2 at;
                ASSERT_TRUE(drawn_text_at(button, &at));
                // Resting the mouse on the disabled button shows the reason within two frames.
                drawn_text_mouse(at, -1);
                frames(m.get(), 2);
                EXPECT_TRUE(drew(drawn_text(), "Select a verified ROM first")) << drawn_text();
                // The mouse is moved off the window so the next variant starts with no hover.
                drawn_text_mouse(ImVec2(-100, -100), -1);
                continue;
            }
            hides.push_back("Convert raw dump");
            hides.push_back("Generate from disc");
            expect(text, shows, hides);
            // The confirm button is disabled without a file, and says why.
            ImVec2 at;
            // The confirm button is checked the same way: hovering it shows why it is disabled.
            ASSERT_TRUE(drawn_text_at("Continue to launcher", &at));
            drawn_text_mouse(at, -1);
            frames(m.get(), 2);
            EXPECT_TRUE(drew(drawn_text(), "Select a ROM first")) << drawn_text();
            drawn_text_mouse(ImVec2(-100, -100), -1);
        }
    }
}

}  // namespace
