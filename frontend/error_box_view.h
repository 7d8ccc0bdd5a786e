// The start-up error box's own drawing: the text in the fonts the launcher
// and the game window draw with, so that a name in any script the fonts hold
// is drawn at the size of the words around it, and one OK button. The box's
// process (frontend/error_box.cpp) makes the window and runs the loop; this
// draws into any window with a renderer.
#pragma once

union SDL_Event;
struct SDL_Renderer;
struct SDL_Window;

// Starts the box: its own ImGui context and a font atlas built for the
// characters of `lines`, which are drawn as they are, line by line. Gives the
// window size the box wants: the text whole, up to max_w x max_h, beyond which
// it scrolls. False when nothing can be drawn.
bool cyc_box_view_start(const char* lines, int max_w, int max_h, int* want_w, int* want_h);
// Draws into the window with its renderer from then on.
bool cyc_box_view_attach(SDL_Window* window, SDL_Renderer* renderer);
// An event for the box: true once the box is closed (Return, Enter, Escape,
// Space, or the window's close).
bool cyc_box_view_event(const SDL_Event& event);
// Draws one frame (not presented): true once the box is closed (those, or a
// click on OK).
bool cyc_box_view_frame();
void cyc_box_view_end();
