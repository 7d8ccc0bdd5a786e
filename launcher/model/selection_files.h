// Remembered selections: the chosen game file, discs and BIOS in rom.cfg,
// disc.cfg and bios.cfg, or handed to the host when it keeps them itself.
#pragma once
#include "launcher/model/launcher_model.h"

#include <string>
#include <vector>

#include "runtime/files/file_access.h"

// 1 when the selection file (as given, else beside the executable) names a file
// that opens; the path, whole, goes to out. unopened (when given) gets the
// first path a selection file names that does not open ("" for none). read
// (when given) holds the files read already, by any name: each is read once.
int vog_file_read_cfg(const char* name, std::string* out, std::string* unopened = nullptr,
                      std::vector<CycFileSpot>* read = nullptr);
// Writes or removes the three files in the launcher's own locations (beside
// the executable and in the last build output folder) and calls the host's
// selection callbacks. Files in the current directory are never touched.
void vog_file_save_selection(LauncherModel* model);
// At exit: remembers a verified single-file game in the selection file.
void vog_file_remember_verified(LauncherModel* model);
// What that would write: the line (the game's real path) into name, in
// folder (null: name as given). False when nothing would be remembered.
struct VogRemembered {
  const char* folder;
  const char* name;
  char line[4096];  // a whole path, as the selection file holds it
};
bool vog_file_to_remember(const LauncherModel* model, VogRemembered* out);
