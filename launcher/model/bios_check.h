// The BIOS slot: the chosen BIOS path lives in the settings block; the host's
// callback decides whether it is usable, and the model shows the answer and
// gates PLAY. Every operation does nothing (or answers false) for a null model.
#pragma once
#include "launcher/model/launcher_model.h"

void vog_bios_verify(LauncherModel* model);
void vog_bios_set_path(LauncherModel* model, const char* path);
void vog_bios_select(LauncherModel* model, const char* path);
// The BIOS file the page shows: the one chosen, else the one given to this
// run (never a file just refused); "" for none.
const char* vog_bios_shown_path(const LauncherModel* model);
// After a refused pick, what stays (the earlier choice, or none); "" otherwise.
const char* vog_bios_kept_note(const LauncherModel* model);
void vog_bios_dismiss_retail_notice(LauncherModel* model);
bool vog_bios_is_required(const LauncherModel* model);
bool vog_bios_is_missing(const LauncherModel* model);
bool vog_bios_blocks_play(const LauncherModel* model);
void vog_bios_open_prompt(LauncherModel* model);
void vog_bios_close_prompt(LauncherModel* model);
void vog_bios_use_free_bios(LauncherModel* model);
