// The mod option widgets: one row per option type, editing a value text of at
// most 127 characters, and the binding capture they share.
#pragma once
#include <cstdint>
#include <string>

#include "launcher/model/mod_provider.h"

struct LauncherModel;
struct LauncherTheme;
union SDL_Event;

// Draws one option row (a package option when feature_id is null or empty)
// and writes a changed value through the provider; true when it was written.
bool draw_mod_option(LauncherModel* model, const char* package_id, const char* feature_id,
                     const HaldenLauncherCModOption& option, const LauncherTheme& theme);
// The type widgets; each edits value (128 bytes) and answers whether it changed.
bool draw_mod_text_option(LauncherModel* model, const char* package_id, const char* feature_id,
                          const HaldenLauncherCModOption& option, char* value);
bool draw_mod_number_option(const HaldenLauncherCModOption& option, char* value, bool audio_buffer);
bool draw_binding_button(const HaldenLauncherCModOption& option, char* value);
// Opens the file picker of a registered path option (after storing
// store_first, when given); unregistered options open nothing.
void vog_mod_text_browse(const HaldenLauncherCModProvider* provider, const char* package_id, const char* feature_id,
                         const char* key, const char* label, LauncherModel* model, const char* store_first);

// One binding capture at a time: the widget and slot waiting for an input,
// the frame the widget was last drawn and the input the loop delivered.
struct LauncherBindingCapture {
  int32_t widget = 0;  // 0: no capture
  int32_t slot = 0;
  int32_t last_frame = 0;
  bool wheel_allowed = false;
  std::string captured;
};
LauncherBindingCapture& mod_binding_capture();
// The request the capture hands the launcher loop: the loop offers it each
// event and turns the next key, mouse button or wheel step into a token.
struct LauncherBindingButtonCapture {
  int active_id;  // 0: inactive
  int start_frame;
  bool wheel_allowed;
  char token[32];
};
LauncherBindingButtonCapture& vog_binding_button_capture();
// Offers an event to an active binding-button capture; true when consumed.
bool binding_button_capture_event(const SDL_Event& event);
// A new launcher session: no capture waiting, no text or number being edited.
void mod_option_widgets_reset();
// Starts a capture and asks the launcher loop for the next input.
void mod_binding_capture_start(int32_t widget, int32_t slot, bool wheel_allowed);
// The caption of one binding entry ("key:4", "mouse:3", "none", ...).
std::string mod_binding_caption(const std::string& entry);
// Joins three slots, leaving out trailing "none" entries.
std::string mod_binding_join(const std::string slots[3]);
// Decimals of the scaled slider (10 -> 1, 100 -> 2, 1000 -> 3).
int mod_number_decimals(int64_t scale);
// A number clamped to the option's range and snapped down to its step grid.
int64_t mod_number_commit(const HaldenLauncherCModOption& option, int64_t value);
