// Rewind: a short history of whole-machine snapshots, one every few frames,
// kept in a keyed snapshot store within a depth and a memory limit, so the
// player can pick a moment of the last seconds and resume from it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>

#include "frontend/state_slots.h"

struct CycRewindEntry {
  int32_t key;
  int64_t frame;
  uint64_t size;
  uint32_t thumbnail[CYC_THUMB_PIXELS];
  SDL_Texture* texture;
  uint8_t thumbnail_valid;
};

struct CycSnapshotSlot {
  uint32_t in_use;
  int32_t key;
  void* data;
  uint64_t size;
};

struct CycSnapshotStore {
  CycSnapshotSlot* slots;
  uint32_t capacity;
  uint32_t used;
  uint32_t next;
};

constexpr uint64_t CYC_REWIND_SNAPSHOT_LIMIT = 64ull << 20;
constexpr uint64_t CYC_REWIND_TOTAL_LIMIT = 128ull << 20;

struct CycRewindSettings {
  bool enabled;
  int32_t depth;
  int32_t interval;
};

void configure_rewind(int32_t enabled, int32_t depth, int32_t interval);
CycRewindSettings cyc_rewind_settings();
bool rewind_capture_due(int64_t frame);
void capture_rewind_snapshot(int64_t frame);
void resume_from_rewind();
void clear_rewind_history();
// Creates the store with the depth in effect (the UI's start) and destroys it.
void cyc_rewind_start();
void cyc_rewind_stop();
const std::deque<CycRewindEntry>& cyc_rewind_history();
int32_t cyc_rewind_cursor();
void cyc_rewind_set_cursor(int32_t cursor);
int64_t cyc_rewind_last_capture();
CycSnapshotStore* cyc_rewind_store();

// The keyed snapshot store. It owns every stored buffer (freed with free()).
CycSnapshotStore* snapshot_store_create(uint32_t capacity);
void snapshot_store_destroy(CycSnapshotStore* store);
void snapshot_store_clear(CycSnapshotStore* store);
uint32_t snapshot_store_capacity(const CycSnapshotStore* store);
uint32_t snapshot_store_used(const CycSnapshotStore* store);
bool snapshot_store_contains(const CycSnapshotStore* store, int32_t key);
// Takes ownership of data on success and on the failure after a slot was
// sought; a null store, null data or size 0 leaves the data with the caller.
bool snapshot_store_put(CycSnapshotStore* store, int32_t key, void* data, uint64_t size);
const void* snapshot_store_get(const CycSnapshotStore* store, int32_t key, uint64_t* size);
bool snapshot_store_remove(CycSnapshotStore* store, int32_t key);
uint32_t snapshot_store_drop_newer(CycSnapshotStore* store, int32_t key);
int32_t snapshot_store_oldest_key(const CycSnapshotStore* store);
int32_t snapshot_store_newest_key(const CycSnapshotStore* store);

struct CycSnapshotSource {
  bool (*function)(void* user, int32_t key, void** data, uint64_t* size);
  void* user;
};
struct CycSnapshotVisitor {
  int (*function)(void* user, int32_t key, const void* data, uint64_t size, const CycSnapshotVisitor* self);
  void* user;
};
bool snapshot_store_put_from_source(CycSnapshotStore* store, int32_t key, const CycSnapshotSource& source);
int snapshot_store_visit(const CycSnapshotStore* store, int32_t key, const CycSnapshotVisitor& visitor);
