// Changing disk sides: the disk-action controller (one button that shows the
// drive, then steps through the sides, ejecting at once and inserting the
// chosen side 30 frames later), the direct eject and insert of the menu and
// the command server, and the frame-ordered schedule of disk commands from
// --fds-event and the DISK_ lines of input scripts.
#include "runtime/disk_control.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cart/fds.h"
#include "cart/le_bytes.h"
#include "runtime/disk_save.h"
#include "runtime/driver_link.h"
#include "runtime/files/number_text.h"

namespace {

// Indexed by cyc_disk_controller_press's result: 0 nothing, 1 box shown, 2 swap started, 3 target
// moved on, 4 insert into an empty drive.
const char* const kActionNames[] = {"none", "peek", "swap", "next side", "insert"};

CycDiskController g_controller;
bool g_controller_ready = false;
// The side last ejected, inserted or selected by any path here; an insert command with no side
// uses it.
int32_t g_last_side = 0;
// The frame that op_eject and op_insert log, since the ops receive none; it is set before each
// controller call.
int64_t g_log_frame = 0;

// kind is 'E', 'I', 'S' or 'A' from command_kind; side is -1 when none was kept; origin is copied
// for reports about the command.
struct Command {
  int64_t frame;
  uint8_t kind;
  int32_t side;
  std::string origin;
};
// Kept sorted by frame, in the order given for equal frames. g_next_command indexes the first
// command not yet run, so each command runs once.
std::vector<Command> g_commands;
size_t g_next_command = 0;

int32_t op_current_side(void*) { return cyc_fds_inserted_side(); }
// Zero sides while no disk system is active makes press and select do nothing.
int32_t op_side_count(void*) { return cyc_fds_is_active() ? static_cast<int32_t>(cyc_fds_side_count()) : 0; }
bool op_motor_on(void*) { return cyc_fds_motor_on(); }
bool op_write_pending(void*) { return cyc_fds_write_pending(); }
const char* op_save_text(void*) { return cyc_disk_save_status(); }


bool op_eject(void*) {
  // The side is read before ejecting, for the log and for g_last_side.
  const int32_t side = cyc_fds_inserted_side();
  if (!cyc_fds_eject()) return false;
  g_last_side = side;
  char name[16];
  std::printf("[cyc disk] f=%ld eject side %s (disk action)\n", static_cast<long>(g_log_frame),
              cyc_disk_side_name(side, name, sizeof name));
  std::fflush(stdout);
  cyc_disk_save_on_eject();
  return true;
}

bool op_insert(void*, int32_t side) {
  if (!cyc_fds_insert(side)) return false;
  g_last_side = side;
  char name[16];
  std::printf("[cyc disk] f=%ld insert side %s (disk action)\n", static_cast<long>(g_log_frame),
              cyc_disk_side_name(side, name, sizeof name));
  std::fflush(stdout);
  return true;
}

// A missing op reads as no disk (-1), no sides (0) or no write pending.
int32_t current_side(const CycDiskController* c) { return c->ops.current_side ? c->ops.current_side(c->ops.user) : -1; }
int32_t side_count(const CycDiskController* c) { return c->ops.side_count ? c->ops.side_count(c->ops.user) : 0; }
bool write_pending(const CycDiskController* c) { return c->ops.write_pending && c->ops.write_pending(c->ops.user); }

// The side after base, wrapping: with 4 sides, base 3 gives 0. A negative base (none known) gives
// 0, and no sides gives -1.
int32_t next_from(const CycDiskController* c, int32_t base) {
  const int32_t count = side_count(c);
  if (count == 0) return -1;
  if (base < 0) return 0;
  return (base + 1) % count;
}

// Ejects now (or after the write) and sets the target; the insert follows later.
int32_t start_swap(CycDiskController* c, int64_t frame, int32_t target) {
  // target_side and insert_due are set even for an empty drive. That case returns 4 and needs only
  // the insert that cyc_disk_controller_frame makes when due: at frame 100 with the 30-frame
  // delay, frame 130. Otherwise the eject waits while a disk write is pending, and
  // cyc_disk_controller_frame does it once the write ends.
  const int32_t current = current_side(c);
  c->target_side = target;
  c->insert_due = frame + c->insert_delay;
  if (current < 0 || !c->ops.current_side) return 4;
  c->swaps += 1;
  c->last_side = current;
  if (write_pending(c)) c->waiting_for_write = 1;
  else c->ops.eject(c->ops.user);
  return 2;
}

}  // namespace

