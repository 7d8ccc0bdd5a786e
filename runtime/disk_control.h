// The disk drive as the window, the menu, the command server and scripted runs
// drive it: side names, the disk command schedule and the disk-action
// controller (see disk_control.cpp). Without a disk system the drive reports
// empty with no sides and every action is refused.
#pragma once
#include <cstddef>
#include <cstdint>

// Side names and the disk command schedule.
int cyc_disk_parse_side(const char* text);
// A side as the options name it: "1A" ... "9B", past those its index, and
// "none" for no side (-1).
const char* cyc_disk_side_name(int32_t side, char* buffer, size_t size);
// `origin` says where the command was given ("--fds-event", "FILE:LINE").
bool cyc_disk_add_command(int64_t frame, const char* word, const char* side, const char* origin = "--fds-event");
// What keeps a command word and its side (null: none given) from being one:
// the word, a side that is none, a select without a side, an action with one.
enum CycDiskCommandFault {
  CYC_DISK_COMMAND_OK,
  CYC_DISK_COMMAND_WORD,
  CYC_DISK_COMMAND_SIDE,
  CYC_DISK_COMMAND_NEEDS_SIDE,
  CYC_DISK_COMMAND_TAKES_NO_SIDE,
};
CycDiskCommandFault cyc_disk_command_fault(const char* word, const char* side);
// The way a disk command was written: an --fds-event value (FRAME:eject=1A)
// or a DISK_ line of an input script (FRAME DISK_EJECT 1A).
enum CycDiskCommandForm { CYC_DISK_FORM_EVENT, CYC_DISK_FORM_SCRIPT };
// Whether the command word with its side (null: none given) is one; when it
// is none, false and one line in why (no line feed) naming the part that is
// wrong, after name when there is one: `--fds-event SIDE: "1C" is not a side
// (...)`, `DISK_ACTION takes no side, and "1A" was given (...)`.
bool cyc_disk_command_check(const char* name, CycDiskCommandForm form, const char* word, const char* side, char* why,
                            size_t why_size);
// The same check, then the command scheduled at frame, given at origin.
bool cyc_disk_command_read(const char* name, CycDiskCommandForm form, int64_t frame, const char* word,
                           const char* side, char* why, size_t why_size, const char* origin = "--fds-event");
int cyc_disk_command_count();
// The first scheduled insert or select naming a side at or past `sides`, with
// where it was given; -1 when there is none (an eject's side is kept, never
// used, so any side it names will do).
int32_t cyc_disk_command_side_beyond(int32_t sides, const char** origin);
void cyc_disk_run_commands(int64_t frame);
void cyc_disk_skip_commands_before(int64_t frame);

struct CycDiskStatus {
  uint8_t shown;              // the controller's status is being shown
  uint8_t pending;            // a swap is in progress: the drive is empty for a moment
  uint8_t waiting_for_write;  // a disk write must finish first
  int32_t current;            // side in the drive, -1 empty
  int32_t target;             // side a pending swap will insert
  int32_t next_side;
  int32_t side_count;
  uint8_t motor;                 // drive motor on
  const char* save_status;       // the disk-save status text (may be empty)
};
// Fills the status at `ms` (milliseconds since start); true while it is shown.
bool cyc_disk_status_now(uint64_t ms, CycDiskStatus* out);
int32_t cyc_disk_action_press(uint64_t ms, int64_t frame);  // 0 refused, 1 shown, 2 swap, 3 next, 4 insert
int32_t cyc_disk_action_select(uint64_t ms, int64_t frame, int32_t side);  // 0 refused
// Once per frame: finishes a swap that waited for a write, inserts a due side.
int32_t cyc_disk_action_frame(uint64_t ms, int64_t frame);
bool cyc_disk_eject(int64_t frame);
bool cyc_disk_insert(int64_t frame, int32_t side);
void cyc_disk_cancel_pending();  // drops a pending swap target and the wait for a write
int32_t cyc_disk_last_side();
int cyc_disk_format_side(char* buffer, size_t size, int32_t side);  // "DISK %d SIDE %c" or "NO DISK"

// Drive callbacks; any may be null (eject and insert are always set here).
struct CycDiskOps {
  void* user;
  int32_t (*current_side)(void* user);
  int32_t (*side_count)(void* user);
  bool (*eject)(void* user);
  bool (*insert)(void* user, int32_t side);
  bool (*motor_on)(void* user);
  bool (*write_pending)(void* user);
  const char* (*save_text)(void* user);
};

struct CycDiskController {
  CycDiskOps ops;
  uint32_t window_ms;      // how long the status stays up after a press
  int32_t insert_delay;    // frames between the eject and the insert
  uint64_t window_deadline;
  uint8_t shown;
  int32_t target_side;
  uint8_t waiting_for_write;
  int64_t insert_due;
  int32_t last_side;
  uint32_t presses, peeks, swaps, inserts;
};

// Actions: 0 none, 1 peek, 2 swap, 3 next side, 4 insert.
void cyc_disk_controller_init(CycDiskController* c, const CycDiskOps& ops);
int32_t cyc_disk_controller_press(CycDiskController* c, uint64_t now, int64_t frame);
int32_t cyc_disk_controller_select(CycDiskController* c, uint64_t now, int64_t frame, int32_t side);
void cyc_disk_controller_cancel(CycDiskController* c);
int32_t cyc_disk_controller_frame(CycDiskController* c, uint64_t now, int64_t frame);
bool cyc_disk_controller_status(CycDiskController* c, uint64_t now, CycDiskStatus* out);
void cyc_disk_status_osd_text(const CycDiskStatus& s, const char* label, char* title, size_t title_size, char* detail,
                              size_t detail_size);
CycDiskController* cyc_disk_controller();
void cyc_disk_set_last_side(int32_t side);
// The time, in milliseconds, that disk actions of headless and scripted runs
// carry for a frame: fixed at the console's frame rate, never the wall clock.
uint64_t cyc_disk_frame_ms(int64_t frame);
// Empties the command schedule (tests).
void cyc_disk_commands_reset();
// Where a run begins: the schedule, the controller's pending swap and status,
// and the last side all start empty.
void cyc_disk_control_reset();

// The "HOST" save-state payload: the controller's pending swap, the last side
// and the run's frame. Save returns 40 (writing only into 40 bytes or more);
// load checks length and version, and with apply set restores them.
size_t cyc_disk_host_state_save(uint8_t* buffer, size_t capacity);
int cyc_disk_host_state_load(const uint8_t* data, size_t length, int apply);
