// Save-state container CYCSTATE: a 32-byte header followed by tagged sections,
// most of them the raw image of one machine record. Blobs are built and checked
// in memory; files are only a transport. A refused load changes nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct CycStateHeader {
  char magic[8];  // "CYCSTATE"
  uint32_t version;  // 2 NTSC, 3 NTSC + Zapper, 4 PAL; 1 (no "TIME") is still read
  uint32_t prg_hash;
  uint32_t cart_hash;
  uint32_t layout_hash;
  uint32_t name_crc;
  uint32_t frame;
};
static_assert(sizeof(CycStateHeader) == 32, "CYCSTATE header is 32 bytes");
static_assert(offsetof(CycStateHeader, version) == 8 && offsetof(CycStateHeader, prg_hash) == 12 &&
                  offsetof(CycStateHeader, layout_hash) == 20 && offsetof(CycStateHeader, frame) == 28,
              "CYCSTATE header layout");

// Host-section operations ("HOST"): write(null, 0) returns the size needed;
// read(data, length, 0) only checks, read(..., 1) takes the bytes.
struct CycStateHostOps {
  size_t (*write)(uint8_t* buffer, size_t capacity);
  bool (*read)(const uint8_t* data, size_t length, int apply);
  // After every load that took (null: not told): disk_changed when the
  // state's disk differs from the one the drive held, whichever route loaded it.
  void (*loaded)(bool disk_changed);
};

extern uint32_t cyc_state_load_count;

bool state_write(uint8_t** out_data, size_t* out_length, char* message, size_t message_size);
bool cyc_state_read(const uint8_t* data, size_t length, char* message, size_t message_size);
// The checks of a load, in its order, changing nothing: false with the reason a
// load of the same bytes would give.
bool cyc_state_check(const uint8_t* data, size_t length, char* message, size_t message_size);
bool cyc_state_save_file(const char* path, char* message, size_t message_size);
bool cyc_state_load_file(const char* path, char* message, size_t message_size);
// Loads name inside an open folder, never through a link or a FIFO. Loading
// checks the file's header and the chain of its sections before reading the
// rest, so a large file that is no state costs a few small reads.
bool cyc_state_load_file_at(int folder, const char* name, char* message, size_t message_size);
// The same file read whole for a loader of its own (the window's slots),
// unchecked; false with why not, as a load of it says: "no save state
// there", "the save state file is empty", "cannot read the save state file:
// is a FIFO".
bool cyc_state_file_read_at(int folder, const char* name, std::vector<uint8_t>* bytes, char* message,
                            size_t message_size);
void cyc_state_set_host_ops(const CycStateHostOps* ops);

// True when data starts with a state header of another cartridge than the
// one running (its PRG or cartridge hash differs); false for this one's, for
// a short or foreign header.
bool cyc_state_header_of_other_cartridge(const uint8_t* data, size_t length);

// The layout hash this build writes and demands.
uint32_t cyc_state_layout_hash();

// Growing blob under construction (sticky out-of-memory flag).
struct CycStateBuffer {
  uint8_t* data;
  size_t length;
  size_t capacity;
  bool out_of_memory;
};
void state_section_append(CycStateBuffer* buffer, const char tag[4], const void* payload, size_t length);
