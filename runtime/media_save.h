// Files the user keeps: atomic replacement (temporary file, fsync, rename),
// battery saves of exact size, the default save path beside the program and
// the guard that keeps a save path from naming the game image.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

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
// save itself stays the raw bytes other emulators read. Saves are named here
// by their real file (symbolic links resolved once, by the caller); the
// record is opened and replaced in the save's folder without following a
// link put in its place.
enum CycSaveOwner {
  CYC_SAVE_FREE,     // no save yet: the name is free
  CYC_SAVE_UNOWNED,  // a save without a record (an older one): it loads, and is recorded at its next write
  CYC_SAVE_OURS,
  CYC_SAVE_OTHERS,   // another cartridge's save: never loaded or overwritten by this one
  CYC_SAVE_DAMAGED,  // a record that cannot be read as one: whose save it is cannot be told, so it is left alone
};
std::string cyc_media_owner_path(const char* save_path);
// why (when given) says what is wrong with a damaged record ("is a FIFO").
CycSaveOwner cyc_media_battery_owner(const char* save_path, const char* digest_hex, std::string* why = nullptr);
bool cyc_media_store_battery_owner(const char* save_path, const char* digest_hex);
// "FOLDER/NAME-1a2b3c4d.EXT" for "FOLDER/NAME.EXT": the save of a cartridge
// whose usual save name another cartridge's save holds.
std::string cyc_media_distinct_save_path(const char* save_path, const char* digest_hex);

// A save file the run keeps: its lock ("SAVE.lock" beside it, held until
// cyc_media_release_saves or the end of the process, whichever way it ends)
// keeps a second run of any program from using it at the same time, and its
// folder must let the run replace files.
enum CycSaveHold {
  CYC_SAVE_HELD,
  CYC_SAVE_BUSY,         // another run holds it
  CYC_SAVE_UNWRITABLE,   // its folder cannot be written, or its lock file is not one (why says which)
};
CycSaveHold cyc_media_hold_save(const char* save_path, std::string* why);
void cyc_media_release_saves();
// The folder a path's file is in ("." for a bare name).
std::string cyc_media_folder_of(const char* path);
