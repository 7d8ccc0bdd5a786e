// The desktop's X connection going away (the X server ended: a logout, a
// desktop crash). Xlib's own handlers end the process on the spot, before a
// window's session could write what it keeps: on a broken connection, and on
// a request the server fails (as the requests in flight while it shuts down
// do). Watched here, either ends the window's session as its close button
// does, the saves written. libX11 is reached at run time (SDL's X11 driver
// has it loaded already); nothing is done for any other video driver
// (Wayland's loss reaches SDL as a quit request).
#pragma once

#include <SDL.h>

// Watches the X connection of a window (nothing for another driver).
void vog_display_watch(SDL_Window* window);
// While the window's loop reads its events (SDL takes a failed read), the
// loss is returned into SDL and the loop ends the session; every later call
// on the connection fails at once. Met anywhere else (a GL driver drawing on
// into a window it no longer knows the size of crashes), before libX11 1.8,
// or on another connection (an error box's), the session ends in Xlib's
// handler: the hook below runs, and the process exits with its code.
void vog_display_reading(bool reading);
// Before drawing: reads what the window's server sent, so that a server gone
// since the events were read is found here rather than in the GL driver.
// False once the display is lost (nothing is to be drawn then).
bool vog_display_check();
// True once a watched connection was lost; what to tell the player ("the
// connection to the X display :5 broke (the X server ended)").
bool vog_display_lost();
const char* vog_display_lost_reason();
// Where Xlib cannot go on: the session's end, run from the error handler. The
// hook must not touch the display; it returns the exit code. A window inside
// a session (the launcher before the game) sets its own while it is open,
// which ends that window and hands over to the one it replaced (returned).
using VogDisplayLastResort = int (*)(const char* reason);
VogDisplayLastResort vog_display_set_last_resort(VogDisplayLastResort end_session);
// In a process of the program's that only shows a window of its own (the
// start-up error box's): a broken connection, or a request the server fails
// (the window destroyed by another client), ends that process at once, with
// neither Xlib's exit nor the program's exit handlers, which are the
// program's to run. Before SDL's video starts.
void vog_display_end_child_on_loss();
// The size the X server gives the window itself: SDL's own size follows what
// it asked for (a fullscreen switch with no window manager to make it), not
// what it got. False where that cannot be told (another video driver, the
// display lost).
bool vog_display_window_size(SDL_Window* window, int* w, int* h);
// SDL_Quit, but with the display lost only what does not talk to it (SDL's
// video keeps a second connection, which Xlib would end the process on).
void vog_display_quit_sdl();
