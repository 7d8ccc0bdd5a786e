// The launcher's main loop: ImGui on the platform window, textures and fonts,
// one frame per pass until the user picks how the launcher ends.
#pragma once

#include <SDL.h>

#include "launcher/shell/launcher_images.h"

struct LauncherWindow;
struct LauncherModel;
struct LauncherTheme;

// 0 nothing (a job was still running), 1 play, 2 quit, 3 play the built game.
int backend_run(LauncherWindow* window, LauncherModel* model, const LauncherTheme* theme);

// Pictures shared by the pages, loaded by the loop and deleted when it ends.
struct LauncherSharedTextures {
    LauncherTexture cover, pad, analog_pad, digital_pad, brand, wordmark;
    LauncherTexture carts[5], cart_empty, tpak_empty;
    LauncherTexture verdict_ok, verdict_warn, verdict_bad, verdict_none, memcard;
};
LauncherSharedTextures& vog_shared_textures();

// The binding-button capture request (mod option binding buttons): the loop
// turns the next key, mouse button or wheel step into a token.
struct LauncherBindingButtonCapture {
    int active_id;  // 0: inactive
    int start_frame;
    bool wheel_allowed;
    char token[32];
};
LauncherBindingButtonCapture& vog_binding_button_capture();
bool vog_gamepad_pressed();
// The controller button (SDL_GameControllerButton) went down since the last pass.
bool vog_gamepad_button_pressed(int button);
// Offers an event to an active binding-button capture; true when consumed.
bool binding_button_capture_event(const SDL_Event& event);
