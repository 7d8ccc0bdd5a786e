// The always-on event ring: the machine's flight recorder. Every subsystem
// records into it through cyc_ring_record / cyc_ring_record_detail.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// One record; 24 bytes, laid out as the dump and the tools expect.
struct CycEvent {
  uint64_t cycle;  // CPU cycle count when recorded
  uint32_t frame;  // ring frame counter when recorded
  uint16_t kind;   // CycEventKind
  uint16_t arg;    // first argument (address or small code)
  uint32_t value;  // second argument
  uint32_t extra;  // repeat count of a folded record, or a per-kind detail
};
static_assert(sizeof(CycEvent) == 24, "event record is 24 bytes");
static_assert(offsetof(CycEvent, frame) == 8 && offsetof(CycEvent, kind) == 12 && offsetof(CycEvent, arg) == 14 &&
                  offsetof(CycEvent, value) == 16 && offsetof(CycEvent, extra) == 20,
              "event record layout");

enum CycEventKind : uint32_t {
  CYC_EV_NONE = 0,
  CYC_EV_FDS_READ = 1,
  CYC_EV_FDS_WRITE = 2,
  CYC_EV_FDS_IRQ = 3,
  CYC_EV_FDS_ACK = 4,
  CYC_EV_FDS_BYTE = 5,
  CYC_EV_FDS_MOTOR = 6,
  CYC_EV_FDS_REWIND = 7,
  CYC_EV_FDS_READY = 8,
  CYC_EV_FDS_END = 9,
  CYC_EV_FDS_SIDE = 10,
  CYC_EV_FDS_CRC = 11,
  CYC_EV_FDS_WRUN = 12,
  CYC_EV_FDS_WBLOCK = 13,
  CYC_EV_FDS_SAVE = 14,
  CYC_EV_FDS_LOAD = 15,
  CYC_EV_VIEW_VALID = 16,
  CYC_EV_VIEW_REJECT = 17,
  CYC_EV_VIEW_INVALID = 18,
  CYC_EV_VIEW_EXIT = 19,
  CYC_EV_RAM_INTERP = 20,
  CYC_EV_VIEW_FRAME = 21,
  CYC_EV_FDS_ENV = 22,
  CYC_EV_FDS_AUDIO = 23,
  CYC_EV_FDS_IDREQ = 24,
  CYC_EV_FDS_IDBYTES = 25,
  CYC_EV_FDS_SPAN = 26,
  CYC_EV_FDS_HLE = 27,
  CYC_EV_MOD_HOOK = 28,
  CYC_EV_MOD_CALL = 29,
  CYC_EV_MOD_FAIL = 30,
  CYC_EV_STATE = 31,
  CYC_EV_VIDEO = 32,
  CYC_EV_CHEAT = 33,
  CYC_EV_REPLAY = 34,
  CYC_EV_KIND_COUNT = 35,
};

constexpr uint64_t CYC_RING_CAPACITY = 1048576;
constexpr uint32_t CYC_EV_NO_FOLD = 0xFFFFFFFFu;  // extra value of a record that never absorbs repeats

// Set while an isolated mod call runs: nothing is recorded, no total changes.
extern uint8_t cyc_ring_suppressed;

void cyc_ring_record(uint32_t kind, int32_t arg, uint32_t value);
void cyc_ring_record_detail(uint32_t kind, int32_t arg, uint32_t value, uint32_t detail);
uint64_t cyc_ring_count();
void cyc_ring_window(uint64_t* oldest, uint64_t* capacity);
uint64_t cyc_ring_kind_total(uint32_t kind);
bool cyc_ring_get(uint64_t index, CycEvent* out);
const char* cyc_ring_kind_name(uint32_t kind);
void cyc_ring_dump(FILE* f, uint32_t first_frame, uint32_t last_frame);

// The ring as it stands, copied for a dump written elsewhere (another
// thread): the counts and totals, and the held records of frames
// first..last with their indices. Copying is cheap; formatting is not.
struct CycRingCopyRecord {
  uint64_t index;
  CycEvent event;
};
struct CycRingCopy {
  uint64_t count = 0, oldest = 0;
  uint64_t totals[CYC_EV_KIND_COUNT] = {};
  CycRingCopyRecord* records = nullptr;  // malloc'd; cyc_ring_copy_free
  uint64_t held = 0;                     // records in the copy
};
// False (nothing held) when the memory for the records cannot be had.
bool cyc_ring_copy(CycRingCopy* out, uint32_t first_frame, uint32_t last_frame);
void cyc_ring_copy_free(CycRingCopy* copy);
// The same text as cyc_ring_dump gave when the copy was made.
void cyc_ring_dump_copy(FILE* f, const CycRingCopy& copy);
void cyc_ring_reset();

// Frame counter: advanced by the frame runner, restored by save-state loads.
uint32_t cyc_ring_frame();
void cyc_ring_set_frame(uint32_t frame);
void cyc_ring_advance_frame();
