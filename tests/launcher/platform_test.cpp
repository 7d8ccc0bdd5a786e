// Window sizing rules of the launcher's platform layer (no window needed).
#include <gtest/gtest.h>

#include <cstdlib>

#include "launcher/shell/launcher.h"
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
// the fit of the first window: a huge request never reaches the GL driver.
TEST(LauncherPlatform, RequestedSizeIsClampedAndFitted) {
    struct {
        const char* usable;
        int req_w, req_h, w, h;
    } cases[] = {
        {"1920x1080", 99999, 99999, 1016, 1016},  // 16384 square, fitted to the room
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

TEST(LauncherPlatform, ForcedSwitchesParse) {
    float v = 0;
    struct {
        const char* value;
        bool accepted;
        float scale;
    } scales[] = {{"5", false, 0}, {"1", false, 0}, {"1.5", true, 1.5f}, {"4", true, 4.0f}, {"", false, 0}};
    for (auto& c : scales) {
        setenv("LNG_FORCE_SCALE", c.value, 1);
        EXPECT_EQ(vog_platform_forced_scale(&v), c.accepted) << c.value;
        if (c.accepted) {
            EXPECT_FLOAT_EQ(v, c.scale);
        }
    }
    unsetenv("LNG_FORCE_SCALE");
    int w = 0, h = 0;
    setenv("LNG_FORCE_USABLE_BOUNDS", "1000x700", 1);
    EXPECT_TRUE(vog_platform_forced_usable_bounds(&w, &h));
    EXPECT_EQ(w, 1000);
    EXPECT_EQ(h, 700);
    setenv("LNG_FORCE_USABLE_BOUNDS", "0x700", 1);
    EXPECT_FALSE(vog_platform_forced_usable_bounds(&w, &h));
    unsetenv("LNG_FORCE_USABLE_BOUNDS");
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