// Defaults: a 3000 ms window for the status box, the insert 30 frames after the eject, and no
// target. last_side starts from what is in the drive.
void cyc_disk_controller_init(CycDiskController* c, const CycDiskOps& ops) {
  *c = CycDiskController{};
  c->ops = ops;
  c->window_ms = 3000;
  c->insert_delay = 30;
  c->target_side = -1;
  c->last_side = ops.current_side ? ops.current_side(ops.user) : -1;
}

// The first press only shows the box (1). While a swap is pending, a press moves the target on one
// side and restarts the insert delay (3). Otherwise, a press within the window, or while waiting
// for a write, swaps to the side after the current one, or after last_side when the drive is
// empty. A press after the window has closed only shows the box again. With two sides and side 0
// in, presses at 0 ms and 1000 ms eject side 0 for side 1; a third press soon after retargets side
// 0.
int32_t cyc_disk_controller_press(CycDiskController* c, uint64_t now, int64_t frame) {
  const int32_t count = side_count(c);
  if (!c->ops.side_count || count == 0) return 0;
  c->presses += 1;
  const uint64_t deadline = now + c->window_ms;
  if (!c->shown) {
    c->shown = 1;
    c->window_deadline = deadline;
    c->peeks += 1;
    return 1;
  }
  if (c->target_side >= 0) {
    c->window_deadline = deadline;
    c->target_side = (c->target_side + 1) % count;
    if (!c->waiting_for_write) c->insert_due = frame + c->insert_delay;
    return 3;
  }
  // Read before the deadline is extended, so this press is judged against the previous window.
  const bool running = now < c->window_deadline;
  c->window_deadline = deadline;
  if (running || c->waiting_for_write) {
    const int32_t current = current_side(c);
    return start_swap(c, frame, next_from(c, current >= 0 ? current : c->last_side));
  }
  c->peeks += 1;
  return 1;
}

int32_t cyc_disk_controller_select(CycDiskController* c, uint64_t now, int64_t frame, int32_t side) {
  // The unsigned cast refuses negative sides and sides at or past the count in one compare: -1
  // becomes 0xFFFFFFFF.
  if (!c->ops.side_count || static_cast<uint32_t>(side) >= static_cast<uint32_t>(side_count(c))) return 0;
  c->shown = 1;
  c->window_deadline = now + c->window_ms;
  if (c->target_side >= 0) {
    c->target_side = side;
    if (!c->waiting_for_write) c->insert_due = frame + c->insert_delay;
    return 3;
  }
  // Choosing the side already in the drive only shows the box.
  if (current_side(c) == side) return 1;
  return start_swap(c, frame, side);
}

// The drive is left as it is: a disk already ejected for the swap stays out, and the stale
// insert_due is ignored while no target is set.
void cyc_disk_controller_cancel(CycDiskController* c) {
  c->target_side = -1;
  c->waiting_for_write = 0;
}

// Stepped each frame. While waiting for a write: if the disk has left the drive some other way,
// the wait ends and the delay starts; once the write is done, it ejects, starts the delay and
// returns 1. Otherwise, when the insert is due, the target is cleared first, so a drive that is
// not empty drops the swap without inserting. A successful insert is counted and reopens the box's
// window.
int32_t cyc_disk_controller_frame(CycDiskController* c, uint64_t now, int64_t frame) {
  const int32_t current = current_side(c);
  if (c->waiting_for_write) {
    if (current < 0) {
      c->waiting_for_write = 0;
      c->insert_due = frame + c->insert_delay;
      return 0;
    }
    if (write_pending(c)) return 0;
    c->waiting_for_write = 0;
    c->ops.eject(c->ops.user);
    c->insert_due = frame + c->insert_delay;
    return 1;
  }
  // last_side follows the drive, so a later press with the drive empty continues from the side
  // removed.
  if (current >= 0) c->last_side = current;
  if (c->target_side < 0 || frame < c->insert_due) return 0;
  const int32_t target = c->target_side;
  c->target_side = -1;
  if (current >= 0) return 0;
  if (!c->ops.insert(c->ops.user, target)) return 0;
  c->inserts += 1;
  c->last_side = target;
  c->shown = 1;
  c->window_deadline = now + c->window_ms;
  return 1;
}

