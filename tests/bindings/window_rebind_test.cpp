// The rebinding road of this program end to end: the launcher's controller
// page takes a real X key (xdotool) for button A, QUIT hands the binding back
// to config.ini, and the next game window plays with it. Also a capture from
// SDL's virtual controller through real SDL events.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "launcher/input/launcher_bindings.h"
#include "launcher/model/launcher_model.h"
#include "support/testroms.h"
#include "window/window_process.h"

namespace {

const char kButtons[] = "read_joy3/test_buttons.nes";

// The headless picture after pressing the given buttons one after the other.
std::string headless_picture(WinScratch& s, const std::vector<std::string>& buttons) {
  return win_headless_picture(s, cyc_testrom_path(kButtons), buttons);
}

}  // namespace

TEST(WindowRebind, XKeyCapturedOnTheControllerPageDrivesTheNextGameWindow) {
  CYC_REQUIRE_TESTROM(cyc_testrom_path(kButtons));
  CYC_REQUIRE_X_TOOLS(true);
  WinScratch s;
  std::string launcher_err;
  {
    WinXServer x;
    ASSERT_TRUE(x.start());
    // The launcher runs (the session default turns it off); its script opens
    // the controller page, starts capturing button A and then pictures the
    // page, so the capture is on once the picture exists. The script's long
    // wait only bounds a hang: the test closes the launcher itself once the
    // key is in, however many frames a loaded machine drew meanwhile.
    const std::vector<std::string> env = win_environment(
        {"DISPLAY=" + x.display(), "SDL_VIDEODRIVER=x11", "BRASSLYRE_NO_LAUNCHER=0", "LIBGL_ALWAYS_SOFTWARE=1",
         "HALDEN_UI_BUILTIN_FILE_PICKER=1", "BRASSLYRE_DIAGNOSTICS_DIR=" + s.dir,
         "LNG_SCRIPT=view:controller;wait:3;capbtn:4;shot:" + s.file("page.png") + ";wait:100000;quit"});
    WinProcess launcher;
    ASSERT_TRUE(launcher.start(win_program("cyc_interp"), {cyc_testrom_path(kButtons), "--config", s.file("config.ini")},
                               env, s.dir, 600));
    const std::string window = win_find_window(launcher, "Launcher", false, env, s.dir, 300);
    ASSERT_FALSE(window.empty()) << launcher.err();
    win_shell("xdotool windowfocus --sync " + window, env, s.dir, 60);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (win_read_file(s.file("page.png")).empty() && launcher.running() && std::chrono::steady_clock::now() < until)
      WinXSession::pause(20);
    ASSERT_FALSE(win_read_file(s.file("page.png")).empty()) << launcher.err();
    win_shell("xdotool keydown q; sleep 0.2; xdotool keyup q", env, s.dir, 60);
    // xdotool has handed the key to the X server, which has passed it on to
    // the launcher; the stop signal that closes it comes after, and the pass
    // that takes the close reads the key too. Closed as by its close button,
    // the launcher quits as QUIT does: the settings still come back.
    launcher.terminate();
    EXPECT_EQ(launcher.wait(), 0) << launcher.err();
    EXPECT_FALSE(win_read_file(s.file("page.png")).empty()) << launcher.err();
    launcher_err = launcher.err();
  }
  const std::string config = win_read_file(s.file("config.ini"));
  ASSERT_NE(config.find("[Keyboard.Player1]"), std::string::npos) << config;
  const std::string section = config.substr(config.find("[Keyboard.Player1]"));
  EXPECT_EQ(section.find("a = Q\n"), section.find("a = ")) << section.substr(0, 200) << launcher_err;

  // Next run, straight into the game: Q is A now, Z no longer is.
  WinXSession k;
  std::string why;
  ASSERT_TRUE(k.open(s, cyc_testrom_path(kButtons), "test_buttons", {"--exit-after", "4000"}, &why)) << why;
  k.wait_frames(60);
  for (const char* key : {"q", "x", "backslash", "Return", "Up", "Down", "Left", "Right"}) k.tap(key);
  k.wait_frames(10);
  k.tap("F12");
  ASSERT_TRUE(k.wait_for_output("saved cyc_shot_0000.png\n", 10)) << k.game().out() << k.game().err();
  k.game().terminate();
  k.game().wait();
  EXPECT_TRUE(win_read_file(s.file("cyc_shot_0000.png")) ==
              headless_picture(s, {"A", "B", "SELECT", "START", "UP", "DOWN", "LEFT", "RIGHT"}))
      << "the game did not see all eight buttons with A on Q";
}

TEST(WindowRebind, VirtualControllerButtonCapturedThroughSdlEvents) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_Init(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) GTEST_SKIP() << SDL_GetError();
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 21, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  LauncherPadInfo pads[8];
  const int count = vog_pad_enumerate(pads, 8, false);
  ASSERT_GE(count, 1);
  const LauncherPadInfo pad = pads[count - 1];

  LauncherDescriptor d{};
  d.console_name = "NINTENDO ENTERTAINMENT SYSTEM";
  d.bindings_host_owned = 1;
  auto m = std::make_unique<LauncherModel>();
  vog_model_init(m.get(), nullptr, &d, nullptr);
  vog_bind_load_all(m.get(), "/nonexistent-folder/config.ini", nullptr);
  vog_input_set_source(m.get(), 0, 2, pad.instance_id, pad.name, pad.guid);
  m->config_player = 0;

  auto drain = [&]() {
    SDL_Event e;
    bool consumed = false;
    SDL_GameControllerUpdate();
    while (SDL_PollEvent(&e)) consumed |= handle_bind_capture_event(m.get(), &e);
    return consumed;
  };
  drain();
  SDL_Joystick* joy = SDL_JoystickFromInstanceID(pad.instance_id);
  ASSERT_NE(joy, nullptr);
  vog_bind_capture_pad(m.get(), 5);  // B
  SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_Y, 1);
  EXPECT_TRUE(drain());
  EXPECT_EQ(m->settings.pad_binding[0][5], SDL_CONTROLLER_BUTTON_Y + 1);
  EXPECT_FALSE(vog_bind_capture_active(m.get()));
  SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_Y, 0);
  drain();

  vog_bind_capture_pad(m.get(), 0);  // Up, from the right trigger
  SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  EXPECT_TRUE(drain());
  EXPECT_EQ(m->settings.pad_binding[0][0], 100 + 2 * SDL_CONTROLLER_AXIS_TRIGGERRIGHT + 1);

  SDL_JoystickDetachVirtual(index);
  vog_pad_enumerate(pads, 8, false);
  vog_pad_close_all();
  SDL_Quit();
}
