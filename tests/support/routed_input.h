// Headless launcher frames fed through the launcher loop's own input steps:
// SDL events go the way the loop routes them (the binding captures first,
// then ImGui, typed text mapped as the loop maps it), not into ImGui's state
// directly. Needs an ImGui context (headless_imgui.h).
#pragma once

#include <SDL.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "launcher/shell/launcher_backend.h"
#include "support/drawn_text.h"

// One pass: the events routed, then one frame drawing `draw` in a window over
// the whole display.
inline void routed_frame(LauncherModel* m, const std::function<void()>& draw, const std::vector<SDL_Event>& events = {}) {
  launcher_input_begin_pass();
  for (const SDL_Event& e : events) launcher_input_route(m, e);
  launcher_input_apply();
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::Begin("t", nullptr, ImGuiWindowFlags_NoTitleBar);
  draw();
  ImGui::End();
  ImGui::Render();
}

inline SDL_Event routed_mouse(Uint32 type, ImVec2 at) {
  SDL_Event e{};
  e.type = type;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = int(at.x);
  e.button.y = int(at.y);
  return e;
}

inline SDL_Event routed_key(Uint32 type, SDL_Scancode sc, SDL_Keycode sym) {
  SDL_Event e{};
  e.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = sym;
  return e;
}

// What a key press of the keyboard's text input gives (at most 31 bytes).
inline SDL_Event routed_text(const std::string& text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::strncpy(e.text.text, text.c_str(), sizeof e.text.text - 1);
  return e;
}

// Presses and releases the left button on a text the last frame drew, then
// draws one more frame; false when the text was not drawn.
inline bool routed_click(LauncherModel* m, const std::function<void()>& draw, const std::string& text) {
  ImVec2 at;
  if (!drawn_text_at(text, &at)) return false;
  routed_frame(m, draw, {routed_mouse(SDL_MOUSEBUTTONDOWN, at)});
  routed_frame(m, draw, {routed_mouse(SDL_MOUSEBUTTONUP, at)});
  routed_frame(m, draw);
  return true;
}
