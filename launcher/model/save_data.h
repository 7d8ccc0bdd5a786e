// Save-data services the model start calls: controller-pak slots and the game
// password. The pages that show them are the mods and save data pages.
#pragma once
#include "launcher/model/launcher_model.h"

int vog_pak_count(const LauncherModel* model);
void vog_pak_inspect(LauncherModel* model, int slot);
void vog_password_load(LauncherModel* model);
// Clears what is known about a memory-card slot and asks the host's inspector
// about its image again.
void vog_memcard_inspect(LauncherModel* model, int slot);
// The host's card switch is 0 or 1 and a 0 handed back reads as "inserted"
// at the next model start, so a card the player took out is remembered here
// for the process's later launcher runs (opened again from the game).
void vog_memcard_remember_out(int slot, bool out);
bool vog_memcard_remembered_out(int slot);
// The check byte of a password record over its twelve digits.
uint8_t vog_password_check_byte(const uint8_t digits[12]);
