// A netplay provider double for the lobby tests (never shipped): every slot it
// fills logs its name and returns a canned answer the test sets.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "launcher/netplay/netplay_provider.h"
#include "launcher/netplay/netplay_records.h"

struct ProviderDouble {
  std::vector<std::string> calls;
  std::string error;  // slot 30
  int relay = 0;      // slot 123
  const char* automatch_error = nullptr;
  int is_host = 0;
  int max_players = 0;
  int spectators_enabled = 0, spectator_capacity = 0, spectator_seat = 0;
  int lobby_type = 0, types_available = 0;
  std::vector<LauncherLobbyMember> members;
  int launch_valid = 0;  // first int32 of the launch record
  LauncherNetplayProvider table{};

  static ProviderDouble* self(void* ud) { return static_cast<ProviderDouble*>(ud); }
  int count(const std::string& name) const {
    int n = 0;
    for (const std::string& c : calls) n += c == name;
    return n;
  }

  // The table with only the user-data word: every caller must cope.
  LauncherNetplayProvider& empty() {
    table = LauncherNetplayProvider{};
    table.user_data = this;
    return table;
  }
  LauncherNetplayProvider& full() {
    empty();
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
    table.get_member = [](void* u, int i, LauncherLobbyMember* m, int) {
      ProviderDouble* d = self(u);
      if (i < 0 || i >= static_cast<int>(d->members.size())) return 0;
      *m = d->members[i];
      return 1;
    };
    table.take_pending_launch = [](void* u, void* record) {
      self(u)->calls.push_back("take_pending_launch");
      std::memcpy(record, &self(u)->launch_valid, 4);
      std::memset(static_cast<char*>(record) + 4, 0xAB, 244);
      return 1;
    };
    table.consume_pending_launch = [](void* u) {
      self(u)->calls.push_back("consume_pending_launch");
      self(u)->launch_valid = 0;
    };
    return table;
  }
};

inline LauncherLobbyMember member(int seat, const char* name, int ready = 1) {
  LauncherLobbyMember m{};
  m.seat = seat;
  std::snprintf(m.name, sizeof m.name, "%s", name);
  m.ready = ready;
  return m;
}
