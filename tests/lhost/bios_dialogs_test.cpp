// The two BIOS dialogs ("Switch BIOS?" and "BIOS not ready to Play") of a host
// that cannot prepare a BIOS itself, drawn headless: Generate & rebuild is
// enabled only with an accepted disc and a project to build in, the disabled
// button says why, a click on it changes nothing, and the enabled one runs the
// dialog's own preparation on the selected disc.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "launcher/model/bios_check.h"
#include "launcher/model/game_identify.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/toolkit/launcher_theme.h"
#include "support/drawn_text.h"
#include "tests/lhost/launcher_frames.h"
#include "tests/support/headless_imgui.h"

namespace fs = std::filesystem;

namespace {

// The caption without its ellipsis, which the headless fonts may not hold; the
// button is the last place it is drawn.
const char* const kGenerate = "Generate & rebuild";
const char* const kNoProject =
    "Generate is unavailable (project/SDK not found).\n"
    "Launch from Tallow Launcher, or run the game from its source tree (src/current).";
const char* const kSelectDisc = "Select a disc image first";
const char* const kUnavailable = "Generate is unavailable.";

// A BIOS whose name holds "retail" must be built in first; any other is usable.
int retail_check(void*, const char* bios, const char*, LauncherBiosCheck* out) {
    const bool retail = bios && std::strstr(bios, "retail");
    out->ok = !retail;
    out->needs_prepare = retail;
    return 1;
}

// The disc the host's disc prepare was started on.
std::string g_prepared;
int recording_prepare(const char* path, char* output, int output_size, char*, int, LauncherProgressFn, void*) {
    g_prepared = path;
    std::snprintf(output, size_t(output_size), "%s", path);
    return 1;
}
int recording_plain_prepare(const char* path, char* output, int output_size, char* error, int error_size) {
    return recording_prepare(path, output, output_size, error, error_size, nullptr, nullptr);
}

// How the host and the selection stand when a dialog opens.
enum Project { kNone, kPrepare, kPlainPrepare };  // the host's disc-prepare callback, if any

struct State {
    const char* what;
    Project project;
    const char* game;   // file name in the test's folder; empty: none selected
    bool missing_disc;  // a two-disc set whose second disc is not there
    const char* why;    // the disabled button's tooltip; null: enabled
};

const State kStates[] = {
    {"no project, accepted disc", kNone, "game.cue", false, kNoProject},
    {"no project, no disc", kNone, "", false, kNoProject},
    {"no project, disc not accepted", kNone, "game.nes", false, kNoProject},
    {"no disc", kPrepare, "", false, kSelectDisc},
    {"file that is not a disc image", kPrepare, "game.nes", false, kSelectDisc},
    {"accepted disc, a disc of the set missing", kPrepare, "game.cue", true, kUnavailable},
    {"accepted disc and a project", kPrepare, "game.cue", false, nullptr},
    {"accepted disc and a project whose prepare reports no progress", kPlainPrepare, "game.cue", false, nullptr},
};

class BiosDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vog_bios_dialogs_" + std::to_string(getpid()));
        fs::create_directories(dir);
        vog_set_exe_dir(dir.c_str());
        for (const char* name : {"game.cue", "game.nes", "good.rom", "retail.rom"})
            std::ofstream(dir / name, std::ios::binary) << std::string(4096, '\x5a');
        frames.theme = start_headless_imgui(kThemePsx);
        vog_set_current_theme(&frames.theme);
    }
    void TearDown() override {
        if (model) Frames::finish_job(model.get());
        model.reset();
        ImGui::DestroyContext();
        vog_set_exe_dir(nullptr);
        fs::remove_all(dir);
    }
    std::string path(const char* name) const { return (dir / name).string(); }

    // A model in the given state with one of the dialogs open: "Switch BIOS?"
    // after picking a retail BIOS over a usable one, "BIOS not ready to Play"
    // with the retail BIOS already chosen.
    LauncherModel* open(const State& s, bool switching) {
        if (model) Frames::finish_job(model.get());
        const LauncherConsoleProfile* p = vog_profile_find("psx");
        d = LauncherDescriptor{};
        d.title = "Game";
        d.console_name = p->console_name;
        d.console_id = p->id;
        d.uses_bios = 1;
        d.build_features = 1;
        d.bios_check = retail_check;
        d.job_disc_prepare = s.project == kPrepare ? recording_prepare : nullptr;
        d.job_disc_prepare_plain = s.project == kPlainPrepare ? recording_plain_prepare : nullptr;
        disc_paths[0] = path("game.cue");
        disc_paths[1] = path("disc2.cue");
        discs[0] = {1, "", disc_paths[0].c_str()};
        discs[1] = {2, "", disc_paths[1].c_str()};
        if (s.missing_disc) {
            d.discs = discs;
            d.disc_count = 2;
        }
        LauncherSettings settings{};
        vog_str_copy(settings.bios_path, sizeof settings.bios_path, path(switching ? "good.rom" : "retail.rom").c_str());
        model = std::make_unique<LauncherModel>();
        vog_model_init(model.get(), &settings, &d, path("game.cue").c_str());
        if (ImGui::GetCurrentContext()->OpenPopupStack.Size > 0) ImGui::ClosePopupToLevel(0, false);
        LauncherModel* m = model.get();
        EXPECT_FALSE(m->setup_required) << "the setup wizard would cover the dialog";
        vog_file_identify(m, *s.game ? path(s.game).c_str() : "");
        if (switching) {
            vog_bios_select(m, path("retail.rom").c_str());
            EXPECT_TRUE(m->retail_notice_open);
        } else {
            vog_bios_open_prompt(m);
        }
        g_prepared.clear();
        frames.draw(m, LAUNCHER_VIEW_DASHBOARD);
        return m;
    }

    fs::path dir;
    Frames frames;
    LauncherDescriptor d{};
    LauncherDiscEntry discs[2];
    std::string disc_paths[2];
    std::unique_ptr<LauncherModel> model;
};

