// Window sizing rules of the launcher's platform layer (no window needed).
#include <gtest/gtest.h>

#include <cstdlib>

#include "launcher/shell/launcher.h"
#include "launcher/shell/launcher_backend.h"
#include "launcher/toolkit/launcher_platform.h"

namespace {

TEST(LauncherPlatform, InitialSizeFitsUsableArea) {
    struct {
        int req_w, req_h, usable_w, usable_h, w, h;
    } cases[] = {
        {1100, 880, 1000, 700, 820, 636},   // width raised to 820 because the room allows it
        {1100, 880, 700, 500, 545, 436},    // neither minimum applies
        {1100, 880, 1920, 1080, 1100, 880}, // already fits
        {1100, 880, 60, 1080, 1100, 880},   // no room at all: requested size
        {1100, 880, 1164, 944, 1100, 880},  // exactly fits the room
    };
    for (auto& c : cases) {
        int w = 0, h = 0;
        vog_platform_fit_initial(c.req_w, c.req_h, c.usable_w, c.usable_h, &w, &h);
        EXPECT_EQ(w, c.w) << c.usable_w << "x" << c.usable_h;
        EXPECT_EQ(h, c.h) << c.usable_w << "x" << c.usable_h;
    }
}

// The debug script's "size:" gets the bounds launcher-window.ini has, then
// each side that does not fit the room is cut to it, the other kept: a huge
// request never reaches the GL driver, and a side that fits never grows.
TEST(LauncherPlatform, RequestedSizeIsClampedAndFitted) {
    struct {
        const char* usable;
        int req_w, req_h, w, h;
    } cases[] = {
        {"1920x1080", 99999, 99999, 1856, 1016},  // 16384 square, cut to the room
        {"1280x1024", 2000, 300, 1216, 300},       // only the width is cut
        {"1280x1024", 300, 2000, 300, 960},        // only the height
        {"1280x1024", 1000, 900, 1000, 900},       // fits: kept, no 820 x 600 floor
        {"100x100", 5000, 150, 200, 200},          // no room: the smallest launcher window
        {"1920x1080", 700, 880, 700, 880},         // fits: kept
        {"1920x1080", 50, 1, 200, 200},            // below the smallest launcher window
        {"", 99999, 300, 16384, 300},              // no usable area known: the range alone
    };
    for (auto& c : cases) {
        if (*c.usable) setenv("LNG_FORCE_USABLE_BOUNDS", c.usable, 1);
        else unsetenv("LNG_FORCE_USABLE_BOUNDS");
        int w = c.req_w, h = c.req_h;
        vog_platform_fit_request(nullptr, &w, &h);
        EXPECT_EQ(w, c.w) << c.req_w << "x" << c.req_h << " in " << c.usable;
        EXPECT_EQ(h, c.h) << c.req_w << "x" << c.req_h << " in " << c.usable;
    }
    unsetenv("LNG_FORCE_USABLE_BOUNDS");
}

TEST(LauncherPlatform, DesktopScaleFromDpi) {
    EXPECT_FLOAT_EQ(vog_desktop_scale_from_dpi(144), 1.5f);
    EXPECT_FLOAT_EQ(vog_desktop_scale_from_dpi(72), 1.0f);
    EXPECT_FLOAT_EQ(vog_desktop_scale_from_dpi(480), 4.0f);
    EXPECT_FLOAT_EQ(vog_desktop_scale_from_dpi(96), 1.0f);
}

// The forced scale is a decimal number above 1 and at most 4, the forced
// usable area two whole numbers above 0; any other value, an empty one too
// (set, and no number), is ignored (the
// desktop's own is used) and said once, however often it is read, never read
// as its leading digits.
TEST(LauncherPlatform, ForcedSwitchesParse) {
    struct {
        const char* value;
        bool accepted;
        float scale;
        const char* said;
    } scales[] = {
        {"1.5", true, 1.5f, ""},
        {"4", true, 4.0f, ""},
        {"2.", true, 2.0f, ""},
        {"", false, 0, "[launcher] LNG_FORCE_SCALE: \"\" is not a decimal number; ignored\n"},
        {"5", false, 0, "[launcher] LNG_FORCE_SCALE: 5 is out of range (above 1, at most 4); ignored\n"},
        {"1", false, 0, "[launcher] LNG_FORCE_SCALE: 1 is out of range (above 1, at most 4); ignored\n"},
        {"1.5x", false, 0, "[launcher] LNG_FORCE_SCALE: \"1.5x\" is not a decimal number; ignored\n"},
        {"2e0", true, 2.0f, ""},
        {"+1.5", true, 1.5f, ""},
        {"nan", false, 0, "[launcher] LNG_FORCE_SCALE: \"nan\" is not a decimal number; ignored\n"},
        {" 2", false, 0, "[launcher] LNG_FORCE_SCALE: \" 2\" is not a decimal number; ignored\n"},
    };
    for (auto& c : scales) {
        setenv("LNG_FORCE_SCALE", c.value, 1);
        float v = 0;
        testing::internal::CaptureStderr();
        for (int read = 0; read < 3; ++read) EXPECT_EQ(vog_platform_forced_scale(&v), c.accepted) << c.value;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said) << c.value;
        if (c.accepted) {
            EXPECT_FLOAT_EQ(v, c.scale);
        }
    }
    unsetenv("LNG_FORCE_SCALE");
    struct {
        const char* value;
        bool accepted;
        int w, h;
    } bounds[] = {
        {"1000x700", true, 1000, 700},
        {"", false, 0, 0},
        {"0x700", false, 0, 0},
        {"800x600junk", false, 0, 0},
        {"800x", false, 0, 0},
        {"-800x600", false, 0, 0},
        {"800X600", false, 0, 0},
    };
    for (auto& c : bounds) {
        setenv("LNG_FORCE_USABLE_BOUNDS", c.value, 1);
        int w = 0, h = 0;
        testing::internal::CaptureStderr();
        for (int read = 0; read < 3; ++read)
            EXPECT_EQ(vog_platform_forced_usable_bounds(&w, &h), c.accepted) << c.value;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(w, c.w) << c.value;
        EXPECT_EQ(h, c.h) << c.value;
        EXPECT_EQ(said, c.accepted ? std::string()
                                   : "[launcher] LNG_FORCE_USABLE_BOUNDS: \"" + std::string(c.value) +
                                         "\" is not WIDTHxHEIGHT (whole numbers above 0); ignored, the display's "
                                         "usable area is used\n")
            << c.value;
    }
    unsetenv("LNG_FORCE_USABLE_BOUNDS");
}

