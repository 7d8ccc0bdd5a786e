// The launcher's main loop: ImGui on the platform window, textures and fonts,
// one frame per pass until the user picks how the launcher ends.
#pragma once

#include <SDL.h>

struct LauncherWindow;
struct LauncherModel;
struct LauncherTheme;

// 0 nothing (a job was still running), 1 play, 2 quit, 3 play the built game.
int backend_run(LauncherWindow* window, LauncherModel* model, const LauncherTheme* theme);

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
// Offers an event to an active binding-button capture; true when consumed.
bool binding_button_capture_event(const SDL_Event& event);
