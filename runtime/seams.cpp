// Fallbacks for the modules this program does not carry yet: no disk drive.
// Each answers the way its caller expects from a module that has nothing to
// offer.
#include "runtime/seams.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "runtime/diag_log.h"

namespace {
int g_disk_commands = 0;
}

// "1A".."9B", "A", "B" or a decimal number below 256.
int cyc_disk_parse_side(const char* text) {
  if (!text || !*text) return -1;
  if (text[0] >= '1' && text[0] <= '9' && (text[1] == 'A' || text[1] == 'B') && text[2] == 0)
    return (text[0] - '1') * 2 + (text[1] - 'A');
  if ((text[0] == 'A' || text[0] == 'B') && text[1] == 0) return text[0] - 'A';
  int v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return -1;
    v = v * 10 + (*p - '0');
    if (v >= 256) return -1;
  }
  return v;
}

// Accepts the command words so that schedules validate; without a disk drive
// there is nothing to perform them on.
bool cyc_disk_add_command(int64_t frame, const char* word, const char* side) {
  if (frame < 0 || !word) return false;
  const char* w = std::strncmp(word, "DISK_", 5) == 0 ? word + 5 : word;
  auto eq = [&](const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
      if ((*a | 0x20) != (*b | 0x20)) return false;
    return *a == *b;
  };
  const bool has_side = side && *side;
  if (has_side && cyc_disk_parse_side(side) < 0) return false;
  if (eq(w, "eject") || eq(w, "action")) {
    if (has_side) return false;
  } else if (eq(w, "insert")) {
  } else if (eq(w, "select")) {
    if (!has_side) return false;
  } else {
    return false;
  }
  ++g_disk_commands;
  return true;
}
int cyc_disk_command_count() { return g_disk_commands; }
void cyc_disk_run_commands(int64_t frame) {}
void cyc_disk_skip_commands_before(int64_t frame) {}

bool cyc_disk_status_now(uint64_t ms, CycDiskStatus* out) {
  *out = CycDiskStatus{};
  out->current = out->target = out->next_side = -1;
  out->save_status = "";
  return false;
}
int32_t cyc_disk_action_press(uint64_t ms, int64_t frame) { return 0; }
int32_t cyc_disk_action_select(uint64_t ms, int64_t frame, int32_t side) { return 0; }
bool cyc_disk_eject(int64_t frame) { return false; }
bool cyc_disk_insert(int64_t frame, int32_t side) { return false; }
void cyc_disk_cancel_pending() {}
int32_t cyc_disk_last_side() { return 0; }
int cyc_disk_format_side(char* buffer, size_t size, int32_t side) {
  return side < 0 ? std::snprintf(buffer, size, "NO DISK")
                  : std::snprintf(buffer, size, "DISK %d SIDE %c", side / 2 + 1, 'A' + side % 2);
}
const char* cyc_disk_save_status() { return ""; }
bool cyc_fds_hle_option(int32_t axis, CycFdsHleOption* out) {
  *out = CycFdsHleOption{false, true, "no disk system in this program", "game.toml"};
  return false;
}
void cyc_fds_hle_set_setting(int32_t axis, int32_t value) {}
