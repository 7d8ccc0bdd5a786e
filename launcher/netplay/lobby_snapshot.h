// The per-frame view of the lobby room every room page draws from, built fresh
// each frame from the provider's answers; nothing in it outlives the frame.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/model/netplay_records.h"

struct LauncherModel;
struct LauncherNetplayProvider;
struct HaldenLauncherCModProvider;

struct LauncherLobbySnapshot {
  LauncherLobbyMember seats[8];
  bool seat_taken[8];
  LauncherLobbyMember spectators[4];
  bool spectator_taken[4];
  int32_t seat_count;  // 2..8
  int32_t spectator_places;
  int32_t spectator_base;
  int32_t seated;
  int32_t not_ready_count;
  char not_ready_names[160];
  int32_t missing_files_count;
  char missing_files_text[256];
  int32_t missing_mods_count;
  char missing_mods_text[160];
  bool game_not_ready;
  bool am_host;
  bool link_lobby;
};

void build_lobby_snapshot(LauncherModel* model, const LauncherNetplayProvider* provider, LauncherLobbySnapshot* out);
std::string resolve_mod_plan(const LauncherModel* model, const char* plan);
void resolve_mod_plan_item(const HaldenLauncherCModProvider* mods, std::vector<std::string>* labels,
                           const std::string& item);
