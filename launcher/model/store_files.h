// The files the launcher's stores keep, which a player may also edit by hand:
// key bindings, the launcher's own lines in the host's settings file, the
// block list, the network settings, the remembered selection and the window
// size. Each is read whole within its size bound, without a UTF-8 byte-order
// mark. One that exists but is refused unread (too large, no regular file,
// not readable) stays the player's: no change is ever written over it or
// removes it, and both the refusal and each refused change are told on stderr
// with the path, the reason and what is not kept.
#pragma once
#include <string>

#include "runtime/files/file_access.h"

enum VogStore {
  VOG_STORE_NES_KEYS,        // keybinds.ini of the NES profile
  VOG_STORE_PSX_KEYS,        // keybinds.ini of the disc console
  VOG_STORE_N64_KEYS,        // input.cfg of the 64-bit console
  VOG_STORE_GENESIS_INPUT,   // the 16-bit console's settings.ini, [input.pN]
  VOG_STORE_HANDHELD_KEYS,   // the handhelds' runtime_prefs.ini
  VOG_STORE_GENERIC_KEYS,    // keybinds.ini of every other console
  VOG_STORE_PAD_BINDS,       // input.ini, the gamepad tables
  VOG_STORE_HOST_SETTINGS,   // the host's config.ini: hotkeys, gamepad map, settings bridge
  VOG_STORE_MODERATION,      // moderation.ini
  VOG_STORE_NETWORK,         // saves/netplay/network settings
  VOG_STORE_SELECTION,       // rom.cfg, disc.cfg, bios.cfg
  VOG_STORE_WINDOW,          // launcher-window.ini
  VOG_STORE_PASSWORD,        // the host's password text file
  VOG_STORE_COUNT
};

// "key bindings file", "selection file": what the messages call the file.
const char* vog_store_file_words(VogStore store);

// The file's text. A refused file is told ("cannot read the ... PATH: REASON
// (..., the file is left as it is)") and gives CYC_FILE_REFUSED.
CycFileStatus vog_store_load(VogStore store, const char* path, std::string* text);
// Tells a file read but not taken the same way, with reason.
void vog_store_tell_unread(VogStore store, const char* path, const char* reason);
// The current text of a file about to be edited in place ("" when missing);
// false, and the change told as refused, when the file is refused unread.
bool vog_store_text_for_change(VogStore store, const char* path, std::string* text);
// Replaces the file with text (through a temporary file and a rename), unless
// the file there is refused unread; false, told (and why, when asked), when
// nothing was written.
bool vog_store_write(VogStore store, const char* path, const std::string& text, std::string* why = nullptr);
// Removes the file (none is fine); a file refused unread stays, told.
bool vog_store_remove(VogStore store, const char* path);

