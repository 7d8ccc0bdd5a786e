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
// True only when both paths can be looked at and name different files,
// compared by what the system finds there, never by a path it may be unable to
// form: an existing file by its device and inode (a hard link is the same
// file), a file not made yet by its folder's device and inode and its name
// (links followed first). When false, why (when given) is empty for one file,
// else says which path could not be looked at and why.
bool cyc_media_paths_differ(const char* a, const char* b, std::string* why = nullptr);
// The saves folder beside the program, made when missing, and the image's base
// name with the extension in it. A base name too long to leave room for the
// longest name beside the save (SAVE.owner when recorded, else SAVE.lock)
// within a file name's 255 bytes is cut short; others are kept whole. False
// with why (the program's own path or the save's is longer than the system
// takes, by how much; the folder cannot be made) and nothing in out.
bool cyc_media_default_save_path(const char* image_path, const char* extension, bool recorded, std::string* out,
                                 std::string* why);
bool cyc_media_load_battery_save(const char* path, uint32_t region);
bool cyc_media_store_battery_save(const char* path, uint32_t region);
// The same with the bytes given (as the cartridge's memory was at a frame);
// none: the memory could not be read, and that is said.
bool cyc_media_store_battery_bytes(const char* path, const uint8_t* bytes, size_t size);

// Which cartridge a save belongs to (its battery save, its save states). The
// record sits beside the save ("SAVE.owner": the SHA-256 of the cartridge's
// ROM after its header), so the save itself stays the bytes other programs
// read. Saves are named here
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
// A record is one line and a comment; anything much longer is not one.
constexpr uint64_t CYC_OWNER_RECORD_LIMIT = 4096;
// why (when given) says what is wrong with a damaged record ("is a FIFO").
CycSaveOwner cyc_media_battery_owner(const char* save_path, const char* digest_hex, std::string* why = nullptr);
bool cyc_media_store_battery_owner(const char* save_path, const char* digest_hex, std::string* why = nullptr);
// "FOLDER/NAME-1a2b3c4d<insert>.EXT" for "FOLDER/NAME.EXT": the save of a cartridge
// whose usual save name another cartridge's save holds (NAME cut short when
// the files beside it would not fit a file name).
std::string cyc_media_distinct_save_path(const char* save_path, const char* digest_hex,
                                         const std::string& insert = "");
// "FOLDER/NAME<insert>.EXT" for "FOLDER/NAME.EXT" (an F7 slot's ".slot01"),
// NAME cut short as a save's is when the files beside it would not fit a
// file name; a name that fits is as it was.
std::string cyc_media_fit_save_path(const char* save_path, const std::string& insert);
// Which of its two names a cartridge's save goes by, from whose each is now:
// the usual one when it is this cartridge's (or free, or an older save
// without a record) unless its own name (cyc_media_distinct_save_path) holds
// its save already; its own when another cartridge (or a damaged record)
// holds the usual one; neither when both are held so.
enum CycSaveName { CYC_NAME_USUAL, CYC_NAME_OWN, CYC_NAME_NEITHER };
CycSaveName cyc_media_choose_save_name(CycSaveOwner usual, CycSaveOwner own);

// Whether path (the real file: links already followed) can be a save, checked
// before anything is made for it: what is there is a regular file with no
// other name (a hard link), or nothing yet. why says what is wrong.
enum CycSaveFit {
  CYC_SAVE_FITS,
  CYC_SAVE_NOT_A_FILE,  // something that is not a regular file ("is a device")
  CYC_SAVE_LINKED,      // a regular file with more than one name
  CYC_SAVE_UNSEEN,      // its place cannot be looked at: nothing is known to be there
};
CycSaveFit cyc_media_check_save(const char* path, std::string* why);
// The name beside a save that needs the most room (SAVE.owner when recorded,
// else SAVE.lock), when it would be longer than a file name may be; else
// empty.
std::string cyc_media_save_name_overflow(const char* path, bool recorded);
// "the save's owner record (SHOWN.owner) is N characters, M more than a path
// may have (4,095)" (its lock file, SHOWN.lock, when not recorded) when the
// path of that record would be longer than the system takes; else empty. A
// save whose records no tool could name is refused as an output is.
std::string cyc_media_save_beside_overlong(const std::string& path, const std::string& shown, bool recorded);

// A save file the run keeps: its lock ("SAVE.lock" beside it, held until
// cyc_media_release_saves or the end of the process, whichever way it ends)
// keeps a second run of any program from using it at the same time, and its
// folder must let the run replace files. A save with another name (a hard
// link) is refused before (cyc_media_check_save): that name's lock is another.
enum CycSaveHold {
  CYC_SAVE_HELD,
  CYC_SAVE_BUSY,         // another run holds it
  CYC_SAVE_UNWRITABLE,   // its folder cannot be written, or its lock file is not one (why says which)
};
CycSaveHold cyc_media_hold_save(const char* save_path, std::string* why);
// A save the run uses alongside any other run (the save-state slots): a
// shared lock on "SAVE.lock" beside it, held as the exclusive one is, tells
// each run whether another one uses it too (*others). False with why when the
// lock cannot be taken (*others then says whether another run holds it).
// The last run to let go of it removes the lock file.
bool cyc_media_share_save(const char* path, bool* others, std::string* why);
// Lets go of the saves and of their folders. A lock file the run made for a
// save it never wrote (a refused start) is removed first, while still held.
void cyc_media_release_saves();

// Replaces a file the run keeps beside a save (the save, its owner record, a
// disk save) in the save's folder, kept open since the start: a folder moved
// during the session is written where it is now, one deleted is made again
// (said on stderr), and a held save's lock is taken again in a folder made
// again. False with why.
bool cyc_media_write_save(const char* path, const void* bytes, size_t length, std::string* why);
// What a failed write left of the file at path: "previous file retained", or
// that there was none.
std::string cyc_media_unwritten(const char* path);
// The folder a path's file is in ("." for a bare name).
std::string cyc_media_folder_of(const char* path);
