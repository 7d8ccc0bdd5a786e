// A netplay provider double for the lobby tests (never shipped): every slot it
// fills logs its name and returns a canned answer the test sets.
#pragma once
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/model/netplay_provider.h"
#include "launcher/model/netplay_records.h"

// Stands in for the netplay provider table that the lobby code calls through. Each slot that
// full() fills is a capture-free lambda that gets the double back through the table's user-data
// pointer and answers from a field the test sets beforehand. Action slots also append a name
// string to calls. Tests set those fields, pass the table to the code under test, then check calls
// with count() or against an exact list. empty() leaves only user_data set. full() starts from
// empty(), so calling it again also restores any slot a test has nulled.
struct ProviderDouble {
  // Action slots are logged here in the order they are called. Plain getters such as is_host and
  // member_count are not logged. Entries that take arguments include their values, for example
  // "move 1>8".
  std::vector<std::string> calls;
  std::string error;  // slot 30
  int relay = 0;      // slot 123
  // automatch_error returns this pointer unchanged, so it is null unless a test sets it.
  const char* automatch_error = nullptr;
  int is_host = 0;
  int max_players = 0;
  int spectators_enabled = 0, spectator_capacity = 0, spectator_seat = 0;
  int lobby_type = 0, types_available = 0;
  std::vector<LauncherLobbyMember> members;
  int launch_valid = 0;  // first int32 of the launch record
  // Unlike the other flags, sign_in_available starts at 1, so sign-in reads as offered unless a
  // test turns it off.
  int connected = 0, connecting = 0, sign_in = 0, sign_in_available = 1;
  std::string account;
  std::vector<LauncherLobbyInfo> lobbies;
  std::vector<std::string> addresses;  // get_local_address answers, in order
  int join_rc = 0;
  LauncherLobbyInfo joined{};           // the record join_lobby received
  // These hold copies of the strings passed to join_lobby (password and bind), set_blocked_ids,
  // set_display_name and set_lobby_url.
  std::string join_password, join_bind, blocked_sent, display_name, lobby_url;
  std::vector<std::string> rejected_names;
  std::vector<LauncherChatLine> chat;
  std::vector<LauncherOnlinePlayer> online;
  // Both stay -1 until set_input_delay or set_input_prediction stores the value the code under
  // test sent.
  int delay = -1, prediction = -1;
  // These are the codes returned by create_lobby, move_member, request_seat and request_swap. The
  // tests use 0 for success and a non-zero value for a refusal, which the lobby code then reports
  // as a status or error text.
  int create_rc = 0, in_lobby = 0, move_rc = 0, seat_rc = 0, swap_rc = 0, may_spectate = 0;
  std::string created_address, created_name;
  // created_lan stays -1 until create_lobby records its lan argument.
  int created_players = 0, created_lan = -1, start_rc = 0;
  int guest_cards = 1;  // slot 78
  std::vector<LauncherChatLine> room_chat;
  std::string swap_from;  // an incoming seat-swap request while swap_asking is set
  // incoming_swap reports a request only while swap_asking is non-zero. answer_swap clears it, so
  // each request is seen and answered once.
  int swap_seat = -1, swap_asking = 0;
  // empty() and full() hand out this table, and it lives inside the double. The double must
  // therefore outlive any code that keeps a pointer to the table.
  LauncherNetplayProvider table{};

  // Every slot receives user_data as a void pointer. This cast turns it back into the double that
  // empty() stored there.
  static ProviderDouble* self(void* ud) { return static_cast<ProviderDouble*>(ud); }
  // Matching is exact, so entries that carry arguments must be given whole, for example
  // "offer_card 0 -1".
  int count(const std::string& name) const {
    int n = 0;
    for (const std::string& c : calls) n += c == name;
    return n;
  }

