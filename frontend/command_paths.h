// Files named in command-server requests (screenshot, save_state, load_state,
// ring_dump) live in one output folder beside the executable, so a request can
// never read or overwrite a file elsewhere: relative names only, no "..", and
// no symbolic link followed. The folder is opened once, when the server
// starts, and every request's file is reached from that descriptor, folder
// by folder, without following a link or waiting on a FIFO. Files are never
// opened for writing in place: each write is a new temporary renamed over the
// name, so a name swapped meanwhile (for a link, or a hard link to a file
// elsewhere) is replaced, never written through. The folder has a disk bound
// and a bound on its entries, judged by a running total that no write walks
// the folder for: it is counted at the start and again off the main thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

// The folder beside the executable that request paths are resolved in.
constexpr const char* CYC_QA_OUTPUT_FOLDER = "qa_output";
// What the folder may hold in all (what clients wrote and anything else in
// it): a write that would pass it is refused.
constexpr uint64_t CYC_QA_OUTPUT_BOUND_BYTES = uint64_t{256} << 20;
// Files and folders it may hold in all: the bytes alone would let some 65,000
// small files in, and every listing of the folder (the count, a write's
// clean-up of killed writes) grows with them.
constexpr uint64_t CYC_QA_OUTPUT_BOUND_FILES = 16384;
// A request's file name, its end included: a longer one is refused ("path is
// too long"), never cut.
constexpr size_t CYC_QA_NAME_BYTES = 1024;
// Room for the refusal of any such name whole, with the words around it
// ("COMMAND: NAME: path goes through FOLDER, which cannot be opened: REASON").
constexpr size_t CYC_QA_REFUSAL_BYTES = 2 * CYC_QA_NAME_BYTES + 512;

// Opens the output folder (made when missing; a symbolic link in its place is
// refused) and keeps it open until qa_output_stop. False with the reason in
// message; requests then answer that reason.
bool qa_output_start(char* message, size_t message_size);
void qa_output_stop();

// A request's file: the folder it lies in, opened inside the output folder,
// and its last name part.
struct CycQaFile {
  int folder = -1;
  const char* leaf = nullptr;  // inside the name it was opened for
};

// Checks a request's file name and opens the folder it lies in; the file must
// be missing or a regular file with no other name that is no input of the
// run. False with the reason in message ("NAME: path ...", the name whole)
// when refused; close the file with qa_output_close.
bool qa_output_open(const char* name, CycQaFile* file, char* message, size_t message_size);
void qa_output_close(CycQaFile* file);

// How a file is put in place: over whatever has its name (a request's
// file), or only under a name nothing has (a screenshot's next name). gate
// and cancelled (both or neither): the file goes in place under that lock
// only while *cancelled is false, so a write given up meanwhile leaves
// nothing.
struct CycQaWriteRules {
  bool replace = true;
  std::mutex* gate = nullptr;
  const bool* cancelled = nullptr;
};

// Writes the request's file whole (a new temporary, synced, renamed to the
// name), within the folder's bounds (by the running total: no folder walk).
// False with the reply's error text in message: "COMMAND: NAME: path ..." (or
// another refusal: a full folder, a name taken that may not be replaced)
// before anything is written, qa_write_failure's words when the write
// failed; errno is EEXIST for a name taken, ECANCELED for a write given up.
// Safe to call from another thread than the one that started the folder.
bool qa_output_write(const char* command, const char* name, const void* bytes, size_t length, char* message,
                     size_t message_size, const CycQaWriteRules& rules = {});
// The refusal of a request's file, the name whole after its command:
// "COMMAND: NAME: WHY" (no name: "COMMAND: WHY").
std::string qa_file_refusal(const char* command, const char* name, const char* why);
// The refusal of a write that failed after the name was taken, the name
// whole: "COMMAND: cannot write NAME: REASON".
std::string qa_write_failure(const char* command, const char* name, const char* reason);
// Whether the folder has room for one more file (by the running total, a
// page of it): false with the same refusal qa_output_write gives (naming
// name when it is not null).
bool qa_output_room(const char* command, const char* name, char* message, size_t message_size);

// Counts what the folder holds from the disk again (files others wrote or
// removed): a walk of the whole folder, for the writer thread, never the main
// thread. False when the folder is not open.
bool qa_output_recount();
// Whether a recount is due: a write was refused, or written, since the last
// one, which is a second old or more.
bool qa_output_recount_due();
// The running total: bytes on the disk, and files and folders.
void qa_output_usage(uint64_t* bytes, uint64_t* files);
// The first name of pattern (one %d-like conversion) from *number on that
// nothing in the folder's top has; *number moves on to it. False when the
// folder is not open.
bool qa_output_free_name(const char* pattern, int32_t* number, char* name, size_t name_size);

// Test support: the output folder elsewhere, started now (null: stopped, and
// beside the executable again at the next start); other bounds (0: the usual).
void qa_set_output_folder_for_tests(const char* folder);
void qa_set_output_bound_for_tests(uint64_t bytes, uint64_t files = 0);
