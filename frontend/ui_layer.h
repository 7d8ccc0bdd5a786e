// The in-game UI layer: the single entry the game window uses for the runtime
// menu, its own Dear ImGui context on the window's SDL renderer, and the order
// in which the menu overlay, the state panel and the game module's UI are
// drawn over the picture. Every entry point is safe to call without a menu
// (before cyc_ui_init, after a failed one, after cyc_ui_shutdown): it then
// gives the "no menu" answer (false, null, nothing drawn).
//
// Window loop: cyc_ui_init once after the renderer exists; cyc_ui_event for
// every SDL event before the game sees it; cyc_ui_active each pass (true
// pauses the machine); cyc_ui_toggle_menu for the menu shortcut,
// cyc_ui_open_states for the state-menu (0) and rewind (1) shortcuts,
// cyc_ui_menu_input for accept/back/arrows while active; cyc_ui_draw in the
// present step after the picture, before presenting; cyc_ui_shutdown once.
// Command server: "menu" uses cyc_ui_menu (null: no runtime menu),
// cyc_ui_active, cyc_ui_toggle_menu and cyc_ui_menu_input.
#pragma once
#include <cstdint>

#include "frontend/menu_host.h"
#include "frontend/menu_model.h"

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

bool cyc_ui_init(SDL_Window* window, SDL_Renderer* renderer, const CycMenuHost* host);
void cyc_ui_shutdown();
void cyc_ui_event(const SDL_Event* event);
void cyc_ui_draw();
bool cyc_ui_active();
void cyc_ui_toggle_menu();
bool cyc_ui_open_states(int kind);  // 0 save states, 1 rewind
void cyc_ui_menu_input(CycMenuInput event, bool repeat);
void cyc_ui_set_message(const char* title, const char* body);
CycMenuModel* cyc_ui_menu();
