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

// The disc console's room pieces. The local player's slot-1 memory card can go
// to the match when it is enabled and not known to be unusable.
bool psx_room(const LauncherModel* model);
bool local_memory_card_available(const LauncherModel* model);
// Player 2's memory-card control in the seat row: whether the card is in the
// match, whether this screen may change that, and its tooltip.
struct MemoryCardControl {
  bool card_in;
  bool clickable;
  char tooltip[400];
};
MemoryCardControl p2_memory_card_control(const LauncherNetplayProvider* provider, const LauncherLobbyMember& member,
                                         bool taken, bool am_host);
// A click on the control: the owner offers or withdraws the card, the host
// allows or refuses guest cards.
void p2_memory_card_click(const LauncherModel* model, const LauncherNetplayProvider* provider,
                          const LauncherLobbyMember& member, const MemoryCardControl& control);
// The room's note on player 2's card, or null.
const char* p2_memory_card_note(const LauncherModel* model, const LauncherNetplayProvider* provider,
                                const LauncherLobbySnapshot& snapshot, char* out, int out_size);
// The BIOS note of a disc-console room, or null when no host is seated;
// *warn is set when it is the warning.
const char* bios_note(const LauncherLobbySnapshot& snapshot, bool* warn);
