// The launcher's gamepad cache against SDL's virtual joystick: listing, opening,
// the idle test and the held buttons, and closing an unplugged pad.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "launcher/input/launcher_bindings.h"

// Drives the launcher's gamepad cache against an SDL virtual controller in a fixed order. It
// enumerates before and after attaching, reads the shared connected list, and checks idleness and
// held buttons from injected axis and button states. It then detaches and checks that the cache
// drops the pad. Each SDL_GameControllerUpdate call is what makes the injected states visible to
// the queries after it. The count taken before attaching is the baseline, so real pads already
// present only shift the index of the new one.
TEST(PadCache, VirtualControllerListedHeldAndUnplugged) {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_GAMECONTROLLER) != 0) GTEST_SKIP() << SDL_GetError();
    LauncherPadInfo pads[8];
    // Asked with no array to fill, enumeration reports zero.
    EXPECT_EQ(vog_pad_enumerate(nullptr, 8, false), 0);
    const int base = vog_pad_enumerate(pads, 8, false);
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 21, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    ASSERT_EQ(vog_pad_enumerate(pads, 8, false), base + 1);
    const LauncherPadInfo& pad = pads[base];
    EXPECT_EQ(std::strlen(pad.guid), 32u);
    EXPECT_GT(std::strlen(pad.name), 0u);
    int count = 0;
    EXPECT_EQ(vog_bind_connected_pads(&count)[base].instance_id, pad.instance_id);
    EXPECT_EQ(count, base + 1);

    SDL_Joystick* joy = SDL_JoystickFromInstanceID(pad.instance_id);
    ASSERT_NE(joy, nullptr);
    EXPECT_EQ(vog_pad_is_idle(pad.instance_id), 1);
    SDL_JoystickSetVirtualAxis(joy, 0, 8000);
    SDL_GameControllerUpdate();
    EXPECT_EQ(vog_pad_is_idle(pad.instance_id), 0);
    // Dropping to 7999 while X is pressed leaves the busy result resting on the button as well as
    // the axis.
    SDL_JoystickSetVirtualAxis(joy, 0, 7999);
    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_X, 1);
    SDL_GameControllerUpdate();
    EXPECT_EQ(vog_pad_buttons(pad.instance_id), 1u << SDL_CONTROLLER_BUTTON_X);
    EXPECT_EQ(vog_pad_is_idle(pad.instance_id), 0);
    EXPECT_EQ(vog_pad_buttons(123456), 0u);  // never opened
    EXPECT_EQ(vog_pad_is_idle(123456), 1);

    SDL_JoystickDetachVirtual(index);
    EXPECT_EQ(vog_pad_enumerate(pads, 8, false), base);
    EXPECT_EQ(vog_pad_buttons(pad.instance_id), 0u);  // closed
    vog_pad_close_all();
    SDL_Quit();
}
