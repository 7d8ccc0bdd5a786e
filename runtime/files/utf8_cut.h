// Text a user or a device wrote (a gamepad's name, a player's name) goes into
// fixed buffers and files cut to their size: the cut falls between
// characters, never inside one, so no half character is shown or stored.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// The length of the longest start of text (length bytes) that fits in limit
// bytes and does not end inside a UTF-8 character. A character the cut or the
// text's own end leaves unfinished (a name stored cut by an older version)
// goes whole; malformed bytes before it are left as they are.
size_t cyc_utf8_fit(const char* text, size_t length, size_t limit);

// A game's name as part of the name of a file the program keeps for it (its
// saves, its replays): the characters kept as they are written, whatever the
// script (bytes that are no UTF-8 too), cut to at most limit bytes between
// whole characters only when it is longer.
std::string cyc_utf8_name_part(std::string_view name, size_t limit);