bool cyc_disk_controller_status(CycDiskController* c, uint64_t now, CycDiskStatus* out) {
  *out = CycDiskStatus{};
  out->current = current_side(c);
  out->target = c->target_side;
  out->side_count = side_count(c);
  out->pending = c->target_side >= 0;
  out->waiting_for_write = c->waiting_for_write;
  out->motor = out->current >= 0 && c->ops.motor_on && c->ops.motor_on(c->ops.user);
  const char* text = c->ops.save_text ? c->ops.save_text(c->ops.user) : nullptr;
  out->save_status = text && *text ? text : nullptr;
  // While a swap is pending, next_side is the side a further press would choose; otherwise it is
  // the side a new swap would go to.
  if (c->target_side >= 0) out->next_side = out->side_count ? (c->target_side + 1) % out->side_count : -1;
  else out->next_side = next_from(c, out->current >= 0 ? out->current : c->last_side);
  // The box stays shown past its window while a swap is pending or waiting, and is never shown
  // when there are no sides.
  out->shown = out->side_count != 0 && c->shown &&
               (now < c->window_deadline || c->target_side >= 0 || c->waiting_for_write);
  return out->shown;
}

int cyc_disk_format_side(char* buffer, size_t size, int32_t side) {
  if (side < 0) return std::snprintf(buffer, size, "NO DISK");
  // Two sides per disk: side 0 gives "DISK 1 SIDE A", side 3 gives "DISK 2 SIDE B".
  return std::snprintf(buffer, size, "DISK %d SIDE %c", side / 2 + 1, 'A' + side % 2);
}

void cyc_disk_status_osd_text(const CycDiskStatus& s, const char* label, char* title, size_t title_size, char* detail,
                              size_t detail_size) {
  char current[32], target[32], next[32];
  cyc_disk_format_side(current, sizeof current, s.current);
  cyc_disk_format_side(target, sizeof target, s.target);
  cyc_disk_format_side(next, sizeof next, s.next_side);
  // The title goes by state, in order: while waiting for the write it shows the side still in,
  // then the pending target, then an empty drive, then the current side.
  if (title_size) {
    if (s.waiting_for_write) std::snprintf(title, title_size, "%s", current);
    else if (s.pending) std::snprintf(title, title_size, "SWAPPING TO %s", target);
    else if (s.current < 0) std::snprintf(title, title_size, "DRIVE EMPTY");
    else std::snprintf(title, title_size, "%s", current);
  }
  if (detail_size == 0) return;
  size_t n;
  if (s.waiting_for_write) n = std::snprintf(detail, detail_size, "WAITING FOR THE DISK WRITE\nTHEN SWAPPING TO %s", target);
  else if (s.pending) n = std::snprintf(detail, detail_size, "DRIVE EMPTY");
  else if (s.current >= 0) n = std::snprintf(detail, detail_size, "MOTOR %s", s.motor ? "ON" : "OFF");
  else n = std::snprintf(detail, detail_size, "NO DISK IN THE DRIVE");
  // snprintf returns the length it wanted, so after truncation n reaches detail_size and the
  // appends below are skipped instead of pointing past the buffer.
  if (s.save_status && n < detail_size) n += std::snprintf(detail + n, detail_size - n, "\nSAVE: %s", s.save_status);
  const char* key = label && *label ? label : "DISK";
  if (n < detail_size) {
    // With at most one side and a disk in, pressing again reinserts it, so the hint says so.
    if (s.side_count <= 1 && s.current >= 0 && !s.pending)
      std::snprintf(detail + n, detail_size - n, "\n%s AGAIN: REINSERT %s", key, next);
    else
      std::snprintf(detail + n, detail_size - n, "\n%s AGAIN: %s", key, next);
  }
}

