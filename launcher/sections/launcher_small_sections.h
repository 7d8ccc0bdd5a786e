// Five small sections a console profile can list: the game window's hotkeys,
// psx multitap and the virtual stylus, the online player name, the solar
// sensor and the controller-pak cards. The layout rules are separate so they
// can be checked without drawing.
#pragma once

#include <cstdint>

struct LauncherModel;

// Hotkeys the section shows (bit per hotkey index 0..19).
uint32_t shown_hotkey_mask(const LauncherModel* model);
// Table columns of the hotkeys for an available width: 1..3.
int hotkey_columns(float available_width);
// The first other shown hotkey bound to the same key label as hotkey i, or -1
// ("(unbound)" and empty labels never match).
int hotkey_duplicate_of(const LauncherModel* model, uint32_t mask, int index);
// Columns and card width of the pak cards.
void pak_card_layout(float available_width, float spacing, int cards, int* columns, float* card_width);
// The slots that get a card: at most four below the pak count whose kind has a
// body; returns how many.
int pak_card_slots(const LauncherModel* model, int slots[4]);
// The slots the pak section draws now: those of pak_card_slots but the one
// whose card the controller section drew beside its panel in this frame.
int pak_section_slots(const LauncherModel* model, int slots[4]);
