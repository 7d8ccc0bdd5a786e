// Atomic replacement of a file: temporary file with a unique name, fsync, rename.
#pragma once
#include <cstddef>

// True when target now holds exactly those bytes; on failure the previous
// file is untouched and the temporary file is removed.
bool write_file_atomic(const char* target, const void* bytes, size_t length);
