// Rewind history and the keyed snapshot store. Everything runs on the main
// thread; a failed or oversized snapshot only sets the status and leaves the
// history as it was.
#include "frontend/rewind.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "frontend/menu_host.h"
#include "frontend/state_panel.h"

namespace {

// Enabled, 100 entries deep, with a capture every 4 frames.
CycRewindSettings g_settings = {true, 100, 4};
std::deque<CycRewindEntry> g_history;
// -1 means nothing has been captured since the last clear.
int64_t g_last_capture = -1;
// Index into g_history; it is clamped only when resuming.
int32_t g_cursor = 0;
CycSnapshotStore* g_store = nullptr;

void release_entry(CycRewindEntry& e) {
  if (e.texture) SDL_DestroyTexture(e.texture);
  e.texture = nullptr;
}

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

void configure_rewind(int32_t enabled, int32_t depth, int32_t interval) {
  const CycRewindSettings s = {enabled != 0, clamp(depth, 4, 240), clamp(interval, 1, 60)};
  // Unchanged settings keep the history; any change drops it.
  if (s.enabled == g_settings.enabled && s.depth == g_settings.depth && s.interval == g_settings.interval) return;
  clear_rewind_history();
  g_settings = s;
  // A running store is rebuilt with the new depth as its capacity; a stopped one stays absent
  // until cyc_rewind_start.
  if (g_store) {
    snapshot_store_destroy(g_store);
    g_store = snapshot_store_create(static_cast<uint32_t>(s.depth));
  }
}

CycRewindSettings cyc_rewind_settings() { return g_settings; }

void cyc_rewind_start() {
  if (!g_store) g_store = snapshot_store_create(static_cast<uint32_t>(g_settings.depth));
}

void cyc_rewind_stop() {
  clear_rewind_history();
  snapshot_store_destroy(g_store);
  g_store = nullptr;
}

bool rewind_capture_due(int64_t frame) {
  if (!g_settings.enabled || !g_store || state_panel_is_open() || !cyc_states_usable()) return false;
  // A capture is due on the first frame, when the frame went backwards, or once interval frames
  // have passed: last 100 with interval 4 makes frame 104 due.
  return g_last_capture < 0 || frame < g_last_capture || frame - g_last_capture >= g_settings.interval;
}

void capture_rewind_snapshot(int64_t frame) {
  if (!cyc_states_usable()) {
    clear_rewind_history();
    return;
  }
  if (!rewind_capture_due(frame)) return;
  // A frame earlier than the last capture no longer follows the stored history, so that history is
  // dropped first.
  if (frame < g_last_capture) clear_rewind_history();
  void* data = nullptr;
  uint64_t size = 0;
  char message[256] = {0};
  // The returned buffer is released with std::free below or handed to the store.
  if (!cyc_states_host().state_write(&data, &size, message, sizeof message)) {
    cyc_states_set_status(message);
    return;
  }
  // An empty or oversized snapshot is freed, and the history stays untouched.
  if (size == 0 || size > CYC_REWIND_SNAPSHOT_LIMIT) {
    std::free(data);
    cyc_states_set_status("Rewind snapshot exceeds the memory limit");
    return;
  }
  uint64_t total = size;
  for (const CycRewindEntry& e : g_history) total += e.size;
  // Oldest entries go first until the new snapshot fits the total limit and fewer than depth
  // entries remain.
  while (!g_history.empty() &&
         (total > CYC_REWIND_TOTAL_LIMIT || g_history.size() >= static_cast<size_t>(g_settings.depth))) {
    CycRewindEntry& front = g_history.front();
    snapshot_store_remove(g_store, front.key);
    release_entry(front);
    total -= front.size;
    g_history.pop_front();
  }
  // The frame number cut to 32 bits serves as the store key.
  const int32_t key = static_cast<int32_t>(frame);
  if (!snapshot_store_put(g_store, key, data, size)) {
    cyc_states_set_status("Could not retain rewind snapshot");
    return;
  }
  CycRewindEntry& e = g_history.emplace_back();
  e.key = key;
  e.frame = frame;
  e.size = size;
  // Each entry keeps its own copy of the current thumbnail; its texture starts empty and is
  // destroyed by release_entry.
  std::memcpy(e.thumbnail, cyc_current_thumbnail.pixels, sizeof e.thumbnail);
  e.texture = nullptr;
  e.thumbnail_valid = cyc_current_thumbnail.valid;
  g_last_capture = frame;
}

void resume_from_rewind() {
  if (!cyc_states_usable() || g_history.empty()) return;
  // An out-of-range cursor picks the nearest end of the history.
  const int32_t at = clamp(g_cursor, 0, static_cast<int32_t>(g_history.size()) - 1);
  const int32_t key = g_history[at].key;
  const int64_t frame = g_history[at].frame;
  uint64_t size = 0;
  const void* data = snapshot_store_get(g_store, key, &size);
  if (!data) {
    cyc_states_set_status("History entry unavailable");
    return;
  }
  char message[256] = {0};
  if (!cyc_states_host().state_read(data, size, message, sizeof message)) {
    cyc_states_set_status(message);
    return;
  }
  // Only after a successful load are newer snapshots dropped from the store and the history, both
  // in the same unsigned key order.
  snapshot_store_drop_newer(g_store, key);
  while (!g_history.empty() &&
         static_cast<uint32_t>(g_history.back().key) > static_cast<uint32_t>(key)) {
    release_entry(g_history.back());
    g_history.pop_back();
  }
  // The next capture is timed from the restored frame.
  g_last_capture = frame;
  state_panel_set_mode(0);
  cyc_states_set_status("Resumed from rewind");
}

void clear_rewind_history() {
  for (CycRewindEntry& e : g_history) release_entry(e);
  g_history.clear();
  // snapshot_store_clear returns on a null store, so clearing also works before cyc_rewind_start.
  snapshot_store_clear(g_store);
  g_last_capture = -1;
  g_cursor = 0;
}

const std::deque<CycRewindEntry>& cyc_rewind_history() { return g_history; }
int32_t cyc_rewind_cursor() { return g_cursor; }
void cyc_rewind_set_cursor(int32_t cursor) { g_cursor = cursor; }
int64_t cyc_rewind_last_capture() { return g_last_capture; }
CycSnapshotStore* cyc_rewind_store() { return g_store; }

// The keyed snapshot store.

CycSnapshotStore* snapshot_store_create(uint32_t capacity) {
  // A capacity of 0 becomes 40, and anything above 512 becomes 512.
  if (capacity == 0) capacity = 40;
  if (capacity > 512) capacity = 512;
  // calloc zeroes every slot, so none starts in use.
  CycSnapshotStore* s = static_cast<CycSnapshotStore*>(std::calloc(1, sizeof(CycSnapshotStore)));
  if (!s) return nullptr;
  s->slots = static_cast<CycSnapshotSlot*>(std::calloc(capacity, sizeof(CycSnapshotSlot)));
  if (!s->slots) {
    std::free(s);
    return nullptr;
  }
  s->capacity = capacity;
  return s;
}

void snapshot_store_clear(CycSnapshotStore* s) {
  if (!s) return;
  for (uint32_t i = 0; i < s->capacity; ++i) {
    std::free(s->slots[i].data);
    s->slots[i] = CycSnapshotSlot{};
  }
  s->used = s->next = 0;
}

void snapshot_store_destroy(CycSnapshotStore* s) {
  if (!s) return;
  snapshot_store_clear(s);
  std::free(s->slots);
  std::free(s);
}

uint32_t snapshot_store_capacity(const CycSnapshotStore* s) { return s ? s->capacity : 0; }
uint32_t snapshot_store_used(const CycSnapshotStore* s) { return s ? s->used : 0; }

static CycSnapshotSlot* find_slot(const CycSnapshotStore* s, int32_t key) {
  if (!s) return nullptr;
  for (uint32_t i = 0; i < s->capacity; ++i)
    if (s->slots[i].in_use && s->slots[i].key == key) return &s->slots[i];
  return nullptr;
}

bool snapshot_store_contains(const CycSnapshotStore* s, int32_t key) { return find_slot(s, key) != nullptr; }

// On success the store keeps data; when no slot can be evicted, data is freed.
bool snapshot_store_put(CycSnapshotStore* s, int32_t key, void* data, uint64_t size) {
  if (!s || !data || size == 0) return false;
  // An existing key is replaced in place and its old data freed; used does not change.
  if (CycSnapshotSlot* same = find_slot(s, key)) {
    std::free(same->data);
    same->data = data;
    same->size = size;
    return true;
  }
  if (s->used < s->capacity) {
    // Free slots are searched round-robin, starting at next.
    for (uint32_t n = 0; n < s->capacity; ++n) {
      const uint32_t i = (s->next + n) % s->capacity;
      if (!s->slots[i].in_use) {
        s->slots[i] = CycSnapshotSlot{1, key, data, size};
        s->next = (i + 1) % s->capacity;
        ++s->used;
        return true;
      }
    }
  }
  // A full store evicts the smallest key compared unsigned: with keys 5, 9 and 3, key 3 goes, and
  // a negative key counts as the largest.
  int64_t victim = -1;
  for (uint32_t i = 0; i < s->capacity; ++i) {
    if (!s->slots[i].in_use) continue;
    if (victim < 0 || static_cast<uint32_t>(s->slots[i].key) <= static_cast<uint32_t>(s->slots[victim].key)) victim = i;
  }
  if (victim < 0) {
    std::free(data);
    return false;
  }
  std::free(s->slots[victim].data);
  s->slots[victim] = CycSnapshotSlot{1, key, data, size};
  s->next = static_cast<uint32_t>((victim + 1) % s->capacity);
  return true;
}

const void* snapshot_store_get(const CycSnapshotStore* s, int32_t key, uint64_t* size) {
  const CycSnapshotSlot* slot = find_slot(s, key);
  if (size) *size = slot ? slot->size : 0;
  return slot ? slot->data : nullptr;
}

bool snapshot_store_remove(CycSnapshotStore* s, int32_t key) {
  CycSnapshotSlot* slot = find_slot(s, key);
  if (!slot) return false;
  std::free(slot->data);
  *slot = CycSnapshotSlot{};
  if (s->used > 0) --s->used;
  return true;
}

uint32_t snapshot_store_drop_newer(CycSnapshotStore* s, int32_t key) {
  if (!s) return 0;
  uint32_t removed = 0;
  for (uint32_t i = 0; i < s->capacity; ++i) {
    CycSnapshotSlot& slot = s->slots[i];
    // Keys are compared unsigned, as in eviction, so dropping keys newer than 7 removes both 8 and
    // -1.
    if (slot.in_use && static_cast<uint32_t>(slot.key) > static_cast<uint32_t>(key)) {
      std::free(slot.data);
      slot = CycSnapshotSlot{};
      if (s->used > 0) --s->used;
      ++removed;
    }
  }
  return removed;
}

static int32_t extreme_key(const CycSnapshotStore* s, bool newest) {
  if (!s) return 0;
  bool any = false;
  uint32_t best = 0;
  for (uint32_t i = 0; i < s->capacity; ++i) {
    if (!s->slots[i].in_use) continue;
    const uint32_t k = static_cast<uint32_t>(s->slots[i].key);
    if (!any || (newest ? k > best : k < best)) best = k;
    any = true;
  }
  // An empty store gives 0, the same as a store whose only key is 0.
  return static_cast<int32_t>(best);
}

int32_t snapshot_store_oldest_key(const CycSnapshotStore* s) { return extreme_key(s, false); }
int32_t snapshot_store_newest_key(const CycSnapshotStore* s) { return extreme_key(s, true); }

bool snapshot_store_put_from_source(CycSnapshotStore* s, int32_t key, const CycSnapshotSource& source) {
  if (!source.function) return false;
  void* data = nullptr;
  uint64_t size = 0;
  // The source must produce non-empty data before the store takes it.
  if (!source.function(source.user, key, &data, &size) || !data || size == 0) return false;
  return snapshot_store_put(s, key, data, size);
}

int snapshot_store_visit(const CycSnapshotStore* s, int32_t key, const CycSnapshotVisitor& visitor) {
  const CycSnapshotSlot* slot = find_slot(s, key);
  if (!slot || !slot->data || slot->size == 0 || !visitor.function) return 0;
  // The visitor gets a pointer to itself, so its function can reach the whole struct; 0 means
  // there was nothing to visit.
  return visitor.function(visitor.user, key, slot->data, slot->size, &visitor);
}
