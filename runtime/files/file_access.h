// The one way the programs open the files a user names. Readers never block
// (a FIFO or a device is refused before anything is read), never read more
// than the kind of file allows, and say why a file was refused. Writers
// replace files atomically and never turn a device, a FIFO or a folder into a
// regular file. The run's file set keeps every output from naming an input.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/types.h>
#include <vector>

// What a file is for; each kind has its own size cap (see cyc_file_cap).
enum CycFileKind {
  CYC_FILE_IMAGE,     // ROM or disk image, and a patched copy of one
  CYC_FILE_BIOS,      // disk-system BIOS
  CYC_FILE_SAVE,      // battery and disk saves
  CYC_FILE_STATE,     // save states and their thumbnails
  CYC_FILE_SCRIPT,    // input, Zapper and cheat scripts
  CYC_FILE_CONFIG,    // config.ini and the launcher's small settings files
  CYC_FILE_BINDINGS,  // binding files
  CYC_FILE_PATCH,     // IPS, BPS and UPS patches
};

uint64_t cyc_file_cap(CycFileKind kind);

// Why a file of this mode (st_mode) is not a regular file: "is a device",
// "is a directory", "is a FIFO"...
const char* cyc_file_type_refusal(unsigned mode);

enum CycFileStatus {
  CYC_FILE_OK = 0,
  CYC_FILE_MISSING = 1,  // no such file (ENOENT)
  CYC_FILE_REFUSED = 2,  // exists but cannot or must not be read; the reason says why
};

// Whether the system takes a path this long (4,095 bytes): if not, false with
// errno ENAMETOOLONG and in reason the words every refusal of such a path
// uses ("its path is N characters, M more than a path may have (4,095)").
// Every reader and writer here asks it first.
bool cyc_file_path_fits(const char* path, char* reason, size_t reason_size);

// Opens a regular file of at most cap bytes for reading without ever waiting
// on it. Returns the descriptor (in blocking mode) and its size, or -1 with
// the status and a short reason ("is a FIFO", "No such file or directory").
int cyc_file_open_read(const char* path, uint64_t cap, CycFileStatus* status, uint64_t* size, char* reason,
                       size_t reason_size);
// The same as a stdio stream ("rb"), or null.
FILE* cyc_file_fopen_read(const char* path, uint64_t cap, CycFileStatus* status, char* reason, size_t reason_size);
// The whole file; a file that grows past the cap while it is read is refused.
CycFileStatus cyc_file_read(const char* path, uint64_t cap, std::vector<uint8_t>* out, char* reason,
                            size_t reason_size);
CycFileStatus cyc_file_read_text(const char* path, uint64_t cap, std::string* out, char* reason, size_t reason_size);
// True when path is a regular file that cyc_file_open_read would accept.
bool cyc_file_readable(const char* path, uint64_t cap);