// The smoke-frame limit is a whole number: 0 or less (or unset, or empty)
// sets none. Text that would be read as its leading digits or as 0 ends the
// launcher before its window, naming the variable and the value.
TEST(LauncherPlatform, SmokeFramesAreAWholeNumberOrRefused) {
    struct {
        const char* value;  // nullptr: unset
        bool accepted;
        int limit;
        const char* said;
    } cases[] = {
        {nullptr, true, 0, ""},
        {"", true, 0, ""},
        {"3", true, 3, ""},
        {"+3", true, 3, ""},
        {"0", true, 0, ""},
        {"-1", true, -1, ""},  // below 1: no limit
        {"3x", false, 0,
         "[launcher] LNG_SMOKE_FRAMES: \"3x\" is not a whole decimal number (-2147483648..2147483647)\n"},
        {"abc", false, 0,
         "[launcher] LNG_SMOKE_FRAMES: \"abc\" is not a whole decimal number (-2147483648..2147483647)\n"},
        {" 3", false, 0,
         "[launcher] LNG_SMOKE_FRAMES: \" 3\" is not a whole decimal number (-2147483648..2147483647)\n"},
        {"4294967299", false, 0,
         "[launcher] LNG_SMOKE_FRAMES: 4294967299 is out of range (-2147483648..2147483647)\n"},
    };
    for (auto& c : cases) {
        if (c.value)
            setenv("LNG_SMOKE_FRAMES", c.value, 1);
        else
            unsetenv("LNG_SMOKE_FRAMES");
        int limit = 77;
        testing::internal::CaptureStderr();
        EXPECT_EQ(vog_smoke_frames(&limit), c.accepted) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said) << (c.value ? c.value : "(unset)");
        if (c.accepted) {
            EXPECT_EQ(limit, c.limit) << (c.value ? c.value : "(unset)");
        }
    }
    unsetenv("LNG_SMOKE_FRAMES");
}

TEST(LauncherPlatform, CloseOnUnopenedStateIsHarmless) {
    LauncherWindow w{};
    vog_platform_set_host_sdl(1);
    vog_platform_close(&w);
    vog_platform_close(&w);
    vog_update_scale(&w);
    vog_update_scale(nullptr);
    vog_platform_set_icon(&w, "missing.png");
    EXPECT_EQ(w.window, nullptr);
}

}  // namespace
