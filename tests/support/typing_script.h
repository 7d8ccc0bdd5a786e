// Typing into the field that has the keyboard as real keys arrive, through
// the launcher loop's own input steps (routed_input.h): a key's press, its
// text and its release, several keys in one pass and one per pass, emoji
// (characters above U+FFFF, which this ImGui cannot hold) first, last and in
// a row, and text that comes in passes the page is not redrawn after.
#pragma once

#include <SDL.h>

#include <functional>
#include <string>
#include <vector>

#include "launcher/shell/launcher.h"
#include "support/routed_input.h"

namespace typing_script {

inline const std::string kDragon = "\xF0\x9F\x90\xB2";

// A key of an X keyboard typed by xdotool: press, text, release (a keysym
// like U+1F432 on a spare key gives its text with the key's press).
inline std::vector<SDL_Event> key(const std::string& text) {
  const SDL_Scancode sc =
      text == kDragon ? SDL_SCANCODE_F24 : SDL_Scancode(SDL_SCANCODE_A + (text[0] - 'A'));
  const SDL_Keycode sym = text == kDragon ? SDLK_F24 : SDL_Keycode('a' + (text[0] - 'A'));
  return {routed_key(SDL_KEYDOWN, sc, sym), routed_text(text), routed_key(SDL_KEYUP, sc, sym)};
}

inline std::vector<SDL_Event> keys(std::initializer_list<const char*> texts) {
  std::vector<SDL_Event> all;
  for (const char* t : texts) {
    const std::vector<SDL_Event> k = key(t);
    all.insert(all.end(), k.begin(), k.end());
  }
  return all;
}

// Events routed in a pass that ends without a frame (the loop read them,
// the page is drawn in a later pass).
inline void pass_without_frame(LauncherModel* m, const std::vector<SDL_Event>& events) {
  launcher_input_begin_pass();
  for (const SDL_Event& e : events) launcher_input_route(m, e);
}

// Where a field is drawn from its label: below it, right of it, or on it
// (a hint shown in the field).
enum class Place { kBelow, kBeside, kOn };

// Draws the page until it settles, then clicks the field that the label
// places; true when a field took the keyboard.
inline bool focus_field(LauncherModel* m, const std::function<void()>& draw, const char* label, Place place) {
  for (int i = 0; i < 3; ++i) routed_frame(m, draw);
  ImVec2 at;
  if (!drawn_text_at(label, &at)) return false;
  if (place == Place::kBelow) at.y += ImGui::GetFrameHeightWithSpacing();
  if (place == Place::kBeside) at.x += 120;
  routed_frame(m, draw, {routed_mouse(SDL_MOUSEBUTTONDOWN, at)});
  routed_frame(m, draw, {routed_mouse(SDL_MOUSEBUTTONUP, at)});
  routed_frame(m, draw);
  return ImGui::IsAnyItemActive();
}

// Types the script into the field that has the keyboard; what it typed.
inline std::string type(LauncherModel* m, const std::function<void()>& draw) {
  const std::string D = kDragon;
  const char* d = kDragon.c_str();
  // Several keys in one pass, an emoji among them.
  routed_frame(m, draw, keys({"A", d, "B"}));
  // An emoji last in its pass, letters in the next.
  routed_frame(m, draw, keys({"C", d}));
  routed_frame(m, draw, keys({"E"}));
  // Emoji in a row: in one pass, then in passes of their own.
  routed_frame(m, draw, keys({d, d}));
  routed_frame(m, draw, keys({d}));
  routed_frame(m, draw, keys({d}));
  routed_frame(m, draw, keys({"F"}));
  // Text events alone (an input method's commits), one per pass.
  routed_frame(m, draw, {routed_text(D)});
  routed_frame(m, draw, {routed_text("G")});
  // Typed while the page is not redrawn: three passes before one frame.
  pass_without_frame(m, keys({"H"}));
  pass_without_frame(m, keys({d}));
  pass_without_frame(m, keys({"I"}));
  routed_frame(m, draw);
  // The page redrawn late: an emoji read after the last frame, letters in
  // passes the page is not drawn after, then the frame.
  routed_frame(m, draw, keys({"J", d}));
  pass_without_frame(m, keys({"K"}));
  pass_without_frame(m, keys({d, "L"}));
  routed_frame(m, draw);
  // Each pass hands over one change of a key: the rest waits its turn.
  for (int i = 0; i < 64 && vog_input_pending(); ++i) routed_frame(m, draw);
  // The page reads events while it draws, before the field: an emoji read
  // in one frame and letters read in the next, ahead of the field.
  auto reading = [&](std::vector<SDL_Event> events) {
    return [m, &draw, events] {
      for (const SDL_Event& e : events) launcher_input_route(m, e);
      draw();
    };
  };
  routed_frame(m, reading({routed_text("M"), routed_text(D)}));
  routed_frame(m, reading({routed_text("N")}));
  routed_frame(m, reading({routed_text(D)}));
  routed_frame(m, draw);
  routed_frame(m, draw);
  return "A" + D + "B" + "C" + D + "E" + D + D + D + D + "F" + D + "G" + "H" + D + "I" + "J" + D + "K" + D + "L" + "M" + D + "N" + D;
}

}  // namespace typing_script
