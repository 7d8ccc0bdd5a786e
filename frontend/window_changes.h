// The window changes a command-server client asks for, by any route: its
// window_size and video requests, its presses of the fullscreen shortcut
// (the bound key or button, the action, Alt+Enter), its use of the in-game
// menu (the menu command, its keys and controller buttons) on the rows whose
// settings the window takes (apply_display_settings, the one place it takes
// them, is only reached through this gate after start), and its fast-forward
// hold, which switches VSync off and back. The request is cheap; the change
// costs the window system far more, and later: the present at the new size,
// a switch to or from fullscreen that waits for a window manager. So what a
// change costs (its own call, and what the presents until it has landed take
// beyond a usual present) is charged to the client that asked, as a
// handler's time is, and the next change waits until the last one has
// settled: the window has presented twice since it, the second time with no size event
// before it (or half a second after the change, for a window manager that
// keeps moving it), and the time since the change is twenty times what it
// cost, at least a quarter of a second and at most 5 s. However fast a
// client asks, window changes then take about a twentieth of the time at
// most: on a loaded machine the frames lost to a change are not all made up
// afterwards.
//
// A window_size or video request asked before then waits, and the client's
// later requests with it. Settings a client changes meanwhile (fullscreen
// presses, menu rows) are kept and taken together when the window may
// change: an even number of fullscreen presses changes nothing, an odd
// number switches once; config.ini is written with them (off the window
// loop, by the settings writer: see cyc_win_save_settings_soon). The player's own
// press and menu use change the window at once, and take with them what a
// client's change left waiting (the player's fullscreen press switches the
// window from what it shows, dropping a client's switch that waits).
#pragma once
#include <cstddef>
#include <cstdint>

enum : int64_t {
  CYC_WIN_CHANGE_MIN_SETTLE_NS = 250'000'000,
  CYC_WIN_CHANGE_MAX_SETTLE_NS = 5'000'000'000,
  // A change whose size events keep coming has landed this long after it.
  CYC_WIN_CHANGE_LANDING_NS = 500'000'000,
  CYC_WIN_CHANGE_SETTLE_FACTOR = 20,
  // The usual present follows each present by this fraction of the difference.
  CYC_WIN_USUAL_PRESENT_WEIGHT = 8,
};

// The last change, as the rule above follows it.
struct CycWinChangeGate {
  bool made;        // a change was made
  bool landing;     // not presented at its new size yet
  bool size_event;  // a size event came after the landing's last present
  int32_t presents; // since the change
  int64_t began_ns;
  int64_t cost_ns;  // its call and its presents so far
};

// How long after a change of this cost the next may start.
int64_t cyc_win_change_settle_ns(int64_t cost_ns);
bool cyc_win_change_may_start(const CycWinChangeGate& gate, int64_t now_ns);
void cyc_win_change_begin(CycWinChangeGate* gate, int64_t now_ns, int64_t cost_ns);
void cyc_win_change_size_event(CycWinChangeGate* gate);
// What a present takes when no change lands, followed present by present.
void cyc_win_usual_present(int64_t* usual_ns, int64_t present_ns);
void cyc_win_change_presented(CycWinChangeGate* gate, int64_t now_ns, int64_t present_ns);

// The window's own gate, timed by the pacing counter (cyc_win_counter).
// A client's request that changes the window itself (window_size, video):
// whether the change may be made now (false: the request waits), and the
// change made, with what its call cost.
bool cyc_win_client_change_may_start();
void cyc_win_client_change_made(int64_t cost_ns);
// The display settings changed: the window takes them now for the player,
// when it may for a client. Whose change it is: the client whose request
// runs, or whose input cyc_win_changes_input_from names; else the player.
void cyc_win_display_changed();
// While the window loop hands on a client's input (its keys, its controller
// buttons): that client's (0 ends it).
void cyc_win_changes_input_from(uint32_t client);
// config.ini after a settings change: handed to its writer now, or with a
// client's change that waits when it is made. Negative, as the menu's changed
// callback answers while a change is written: which it was is said once
// known (cyc_win_show_settings_outcome), whatever the route.
int cyc_win_settings_changed(char* reason, size_t reason_size);
// A press of the fullscreen shortcut: the player's switches now, a client's
// is kept with the changes that wait.
void cyc_win_fullscreen_pressed(bool by_client);
// Once a pass, after the shortcuts: a client's changes that waited are made
// when they may.
void cyc_win_changes_step();
// The swap interval the window loop wants (VSync as the window took it, off
// while fast-forward runs): switched now when it is the player's doing (or a
// disk load's), a client's (its fast-forward hold) when the window may
// change, charged to it as its other changes are.
void cyc_win_vsync_wanted(bool on, bool by_client);
// After a present, with what it took, and on a size event of the window.
void cyc_win_changes_presented(int64_t present_ns);
void cyc_win_changes_size_event();
// The pacing counter in nanoseconds.
int64_t cyc_win_counter_ns();
