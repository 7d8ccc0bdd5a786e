// The in-game UI layer. Until the runtime items and the overlay are in place
// the layer has no menu: every entry point gives its "no menu" answer, so the
// window loop and the command server can call it already.
#include "frontend/ui_layer.h"

namespace {
CycMenuModel* g_menu = nullptr;
}

bool cyc_ui_init(SDL_Window*, SDL_Renderer*, const CycMenuHost*) { return false; }
void cyc_ui_shutdown() {
  menu_destroy(g_menu);
  g_menu = nullptr;
}
void cyc_ui_event(const SDL_Event*) {}
void cyc_ui_draw() {}
bool cyc_ui_active() { return menu_is_open(g_menu) != 0; }
void cyc_ui_toggle_menu() {
  if (!g_menu) return;
  if (menu_is_open(g_menu))
    menu_close(g_menu);
  else
    menu_open(g_menu);
}
bool cyc_ui_open_states(int) { return false; }
void cyc_ui_menu_input(CycMenuInput event, bool repeat) { menu_input(g_menu, event, 1, repeat ? 1 : 0); }
void cyc_ui_set_message(const char* title, const char* body) { menu_set_message(g_menu, title, body); }
CycMenuModel* cyc_ui_menu() { return g_menu; }
