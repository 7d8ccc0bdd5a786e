// Controller-pak and memory-card slots, the blank memory-card image and the
// game password file. The model start's part (pak count, pak inspection,
// password load) lives with the model.
#pragma once
#include "launcher/model/save_data.h"

bool vog_pak_is_enabled(const LauncherModel* model, int slot);
void vog_pak_toggle(LauncherModel* model, int slot);
void vog_pak_set_cart(LauncherModel* model, int slot, const char* path);
void vog_pak_set_save(LauncherModel* model, int slot, const char* path);
void vog_pak_clear(LauncherModel* model, int slot);

// A memory-card slot is enabled when its stored value is positive; a disabled
// slot stores -1, which the model start keeps, so it stays off after a restart.
bool vog_memcard_is_enabled(const LauncherModel* model, int slot);
uint16_t vog_memcard_used_blocks(const LauncherModel* model, int slot);
void vog_memcard_set_path(LauncherModel* model, int slot, const char* path);
// Writes a blank card at path (never over an existing file) and assigns it.
void vog_memcard_create(LauncherModel* model, int slot, const char* path);
void vog_memcard_toggle(LauncherModel* model, int slot);
int vog_memcard_slot_limit(const LauncherModel* model, int wanted);

constexpr int kMemoryCardImageSize = 131072;
// Fills a 131,072-byte buffer with a freshly formatted, empty card.
void build_blank_memory_card(uint8_t* image);
// 0 when the complete blank image was written to a new file at path, else -1
// (an existing file is left alone; a partly written new file is removed).
int format_memory_card(const char* path);

// Writes the password to the configured file (text line, or the 22-byte record
// inside the binary file), then reloads it into the model.
void vog_password_save(LauncherModel* model, const char* text);
// Parses twelve digits 1..8, skipping blanks, line breaks and '-'.
bool vog_password_parse_digits(const char* text, uint8_t digits[12]);
