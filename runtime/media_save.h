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
