// The host's memory-card service: it owns the card images, their drafts,
// validation and verified backups; the launcher sends numbered requests and
// shows the state the service reports. The layouts are the host's binary
// interface. This program supplies no service.
#pragma once
#include <cstddef>
#include <cstdint>

// One save on a card; the five texts are never null ("" allowed). Icon pixels
// are 32-bit with red in the lowest byte and alpha in the highest.
struct LauncherCardSave {
  const char* file_name;
  const char* title;
  const char* region;
  const char* game_id;
  const char* raw_title;
  uint64_t size_bytes;
  uint32_t block_count;
  uint32_t icon_frame_count;  // 0..3
  uint8_t icon_frames[3][1024];
};

struct LauncherCardRecord {
  const char* path;
  const char* reason;   // non-empty: the slot cannot be used
  const char* message;  // one extra line under the summary
  int32_t loaded;
  int32_t valid;
  int32_t structure_ok;
  int32_t writable;
  int32_t modified;
  int32_t free_blocks;
  uint16_t used_blocks;  // bit i: block i + 1 in use
  uint64_t revision;
  uint64_t save_count;
  const LauncherCardSave* saves;
};

enum LauncherCardOp : int32_t {
  kCardOpOpen = 0,
  kCardOpDiscard = 1,
  kCardOpCopy = 2,
  kCardOpDelete = 3,
  kCardOpImport = 4,
  kCardOpExport = 5,
  kCardOpSave = 6,
  kCardOpSaveAs = 7,
  kCardOpSetPrimaryBackup = 8,
  kCardOpSetSecondaryBackup = 9,
};

struct LauncherCardRequest {
  int32_t op;
  int32_t slot;
  int32_t target_slot;
  int32_t confirmed;
  uint64_t index;
  uint64_t revision;
  const char* path;  // "" when none
};

struct LauncherCardService {
  int32_t kind;  // 1: a service is present
  void* (*create)();
  void (*destroy)(void* instance);
  const LauncherCardRecord* (*card)(void* instance, int slot);
  int32_t (*run)(void* instance, const LauncherCardRequest* request, char* error, size_t error_size);
  const char* (*backup_location)(void* instance, int which);
};

static_assert(sizeof(LauncherCardSave) == 3128, "a card save entry is 3128 bytes");
static_assert(offsetof(LauncherCardSave, icon_frames) == 56);
static_assert(offsetof(LauncherCardRecord, used_blocks) == 48);
static_assert(offsetof(LauncherCardRecord, revision) == 56);
static_assert(sizeof(LauncherCardRecord) == 80);
static_assert(offsetof(LauncherCardRequest, index) == 16);
static_assert(sizeof(LauncherCardRequest) == 40);
static_assert(sizeof(LauncherCardService) == 6 * sizeof(void*));
