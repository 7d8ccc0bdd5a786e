// The game presentation module as the runtime sees it: one static hook table
// (composition, [Game] keys, options, power-on, post-frame, state-loaded, six
// menu features, present rate and fraction) and the callbacks behind it.
#pragma once
#include <cstdint>
#include <cstdio>

#include "frontend/game_hooks.h"
#include "frontend/menu_schema.h"

CycGameHooks* cfd_game_hooks();

bool cfd_config_read(void* user, const char* key, const char* value);
void cfd_config_write(void* user, FILE* stream);
bool cfd_parse_option(void* user, const char* name, const char* value, char* why, size_t why_size);
int cfd_feature_get(void* user, const CycMenuItem* item, int32_t* out);
int cfd_feature_set(void* user, const CycMenuItem* item, int32_t value);
int cfd_feature_enabled(void* user, const CycMenuItem* item);
void cfd_power_on(void* user);
void cfd_state_loaded(void* user);
void cfd_set_present_fraction(void* user, double fraction);
