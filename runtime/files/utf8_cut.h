// Text a user or a device wrote (a gamepad's name, a player's name) goes into
// fixed buffers and files cut to their size: the cut falls between
// characters, never inside one, so no half character is shown or stored.
#pragma once
#include <cstdarg>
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

// The copies into a buffer of size bytes (at least 1), terminated; the bytes
// copied. A null text copies as empty; text and out may overlap.
// - cyc_utf8_copy: the text as it is when it fits (a path need not be
//   UTF-8), else cut as cyc_utf8_fit cuts;
// - cyc_utf8_copy_whole: always as cyc_utf8_fit cuts (a name of a person,
//   where a character an older version left unfinished goes too).
size_t cyc_utf8_copy(char* out, size_t size, const char* text);
size_t cyc_utf8_copy_whole(char* out, size_t size, const char* text);
// printf into out, cut as cyc_utf8_copy cuts.
size_t cyc_utf8_format(char* out, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
size_t cyc_utf8_vformat(char* out, size_t size, const char* format, va_list args);
