#include "runtime/diagnostic_files.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/event_ring.h"
#include "core/ram_views.h"
#include "runtime/media_save.h"

int64_t cyc_write_capture_log(const char* path, const char* program) {
  if (!path || !cyc_exec_capture_enabled()) return -1;
  bool missing = false;
  size_t length = 0;
  uint8_t* previous = cyc_media_read_file(path, &length, &missing);
  if (!previous && !missing) return -1;  // unreadable: never replace what we could not merge
  cyc_exec_capture_merge(reinterpret_cast<const char*>(previous), length);
  std::free(previous);

  char* text = nullptr;
  size_t text_length = 0;
  FILE* f = open_memstream(&text, &text_length);
  if (!f) return -1;
  int64_t lines = cyc_exec_capture_write(f, program);
  if (std::fclose(f) != 0) lines = -1;
  if (lines >= 0 && !write_file_atomic(path, text, text_length)) lines = -1;
  std::free(text);
  return lines;
}

namespace {
std::string exit_dump_path;  // from BRASSLYRE_CYC_RING_DUMP; empty until armed

void write_exit_dump() {
  FILE* f = std::fopen(exit_dump_path.c_str(), "w");
  if (!f) return;
  cyc_ring_dump(f, 0, 0xFFFFFFFFu);
  std::fclose(f);
}
}  // namespace

void cyc_ring_arm_exit_dump() {
  const char* path = std::getenv("BRASSLYRE_CYC_RING_DUMP");
  if (!path || !*path || !exit_dump_path.empty()) return;
  exit_dump_path = path;
  std::atexit(write_exit_dump);
}
