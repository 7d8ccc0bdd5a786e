// Cheats: a small command language that writes bytes into the machine's RAM
// once (POKE) or every frame (HOLD, HOLD_MAX, HOLD_MIN), optionally under a
// condition on another byte; commands are scheduled by frame or applied at once.
#pragma once
#include <cstddef>
#include <cstdint>

enum CycCheatKind : int32_t {
  CYC_CHEAT_POKE = 0,
  CYC_CHEAT_HOLD = 1,
  CYC_CHEAT_HOLD_MAX = 2,
  CYC_CHEAT_HOLD_MIN = 3,
  CYC_CHEAT_UNHOLD = 4,
  CYC_CHEAT_UNHOLD_ALL = 5,
};

struct CycCheat {
  int32_t kind;
  uint16_t first;
  uint16_t last;  // == first for one address; 0xFFFF for UNHOLD ALL
  uint8_t value;
  uint8_t has_if;
  int32_t if_op;  // 0 ==, 1 !=, 2 <, 3 <=, 4 >, 5 >=, 6 &, 7 !&
  uint16_t if_address;
  uint8_t if_value;
};

struct CycCheatScheduled {
  int64_t frame;
  CycCheat cheat;
};

enum { CYC_CHEAT_HOLD_MAX_COUNT = 256 };

using CycCheatWriteHook = void (*)(uint16_t address, uint8_t value);

// Hexadecimal number with optional "$" / "0x" prefix, at most max; advances *text.
bool cyc_cheat_parse_number(const char** text, uint32_t max, uint32_t* out);
bool cyc_cheat_parse(const char* text, CycCheat* out, char* message, size_t message_size);
bool cyc_cheat_schedule(int64_t frame, const CycCheat& cheat);
// True while a scheduled entry is still to come or a hold is in force: only
// then does a frame need the cheat step.
bool cyc_cheat_active();
// 1 when applied; 0 when the hold table could not take it, which is then
// left as it was, with the reason in message (or on stderr without one).
int cyc_cheat_apply(const CycCheat& cheat, char* message = nullptr, size_t message_size = 0);
void cyc_cheat_run_frame(int64_t frame);
void cyc_cheat_fast_forward(int64_t frame);
int cyc_cheat_hold_count();
void cyc_cheat_format_holds(char* buffer, size_t size);
void cyc_cheat_reset();
void cyc_cheat_set_write_hook(CycCheatWriteHook hook);
// Active hold by index (table order), for the command server and tests.
bool cyc_cheat_hold_at(int index, CycCheat* out);
