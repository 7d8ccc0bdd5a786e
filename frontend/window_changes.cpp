// Window changes asked by command-server clients, charged and spaced (see
// window_changes.h).
#include "frontend/window_changes.h"

#include <SDL.h>

#include "frontend/command_server.h"
#include "frontend/settings.h"
#include "frontend/window.h"
#include "frontend/window_present.h"
#include "launcher/toolkit/display_loss.h"

int64_t cyc_win_change_settle_ns(int64_t cost_ns) {
  const int64_t settle = cost_ns > CYC_WIN_CHANGE_MAX_SETTLE_NS / CYC_WIN_CHANGE_SETTLE_FACTOR
                             ? CYC_WIN_CHANGE_MAX_SETTLE_NS
                             : cost_ns * CYC_WIN_CHANGE_SETTLE_FACTOR;
  return settle < CYC_WIN_CHANGE_MIN_SETTLE_NS ? CYC_WIN_CHANGE_MIN_SETTLE_NS : settle;
}

bool cyc_win_change_may_start(const CycWinChangeGate& gate, int64_t now_ns) {
  if (!gate.made) return true;
  return !gate.landing && now_ns - gate.began_ns >= cyc_win_change_settle_ns(gate.cost_ns);
}

void cyc_win_change_begin(CycWinChangeGate* gate, int64_t now_ns, int64_t cost_ns) {
  *gate = CycWinChangeGate{true, true, false, 0, now_ns, cost_ns > 0 ? cost_ns : 0};
}

void cyc_win_usual_present(int64_t* usual_ns, int64_t present_ns) {
  // An eighth of the way each time: one slow present moves it little.
  if (present_ns < 0) present_ns = 0;
  *usual_ns += (present_ns - *usual_ns) / CYC_WIN_USUAL_PRESENT_WEIGHT;
}

void cyc_win_change_size_event(CycWinChangeGate* gate) {
  if (gate->landing) gate->size_event = true;
}

void cyc_win_change_presented(CycWinChangeGate* gate, int64_t now_ns, int64_t present_ns) {
  if (!gate->landing) return;
  gate->cost_ns += present_ns > 0 ? present_ns : 0;
  gate->presents++;
  // The first present takes the new size; one with no size event before it
  // shows the window as it stays.
  if (gate->presents >= 2 && (!gate->size_event || now_ns - gate->began_ns >= CYC_WIN_CHANGE_LANDING_NS))
    gate->landing = false;
  gate->size_event = false;
}

namespace {

CycWinChangeGate g_gate{};
uint32_t g_charged = 0;        // the client the landing change is charged to (0: none)
bool g_waits = false;          // a client's settings wait for the window
uint32_t g_waiting_client = 0; // whose (the last to change them)
bool g_save_waits = false;     // and config.ini with them
uint32_t g_input_client = 0;   // whose input the window loop hands on now (0: none)
int64_t g_usual_present_ns = 0; // what a present takes with no change landing

uint32_t asking_client() { return g_input_client != 0 ? g_input_client : qa_serving_client(); }

// A change of client's made since start: its call charged to it, and the
// presents until it has landed.
void charge_change(uint32_t client, int64_t start) {
  const int64_t cost = cyc_win_counter_ns() - start;
  qa_charge(client, cost);
  g_charged = client;
  cyc_win_change_begin(&g_gate, start, cost);
}

// The window takes the settings for client (0: the player), charged to it.
// Nothing differing is no change: a client's then costs nothing.
void take_settings(uint32_t client) {
  g_waits = false;
  const bool differ = cyc_win_display_settings_differ();
  const int64_t start = cyc_win_counter_ns();
  if (differ || client == 0) apply_display_settings();
  // config.ini is handed to its writer with the change.
  if (g_save_waits) {
    g_save_waits = false;
    cyc_win_save_settings_soon();
  }
  if (differ) charge_change(client, start);
}

// A client's change of the settings: made when the window may change.
void client_changed(uint32_t client) {
  g_waits = true;
  g_waiting_client = client;
  cyc_win_changes_step();
}

}  // namespace

int64_t cyc_win_counter_ns() {
  const uint64_t frequency = SDL_GetPerformanceFrequency();
  const uint64_t counter = cyc_win_counter();
  return static_cast<int64_t>(counter / frequency * 1000000000 + counter % frequency * 1000000000 / frequency);
}

bool cyc_win_client_change_may_start() {
  // Settings that wait go first: later requests cannot hold them off.
  return !g_waits && cyc_win_change_may_start(g_gate, cyc_win_counter_ns());
}

void cyc_win_client_change_made(int64_t cost_ns) {
  g_charged = qa_client_serial();
  cyc_win_change_begin(&g_gate, cyc_win_counter_ns() - cost_ns, cost_ns);
}

void cyc_win_display_changed() {
  const uint32_t client = asking_client();
  if (client == 0) take_settings(0);
  else client_changed(client);
}

void cyc_win_changes_input_from(uint32_t client) { g_input_client = client; }

int cyc_win_settings_changed(char*, size_t) {
  cyc_win_await_settings_word();
  if (g_waits) g_save_waits = true;
  else cyc_win_save_settings_soon();
  return -1;
}

void cyc_win_fullscreen_pressed(bool by_client) {
  CycSettings* settings = cyc_win_settings();
  if (by_client) {
    settings->fullscreen = settings->fullscreen == 0 ? 1 : 0;
    client_changed(qa_client_serial());
  } else {
    // From what the window shows, whatever a client left waiting.
    settings->fullscreen = cyc_win_shown_settings().fullscreen == 0 ? 1 : 0;
    take_settings(0);
  }
  // As the player's press always did: config.ini keeps the state.
  cyc_win_settings_changed(nullptr, 0);
}

void cyc_win_changes_step() {
  if (!g_waits || !cyc_win_change_may_start(g_gate, cyc_win_counter_ns())) return;
  take_settings(g_waiting_client);
}

void cyc_win_changes_presented(int64_t present_ns) {
  if (!g_gate.landing) {
    cyc_win_usual_present(&g_usual_present_ns, present_ns);
    return;
  }
  // The window presents anyway: a change costs what its presents take beyond that.
  const int64_t beyond = present_ns > g_usual_present_ns ? present_ns - g_usual_present_ns : 0;
  qa_charge(g_charged, beyond);
  cyc_win_change_presented(&g_gate, cyc_win_counter_ns(), beyond);
}

void cyc_win_vsync_wanted(bool on, bool by_client) {
  if (cyc_win.vsync_on == on || vog_display_lost() || (by_client && !cyc_win_client_change_may_start())) return;
  const int64_t start = cyc_win_counter_ns();
  if (SDL_RenderSetVSync(cyc_win.renderer, on ? 1 : 0) == 0) cyc_win.vsync_on = on;
  if (by_client) charge_change(qa_client_serial(), start);
}

void cyc_win_changes_size_event() { cyc_win_change_size_event(&g_gate); }
