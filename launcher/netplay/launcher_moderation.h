// The players the user ignores or blocks, kept per account id in
// moderation.ini. Ignored players' chat is hidden; blocked players are hidden
// everywhere and handed to the matchmaker. One process-wide list, main thread.
#pragma once
#include <cstddef>
#include <cstdint>

struct LauncherModerationEntry {
  char account_id[40];
  char label[64];  // the name last seen; never matched on
  int32_t state;   // 1 ignored, 2 blocked
};

void vog_moderation_load(const char* folder);
int moderation_save();
int vog_moderation_state(const char* account_id);
int vog_moderation_is_hidden(const char* account_id);
int vog_moderation_is_blocked(const char* account_id);
void vog_moderation_set(const char* account_id, const char* label, int state);
int vog_moderation_count();
int vog_moderation_get(int index, char* id, size_t id_size, char* label, size_t label_size, int* state);
size_t vog_moderation_blocked_ids(char* buffer, size_t size);
