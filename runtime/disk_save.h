// Disk saves: the sides a disk program changed, kept in a file of their own
// (the image the user loaded is never written), put back at the next start.
// See disk_save.cpp for the file format and the save policy.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cart/fds.h"
#include "runtime/media_save.h"

// Which image a save belongs to: digests of exactly side count x side size
// bytes after the image's header (bytes the file lacks count as zeros).
struct CycDiskIdentity {
  uint32_t crc32;
  uint32_t total;   // side count x side size
  uint64_t fnv64;   // 64-bit FNV-1a
  uint32_t shape;   // side count (low 16 bits), side size (high 16 bits)
};

// Save reasons (the event dump names them).
enum : int32_t { CYC_DISK_SAVE_IDLE = 1, CYC_DISK_SAVE_EJECT = 2, CYC_DISK_SAVE_EXIT = 3, CYC_DISK_SAVE_TIMEOUT = 4 };

// The policy's numbers: motor-off frames before a save, and the longest a
// change stays unsaved while the motor keeps running.
constexpr uint32_t CYC_DISK_SAVE_IDLE_FRAMES = 60;
constexpr int64_t CYC_DISK_SAVE_MAX_UNSAVED_FRAMES = 3600;

CycDiskIdentity cyc_disk_identity(const CycDiskLayout& layout);

// The container of a save made of these (side, track) records, sides ascending.
struct CycDiskSaveSide {
  uint32_t side;
  const uint8_t* track;
  uint32_t length;
};
std::vector<uint8_t> cyc_disk_save_encode(const CycDiskIdentity& id, const CycFdsOptions& options,
                                          const CycDiskSaveSide* sides, size_t count);
// Null when the container fits the image, else the reason it is refused:
// "corrupt or truncated", "written by a newer version" or "made for a
// different disk image". Fills out (may be null) with the records.
const char* cyc_disk_save_check(const uint8_t* bytes, size_t length, const CycDiskIdentity& id,
                                std::vector<CycDiskSaveSide>* out);

// Whose disk save path is, by the image its container names (the identity is
// its owner record): free when missing, this image's, another image's; one
// that cannot be read or checked is left to start-up to refuse (unowned).
CycSaveOwner cyc_disk_save_owner(const char* path, const CycDiskIdentity& id);

// Start-up, after the disk was loaded and before power-on: remembers where
// saves go and what the image is, then puts back the sides of an existing
// save. unwritable (null: it can be) says why the save cannot be written: it
// is read all the same, and the session's writes stay in memory. 0, or the
// exit code (the message is printed).
int cyc_disk_save_start(const char* save_path, const char* export_path, bool saving_enabled, const uint8_t* image,
                        size_t image_size, const CycFdsOptions& options, const char* unwritable = nullptr);
// A Mesen IPS save was put back: its sides count as unsaved.
void cyc_disk_save_note_import(uint32_t sides, uint64_t patch_length);
// Records "fds.load" once the machine is on, when a save was put back.
void cyc_disk_save_record_load();
// What a state load does to a disk game's disk, as every load says it (null
// when no disk program runs): the drive takes the state's disk, and the next
// disk save, if there is one, writes that.
const char* cyc_disk_save_load_words();
// A state loaded (any route: a slot, a rewind, the command server,
// --load-state): one that changed the disk says so on stderr and on screen.
void cyc_disk_save_state_loaded(bool disk_changed);
// Forgets everything (a cartridge run, or between runs in one process).
void cyc_disk_save_reset();

const char* cyc_disk_save_path();
// The disk-save status text the menu and the drive status show (may be empty).
const char* cyc_disk_save_status();
uint32_t cyc_disk_saves_written();

bool cyc_disk_save_write(int32_t reason);
void cyc_disk_save_policy_frame(int64_t frame);
// Keeps what the save would hold now (the window, after each frame), and
// writes what was kept, from another thread, when the session's end is held
// (see cyc_run_set_held_end); true when nothing needed writing.
void cyc_disk_save_keep();
bool cyc_disk_save_write_kept();
void cyc_disk_save_on_eject();
bool cyc_disk_save_enabled();
