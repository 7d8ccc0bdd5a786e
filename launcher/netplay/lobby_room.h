// View 7: the room a player is in after creating or joining a lobby, with its
// seat tables, notes, swap requests and room chat. A row is one seat.
#pragma once

#include "launcher/netplay/lobby_snapshot.h"

struct LauncherModel;
struct LauncherTheme;
struct LauncherNetplayProvider;

// One seat table of the room: player seats, or the spectator places.
struct SeatTable {
  const LauncherLobbyMember* members;
  const bool* taken;
  int rows;
  int first_seat;
  bool spectators;
  const char* prefix;  // "P" or "S"
};

void draw_lobby_room(LauncherModel* model, const LauncherTheme& theme);
void draw_member_rows(LauncherModel* model, const LauncherTheme& theme, const LauncherNetplayProvider* provider,
                      const SeatTable& table, int row, const SeatTable* tables, int table_count, float row_height,
                      bool am_host);
// The state column's text of a taken seat ("Host", "Watching", "Needs mods"...).
const char* member_state_text(const LauncherLobbyMember& member, bool spectator_table);
// A row with seat `from` dropped on the row with seat `to`.
void handle_seat_drop(LauncherModel* model, const LauncherNetplayProvider* provider, int from, int to,
                      const SeatTable* tables, int table_count, bool am_host);