// Replaces target with exactly these bytes: a temporary file beside the real
// target (symbolic links are written through), flushed and renamed over it.
// A new file follows the umask, a replaced one keeps its permissions. A target
// that exists and is not a regular file is refused; on any failure the
// previous file stays and reason (when given) says why.
bool write_file_atomic(const char* target, const void* bytes, size_t length);
// Whether cyc_file_write_atomic could replace target now: its real folder
// exists and may be written, and the target is a regular file or none yet.
bool cyc_file_replaceable(const char* target, char* reason, size_t reason_size);
// Whether a new file may be made in folder (it exists, is a folder and may be
// written); reason says why not.
bool cyc_file_folder_writable(const char* folder, char* reason, size_t reason_size);
// A path's folder part ("." for a bare name, "/" at the root) and its last part.
std::string cyc_file_folder_part(const std::string& path);
std::string cyc_file_name_part(const std::string& path);
// Makes folder and every folder above it that is missing, as mkdir -p does
// (new ones get what the umask leaves of 0777). True when folder is a folder
// afterwards; else false with errno.
bool cyc_file_make_folders(const char* folder);
bool cyc_file_write_atomic(const char* target, const void* bytes, size_t length, char* reason, size_t reason_size);
// The file a write to path lands on: symbolic links followed, also to a
// target that does not exist yet. False with errno: ENOENT for an empty
// path, ELOOP for a loop or an overlong chain, readlink's error.
bool cyc_file_resolve_target(const char* path, std::string* out);
// Where a write to path lands: the file's device and inode when it exists,
// and always (links followed) its folder's device and inode with its name, so
// that a file not made yet is known without forming a path that may be too
// long for the system to take. placed is false when the folder cannot be found.
struct CycFileSpot {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  mode_t mode = 0;
  bool placed = false;
  dev_t folder_dev = 0;
  ino_t folder_ino = 0;
  std::string name;
};
CycFileSpot cyc_file_spot(const char* path);
// Whether two spots are one file: the same device and inode, or the same name
// in the same folder for a file not made yet.
bool cyc_file_same_spot(const CycFileSpot& a, const CycFileSpot& b);
// Removes temporary files of earlier killed writes to target: the writer's
// own names ("NAME.cyctmp-PID-N") with the id of a process that no longer
// runs. Returns how many.
int cyc_file_remove_stale_temps(const char* target);

// Folder-relative files: every step is taken from an open folder descriptor,
// no symbolic link is followed and nothing waits on a FIFO, so a name swapped
// for a link, a FIFO or another folder between a check and a write can never
// carry the write elsewhere. name is one part of a path (no '/').

// The folder that holds relative's last part (pointed to by *leaf): each
// folder of the path opened from folder in turn, never through a link ("."
// and empty parts skipped, ".." refused). The descriptor, or -1 with reason,
// errno, and (when failed is given) the end of the part of relative that
// could not be opened (relative[0..*failed) names that folder).
int cyc_file_open_folder_at(int folder, const char* relative, const char** leaf, char* reason, size_t reason_size,
                            const char** failed = nullptr);
// The names in folder but "." and "..", read through a copy of its
// descriptor. False (and none) when it cannot be listed.
bool cyc_file_names_at(int folder, std::vector<std::string>* names);
// A lock file name in folder, created (empty) when missing and opened for
// reading only, which is enough to lock it: never through a link, never
// waiting on a FIFO put in its place. The descriptor, or -1 with errno;
// made (when given) says whether this call created the file.
int cyc_file_open_lock_at(int folder, const char* name, bool* made = nullptr);
// Whether name in folder (not followed if a link) is the file open as fd.
bool cyc_file_still_named_at(int folder, const char* name, int fd);
// Lets go of the lock file name in folder, held (read-locked, as OFD locks)
// through held, which is closed here, and removes it when no other run holds
// a lock on it. The file is opened again for writing, as a write lock needs:
// taken once held is closed, it says no one else uses the file, which is
// removed while so held. A name that is another file's now is left alone.
void cyc_file_release_shared_lock_at(int folder, const char* name, int held);
// cyc_file_open_read and cyc_file_read of name in folder; a link is refused.
int cyc_file_open_read_at(int folder, const char* name, uint64_t cap, CycFileStatus* status, uint64_t* size,
                          char* reason, size_t reason_size);
CycFileStatus cyc_file_read_at(int folder, const char* name, uint64_t cap, std::vector<uint8_t>* out, char* reason,
                               size_t reason_size);
// cyc_file_write_atomic of name in folder: the temporary is made and renamed
// there; a name that is not a regular file (a link included) is refused, and
// one swapped in meanwhile is replaced, never written through.
bool cyc_file_write_atomic_at(int folder, const char* name, const void* bytes, size_t length, char* reason,
                              size_t reason_size);
// The same for a file that must never replace one (a screenshot): false
// with errno EEXIST, and nothing left, when the name is taken.
bool cyc_file_write_new_at(int folder, const char* name, const void* bytes, size_t length, char* reason,
                           size_t reason_size);
