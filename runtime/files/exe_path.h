// The folder of the running executable: config, saves and diagnostics live
// beside the real program (a symlink resolves to its target).
#pragma once
#include <cstddef>
#include <string>

// The longest path the system takes, in characters (its limit less the
// terminating NUL).
constexpr size_t kCycPathMax = 4095;

// Writes the folder (no trailing slash) into out; false with
// errno when it cannot be read or does not fit (ENAMETOOLONG: the system
// names no program path past 4,095 characters).
bool cyc_exe_folder(char* out, size_t size);
// The same as text, "" when it is not known (errno set as above).
std::string cyc_exe_folder_text();
// The folder whole even past 4,095 characters, where it can be found (the
// program started as a file it still is): every file named beside it is then
// refused for its length, never looked for elsewhere. "" when not known.
std::string cyc_exe_folder_whole();
// The current folder whole, "" when it cannot be read.
std::string cyc_current_folder();
// The executable's file name (of the target when started through a symlink).
bool cyc_exe_name(char* out, size_t size);
// Why the program's folder is not known, from the errno cyc_exe_folder failed
// with: its own path is longer than the system names (by how much, where it
// can be found), or cannot be read.
std::string cyc_exe_folder_refusal(int error);
// "WHAT is N characters, M more than a path may have (4,095)" when path is
// longer than the system takes; else empty.
std::string cyc_path_overlong(const char* what, size_t length);
