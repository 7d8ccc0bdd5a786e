// What the save-state, snapshot and mod services need of the machine beyond its
// raw records, gathered in one place so that the rest of runtime/state/ reads
// like the container and call rules it implements.
#pragma once
#include <cstddef>
#include <cstdint>

bool state_link_peek(uint16_t address, uint8_t* out);  // side-effect free; false when unreadable
uint32_t state_link_hash_prg();                        // FNV-1a 32 over the loaded PRG ROM
uint32_t state_link_frame();
void state_link_set_frame(uint32_t frame);
void state_link_flush_native_interval();  // apply batched cycles
void state_link_drop_native_interval();   // discard the batch and switch batching off
void state_link_after_load();             // fast-path phase, FM core, RAM-view states
void state_link_ppu_reset_fast_path();
void state_link_clear_break();
int state_link_run_until(uint16_t target_pc, uint8_t target_s);  // 0 reached, 1 stop, 2 stack, 3 jam
void state_link_set_ring_suppressed(bool on);

// Buffers saved beside the picture-unit record.
uint16_t* state_link_picture();     // 256 x 240
uint8_t* state_link_line_states();  // 240 x 6
uint8_t* state_link_bg_opaque();    // 256 x 240
void state_link_trace_save(uint8_t out[12]);  // "TRAC": u64 trace hash, u32 trace counter
void state_link_trace_load(const uint8_t in[12]);
// The audio-unit record and its size.
uint8_t* state_link_apu_block(size_t* size);
// Validates (and where harmless, clamps) an incoming audio-unit record.
bool state_link_apu_validate(const uint8_t* record, size_t size);
void state_link_apu_set_mute(uint8_t mask);

// Parts of the machine that only some programs have (disk system, VRC7 FM
// core, RAM views); a size of 0 means absent.
uint64_t state_link_fds_store_size();
uint64_t state_link_fds_hle_size();
uint64_t state_link_vrc7_core_size();
uint64_t state_link_views_state_size();
void state_link_fds_store_capture(uint8_t* out);
void state_link_fds_store_restore(const uint8_t* in);
void state_link_fds_hle_copy(uint8_t* buffer, bool restore);
void state_link_vrc7_core_save(uint8_t* out);
void state_link_vrc7_core_load(const uint8_t* in);
void state_link_views_save(uint8_t* out);
void state_link_views_load(const uint8_t* in);
// The seven RAM-view counters and the invalidated flag: copied out, or in when restore.
void state_link_view_counters(uint64_t counters[7], uint8_t* invalidated, bool restore);

bool state_link_is_disk_program();
// The disk store's "FDSM" payload: its size, and the payload written into a buffer of that size.
uint64_t state_link_fds_sides_size();
void state_link_fds_sides_write(uint8_t* out, uint64_t size);
bool state_link_fds_sides_check(const uint8_t* data, size_t length);
// True when the sides it put in differ from the drive's (the disk changed).
bool state_link_fds_sides_apply(const uint8_t* data, size_t length);
void state_link_fds_hle_apply(const uint8_t* data, size_t length);  // keeps the live first six bytes
bool state_link_is_baked_byte(uint32_t prg_offset);
// Byte offset into the character buffer for a pattern address through the current mapping,
// false when that window is not writable.
bool state_link_chr_offset(uint16_t address, uint64_t* offset);
uint8_t* state_link_ciram(uint32_t* size);  // nametable RAM inside the picture-unit record