CycDiskController* cyc_disk_controller() {
  // Built on first use, and built again after cyc_disk_control_reset clears g_controller_ready.
  if (!g_controller_ready) {
    CycDiskOps ops{};
    ops.current_side = op_current_side;
    ops.side_count = op_side_count;
    ops.eject = op_eject;
    ops.insert = op_insert;
    ops.motor_on = op_motor_on;
    ops.write_pending = op_write_pending;
    ops.save_text = op_save_text;
    cyc_disk_controller_init(&g_controller, ops);
    g_controller_ready = true;
  }
  return &g_controller;
}

int32_t cyc_disk_action_press(uint64_t ms, int64_t frame) {
  // The log line uses the status taken after the press, so it shows the side and target the press
  // produced.
  g_log_frame = frame;
  CycDiskController* c = cyc_disk_controller();
  const int32_t action = cyc_disk_controller_press(c, ms, frame);
  CycDiskStatus s;
  cyc_disk_controller_status(c, ms, &s);
  char current[16], target[16];
  std::printf("[cyc disk] f=%ld disk action: %s (side %s, target %s)\n", static_cast<long>(frame),
              kActionNames[action], cyc_disk_side_name(s.current, current, sizeof current),
              cyc_disk_side_name(s.target, target, sizeof target));
  std::fflush(stdout);
  return action;
}

int32_t cyc_disk_action_select(uint64_t ms, int64_t frame, int32_t side) {
  g_log_frame = frame;
  return cyc_disk_controller_select(cyc_disk_controller(), ms, frame, side);
}

int32_t cyc_disk_action_frame(uint64_t ms, int64_t frame) {
  // With no disk system active the controller is not stepped and g_log_frame is left unchanged.
  if (!cyc_fds_is_active()) return 0;
  g_log_frame = frame;
  return cyc_disk_controller_frame(cyc_disk_controller(), ms, frame);
}

bool cyc_disk_status_now(uint64_t ms, CycDiskStatus* out) {
  return cyc_disk_controller_status(cyc_disk_controller(), ms, out);
}

void cyc_disk_cancel_pending() { cyc_disk_controller_cancel(cyc_disk_controller()); }

bool cyc_disk_eject(int64_t frame) {
  // Cancelling first keeps a pending controller swap from inserting a side after this direct
  // eject.
  cyc_disk_cancel_pending();
  g_log_frame = frame;
  const int32_t side = cyc_fds_inserted_side();
  if (!cyc_fds_eject()) return false;
  g_last_side = side;
  char name[16];
  std::printf("[cyc disk] f=%ld eject side %s\n", static_cast<long>(frame), cyc_disk_side_name(side, name, sizeof name));
  std::fflush(stdout);
  cyc_disk_save_on_eject();
  return true;
}

bool cyc_disk_insert(int64_t frame, int32_t side) {
  // Cancelled first, so the controller does not later act on a swap chosen before this insert.
  cyc_disk_cancel_pending();
  if (!cyc_fds_insert(side)) return false;
  g_last_side = side;
  char name[16];
  std::printf("[cyc disk] f=%ld insert side %s\n", static_cast<long>(frame), cyc_disk_side_name(side, name, sizeof name));
  std::fflush(stdout);
  return true;
}

int32_t cyc_disk_last_side() { return g_last_side; }

void cyc_disk_set_last_side(int32_t side) {
  // Sides outside the current disk's count are ignored.
  if (side >= 0 && static_cast<uint32_t>(side) < cyc_fds_side_count()) g_last_side = side;
}

// ---- "HOST" save-state payload ----
// Carries a pending swap across save states, little-endian, 40 bytes:
//   0 u32 version 1        4 i32 last side      8 u32 frame (12: u32 0)
//   16 i64 insert_due      24 i32 target side   28 i32 controller's last side
//   32 u8 waiting_for_write, then zeros
// The status box and the counters are not carried.

