// config.ini: the tolerant reader, the fixed-order writer (temporary file,
// fsync, rename, so a failed write never loses the user's file) and the paths
// beside the executable.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "frontend/settings.h"

// False only when the file cannot be opened. Values that cannot be read keep
// the field and, with an error stream, print one line naming path and line.
bool read_settings_file(CycSettings* s, const char* path, FILE* errors, const CycGameKeyHandler* game);
// How reading a settings file went; reason (when given) says why it was not read.
enum CycSettingsFile {
  CYC_SETTINGS_READ,
  CYC_SETTINGS_MISSING,
  CYC_SETTINGS_UNREADABLE,  // exists, but is no regular file, too large or not readable
  CYC_SETTINGS_FOREIGN,     // a binary file or text of another kind, not settings
};
CycSettingsFile cyc_settings_read_checked(CycSettings* s, const char* path, FILE* errors,
                                          const CycGameKeyHandler* game, char* reason, size_t reason_size);
// The same verdict without reading the settings in (READ for a settings file).
CycSettingsFile cyc_settings_probe(const char* path, char* reason, size_t reason_size);
// True when the new file replaced the old one; on failure the old file stays,
// no temporary file is left behind and reason (when given) says why.
// kept, when given, is the real file path names, read and written in its
// folder as kept open for the run (kept_folders.h): the file follows the
// folder wherever it was moved since.
bool write_settings_file(const CycSettings* s, const char* path, const CycGameKeyHandler* game,
                         char* reason = nullptr, size_t reason_size = 0, const char* kept = nullptr);
// The callers' save: nothing for an empty path; the game module's keys (where
// the program has the module) go with it; a failure prints
// "cannot write the settings file PATH: REASON" to stderr.
bool cyc_settings_save(const CycSettings* s, const char* path);

// config.ini beside the real executable (symlinks resolved), in a
// process-wide buffer.
const char* cyc_config_default_path();
// A file beside the executable (keybinds.ini, debug.ini, mods), also when
// --config names another settings file. False when it did not fit.
bool cyc_config_sibling_path(char* buffer, size_t size, const char* name);

bool cyc_config_name_equal(const char* text, const char* name);  // ignoring letter case
// Base 10 with leading white space and a sign; nothing but white space after
// the digits. Leaves out untouched on failure.
bool cyc_config_parse_int(const char* text, int32_t* out);
