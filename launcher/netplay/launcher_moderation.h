// The list of players the user ignores or blocks (moderation.ini).
#pragma once

void vog_moderation_load(const char* folder);
int vog_moderation_count();
