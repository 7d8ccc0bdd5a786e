// Records the netplay provider fills for the lobby pages. Their layout is part
// of the binary interface with the host, so every offset is pinned below.
#pragma once
#include <cstddef>
#include <cstdint>

struct LauncherLobbyInfo {
  char id[40];  // "lan:" + host:port marks a LAN/Direct IP lobby
  char name[160];
  int32_t players;
  int32_t max_players;  // 1 or less: the local limit applies
  int32_t locked;
  int32_t latency_ms;  // negative: not measured
  int32_t type;        // 1: two-console link lobby
  char country[4];
  int32_t spectators_allowed;
  int32_t max_spectators;
  int32_t spectators;
  int32_t latency_estimated;
};

struct LauncherLobbyMember {
  int32_t seat;
  char name[64];  // empty: the seat is free
  char account_id[40];
  int32_t ready;
  int32_t is_host;
  int32_t latency_ms;
  int32_t is_you;
  int32_t has_bios_info;
  int32_t has_bios_dump;
  int32_t uses_open_bios;
  int32_t is_spectator;
  int32_t card_capable;
  int32_t has_card;
  int32_t card_offered;
  char country[4];
  int32_t mods_checked;
  int32_t missing_mods;
  int32_t missing_files;
  char needed_files[248];  // mod plan: package/feature items separated by ';'
  uint64_t reserved;
};

struct LauncherOnlinePlayer {
  char name[64];
  char account_id[40];
  char country[4];
  char lobby_name[64];
  int32_t in_lobby;
  int32_t hosting;
  int32_t is_you;
};

struct LauncherLocalAddress {
  char address[64];
  char label[64];
};

struct LauncherChatLine {
  char author[64];
  char message_id[40];
  char author_id[40];
  char text[256];
  int32_t own;
  int32_t system;
  int32_t serial;
};

struct LauncherAutomatchQueue {
  char id[48];
  char title[64];
  char description[128];
  char release[48];
  int32_t reserved;
};

struct LauncherMatchOpponent {
  char name[64];
  char handle[64];
  char country[4];
  char queue[64];
  int32_t latency_ms;
  int32_t decline_seconds;
};

static_assert(sizeof(LauncherLobbyInfo) == 240);
static_assert(offsetof(LauncherLobbyInfo, players) == 200 && offsetof(LauncherLobbyInfo, country) == 220 &&
              offsetof(LauncherLobbyInfo, latency_estimated) == 236);
static_assert(sizeof(LauncherLobbyMember) == 424);
static_assert(offsetof(LauncherLobbyMember, account_id) == 68 && offsetof(LauncherLobbyMember, ready) == 108 &&
              offsetof(LauncherLobbyMember, is_spectator) == 136 && offsetof(LauncherLobbyMember, country) == 152 &&
              offsetof(LauncherLobbyMember, needed_files) == 168 && offsetof(LauncherLobbyMember, reserved) == 416);
static_assert(sizeof(LauncherOnlinePlayer) == 184 && offsetof(LauncherOnlinePlayer, in_lobby) == 172);
static_assert(sizeof(LauncherLocalAddress) == 128);
static_assert(sizeof(LauncherChatLine) == 412 && offsetof(LauncherChatLine, own) == 400);
static_assert(sizeof(LauncherAutomatchQueue) == 292 && offsetof(LauncherAutomatchQueue, reserved) == 288);
static_assert(sizeof(LauncherMatchOpponent) == 204 && offsetof(LauncherMatchOpponent, latency_ms) == 196);
