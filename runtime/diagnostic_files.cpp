/*
 * Reads and writes two diagnostic files. A capture log is split into lines and blank-separated
 * words. Its 'insn', 'volatile' and 'code' records (the last followed by its 'data' line) are
 * checked and, when apply is set, merged into this run's captures. cyc_write_capture_log first
 * merges an existing regular file, then renders all captures in memory and replaces the file with
 * that text. The event-ring exit dump is armed once from the environment, then written at most
 * once, by cyc_ring_finish_exit_dump or by the process-exit handler, whichever runs first.
 */
#include "runtime/diagnostic_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/event_ring.h"
#include "core/ram_views.h"
#include "runtime/files/file_access.h"
#include "runtime/files/number_text.h"
#include "runtime/files/run_files.h"
#include "runtime/media_save.h"

namespace {

// The blank-separated words of a line.
std::vector<std::string_view> words_of(std::string_view line) {
  // Runs of spaces and tabs separate words and are dropped; a word is pushed only when non-empty,
  // so "  a\tbc " gives {"a", "bc"} and a blank line gives none.
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    const size_t start = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
    if (at > start) words.push_back(line.substr(start, at - start));
  }
  return words;
}

// Every caller passes hi of at most UINT32_MAX, so narrowing the parsed value to 32 bits loses
// nothing.
bool hex_word(std::string_view word, uint64_t hi, uint32_t* out) {
  uint64_t v = 0;
  if (cyc_number_parse_hex(word, hi, &v) != CYC_NUMBER_OK) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

bool count_word(std::string_view word, uint32_t* out) {
  int64_t v = 0;
  if (cyc_number_parse(word, 0, UINT32_MAX, &v) != CYC_NUMBER_OK) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

// Bytes written as pairs of hex digits, as many as fit in out.
bool hex_bytes(std::string_view word, uint8_t* out, size_t max, size_t* count) {
  // Empty, odd-length or too-long words fail before any byte is written; each digit pair is parsed
  // with limit 0xFF, so "0AFF" gives the two bytes 0x0A and 0xFF.
  if (word.empty() || word.size() % 2 != 0 || word.size() / 2 > max) return false;
  for (size_t i = 0; i < word.size() / 2; ++i) {
    uint32_t b = 0;
    if (!hex_word(word.substr(2 * i, 2), 0xFF, &b)) return false;
    out[i] = static_cast<uint8_t>(b);
  }
  *count = word.size() / 2;
  return true;
}

// "code ADDR HASH COUNT PC,PC,..." and its "data HEX" line.
bool merge_code_lines(const std::vector<std::string_view>& w, std::string_view data_line, bool apply) {
  uint32_t address = 0, hash = 0, count = 0;
  // w[0] is already "code"; the other four words are address, hash, count and the comma-separated
  // PC list.
  if (w.size() != 5 || !hex_word(w[1], 0xFFFF, &address) || !hex_word(w[2], UINT32_MAX, &hash) ||
      !count_word(w[3], &count))
    return false;
  std::vector<uint32_t> pcs;
  // The bound includes the list's end so its last piece is taken: "C000,C010" yields "C000" (at 0,
  // comma 4), then "C010" (at 5, comma clamped to 9), then at becomes 10 and the loop stops.
  for (size_t at = 0; at <= w[4].size();) {
    const size_t comma = std::min(w[4].find(',', at), w[4].size());
    uint32_t pc = 0;
    if (!hex_word(w[4].substr(at, comma - at), 0xFFFF, &pc)) return false;
    pcs.push_back(pc);
    at = comma + 1;
  }
  const std::vector<std::string_view> d = words_of(data_line);
  uint8_t data[1026];
  size_t n = 0;
  // The data line must carry exactly 1026 bytes, 2052 hex digits; fewer are refused by the count
  // check, more by hex_bytes.
  if (d.size() != 2 || d[0] != "data" || !hex_bytes(d[1], data, sizeof data, &n) || n != sizeof data) return false;
  if (apply) cyc_exec_capture_merge_code(address, count, pcs.data(), pcs.size(), data);
  return true;
}

}  // namespace

size_t cyc_capture_log_read(std::string_view text, bool apply, size_t* first_unread, size_t* records) {
  const std::vector<std::string_view> lines = cyc_capture_log_lines(text);
  size_t unread = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::vector<std::string_view> w = words_of(lines[i]);
    // Words are never empty, so w[0][0] is in range; blank and '#' lines count as neither records
    // nor unread.
    if (w.empty() || w[0][0] == '#') continue;
    uint32_t address = 0, value = 0, image = 0, count = 0;
    bool read = false;
    if (w[0] == "insn") {
      uint8_t bytes[3];
      size_t n = 0;
      read = w.size() == 4 && hex_word(w[1], 0xFFFF, &address) && hex_bytes(w[2], bytes, sizeof bytes, &n) &&
             count_word(w[3], &count);
      if (read && apply) cyc_exec_capture_merge_insn(address, bytes, static_cast<uint8_t>(n), count);
    } else if (w[0] == "volatile") {
      read = w.size() == 5 && hex_word(w[1], 0xFFFF, &address) && hex_word(w[2], 0xFF, &value) &&
             hex_word(w[3], UINT32_MAX, &image) && count_word(w[4], &count);
      if (read && apply) cyc_exec_capture_merge_volatile(address, value, image, count);
    } else if (w[0] == "code") {
      // The data line must follow; otherwise that next line stands on its own.
      read = i + 1 < lines.size() && merge_code_lines(w, lines[i + 1], apply);
      // On success the data line was consumed with its code line, so it is skipped. On failure i
      // stays put, and the data line is then read on its own and counts as unread too.
      if (read) ++i;
    }
    if (read && records) ++*records;
    // first_unread is set only once, from the first failing line, counted from 1: a bad third line
    // gives 3.
    if (!read && unread++ == 0 && first_unread) *first_unread = i + 1;
  }
  return unread;
}

