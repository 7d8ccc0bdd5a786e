// Text, path and file helpers of the launcher's model and file code.
#include "launcher/model/launcher_strings.h"

#include "runtime/files/exe_path.h"
#include "runtime/files/file_access.h"
#include "runtime/files/shown_text.h"
#include "runtime/files/utf8_cut.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool is_sep(char c) { return c == '/' || c == '\\'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

// Finds the current end within capacity and appends only when a byte beyond the terminator is
// free. With capacity 8 and 7 characters already held, 7 + 1 >= 8, so nothing is added. Otherwise
// the remaining capacity, counted from the end, goes to the UTF-8 formatter.
void appendv(char* buffer, size_t capacity, const char* format, va_list args) {
  size_t len = strnlen(buffer, capacity);
  if (len + 1 >= capacity) return;
  cyc_utf8_vformat(buffer + len, capacity - len, format, args);
}

}  // namespace

void vog_str_copy(char* buffer, size_t capacity, const char* text) { cyc_utf8_copy(buffer, capacity, text); }

void vog_str_appendf(char* buffer, size_t capacity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  appendv(buffer, capacity, format, args);
  va_end(args);
}

// The capacity is fixed at 640, so the caller's buffer must hold at least 640 bytes.
void vog_required_appendf(char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  appendv(buffer, 640, format, args);
  va_end(args);
}

// Two nulls compare equal and one null never matches. Case folding covers ASCII A-Z only, and "ab"
// against "abc" is false because the loop stops with one side not yet at its NUL.
bool vog_str_equal_nocase(const char* a, const char* b) {
  if (!a || !b) return a == b;
  for (; *a && *b; ++a, ++b)
    if (lower(*a) != lower(*b)) return false;
  return *a == *b;
}

// The last separator wins, so "a/b\c.bin" gives "c.bin". A path ending in a separator gives "".
const char* vog_path_file_name(const char* path) {
  if (!path) return "";
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (is_sep(*p)) name = p + 1;
  return name;
}

bool vog_path_same_file_name(const char* a, const char* b) {
  return vog_str_equal_nocase(vog_path_file_name(a), vog_path_file_name(b));
}

// The extension is cut at the last dot, so "Dir/Game.v1.SFC" gives "game.v1" (length 7). A name
// starting with its only dot, such as ".cfg", keeps the whole name. The result is cut to 127 bytes
// so the NUL fits at out[127].
size_t vog_path_stem_lower(const char* path, char out[128]) {
  const char* name = vog_path_file_name(path);
  const char* dot = std::strrchr(name, '.');
  size_t n = (dot && dot != name) ? (size_t)(dot - name) : std::strlen(name);
  if (n > 127) n = 127;
  for (size_t i = 0; i < n; ++i) out[i] = lower(name[i]);
  out[n] = 0;
  return n;
}

bool vog_path_join(const char* folder, const char* name, char* buffer, size_t capacity) {
  if (!name) name = "";
  // The name stands alone when there is no folder or when it already holds a separator of its own.
  bool alone = !folder || !*folder || name[0] == '/' || std::strchr(name, '/') || std::strchr(name, '\\');
  int n = alone ? snprintf(buffer, capacity, "%s", name) : snprintf(buffer, capacity, "%s/%s", folder, name);
  // snprintf reports the full length, so n >= capacity means the output was cut. An empty name
  // also yields false even though the buffer is written.
  return *name && n >= 0 && (size_t)n < capacity;
}

std::string vog_path_too_long_text(size_t length) {
  return "This file's path is " + std::to_string(length) +
         " bytes, more than a path may have (4,095). Move it to a folder with a shorter path, then select it again.";
}

bool vog_cfg_read_line(VogStore store, const char* path, std::string* out) {
  // Cleared first, so every failure leaves out empty.
  out->clear();
  if (!path || !*path) return false;
  std::string text;
  if (vog_store_load(store, path, &text) != CYC_FILE_OK) return false;
  *out = text.substr(0, text.find('\n'));
  while (!out->empty() && out->back() == '\r') out->pop_back();
  // A NUL byte ends the line for every reader of a path: the name before it
  // is another file's.
  if (out->find('\0') != std::string::npos) {
    vog_store_tell_unread(store, path, "its first line holds a NUL byte, so it names no file");
    out->clear();
  }
  return !out->empty();
}