namespace {
constexpr size_t kHostBytes = 40;
}  // namespace

size_t cyc_disk_host_state_save(uint8_t* buffer, size_t capacity) {
  // A null or short buffer writes nothing and returns the size needed, so a caller can ask for it
  // first.
  if (!buffer || capacity < kHostBytes) return kHostBytes;
  const CycDiskController* c = cyc_disk_controller();
  std::memset(buffer, 0, kHostBytes);
  cyc_put_le32(buffer, 1);
  cyc_put_le32(buffer + 4, static_cast<uint32_t>(g_last_side));
  // The frame is stored in 32 bits, with bytes 12..15 left zero by the memset; the loader reads
  // all 8 bytes as one 64-bit value.
  cyc_put_le32(buffer + 8, static_cast<uint32_t>(driver_link_host_frame()));
  cyc_put_le64(buffer + 16, static_cast<uint64_t>(c->insert_due));
  cyc_put_le32(buffer + 24, static_cast<uint32_t>(c->target_side));
  cyc_put_le32(buffer + 28, static_cast<uint32_t>(c->last_side));
  buffer[32] = c->waiting_for_write;
  return kHostBytes;
}

int cyc_disk_host_state_load(const uint8_t* data, size_t length, int apply) {
  // Checks pointer, size and version; with apply zero it returns 1 for a payload it would accept
  // and changes nothing.
  if (!data || length != kHostBytes || cyc_le32(data) != 1) return 0;
  const int64_t frame = static_cast<int64_t>(cyc_le64(data + 8));
  // The frame is negative only when the top bit of byte 15 is set, which the saver never does.
  if (frame < 0) return 0;
  if (!apply) return 1;
  CycDiskController* c = cyc_disk_controller();
  driver_link_set_loaded_state_frame(frame);
  c->waiting_for_write = data[32];
  g_last_side = static_cast<int32_t>(cyc_le32(data + 4));
  c->target_side = static_cast<int32_t>(cyc_le32(data + 24));
  c->last_side = static_cast<int32_t>(cyc_le32(data + 28));
  c->insert_due = static_cast<int64_t>(cyc_le64(data + 16));
  return apply;
}

// ---- disk commands ----

uint64_t cyc_disk_frame_ms(int64_t frame) { return static_cast<uint64_t>(static_cast<double>(frame) * 1000 / 60.0988); }

// Accepts "1A".."9B" in either case, a lone A or B for disk 1, or an index 0..255: "2b" gives 3,
// "9B" gives 17, "B" gives 1 and "7" gives 7.
int cyc_disk_parse_side(const char* text) {
  if (!text || !*text) return -1;
  auto ab = [](char c) { return c == 'A' || c == 'a' ? 0 : c == 'B' || c == 'b' ? 1 : -1; };
  if (text[0] >= '1' && text[0] <= '9' && ab(text[1]) >= 0 && text[2] == 0) return (text[0] - '1') * 2 + ab(text[1]);
  if (ab(text[0]) >= 0 && text[1] == 0) return ab(text[0]);
  // An index: digits, after at most a plus sign ("-0" is no side), below 256.
  int64_t index = 0;
  if (text[0] == '-' || cyc_number_parse(text, 0, 255, &index) != CYC_NUMBER_OK) return -1;
  return static_cast<int>(index);
}

const char* cyc_disk_side_name(int32_t side, char* buffer, size_t size) {
  // The letter form covers sides up to 17 ("9B"); from 18 on only the index is shown, as "18".
  if (side < 0) std::snprintf(buffer, size, "none");
  else if (side < 18) std::snprintf(buffer, size, "%d%c", side / 2 + 1, side % 2 ? 'B' : 'A');
  else std::snprintf(buffer, size, "%d", static_cast<int>(side));
  return buffer;
}