std::vector<std::string_view> cyc_capture_log_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (size_t at = 0; at < text.size();) {
    // Either character ends a line, and an LF right after a CR is skipped with it: "a\r\nb\n"
    // gives "a", "b", while "a\n\nb" gives "a", "", "b". No empty line follows a final end.
    const size_t end = std::min(text.find_first_of("\r\n", at), text.size());
    lines.push_back(text.substr(at, end - at));
    // CR LF is one line end: a code line's data line follows it directly.
    at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

int64_t cyc_write_capture_log(const char* path, const char* program, char* reason, size_t reason_size) {
  if (!path || !cyc_exec_capture_enabled()) return -1;
  // A stream (a FIFO, /dev/null) holds no earlier captures to merge.
  const CycOutputKind kind = cyc_file_output_kind(path, reason, reason_size);
  if (kind == CYC_OUTPUT_REFUSED) return -1;
  if (kind == CYC_OUTPUT_FILE) {
    bool missing = false;
    size_t length = 0;
    // missing separates an absent file, which is merged as empty, from one that exists but cannot
    // be read, which ends the write with -1.
    uint8_t* previous = cyc_media_read_file_kind(path, CYC_FILE_IMAGE, &length, &missing, reason, reason_size);
    if (!previous && !missing) return -1;  // unreadable: never replace what we could not merge
    // Merging first puts earlier runs' records into the captures written below, so the replacement
    // keeps them.
    if (previous) cyc_capture_log_read(std::string_view(reinterpret_cast<const char*>(previous), length), true);
    std::free(previous);
  }

  char* text = nullptr;
  size_t text_length = 0;
  // open_memstream grows text as the captures are written; text and text_length are complete only
  // after fclose.
  FILE* f = open_memstream(&text, &text_length);
  if (!f) return -1;
  int64_t lines = cyc_exec_capture_write(f, program);
  // A failed close may leave the text incomplete, so nothing is written.
  if (std::fclose(f) != 0) lines = -1;
  if (lines >= 0 && !cyc_file_replace_output(path, text, text_length, reason, reason_size)) lines = -1;
  std::free(text);
  return lines;
}

namespace {
std::string exit_dump_path;  // from BRASSLYRE_CYC_RING_DUMP; empty until armed
// Set before the dump is tried, so the exit handler does not retry after
// cyc_ring_finish_exit_dump, even when that failed.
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

// std::atexit takes a void(void) function; the result is dropped because no exit code can change
// this late.
void write_exit_dump_at_exit() { write_exit_dump(); }
}  // namespace

// Also returns code when nothing is armed or the dump was already attempted.
int cyc_ring_finish_exit_dump(int code) { return write_exit_dump() ? code : 2; }

const char* cyc_ring_exit_dump_path() { return exit_dump_path.empty() ? nullptr : exit_dump_path.c_str(); }

void cyc_ring_arm_exit_dump() {
  const char* path = std::getenv("BRASSLYRE_CYC_RING_DUMP");
  // An unset or empty variable arms nothing, and a second call returns here, so the handler is
  // registered once.
  if (!path || !*path || !exit_dump_path.empty()) return;
  exit_dump_path = path;
  std::atexit(write_exit_dump_at_exit);
}
