// Window changes asked by command-server clients, charged and spaced (see
// window_changes.h).
#include "frontend/window_changes.h"

#include <SDL.h>

#include "frontend/command_server.h"
#include "frontend/settings.h"
#include "frontend/window.h"
#include "frontend/window_present.h"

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
uint32_t g_charged = 0;         // the client the landing change is charged to (0: none)
bool g_switch_waits = false;    // a client's fullscreen switch waits
uint32_t g_switch_client = 0;   // whose

// As the player's press always did: config.ini keeps the state.
void switch_fullscreen() {
  CycSettings* settings = cyc_win_settings();
  settings->fullscreen = settings->fullscreen == 0 ? 1 : 0;
  apply_display_settings();
  cyc_win_save_settings();
}

// Switches now for client (0: the player), charging it the switch.
void switch_for(uint32_t client) {
  const int64_t start = cyc_win_counter_ns();
  switch_fullscreen();
  const int64_t cost = cyc_win_counter_ns() - start;
  qa_charge(client, cost);
  g_charged = client;
  cyc_win_change_begin(&g_gate, start, cost);
}

}  // namespace

int64_t cyc_win_counter_ns() {
  const uint64_t frequency = SDL_GetPerformanceFrequency();
  const uint64_t counter = cyc_win_counter();
  return static_cast<int64_t>(counter / frequency * 1000000000 + counter % frequency * 1000000000 / frequency);
}

bool cyc_win_client_change_may_start() {
  // A switch that waits goes first: later sizes cannot hold it off.
  return !g_switch_waits && cyc_win_change_may_start(g_gate, cyc_win_counter_ns());
}

void cyc_win_client_change_made(int64_t cost_ns) {
  g_charged = qa_client_serial();
  cyc_win_change_begin(&g_gate, cyc_win_counter_ns() - cost_ns, cost_ns);
}

void cyc_win_fullscreen_pressed(bool by_client) {
  if (!by_client) {
    g_switch_waits = false;
    switch_for(0);
    return;
  }
  g_switch_waits = !g_switch_waits;
  g_switch_client = qa_client_serial();
}

void cyc_win_changes_step() {
  if (!g_switch_waits || !cyc_win_change_may_start(g_gate, cyc_win_counter_ns())) return;
  g_switch_waits = false;
  switch_for(g_switch_client);
}

void cyc_win_changes_presented(int64_t present_ns) {
  if (!g_gate.landing) return;
  qa_charge(g_charged, present_ns);
  cyc_win_change_presented(&g_gate, cyc_win_counter_ns(), present_ns);
}

void cyc_win_changes_size_event() { cyc_win_change_size_event(&g_gate); }
