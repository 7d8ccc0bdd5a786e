/*
 * Turns the error codes a netplay provider reports into the sentence or dialog the lobby pages
 * show, and holds the one UI state those pages share. lobby_error_message reads the provider's
 * pending error and handles it in a fixed order. Name rejections reopen the Player Name editor or
 * the Host Lobby modal through netplay_ui(). Other codes are looked up in kEarly, then
 * start_refusal_text, then kLate, with a special case for cooldown and the raw code as the last
 * resort. netplay_launch_gate takes a pending launch record and commits it only when the game file
 * is ready and the lobby's mods apply.
 */
#include "launcher/netplay/lobby_messages.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "launcher/model/game_identify.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/model/netplay_provider.h"
#include "launcher/model/readiness.h"
#include "launcher/mods/provider_glue.h"
#include "runtime/files/utf8_cut.h"

namespace {
// A code and the sentence shown for it; the tables below are searched by exact string match.
struct CodeText {
  const char* code;
  const char* text;
};

// Codes that need no lookup beyond their sentence, before the refusal codes.
const CodeText kEarly[] = {
    {"password_invalid", "That password can't be used. Use a shorter one without control characters."},
    {"need_players", "Need two players before starting."},
    {"missing_endpoints", "Peer connection info missing \xe2\x80\x94 have guests rejoin, then retry Play."},
};

// Searched only after start_refusal_text, so that function's wording wins for any code it knows.
const CodeText kLate[] = {
    {"host_slot_fixed", "Host stays in seat 1. Rearrange guests among the other seats."},
    {"not_host", "Only the host can start the match."},
    {"not_all_ready",
     "The lobby server is outdated and its ready check failed. Retry Play, or redeploy the lobby server."},
    {"connect_timeout_ice", "Online connection timed out. Allow the game through your firewall, then rejoin and retry."},
    {"connect_timeout_lan",
     "LAN connection timed out. Check the address, firewall, and that both players are still in the lobby."},
    {"peer_disconnected", "The other player stopped responding. Rejoin to retry."},
    {"transport_unavailable", "Online transport could not start. This build must include ICE/NAT traversal."},
    {"netplay_start_failed", "Netplay could not start. Check the log and retry."},
    {"disc_mismatch", "Disc dump does not match the host (TOC / tracks). Mount the same supported .cue dump."},
    {"version_mismatch", "Game version does not match the lobby."},
    {"game_mismatch", "This lobby is for a different game."},
    {"peer_needs_mods",
     "Cannot start yet: a player is missing mods this lobby uses. Open Mods to see who, or turn the mod off."},
    {"peer_not_ready", "Cannot start yet: a player has not selected their copy of the game."},
    {"local_not_ready", "Cannot start yet: select your copy of the game first."},
    {"peer_needs_files",
     "Cannot start yet: a player has not selected the files this lobby's mods need (a ROM of another game)."},
    {"need_mods", "This lobby needs mods you do not have. Open Mods to see which, install them, then join again."},
    {"mod_offer_too_large", "Too many mods installed to announce to the lobby. Remove some and try again."},
};

// Linear scan with strcmp; null when the code is absent, so the caller can fall through to the
// next table. code must not be null.
const char* lookup(const CodeText* table, size_t n, const char* code) {
  for (size_t i = 0; i < n; ++i)
    if (std::strcmp(table[i].code, code) == 0) return table[i].text;
  return nullptr;
}

void set_status(LauncherModel* model, const char* text) {
  vog_str_copy(model->netplay_status, sizeof model->netplay_status, text);
}


}  // namespace

// Null for a null model or when netplay is off, so callers test a single pointer before touching
// any hook.
const LauncherNetplayProvider* netplay_provider(const LauncherModel* model) {
  return model && model->netplay_available ? vog_model_netplay(model) : nullptr;
}

// Function-local static: one instance for the whole process, value-initialized on first use, so
// every field starts at zero except swap_seat, which starts at -1.
NetplayUiState& netplay_ui() {
  static NetplayUiState state{};
  return state;
}

// Assigns a fresh value: this also empties blocked_sent and puts swap_seat back to -1.
void netplay_ui_reset() { netplay_ui() = NetplayUiState{}; }

// Null for null, empty or unknown codes, which lets lobby_error_message chain it with the kLate
// lookup. first_wording matters only for relay_unavailable: true picks the "no connection yet"
// sentence, false the port-forwarding one.
const char* start_refusal_text(const char* code, bool first_wording) {
  if (!code || !*code) return nullptr;
  if (!std::strcmp(code, "ice_not_connected"))
    return "Couldn't start: not every player has a connection to the host yet. Wait for each seat to show "
           "connected, remove anyone stuck, and press Play again. Spectators can't join a match carried by the "
           "host.";
  if (!std::strcmp(code, "host_relay_unproven"))
    return "Couldn't start through the host: a guest hasn't proven it can reach you. Wait for every seat to show "
           "connected, then press Play again.";
  if (!std::strcmp(code, "host_relay_spectators"))
    return "A match carried by the host can't include spectators. Remove them and press Play again.";
  if (!std::strcmp(code, "relay_unavailable"))
    return first_wording ? "Couldn't start through the host. A guest has no connection to you yet. Wait for each "
                           "seat to show connected and remove any spectators."
                         : "Couldn't start through the host. A guest can't reach your port, or no public endpoint "
                           "was found. Check port forwarding/UPnP and remove any spectators.";
  return nullptr;
}

