// Files the user keeps: atomic replacement (temporary file, fsync, rename),
// battery saves of exact size, the default save path beside the program and
// the guard that keeps a save path from naming the game image.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/files/file_access.h"

// Whole file in a new malloc'd buffer (1 byte for an empty file), or null; only
// regular files up to the image cap are read, without waiting on any other kind.
uint8_t* cyc_media_read_file(const char* path, size_t* length, bool* missing);
// The same with the cap of another kind of file and the reason of a refusal.
uint8_t* cyc_media_read_file_kind(const char* path, CycFileKind kind, size_t* length, bool* missing, char* reason,
                                  size_t reason_size);
// True only when both paths resolve and their canonical forms differ; a path
// whose file does not exist yet resolves through its folder.
bool cyc_media_paths_differ(const char* a, const char* b);
// True when both paths name one file (the same file now, or the same place once
// written); false when either cannot be resolved.
bool cyc_media_same_file(const char* a, const char* b);
bool cyc_media_default_save_path(const char* image_path, const char* extension, char out[1024]);
bool cyc_media_load_battery_save(const char* path, uint32_t region);
bool cyc_media_store_battery_save(const char* path, uint32_t region);

// Which cartridge a battery save belongs to. The record sits beside the save
// ("SAVE.owner": the SHA-256 of the cartridge's ROM after its header), so the
// save itself stays the raw bytes other emulators read.
enum CycSaveOwner {
  CYC_SAVE_FREE,     // no save yet: the name is free
  CYC_SAVE_UNOWNED,  // a save without a record (an older one): it loads, and is recorded at its next write
  CYC_SAVE_OURS,
  CYC_SAVE_OTHERS,   // another cartridge's save: never loaded or overwritten by this one
};
// The record's path, in a buffer of at least 1,100 bytes; false when it does not fit.
bool cyc_media_owner_path(const char* save_path, char* out, size_t size);
CycSaveOwner cyc_media_battery_owner(const char* save_path, const char* digest_hex);
bool cyc_media_store_battery_owner(const char* save_path, const char* digest_hex);
// "FOLDER/NAME-1a2b3c4d.EXT" for "FOLDER/NAME.EXT": the save of a cartridge
// whose usual save name another cartridge's save holds.
bool cyc_media_distinct_save_path(const char* save_path, const char* digest_hex, char out[1024]);
