// The ROM patch row (a patch applied at PLAY into the patched-ROM cache) and
// the host's MSU-1 patch offer.
#pragma once
#include "launcher/model/launcher_model.h"

void vog_patch_set_file(LauncherModel* model, const char* path);
void vog_patch_clear(LauncherModel* model);
void vog_patch_toggle(LauncherModel* model);
bool vog_patch_prepare_rom(LauncherModel* model);
void vog_patch_apply_msu1(LauncherModel* model);
void vog_patch_skip_msu1(LauncherModel* model);