  // The table with only the user-data word: every caller must cope.
  LauncherNetplayProvider& empty() {
    // Value-initialising the table clears every slot, including any that an earlier full() call
    // set.
    table = LauncherNetplayProvider{};
    table.user_data = this;
    return table;
  }
  LauncherNetplayProvider& full() {
    empty();
    // The returned pointer points into error, so it stays valid only until error changes or
    // clear_error runs.
    table.last_error = [](void* u) -> const char* {
      self(u)->calls.push_back("last_error");
      return self(u)->error.c_str();
    };
    table.clear_error = [](void* u) {
      self(u)->calls.push_back("clear_error");
      self(u)->error.clear();
    };
    table.relay_query = [](void* u, int) {
      self(u)->calls.push_back("relay_query");
      return self(u)->relay;
    };
    table.automatch_error = [](void* u) { return self(u)->automatch_error; };
    table.is_host = [](void* u) { return self(u)->is_host; };
    table.lobby_max_players = [](void* u) { return self(u)->max_players; };
    table.spectators_enabled = [](void* u) { return self(u)->spectators_enabled; };
    table.spectator_capacity = [](void* u) { return self(u)->spectator_capacity; };
    table.spectator_seat = [](void* u, int) { return self(u)->spectator_seat; };
    table.get_lobby_type = [](void* u) { return self(u)->lobby_type; };
    table.lobby_types_available = [](void* u) { return self(u)->types_available; };
    table.member_count = [](void* u) { return static_cast<int>(self(u)->members.size()); };
    // An index out of range returns 0 and leaves *m untouched. The trailing int is ignored.
    table.get_member = [](void* u, int i, LauncherLobbyMember* m, int) {
      ProviderDouble* d = self(u);
      if (i < 0 || i >= static_cast<int>(d->members.size())) return 0;
      *m = d->members[i];
      return 1;
    };
    table.take_pending_launch = [](void* u, void* record) {
      self(u)->calls.push_back("take_pending_launch");
      // Only the first four bytes carry launch_valid, and the rest is filled with 0xAB. The call
      // returns 1 whether or not a launch is pending, so a caller must go by that first int.
      std::memcpy(record, &self(u)->launch_valid, 4);
      std::memset(static_cast<char*>(record) + 4, 0xAB, 244);
      return 1;
    };
    table.consume_pending_launch = [](void* u) {
      self(u)->calls.push_back("consume_pending_launch");
      // Clearing launch_valid means the next take_pending_launch writes 0 into the first int.
      self(u)->launch_valid = 0;
    };
    table.poll = [](void* u) { self(u)->calls.push_back("poll"); };
    table.is_connected = [](void* u) { return self(u)->connected; };
    table.is_connecting = [](void* u) { return self(u)->connecting; };
    table.connect = [](void* u) { self(u)->calls.push_back("connect"); };
    table.refresh_lobbies = [](void* u) { self(u)->calls.push_back("refresh_lobbies"); };
    table.set_list_mode = [](void* u, int mode) { self(u)->calls.push_back("set_list_mode " + std::to_string(mode)); };
    table.list_option_a = [](void* u, int) { self(u)->calls.push_back("list_option_a"); };
    table.list_option_b = [](void* u, int) { self(u)->calls.push_back("list_option_b"); };
    table.lobby_count = [](void* u) { return static_cast<int>(self(u)->lobbies.size()); };
    table.get_lobby = [](void* u, int i, LauncherLobbyInfo* info, int) {
      ProviderDouble* d = self(u);
      if (i < 0 || i >= static_cast<int>(d->lobbies.size())) return 0;
      *info = d->lobbies[i];
      return 1;
    };
    // This copies sizeof joined bytes from the record, so the caller's record must be at least as
    // large as a LauncherLobbyInfo.
    table.join_lobby = [](void* u, const void* record, const char* password, const char* bind) {
      ProviderDouble* d = self(u);
      d->calls.push_back("join_lobby");
      std::memcpy(&d->joined, record, sizeof d->joined);
      d->join_password = password;
      d->join_bind = bind;
      return d->join_rc;
    };
    table.set_blocked_ids = [](void* u, const char* ids) {
      self(u)->calls.push_back("set_blocked_ids");
      self(u)->blocked_sent = ids;
    };
    // Answers the addresses entries in order and labels each one "eth" followed by its index. Past
    // the last entry it returns 0, which ends the caller's enumeration.
    table.get_local_address = [](void* u, int i, LauncherLocalAddress* a, int) {
      ProviderDouble* d = self(u);
      if (i >= static_cast<int>(d->addresses.size())) return 0;
      std::snprintf(a->address, sizeof a->address, "%s", d->addresses[i].c_str());
      std::snprintf(a->label, sizeof a->label, "eth%d", i);
      return 1;
    };
    table.sign_in_state = [](void* u) { return self(u)->sign_in; };
    table.sign_in_available = [](void* u) { return self(u)->sign_in_available; };
    table.start_sign_in = [](void* u) {
      self(u)->calls.push_back("start_sign_in");
      return 0;
    };
    table.account_name = [](void* u) { return self(u)->account.c_str(); };
    table.set_display_name = [](void* u, const char* name) { self(u)->display_name = name; };
    table.set_lobby_url = [](void* u, const char* url) { self(u)->lobby_url = url; };
    // A name counts as rejected only on an exact, case-sensitive match with an entry of
    // rejected_names.
    table.name_rejected = [](void* u, const char* name) {
      for (const std::string& n : self(u)->rejected_names)
        if (n == name) return 1;
      return 0;
    };
    table.online_count = [](void* u) { return static_cast<int>(self(u)->online.size()); };
    table.get_online_player = [](void* u, int i, LauncherOnlinePlayer* o, int) {
      if (i >= static_cast<int>(self(u)->online.size())) return 0;
      *o = self(u)->online[i];
      return 1;
    };
    table.server_chat_count = [](void* u) { return static_cast<int>(self(u)->chat.size()); };
    table.server_chat_get = [](void* u, int i, LauncherChatLine* line, int) {
      if (i >= static_cast<int>(self(u)->chat.size())) return 0;
      *line = self(u)->chat[i];
      return 1;
    };
    table.server_chat_send = [](void* u, const char* text) {
      // The text is logged after the "send " prefix, so tests assert the whole entry.
      self(u)->calls.push_back(std::string("send ") + text);
      return 0;
    };
    // Records the name, address, lan byte and player count, then returns create_rc. The third
    // string and the settings pointer are ignored.
    table.create_lobby = [](void* u, const char* name, const char* address, const char*, LauncherSettings*,
                            uint8_t lan, int players) {
      ProviderDouble* d = self(u);
      d->calls.push_back("create_lobby");
      d->created_name = name;
      d->created_address = address;
      d->created_lan = lan;
      d->created_players = players;
      return d->create_rc;
    };
    // The rollback value is only logged, never stored.
    table.set_rollback = [](void* u, uint8_t) { self(u)->calls.push_back("set_rollback"); };
    table.set_input_prediction = [](void* u, int v) {
      self(u)->calls.push_back("set_input_prediction");
      self(u)->prediction = v;
    };
    table.set_input_delay = [](void* u, int v) {
      self(u)->calls.push_back("set_input_delay");
      self(u)->delay = v;
    };
    table.in_lobby = [](void* u) { return self(u)->in_lobby; };
    table.move_member = [](void* u, int from, int to) {
      self(u)->calls.push_back("move " + std::to_string(from) + ">" + std::to_string(to));
      return self(u)->move_rc;
    };
    table.request_seat = [](void* u, int seat) {
      self(u)->calls.push_back("request_seat " + std::to_string(seat));
      return self(u)->seat_rc;
    };
    table.request_swap = [](void* u, int seat) {
      self(u)->calls.push_back("request_swap " + std::to_string(seat));
      return self(u)->swap_rc;
    };
    // The same answer is given for every seat. The check for dropping the host into the spectators
    // relies on it.
    table.host_may_spectate = [](void* u, int) { return self(u)->may_spectate; };
    table.start_match = [](void* u, LauncherSettings*) {
      self(u)->calls.push_back("start_match");
      return self(u)->start_rc;
    };
    table.set_start_option = [](void* u, int flag) { self(u)->calls.push_back("start_option " + std::to_string(flag)); };
    table.leave_lobby = [](void* u) { self(u)->calls.push_back("leave_lobby"); };
    table.kick_member = [](void* u, int seat) { self(u)->calls.push_back("kick " + std::to_string(seat)); };
    // Both ints are logged in order, so "offer_card 1 0" means available 1 and offer 0.
    table.offer_memory_card = [](void* u, int available, int offer) {
      self(u)->calls.push_back("offer_card " + std::to_string(available) + " " + std::to_string(offer));
    };
    table.guest_cards_allowed = [](void* u) { return self(u)->guest_cards; };
    // Writes up to 64 bytes of swap_from into name and reports swap_seat. While swap_asking is
    // clear it returns 0 and writes nothing.
    table.incoming_swap = [](void* u, char* name, int* seat) {
      ProviderDouble* d = self(u);
      if (!d->swap_asking) return 0;
      std::snprintf(name, 64, "%s", d->swap_from.c_str());
      *seat = d->swap_seat;
      return 1;
    };
    table.answer_swap = [](void* u, int accept) {
      self(u)->calls.push_back("answer_swap " + std::to_string(accept));
      self(u)->swap_asking = 0;
    };
    table.lobby_chat_count = [](void* u) { return static_cast<int>(self(u)->room_chat.size()); };
    table.lobby_chat_get = [](void* u, int i, LauncherChatLine* line, int) {
      if (i >= static_cast<int>(self(u)->room_chat.size())) return 0;
      *line = self(u)->room_chat[i];
      return 1;
    };
    table.lobby_chat_send = [](void* u, const char* text) {
      self(u)->calls.push_back(std::string("room send ") + text);
      return 0;
    };
    table.set_guest_cards_allowed = [](void* u, uint8_t on) {
      // std::to_string prints the uint8_t as a number, so the entry reads "guest_cards 0" or
      // "guest_cards 1".
      self(u)->calls.push_back("guest_cards " + std::to_string(on));
    };
    return table;
  }
};

// Builds an open lobby with one of four players and unknown latency (-1). snprintf truncates id
// and name to fit their fields.
inline LauncherLobbyInfo lobby(const char* id, const char* name, int locked = 0) {
  LauncherLobbyInfo l{};
  std::snprintf(l.id, sizeof l.id, "%s", id);
  std::snprintf(l.name, sizeof l.name, "%s", name);
  l.players = 1;
  l.max_players = 4;
  l.locked = locked;
  l.latency_ms = -1;
  return l;
}

// Builds a member in the given seat, ready by default, with every other field zero.
inline LauncherLobbyMember member(int seat, const char* name, int ready = 1) {
  LauncherLobbyMember m{};
  m.seat = seat;
  std::snprintf(m.name, sizeof m.name, "%s", name);
  m.ready = ready;
  return m;
}