// Empty text gives no lines. A final "\n" adds no empty line, because the loop ends when at
// reaches size. "\n\n" gives two empty lines.
std::vector<std::string> vog_text_lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    size_t cut = end;
    if (cut > at && text[cut - 1] == '\r') --cut;
    lines.emplace_back(text, at, cut - at);
    at = end + 1;
  }
  return lines;
}

bool vog_cfg_write_line(const char* folder, const char* name, const char* value, bool lines, std::string* why) {
  if (!name || !*name) return false;
  std::string path = name;
  // A '/' is inserted only when the folder does not already end in '/' or '\'.
  if (folder && *folder) path = folder + std::string(is_sep(folder[std::strlen(folder) - 1]) ? "" : "/") + name;
  // An empty value removes the file, and the outcome of that removal is returned.
  if (!value || !*value) return vog_store_remove(VOG_STORE_SELECTION, path.c_str());
  // Its reader takes each line whole, less a carriage return at its end: a
  // name holding a line break would come back as another name.
  const std::string text = value;
  // In lines mode '\n' separates paths and is allowed, but '\r' is still refused because the
  // reader would strip it.
  if (text.find_first_of(lines ? "\r" : "\r\n") != std::string::npos) {
    std::fprintf(stderr,
                 "cannot write the selection file %s: the name %s holds a line break, which the file cannot keep; "
                 "the choice made here will not be remembered\n",
                 cyc_shown_text(path).c_str(), cyc_shown_text(text).c_str());
    if (why) *why = "the name it keeps holds a line break";
    return false;
  }
  return vog_store_write(VOG_STORE_SELECTION, path.c_str(), text + "\n", why);
}

bool vog_file_read_all(const char* path, uint8_t** data, size_t* size, size_t max_size) {
  std::vector<uint8_t> bytes;
  if (cyc_file_read(path, max_size, &bytes, nullptr, 0) != CYC_FILE_OK) return false;
  // An empty file still gets a one-byte allocation, so the caller always receives a pointer it can
  // free. On any failure *data and *size stay untouched.
  uint8_t* buf = (uint8_t*)std::malloc(bytes.empty() ? 1 : bytes.size());
  if (!buf) return false;
  if (!bytes.empty()) std::memcpy(buf, bytes.data(), bytes.size());
  *data = buf;
  *size = bytes.size();
  return true;
}

void vog_file_copy(const char* source, const char* target) {
  // The success or failure of the copy is not passed on to the caller.
  if (source && target && *source && *target) vog_file_copy_replace(source, target);
}

bool vog_file_copy_replace(const char* source, const char* target) {
  if (!source || !target || !*source || !*target) return false;
  std::vector<uint8_t> bytes;
  // Reading is capped at the image limit, so a larger source fails and the target is left alone.
  if (cyc_file_read(source, cyc_file_cap(CYC_FILE_IMAGE), &bytes, nullptr, 0) != CYC_FILE_OK) return false;
  return write_file_atomic(target, bytes.data(), bytes.size());
}

bool vog_file_write_replace(const char* path, const uint8_t* data, size_t size) {
  if (!path || !*path) return false;
  return write_file_atomic(path, data, size);
}

bool vog_file_opens(const char* path) { return cyc_file_readable(path, cyc_file_cap(CYC_FILE_IMAGE)); }

void vog_str_trim(char* text) {
  if (!text) return;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
  size_t len = std::strlen(text);
  while (len > 0 && space(text[len - 1])) text[--len] = 0;
  size_t start = 0;
  while (start < len && space(text[start])) ++start;
  // Copies len - start + 1 bytes so the NUL moves with the text. A text of only spaces becomes
  // empty.
  if (start) std::memmove(text, text + start, len - start + 1);
}

namespace {
char exe_dir_override[4096];
bool exe_dir_overridden = false;
}  // namespace

void vog_set_exe_dir(const char* dir) {
  // A null dir clears the override, and the buffer receives an empty copy.
  exe_dir_overridden = dir != nullptr;
  vog_str_copy(exe_dir_override, sizeof exe_dir_override, dir);
}

const char* vog_exe_dir() {
  if (exe_dir_overridden) return exe_dir_override;
  // The whole folder or none: never a cut-off path's other folder.
  static char dir[4096];
  static bool done = false;
  // The folder is looked up only once. A failure is cached as "" and never retried, and an empty
  // success is taken to mean the root "/".
  if (!done) {
    done = true;
    if (!cyc_exe_folder(dir, sizeof dir)) dir[0] = 0;
    else if (!dir[0]) vog_str_copy(dir, sizeof dir, "/");
  }
  return dir;
}
