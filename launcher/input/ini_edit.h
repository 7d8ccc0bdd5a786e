// One-line edits of hand-editable INI files: every other line, comment,
// section and ordering is kept. All binding files are replaced atomically.
#pragma once

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/model/launcher_strings.h"
#include "launcher/model/store_files.h"

// A binding file read through its store (launcher/model/store_files.h) into a
// stream that fails (as an ifstream would) when the file is missing, is no
// regular file or is too large; *missing tells the first case from the
// others, which must never be replaced by defaults.
bool vog_read_text_stream(VogStore store, const char* path, std::istringstream* in, bool* missing = nullptr);
// Sets key = value in [section] of the file (a null value is empty) and
// rewrites it; a file refused unread is left as it is, and that is told.
void vog_ini_set_value(VogStore store, const char* path, const char* section, const char* key, const char* value);
// Copies text with control characters (below 32 and 127) dropped, so a device
// name cannot start a new line in a file; cut to size - 1 at whole UTF-8
// characters (a character a stored name was cut inside goes too).
void vog_clean_text(char* out, size_t size, const char* text);