// Those writes in two steps, for a name chosen once the bytes are safe: the
// bytes in a temporary beside name, synced (the writer's own temporary name,
// which a later write of name removes when its process has died), then given
// a name. mode: the temporary's permissions, or -1 for what the umask leaves
// of 0666. replace renames it over whatever has the name; otherwise an
// existing name is never replaced: false with errno EEXIST, and the bytes
// stay staged for another name. Any other failure removes the temporary.
struct CycFileStaged {
  int folder = -1;   // the caller's
  std::string temp;  // empty once committed or discarded
};
bool cyc_file_stage_at(int folder, const char* name, const void* bytes, size_t length, int mode,
                       CycFileStaged* staged, char* reason, size_t reason_size);
bool cyc_file_commit_at(CycFileStaged* staged, const char* name, bool replace, char* reason, size_t reason_size);
void cyc_file_discard_staged(CycFileStaged* staged);

// The run's file set: every file the run reads, by device and inode (and by
// place, for one that does not exist yet), so that no output can be the same
// file by name, symbolic link or hard link.
void cyc_fileset_clear();
void cyc_fileset_add_input(const char* path, const char* label);
// The inputs known so far, in the order they were added: their labels.
int cyc_fileset_count();
const char* cyc_fileset_label(int index);
// The label of the input that writing to path would replace, or null.
const char* cyc_fileset_clash(const char* path);
// The same for name in folder (a link there is not followed).
const char* cyc_fileset_clash_at(int folder, const char* name);
// The label of the input that the open file fd is, or null.
const char* cyc_fileset_clash_fd(int fd);

// Outputs a run writes from their start (hash lines, traces, pictures, sound,
// dumps, logs). Symbolic links are followed. A regular file is emptied, or
// created with 0666 less the umask; a FIFO with a reader and a character
// device (a terminal, /dev/null) are written as a stream; a folder, a socket,
// a block device and any input of the run are refused before anything is
// written. Nothing here waits: a FIFO that no process reads is refused with
// "no process is reading this FIFO".
enum CycOutputKind {
  CYC_OUTPUT_REFUSED = 0,
  CYC_OUTPUT_FILE,    // a regular file, or none yet in an existing folder
  CYC_OUTPUT_STREAM,  // a FIFO or a character device
};
// What writing to path would meet; nothing is opened or created. A FIFO is a
// stream here whether or not a process reads it yet.
CycOutputKind cyc_file_output_kind(const char* path, char* reason, size_t reason_size);
// A descriptor (blocking, close-on-exec) open for writing from the start, or
// -1 with the reason.
int cyc_file_open_output(const char* path, char* reason, size_t reason_size);
FILE* cyc_file_fopen_output(const char* path, char* reason, size_t reason_size);
// Closes an output stream: false (with reason, empty when it was told already)
// when a write or the close failed.
bool cyc_file_close_output(FILE* f, char* reason, size_t reason_size);
// New files, made only when nothing has that name yet (a link included): they
// never replace a file, so they need no place in the run's table. The
// program's own files take their descriptors here (session logs, replay
// segments, screenshots, memory cards). mode is less the umask. -1 (null,
// false) with errno EEXIST when the name is taken.
int cyc_file_open_new(const char* path, unsigned mode, char* reason, size_t reason_size);
FILE* cyc_file_fopen_new(const char* path, char* reason, size_t reason_size);
// A new file with these bytes; a failed write leaves no file.
bool cyc_file_write_new(const char* path, const void* bytes, size_t length, char* reason, size_t reason_size);
// A whole output at once (a picture): a regular file is created or emptied and
// written (hard links keep sharing it), a stream is written through.
bool cyc_file_write_output(const char* path, const void* bytes, size_t length, char* reason, size_t reason_size);
// The same, but a regular file is replaced atomically: for an output that
// carries what earlier runs wrote (the merged logs), which a failed write must
// not lose.
bool cyc_file_replace_output(const char* path, const void* bytes, size_t length, char* reason, size_t reason_size);
