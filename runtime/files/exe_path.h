// The folder of the running executable: config, saves and diagnostics live
// beside the real program (a symlink resolves to its target).
#pragma once
#include <cstddef>

// Writes the folder (no trailing slash) into out; false with
// errno when it cannot be read or does not fit (ENAMETOOLONG: the system
// names no program path past 4,095 characters).
bool cyc_exe_folder(char* out, size_t size);
// The executable's file name (of the target when started through a symlink).
bool cyc_exe_name(char* out, size_t size);
