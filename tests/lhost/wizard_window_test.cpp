// The setup wizard in a real launcher window (private Xvfb, software GL):
// the generate step starts the host's job, the progress modal replaces the
// wizard until it ends, and Quit ends the launcher from the toolchain screen;
// the solar section's postal code saved with Enter.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/launcher/window_support.h"

namespace fs = std::filesystem;

namespace {

class WizardWindow : public PrivateXTest {
protected:
    void SetUp() override {
        VOG_SKIP_WITHOUT_TEST_HOST();
        start_private_x("vog_wizard_window_");
    }
    // The script's waits count frames, which a loaded machine draws slowly
    // (some 230 frames of software GL took over a minute at load 40): the
    // limit only bounds a launcher that hangs.
    HostRun run(const std::string& script, const std::vector<std::string>& args) {
        return run_host(dir, xvfb.env({"LNG_SCRIPT=" + script}), args, 600);
    }
};

TEST_F(WizardWindow, GenerateRunsTheJobUnderTheProgressModal) {
    std::ofstream(dir / "game.cue") << std::string(4000, 'x');
    const std::string a = (dir / "a.png").string(), b = (dir / "b.png").string(), c = (dir / "c.png").string();
    // "Prepare disc…" sits at (373, 776) on the psx main screen at the default size.
    HostRun r = run("wait:8;shot:" + a + ";click:373,776;wait:20;shot:" + b + ";wait:200;shot:" + c,
                    {"--console", "SONY PLAYSTATION", "--console-id", "psx", "--build", "--uses-bios", "--prepare-job",
                     "--rom", (dir / "game.cue").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("action=1 "), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("Assertion"), std::string::npos) << r.err;
    for (const std::string& shot : {a, b, c}) EXPECT_TRUE(fs::exists(shot)) << shot << "\n" << r.err;
    // The progress modal replaced the wizard: far less of the picture is lit.
    EXPECT_LT(fs::file_size(b), fs::file_size(a) / 2);
}

TEST_F(WizardWindow, QuitEndsTheLauncherFromTheToolchainScreen) {
    const std::string before = (dir / "before.png").string(), after = (dir / "after.png").string();
    // "Quit" sits at (459, 678) on the toolchain screen; nothing runs after it.
    HostRun r = run("wait:8;shot:" + before + ";click:459,678;wait:30;shot:" + after,
                    {"--console", "SONY PLAYSTATION", "--console-id", "psx", "--build", "--toolchain"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("action=1 "), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(before));
    EXPECT_FALSE(fs::exists(after)) << "the launcher went on after Quit";
}

TEST_F(WizardWindow, EnterSavesThePostalCodeTrimmed) {
    // On the gba settings page: "Edit" at (998, 516), then the field at (700, 516).
    HostRun r = run("view:settings;wait:6;click:998,516;wait:4;click:700,516;wait:3;text: 12345 ;wait:2;key:Return;wait:4",
                    {"--console", "GAME BOY ADVANCE", "--console-id", "gba", "--solar"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("solar=[12345]\n"), std::string::npos) << r.out;
}

}  // namespace
