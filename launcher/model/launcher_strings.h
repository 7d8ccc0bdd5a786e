// Small helpers over NUL-terminated texts and plain files shared by the
// launcher's model and file code. '/' and '\' both separate path parts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/model/store_files.h"

// Copies text as cyc_utf8_copy does: whole when it fits, else cut between
// characters (capacity >= 1); a null text copies as empty.
void vog_str_copy(char* buffer, size_t capacity, const char* text);
// Appends formatted text when a byte is free, cut between characters to the
// capacity.
void vog_str_appendf(char* buffer, size_t capacity, const char* format, ...) __attribute__((format(printf, 3, 4)));
// The same into the 640-byte required-text buffer.
void vog_required_appendf(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool vog_str_equal_nocase(const char* a, const char* b);
// The part after the last '/' or '\' (the whole text without one).
const char* vog_path_file_name(const char* path);
bool vog_path_same_file_name(const char* a, const char* b);
// The file name without its extension, lower-cased, into a 128-byte buffer.
size_t vog_path_stem_lower(const char* path, char out[128]);
bool vog_path_join(const char* folder, const char* name, char* buffer, size_t capacity);
// What the launcher says of a file whose path (length bytes) is longer than a
// path may be, where it would otherwise hold a cut name of another file.
std::string vog_path_too_long_text(size_t length);
// The first line of a store's file, whole, without its line end or a
// byte-order mark; a file refused unread is told.
bool vog_cfg_read_line(VogStore store, const char* path, std::string* out);
// The lines of a text, whole, without their line ends (a carriage return
// before the line feed belongs to the end); a last line without one counts.
std::vector<std::string> vog_text_lines(const std::string& text);
// Writes value and a line feed to the selection file folder + name, or
// removes the file for an empty value. The file is replaced through a
// temporary file and a rename, and never when it was refused unread. A
// failure is told on stderr (the choice is then not remembered); false. A
// value the file cannot hold as its lines (a line break inside one line, a
// carriage return that its reader would drop) is never written: the file is
// kept as it was, and that is told the same way. lines: value is several
// lines (disc.cfg), each a path.
bool vog_cfg_write_line(const char* folder, const char* name, const char* value, bool lines = false,
                        std::string* why = nullptr);
// Reads a whole regular file of at most max_size bytes into a new buffer the
// caller releases with free(); an empty file gives a one-byte buffer, size 0.
bool vog_file_read_all(const char* path, uint8_t** data, size_t* size, size_t max_size = (size_t)256 << 20);
// Copies a file in 8 KiB blocks; nothing when either side does not open.
void vog_file_copy(const char* source, const char* target);
// Copies source over target through a temporary file beside the target and a
// rename; false (target untouched) when anything fails.
bool vog_file_copy_replace(const char* source, const char* target);
// Writes bytes to path through a temporary file beside it and a rename.
bool vog_file_write_replace(const char* path, const uint8_t* data, size_t size);
bool vog_file_opens(const char* path);
void vog_str_trim(char* text);
// The directory holding the running executable ("" when unknown): the
// launcher's own place for its selection files.
const char* vog_exe_dir();
// Puts that place elsewhere (tests use a scratch folder); null restores it.
void vog_set_exe_dir(const char* dir);
