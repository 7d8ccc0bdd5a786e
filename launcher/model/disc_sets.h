// A host's set of several discs: one row per disc, the current disc, SBI
// pairing and finding the other discs of a set by their numbers.
#pragma once
#include "launcher/model/launcher_model.h"

int vog_disc_count(const LauncherModel* model);
int vog_disc_current_index(const LauncherModel* model);
int vog_disc_number(const LauncherModel* model, int index);
const char* vog_disc_label(LauncherModel* model, int index);
const char* vog_disc_path(const LauncherModel* model, int index);
const char* vog_disc_expected_name(const LauncherModel* model, int index);
bool vog_disc_is_present(const LauncherModel* model, int index);
int vog_disc_count_present(const LauncherModel* model);
void vog_disc_select(LauncherModel* model, int index);
void vog_disc_set_path(LauncherModel* model, int index, const char* path);
int vog_disc_find_siblings(LauncherModel* model);
// True when the path ends in ".sbi" (any case).
bool vog_path_is_sbi(const char* path);
