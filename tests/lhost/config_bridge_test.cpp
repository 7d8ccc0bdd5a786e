// The settings bridge on a temporary config.ini: which consoles it serves, the
// value forms it reads, and the single-line edits it writes back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "launcher/model/launcher_descriptor.h"
#include "launcher/model/launcher_settings.h"
#include "launcher/shell/launcher_config_bridge.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own folder named by process id and test name, so tests and parallel runs
// never share a config.ini; the descriptor starts as a Super Nintendo host whose settings path
// points at that file.
class ConfigBridge : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("vog_bridge_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        path = (dir / "config.ini").string();
        d.console_name = "SUPER NINTENDO";
        // The descriptor keeps only the pointer from path.c_str(); path lives as long as the
        // fixture and must not be reassigned while d is in use.
        d.settings_path = path.c_str();
    }
    void TearDown() override { fs::remove_all(dir); }
    // The whole file is replaced in binary mode, so the byte-for-byte comparisons against read()
    // see exactly "\n" line endings.
    void write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string read() {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path dir;
    std::string path;
    LauncherDescriptor d{};
};

// Volume starts at 80 as a marker: reading 40 proves the file was read. Only the name "SUPER
// NINTENDO", in any letter case, acts; a longer name, an empty one or null leaves both read and
// write untouched.
TEST_F(ConfigBridge, ActsOnlyForTheSuperNintendo) {
    write("[Sound]\nVolume = 40\n");
    struct Case {
        const char* name;
        bool acts;
    } cases[] = {{"SUPER NINTENDO", true},   {"super nintendo", true}, {"SUPER NINTENDO ENTERTAINMENT SYSTEM", false},
                 {"NINTENDO ENTERTAINMENT SYSTEM", false}, {"", false}, {nullptr, false}};
    for (const Case& c : cases) {
        d.console_name = c.name;
        LauncherSettings s{};
        s.volume = 80;
        vog_config_bridge_read(&s, &d);
        EXPECT_EQ(s.volume, c.acts ? 40 : 80) << (c.name ? c.name : "(null)");
        LauncherSettings changed = s;
        changed.volume = 55;
        vog_config_bridge_write(&changed, &s, &d);
        EXPECT_EQ(read().find("55") != std::string::npos, c.acts);
        // The file is restored after each case so that a "55" written by an acting case cannot
        // satisfy the next case's check.
        write("[Sound]\nVolume = 40\n");
    }
    // Null settings or a null descriptor only have to return without crashing; no expectation
    // follows these calls.
    vog_config_bridge_read(nullptr, &d);
    LauncherSettings s{};
    vog_config_bridge_read(&s, nullptr);
    vog_config_bridge_write(&s, nullptr, &d);
}

