// The folders a run keeps the player's files in (battery and disk saves,
// their owner records and locks, the save-state slots and the quick save).
// Each is opened once, when a file in it is first named, and stays open
// until the run lets go of its saves: a file written late in the session
// (the save at exit) reaches the folder wherever it was moved meanwhile (the
// program's folder moved with it), and a folder deleted during the session
// is made again where it was (in the folder that held it, itself followed
// wherever it went).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/files/file_access.h"

struct CycKeptFolder {
  int fd = -1;       // the folder (the module keeps it open; never closed by the caller)
  std::string name;  // the file's name in it
  // What became of the folder since it was kept, the first time it is seen
  // ("the folder X was deleted during the session and was made again"); empty otherwise.
  std::string note;
};

// The kept folder of path (the path of a file; its folder part is the key).
// A folder missing at its first use is made (as mkdir -p does) when make is
// set. False with the reason when the folder cannot be opened at its first
// use, or was deleted and cannot be made again.
bool cyc_kept_folder(const char* path, bool make, CycKeptFolder* out, char* reason, size_t reason_size);
// A copy of the kept folder's descriptor for reading (the caller closes it),
// and the file's name in it; -1 with errno when the folder cannot be opened or
// was deleted (nothing is made to read from).
int cyc_kept_folder_for_reading(const char* path, std::string* name);
// cyc_file_write_atomic_at of the file at path in its kept folder (made again
// when deleted, made at its first use with make); note as above.
bool cyc_kept_write(const char* path, bool make, const void* bytes, size_t length, std::string* note, char* reason,
                    size_t reason_size);
// cyc_file_read_at of the file at path in its kept folder.
CycFileStatus cyc_kept_read(const char* path, uint64_t cap, std::vector<uint8_t>* out, char* reason,
                            size_t reason_size);
// When the file at path is now a symbolic link in its kept folder (put there
// during the session), the file a write through it lands on, as a link there
// at the start is followed; false when it is no link (or cannot be read).
bool cyc_kept_link_target(const char* path, std::string* target);
// Where the kept folder of path is now, for messages (the path it was named by
// when it is not kept, or its place cannot be read).
std::string cyc_kept_folder_place(const char* path);
// Closes every kept folder (the run is over).
void cyc_kept_folders_release();
