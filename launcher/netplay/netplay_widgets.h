// Pieces the netplay pages share: the "Your display" choice, the selectable
// card, country flags, emoji text for display, the chat panel and the player
// menu; and view 8, where the user picks LAN / Direct IP or Online.
#pragma once
#include <cstddef>

#include "launcher/model/netplay_records.h"
#include "launcher/toolkit/launcher_text_field.h"

struct LauncherModel;
struct LauncherTheme;
struct LauncherColor;
struct ImGuiInputTextCallbackData;

// Four words built by the caller from the provider's chat slots.
struct LauncherChatSource {
  void* user_data;
  int (*send)(void*, const char*);
  int (*count)(void*);
  int (*get)(void*, int, LauncherChatLine*, int);
};

void draw_display_choice(LauncherModel* model);
// A section title with a short text on its line (the title alone ends with
// its own spacing, so SameLine would not reach its line).
void draw_title_with_note(const char* title, const LauncherColor& color, const char* note);
bool draw_choice_card(const LauncherTheme& theme, const char* id, const char* title, const char* description,
                      bool primary, float width, bool enabled = true);
void draw_country_flag(const LauncherTheme& theme, const char* code);
// The chat field's edit filter: keeps its text in substituted form while the
// user types, with the cursor after what was typed.
int chat_input_callback(ImGuiInputTextCallbackData* data);
void chat_input_edit(ImGuiInputTextCallbackData* data);
void draw_chat(LauncherModel* model, const LauncherTheme& theme, const LauncherChatSource& source, const char* id,
               const char* title, const char* empty_text, const char* hint, const char* failure_text, char* input,
               size_t input_size, int* last_serial, bool* refocus);
void draw_player_menu(LauncherModel* model, const LauncherTheme& theme, const char* account_id, const char* name,
                      const char* message_id);
// Chat text trimmed of leading and trailing spaces; empty sends nothing.
size_t trim_chat_text(const char* text, char* out, size_t out_size);
// A port field: it takes decimal digits only, typed or pasted.
bool draw_port_field(const char* id, char* text, size_t size);
// The Online card of the chooser: its text, whether it can be clicked, and the
// provider's sign-in answers it was built from.
struct OnlineCard {
  const char* description;
  bool enabled;
  int state;
  bool available;
};
OnlineCard online_card(const LauncherModel* model, double now);
void draw_netplay_view_chooser(LauncherModel* model, const LauncherTheme& theme);
// The "Ignored & Blocked" window, while its switch is set.
void draw_moderation_window(LauncherModel* model, const LauncherTheme& theme);
bool& moderation_window_open();