void lobby_error_message(LauncherModel* model, const LauncherNetplayProvider* provider) {
  if (!model || !provider || !provider->last_error) return;
  const char* code = provider->last_error(provider->user_data);
  // No pending error: return without calling clear_error.
  if (!code || !*code) return;
  void* ud = provider->user_data;
  NetplayUiState& ui = netplay_ui();
  const char* text = nullptr;
  if (!std::strcmp(code, "name_rejected")) {
    // The stored name is cleared and the editor is opened with name_editor_auto set, so the player
    // has to pick a new name.
    model->settings.player_name[0] = 0;
    vog_str_copy(ui.name_editor_message, sizeof ui.name_editor_message,
                 "That name can't be used. Please pick another one.");
    ui.name_editor_open = ui.name_editor_auto = true;
  } else if (!std::strcmp(code, "lobby_name_rejected")) {
    vog_str_copy(ui.lobby_name_error, sizeof ui.lobby_name_error,
                 "That lobby name can't be used. Please rename the lobby.");
    ui.host_lobby_open = true;
  } else if ((text = lookup(kEarly, std::size(kEarly), code))) {
    set_status(model, text);
  } else {
    // relay_query(ud, 0) selects the relay_unavailable wording. Without the hook, the second,
    // port-forwarding wording is used.
    bool first = provider->relay_query && provider->relay_query(ud, 0) != 0;
    char buffer[160];
    if ((text = start_refusal_text(code, first)) || (text = lookup(kLate, std::size(kLate), code))) {
      set_status(model, text);
    } else if (!std::strcmp(code, "cooldown")) {
      // Shows the automatch hook's reason after "Matchmaking:". A fixed sentence is used when the
      // hook is absent or returns an empty string.
      const char* why = provider->automatch_error ? provider->automatch_error(ud) : nullptr;
      cyc_utf8_format(buffer, sizeof buffer, "Matchmaking: %s", why && *why ? why : "Cooldown For Declining");
      set_status(model, buffer);
    } else {
      // Unknown codes are shown as they are, so no error passes silently.
      cyc_utf8_format(buffer, sizeof buffer, "Lobby error: %s", code);
      set_status(model, buffer);
    }
  }
  // Clearing after every handled code, name rejections included, keeps the same message from being
  // reported again on the next frame.
  if (provider->clear_error) provider->clear_error(ud);
}

void netplay_launch_gate(LauncherModel* model) {
  if (!model || !model->netplay_available) return;
  const LauncherNetplayProvider* p = vog_model_netplay(model);
  if (!p || !p->take_pending_launch) return;
  // Sized to settings.netplay_launch so the final memcpy copies it whole. Its first four bytes are
  // read as an int32 "valid" flag.
  uint8_t record[sizeof model->settings.netplay_launch] = {};
  if (!p->take_pending_launch(p->user_data, record)) return;
  int32_t valid;
  std::memcpy(&valid, record, sizeof valid);
  // A zero flag drops the record without consuming the pending launch.
  if (!valid) return;
  char buffer[160];
  // A refusal here consumes the pending launch, so it is not retried on later frames.
  if (!vog_file_ready_to_play(model)) {
    std::fprintf(stderr, "netplay: launch refused: no verified %s selected\n", vog_file_noun(model));
    cyc_utf8_format(buffer, sizeof buffer, "Cannot start: select your %s first.", vog_file_noun(model));
    set_status(model, buffer);
    if (p->consume_pending_launch) p->consume_pending_launch(p->user_data);
    return;
  }
  const HaldenLauncherCModProvider* mods = model->mod_provider;
  // apply_lobby_mods returning 0 is failure. The status line becomes "Cannot start: " followed by
  // the mod error text, or a fixed fallback when status_line is empty.
  if (mods && mods->apply_lobby_mods && mods->apply_lobby_mods(mods->user_data, model->file.path) == 0) {
    report_mod_error(model);
    set_status(model, "Cannot start: ");
    vog_str_appendf(model->netplay_status, sizeof model->netplay_status, "%s",
                    model->status_line[0] ? model->status_line
                                          : "this lobby's mods could not be applied on this machine.");
    return;  // left pending: tried again next frame
  }
  // Only this path commits the record into settings, consumes it and sets exit_action to 1.
  std::memcpy(model->settings.netplay_launch, record, sizeof record);
  if (p->consume_pending_launch) p->consume_pending_launch(p->user_data);
  model->exit_action = 1;
}
