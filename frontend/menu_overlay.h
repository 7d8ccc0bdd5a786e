// The in-game menu drawn with Dear ImGui over the game picture: the game
// darkened, a centred window with the title, the sections, the rows of the
// current page with their values, -/+ steppers for ranges and an edit box for
// text items, a footer with key hints and the toast, a "Resume" button; and a
// small window at the top for the message box (inside the menu while it is open). Mouse clicks and hovering act
// on the model directly; keys reach it through menu_input.
// Call inside an ImGui frame (the UI layer's).
#pragma once

#include <cstddef>
#include <string>

#include "frontend/overlay_text.h"
#include "launcher/toolkit/launcher_theme.h"

struct CycMenuModel;

// Draws everything for one frame; nothing without a model or an ImGui context.
// The height the message box takes at the top (0: none, or inside the open
// menu), which a panel drawn after it leaves free.
float draw_runtime_ui(CycMenuModel* menu);
// The section rows; enter_on_click leaves the focus on a clicked section.
void draw_runtime_list(CycMenuModel* menu, const LauncherTheme& theme, bool enter_on_click);
// The rows of the current page.
void draw_runtime_setting_rows(CycMenuModel* menu, const LauncherTheme& theme, bool large);
// The message box window at the top while the menu is closed (an open menu
// shows it inside, above its footer); returns where it ends, with its margin.
float draw_runtime_toast(CycMenuModel* menu, const LauncherTheme& theme);
// Fills the overlay's look for a console id ("nes" in this program); returns out.
LauncherTheme* runtime_theme_for_console(LauncherTheme* out, const char* console_id);

// Window size of the compact layout for a display size (tests and layout).
struct CycOverlayLayout {
  float window_w, window_h;
  bool two_panes;
  bool small;  // a window too small for the compact margins (the game at scale 1)
};
CycOverlayLayout runtime_overlay_layout(float display_w, float display_h, bool large);