namespace {

// 'E', 'I', 'S', 'A' for the words (and their DISK_ forms), 0 for any other.
uint8_t command_kind(const char* word) {
  if (!word) return 0;
  auto is = [&](const char* a, const char* b) { return !std::strcmp(word, a) || !std::strcmp(word, b); };
  if (is("eject", "DISK_EJECT")) return 'E';
  if (is("insert", "DISK_INSERT")) return 'I';
  if (is("select", "DISK_SELECT")) return 'S';
  if (is("action", "DISK_ACTION")) return 'A';
  return 0;
}

}  // namespace

CycDiskCommandFault cyc_disk_command_fault(const char* word, const char* side) {
  const uint8_t kind = command_kind(word);
  if (!kind) return CYC_DISK_COMMAND_WORD;
  // An action takes no side (an empty text is none). Any other side that is
  // given must be one ("insert=" names none, and is refused); an eject keeps
  // the side it names, and takes out whatever is in the drive.
  if (kind == 'A') return side && *side ? CYC_DISK_COMMAND_TAKES_NO_SIDE : CYC_DISK_COMMAND_OK;
  if (side && cyc_disk_parse_side(side) < 0) return CYC_DISK_COMMAND_SIDE;
  // Only select requires a side; eject and insert may omit it.
  return kind == 'S' && !side ? CYC_DISK_COMMAND_NEEDS_SIDE : CYC_DISK_COMMAND_OK;
}

bool cyc_disk_add_command(int64_t frame, const char* word, const char* side, const char* origin) {
  if (cyc_disk_command_fault(word, side) != CYC_DISK_COMMAND_OK) return false;
  const uint8_t kind = command_kind(word);
  // An action never keeps a side, and an omitted side is stored as -1, which an insert fills from
  // g_last_side when it runs.
  const int32_t parsed = side && kind != 'A' ? cyc_disk_parse_side(side) : -1;
  // After every command already scheduled for the same frame.
  size_t at = g_commands.size();
  while (at > 0 && g_commands[at - 1].frame > frame) --at;
  // With commands at frames 10, 20, 20 and 30, a new one at 20 goes to index 3, after both 20s, so
  // same-frame commands run in the order given.
  g_commands.insert(g_commands.begin() + static_cast<std::ptrdiff_t>(at), Command{frame, kind, parsed, origin ? origin : ""});
  return true;
}

bool cyc_disk_command_check(const char* name, CycDiskCommandForm form, const char* word, const char* side, char* why,
                            size_t why_size) {
  struct Forms {
    const char* words;
    const char* all;
    const char* select;
    const char* action;
  };
  static constexpr Forms kForms[] = {
      {"eject, insert, select or action",
       "FRAME:eject[=SIDE], FRAME:insert[=SIDE], FRAME:select=SIDE or FRAME:action", "FRAME:select=SIDE",
       "FRAME:action"},
      {"DISK_EJECT, DISK_INSERT, DISK_SELECT or DISK_ACTION",
       "FRAME DISK_EJECT [SIDE], FRAME DISK_INSERT [SIDE], FRAME DISK_SELECT SIDE or FRAME DISK_ACTION",
       "FRAME DISK_SELECT SIDE", "FRAME DISK_ACTION"},
  };
  // Option messages show the "FRAME:word" forms, and script messages the "FRAME DISK_WORD" forms.
  const Forms& f = kForms[form == CYC_DISK_FORM_SCRIPT ? 1 : 0];
  const std::string shown_word = cyc_number_quoted(word ? word : ""), shown_side = cyc_number_quoted(side ? side : "");
  // Without a name, no prefix is added.
  const std::string prefix = name && *name ? std::string(name) + ": " : "";
  // The side is named after the option, or in a script after its word.
  const std::string side_part = (name && *name ? std::string(name) : shown_word) + " SIDE: ";
  switch (cyc_disk_command_fault(word, side)) {
    case CYC_DISK_COMMAND_OK:
      return true;
    case CYC_DISK_COMMAND_WORD:
      std::snprintf(why, why_size, "%s\"%s\" is not %s (%s)", prefix.c_str(), shown_word.c_str(), f.words, f.all);
      return false;
    case CYC_DISK_COMMAND_SIDE:
      std::snprintf(why, why_size, "%s\"%s\" is not a side (1A, 1B, 2A ... 9B, or an index 0..255)",
                    side_part.c_str(), shown_side.c_str());
      return false;
    case CYC_DISK_COMMAND_NEEDS_SIDE:
      std::snprintf(why, why_size, "%s%s needs a side (%s)", prefix.c_str(), shown_word.c_str(), f.select);
      return false;
    case CYC_DISK_COMMAND_TAKES_NO_SIDE:
      std::snprintf(why, why_size, "%s%s takes no side, and \"%s\" was given (%s)", prefix.c_str(),
                    shown_word.c_str(), shown_side.c_str(), f.action);
      return false;
  }
  return false;
}

