#include "runtime/diagnostic_files.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/event_ring.h"
#include "core/ram_views.h"
#include "runtime/files/file_access.h"
#include "runtime/files/run_files.h"
#include "runtime/media_save.h"

int64_t cyc_write_capture_log(const char* path, const char* program, char* reason, size_t reason_size) {
  if (!path || !cyc_exec_capture_enabled()) return -1;
  // A stream (a FIFO, /dev/null) holds no earlier captures to merge.
  const CycOutputKind kind = cyc_file_output_kind(path, reason, reason_size);
  if (kind == CYC_OUTPUT_REFUSED) return -1;
  if (kind == CYC_OUTPUT_FILE) {
    bool missing = false;
    size_t length = 0;
    uint8_t* previous = cyc_media_read_file_kind(path, CYC_FILE_IMAGE, &length, &missing, reason, reason_size);
    if (!previous && !missing) return -1;  // unreadable: never replace what we could not merge
    cyc_exec_capture_merge(reinterpret_cast<const char*>(previous), length);
    std::free(previous);
  }

  char* text = nullptr;
  size_t text_length = 0;
  FILE* f = open_memstream(&text, &text_length);
  if (!f) return -1;
  int64_t lines = cyc_exec_capture_write(f, program);
  if (std::fclose(f) != 0) lines = -1;
  if (lines >= 0 && !cyc_file_write_output(path, text, text_length, reason, reason_size)) lines = -1;
  std::free(text);
  return lines;
}

namespace {
std::string exit_dump_path;  // from BRASSLYRE_CYC_RING_DUMP; empty until armed
bool exit_dump_done = false;

// At exit the run's inputs are all known: the dump never replaces one of them.
bool write_exit_dump() {
  // A run whose outputs were refused (two on one file) writes none of them.
  if (exit_dump_path.empty() || exit_dump_done || cyc_run_files_refused()) return true;
  exit_dump_done = true;
  char reason[160] = "";
  FILE* f = cyc_file_fopen_output(exit_dump_path.c_str(), reason, sizeof reason);
  if (f) {
    cyc_ring_dump(f, 0, 0xFFFFFFFFu);
    if (cyc_file_close_output(f, reason, sizeof reason)) return true;
    if (!reason[0]) std::snprintf(reason, sizeof reason, "the dump was not written whole");
  }
  std::fprintf(stderr, "BRASSLYRE_CYC_RING_DUMP: cannot write %s: %s\n", exit_dump_path.c_str(), reason);
  return false;
}

void write_exit_dump_at_exit() { write_exit_dump(); }
}  // namespace

int cyc_ring_finish_exit_dump(int code) { return write_exit_dump() ? code : 2; }

const char* cyc_ring_exit_dump_path() { return exit_dump_path.empty() ? nullptr : exit_dump_path.c_str(); }

void cyc_ring_arm_exit_dump() {
  const char* path = std::getenv("BRASSLYRE_CYC_RING_DUMP");
  if (!path || !*path || !exit_dump_path.empty()) return;
  exit_dump_path = path;
  std::atexit(write_exit_dump_at_exit);
}