TEST_F(ConfigBridge, ReadsEveryFormAndIgnoresWhatDoesNotFit) {
    // Every host switch is on, so each optional row (shaders, VSync, renderer, MSU-1, run-ahead,
    // rewind, frame blending, aspect) is read.
    d.offers_shaders = d.offers_vsync = d.offers_renderer_choice = d.msu1_supported = 1;
    d.offers_run_ahead = d.offers_rewind = d.offers_frame_blending = 1;
    d.aspect_caps = 1;
    // A line of over 2100 characters; the expected volume of 70 shows it is dropped whole rather
    // than cut and parsed.
    const std::string long_line = "Volume = " + std::string(2100, '9');
    write("# a comment\n"
          "[ Graphics ]\n"
          "WindowScale = 7\n"
          "fullscreen=2\n"
          "IgnoreAspectRatio = TRUE\n"
          "LinearFiltering = false\n"
          "OutputMethod = sdl-software\n"
          "Shader = /shaders/crt.glslp ; with a comment\n"
          "DisplayAspect = SquarePixels\n"
          "FrameBlend = 1\n"
          "VSync = Adaptive\n"
          "Renderer = vulkan\n"
          "[Sound]\n"
          "EnableAudio = 0\n"
          "AudioFreq = 44100\n"
          "Volume = 70 ; loud enough\n" +
          long_line +
          "\n"
          "Msu1Enabled = true\n"
          "Msu1Dir = /music\n"
          "[General]\n"
          "SkipLauncher = 1\n"
          "RunAhead = 3\n"
          "[Rewind]\n"
          "Enabled = true\n"
          "Depth = 600\n"
          "Interval = 60\n"
          "[Controller]\n"
          "SourceP1 = 2\n"
          "SourceP2 = 1\n"
          "GuidP1 = 030000005e040000\n"
          "GuidP2 = 03000000de280000\n"
          "[GamepadMap]\n"
          "Deadzone = 25\n"
          "DeadzoneP2 = 30\n"
          "Volume = 5\n");  // a known key in the wrong section
    LauncherSettings s{};
    vog_config_bridge_read(&s, &d);
    EXPECT_EQ(s.window_scale, 7);
    EXPECT_EQ(s.fullscreen_mode, 2);
    EXPECT_EQ(s.ignore_aspect_ratio, 1);
    EXPECT_EQ(s.linear_filter, 0);
    // Names map to numbers case-insensitively: "sdl-software" gives video mode 1, "Adaptive" gives
    // VSync 3, "TRUE" and "false" give 1 and 0.
    EXPECT_EQ(s.video_mode, 1);
    // A text value keeps everything after '=', the "; with a comment" included, while the number
    // in "70 ; loud enough" still reads as 70.
    EXPECT_STREQ(s.shader_path, "/shaders/crt.glslp ; with a comment");
    EXPECT_EQ(s.aspect, 1);
    EXPECT_EQ(s.frame_blending, 1);
    EXPECT_EQ(s.vsync_mode, 3);
    EXPECT_STREQ(s.renderer_id, "vulkan");
    EXPECT_EQ(s.audio_enabled, 0);
    EXPECT_EQ(s.sample_rate, 44100);
    EXPECT_EQ(s.volume, 70) << "the over-long line is skipped whole";
    EXPECT_EQ(s.msu1_enabled, 1);
    EXPECT_STREQ(s.msu1_dir, "/music");
    EXPECT_EQ(s.skip_launcher, 1);
    EXPECT_EQ(s.run_ahead, 3);
    EXPECT_EQ(s.rewind_enabled, 1);
    EXPECT_EQ(s.rewind_buffer, 600);
    EXPECT_EQ(s.rewind_interval, 60);
    EXPECT_EQ(s.input_source[0], 2);
    EXPECT_EQ(s.input_source[1], 1);
    EXPECT_STREQ(s.pad_guid[0], "030000005e040000");
    EXPECT_STREQ(s.pad_guid[1], "03000000de280000");
    EXPECT_EQ(s.stick_deadzone[0], 25);
    // The stray "Volume = 5" under [GamepadMap] left volume at 70: keys count only in their own
    // section.
    EXPECT_EQ(s.stick_deadzone[1], 30);

    // Values outside their forms or ranges, and rows whose host switch is off.
    write("[Graphics]\nWindowScale = 9\nVSync = yes\nFullscreen = 1x\nShader = /x.glslp\nDisplayAspect = 1:1\n"
          "OutputMethod = Vulkan\n[Sound]\nAudioFreq = 4000\nVolume =\n[Rewind]\nDepth = 5\n");
    // With every host switch off and values out of form or range (scale 9, "1x", 4000 Hz, an empty
    // volume, depth 5), each field keeps what the first read gave it.
    LauncherDescriptor bare{};
    bare.console_name = "SUPER NINTENDO";
    bare.settings_path = path.c_str();
    LauncherSettings before = s;
    vog_config_bridge_read(&s, &bare);
    EXPECT_EQ(s.window_scale, 7);
    EXPECT_EQ(s.vsync_mode, 3);
    EXPECT_EQ(s.fullscreen_mode, 2);
    EXPECT_STREQ(s.shader_path, before.shader_path);
    EXPECT_EQ(s.aspect, 1);
    EXPECT_EQ(s.video_mode, 1);
    EXPECT_EQ(s.sample_rate, 44100);
    EXPECT_EQ(s.volume, 70);
    EXPECT_EQ(s.rewind_buffer, 600);
}