bool cyc_disk_command_read(const char* name, CycDiskCommandForm form, int64_t frame, const char* word,
                           const char* side, char* why, size_t why_size, const char* origin) {
  // Checked here for the message; cyc_disk_add_command repeats the check, which then passes, and
  // schedules the command.
  return cyc_disk_command_check(name, form, word, side, why, why_size) &&
         cyc_disk_add_command(frame, word, side, origin);
}

int cyc_disk_command_count() { return static_cast<int>(g_commands.size()); }

// Reports the first command, by frame, that names a side at or past sides. Ejects are skipped
// because their side is not used, and a stored -1 is below any count.
int32_t cyc_disk_command_side_beyond(int32_t sides, const char** origin) {
  for (const Command& c : g_commands) {
    if (c.kind == 'E' || c.side < sides) continue;
    *origin = c.origin.c_str();
    return c.side;
  }
  return -1;
}

// Commands before frame are passed over and never run; one at frame itself still runs.
void cyc_disk_skip_commands_before(int64_t frame) {
  while (g_next_command < g_commands.size() && g_commands[g_next_command].frame < frame) ++g_next_command;
}

void cyc_disk_run_commands(int64_t frame) {
  const long f = static_cast<long>(frame);
  // Runs each due command once, in schedule order, including those at this very frame.
  while (g_next_command < g_commands.size() && g_commands[g_next_command].frame <= frame) {
    const Command c = g_commands[g_next_command++];
    char name[16];
    switch (c.kind) {
      case 'E': {
        const int32_t side = cyc_fds_inserted_side();
        const bool ok = cyc_fds_eject();
        if (ok) g_last_side = side;
        std::printf("[cyc disk] f=%ld eject%s\n", f, ok ? "" : " (drive already empty)");
        if (ok) cyc_disk_save_on_eject();
        break;
      }
      case 'A':
        // An action presses the disk button at the time this frame stands for.
        cyc_disk_action_press(cyc_disk_frame_ms(frame), frame);
        break;
      case 'S': {
        // Select inserts nothing: with an empty drive and a valid side, it only sets the side that
        // a later insert without a side will use.
        const bool ok = cyc_fds_inserted_side() < 0 && c.side >= 0 &&
                        static_cast<uint32_t>(c.side) < cyc_fds_side_count();
        if (ok) g_last_side = c.side;
        std::printf("[cyc disk] f=%ld select side %s%s\n", f, cyc_disk_side_name(c.side, name, sizeof name),
                    ok ? "" : " (refused: drive not empty or no such side)");
        break;
      }
      default: {
        // An insert without a side inserts g_last_side again.
        const int32_t side = c.side >= 0 ? c.side : g_last_side;
        const bool ok = cyc_fds_insert(side);
        if (ok) g_last_side = side;
        std::printf("[cyc disk] f=%ld insert side %s%s\n", f, cyc_disk_side_name(side, name, sizeof name),
                    ok ? "" : " (refused: drive not empty or no such side)");
        break;
      }
    }
  }
}

void cyc_disk_commands_reset() {
  g_commands.clear();
  g_next_command = 0;
}

// Also forgets the controller and the last side; side 0 is the default again.
void cyc_disk_control_reset() {
  cyc_disk_commands_reset();
  g_controller_ready = false;  // the next use sets the controller up afresh
  g_last_side = 0;
  g_log_frame = 0;
}
