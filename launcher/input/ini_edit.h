// One-line edits of hand-editable INI files: every other line, comment,
// section and ordering is kept. All binding files are replaced atomically.
#pragma once

#include <cstddef>
#include <sstream>
#include <string>

// Reads a whole file into a fresh buffer of length + 1 bytes ending in NUL; the
// caller frees it with std::free. Null (length 0) when it cannot be opened.
// *unreadable (when given) is set for a file that exists but was refused.
char* read_whole_file(const char* path, size_t* length, bool* unreadable = nullptr);
// A binding file read through the guarded reader into a stream that fails (as
// an ifstream would) when the file is missing, is no regular file or is too
// large; *missing tells the first case from the others, which must never be
// replaced by defaults.
bool vog_read_text_stream(const char* path, std::istringstream* in, bool* missing = nullptr);
// Sets key = value in [section] of the file (a null value is empty) and
// rewrites it; failures are silent.
void vog_ini_set_value(const char* path, const char* section, const char* key, const char* value);
// Replaces the file with the bytes through a temporary file beside it, synced
// before the rename; false (file unchanged) when any step fails.
bool vog_write_file_atomic(const char* path, const std::string& bytes);
// Copies text with control characters (below 32 and 127) dropped, so a device
// name cannot start a new line in a file; cut to size - 1.
void vog_clean_text(char* out, size_t size, const char* text);