// Only changed keys are rewritten, on their own lines; comments, unknown keys and other sections
// stay. A key with no line of its own is appended under a new section at the end, as
// EnableGamepad1 under [GamepadMap] shows.
TEST_F(ConfigBridge, WritesChangedKeysInPlaceAndRoundTrips) {
    d.offers_vsync = d.offers_shaders = 1;
    write("; the game's own settings\n"
          "[Graphics]\n"
          "WindowScale = 3\n"
          "# Fullscreen = 0\n"
          "VSync = 1\n"
          "Shader = \n"
          "CustomKey = keep me\n"
          "\n"
          "[Controller]\n"
          "SourceP1 = 0\n"
          "\n"
          "[Other]\n"
          "Anything = at all\n");
    LauncherSettings snapshot{};
    vog_config_bridge_read(&snapshot, &d);
    LauncherSettings live = snapshot;
    live.window_scale = 5;
    // The model's VSync 2 is written as "VSync = 0" and reads back as 2, so the file's form
    // differs from the model's value.
    live.vsync_mode = 2;
    live.input_source[0] = 2;
    live.volume = 150;                                       // out of range: not written
    std::snprintf(live.renderer_id, sizeof live.renderer_id, "gl");  // renderer choice not offered
    std::snprintf(live.pad_guid[1], sizeof live.pad_guid[1], "bad\nline");  // a line break is never written
    std::snprintf(live.shader_path, sizeof live.shader_path, "/s/crt.glslp");
    vog_config_bridge_write(&live, &snapshot, &d);
    const std::string text = read();
    EXPECT_EQ(text,
              "; the game's own settings\n"
              "[Graphics]\n"
              "WindowScale = 5\n"
              "# Fullscreen = 0\n"
              "VSync = 0\n"
              "Shader = /s/crt.glslp\n"
              "CustomKey = keep me\n"
              "\n"
              "[Controller]\n"
              "SourceP1 = 2\n"
              "\n"
              "[Other]\n"
              "Anything = at all\n"
              "\n"
              "[GamepadMap]\n"
              "EnableGamepad1 = true\n");
    // After the write no "config.ini.tmp" is left beside the file.
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    LauncherSettings again{};
    vog_config_bridge_read(&again, &d);
    EXPECT_EQ(again.window_scale, 5);
    EXPECT_EQ(again.vsync_mode, 2);
    EXPECT_EQ(again.input_source[0], 2);
    EXPECT_STREQ(again.shader_path, "/s/crt.glslp");
    // Nothing changed: nothing written; adaptive VSync is written by name.
    vog_config_bridge_write(&again, &again, &d);
    EXPECT_EQ(read(), text);
    LauncherSettings adaptive = again;
    adaptive.vsync_mode = 3;
    // Input source 1 writes "EnableGamepad1 = false", where source 2 wrote true.
    adaptive.input_source[0] = 1;
    vog_config_bridge_write(&adaptive, &again, &d);
    EXPECT_NE(read().find("VSync = adaptive\n"), std::string::npos);
    EXPECT_NE(read().find("EnableGamepad1 = false\n"), std::string::npos);
    // Without a settings path the file is config.ini in the current folder.
    LauncherDescriptor here{};
    here.console_name = "SUPER NINTENDO";
    const fs::path cwd = fs::current_path();
    // The working folder is restored right after the read, before any expectation, so a failing
    // check cannot leave the process inside the folder TearDown deletes.
    fs::current_path(dir);
    LauncherSettings s{};
    vog_config_bridge_read(&s, &here);
    fs::current_path(cwd);
    EXPECT_EQ(s.window_scale, 5);
}

}  // namespace