// Each state in each dialog: the tooltip, exactly one of the three texts, and
// what a click does.
TEST_F(BiosDialogs, GenerateIsEnabledOnlyWithAnAcceptedDiscAndAProject) {
    const std::string others[] = {kNoProject, kSelectDisc, kUnavailable, "Generate is unavailable (project/SDK not found)"};
    for (bool switching : {true, false}) {
        for (const State& s : kStates) {
            SCOPED_TRACE(std::string(switching ? "Switch BIOS?: " : "BIOS not ready to Play: ") + s.what);
            LauncherModel* m = open(s, switching);
            const std::string shown = drawn_text();
            ASSERT_TRUE(drew(shown, switching ? "Switch BIOS?" : "BIOS not ready to Play")) << shown;
            ASSERT_TRUE(drew(shown, kGenerate)) << shown;
            const std::string hovered = frames.hover(m, LAUNCHER_VIEW_DASHBOARD, kGenerate);
            if (s.why) {
                EXPECT_TRUE(drew(hovered, s.why)) << hovered;
                // The tooltip's lines, and none of the other texts.
                for (const std::string& other : others)
                    if (other != s.why && !drew(s.why, other)) {
                        EXPECT_FALSE(drew(hovered, other)) << other;
                    }
            } else {
                for (const std::string& other : others) EXPECT_FALSE(drew(hovered, other)) << other;
            }

            const std::string bios_before = m->settings.bios_path;
            ASSERT_TRUE(frames.click(m, LAUNCHER_VIEW_DASHBOARD, kGenerate));
            if (s.why) {
                EXPECT_FALSE(m->job_running) << "a disabled Generate started a job";
                Frames::finish_job(m);
                EXPECT_EQ(g_prepared, "") << "a disabled Generate ran the disc prepare";
                EXPECT_EQ(m->settings.bios_path, bios_before);
                EXPECT_TRUE(switching ? m->retail_notice_open : m->bios_prompt_open) << "the dialog closed";
                if (switching) {
                    EXPECT_EQ(std::string(m->pending_bios_path), path("retail.rom"));
                }
                continue;
            }
            // The job may already have ended within the click's frames: what
            // it ran is the proof that it started.
            Frames::finish_job(m);
            EXPECT_EQ(g_prepared, path("game.cue")) << "Generate did not run the disc prepare on the selected disc";
            // Switching makes the pending BIOS the one to build; the prompt
            // keeps the chosen one.
            EXPECT_EQ(std::string(m->settings.bios_path), path("retail.rom"));
            EXPECT_EQ(m->undo_bios_available, switching) << "only the switch keeps the BIOS to go back to";
            // The dialog was answered: it does not come back once the job ends.
            EXPECT_FALSE(m->bios_prompt_open);
            EXPECT_FALSE(m->retail_notice_open);
            frames.draw(m, LAUNCHER_VIEW_DASHBOARD);
            EXPECT_FALSE(drew(drawn_text(), switching ? "Switch BIOS?" : "BIOS not ready to Play")) << drawn_text();
        }
    }
}

}  // namespace
