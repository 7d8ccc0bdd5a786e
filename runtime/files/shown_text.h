// Names and reasons from outside the program (a file name, an error that
// names a file) as a message shows them to a person: as they are, with what
// cannot be drawn written out, so that nothing is dropped silently and a
// line break inside a name never reads as the start of another line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdarg>
#include <string>
#include <string_view>

// The well-formed UTF-8 character at the start of s (n bytes available): its
// length in bytes (1 to 4) and its code point, or 0 when the bytes there are
// no such character (a stray or cut sequence, an overlong form, a surrogate,
// past U+10FFFF).
size_t cyc_utf8_take(const char* s, size_t n, uint32_t* code);

// printf into a string, whole however long: a message that names a path
// never loses its end (the reason, the advice) to a fixed buffer.
std::string cyc_format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string cyc_vformat(const char* format, va_list args);

// text with each byte that is no part of a well-formed UTF-8 character as
// \xNN, the control characters as \n, \r, \t or \xNN (C1 controls and the
// invisible line, paragraph and direction marks as \uNNNN), the rest as it
// is. keep_line_breaks: a line feed stays one (a message's own lines).
std::string cyc_shown_text(std::string_view text, bool keep_line_breaks = false);
// The same without allocating (a signal handler, a forked child): text shown
// into out (size bytes, at least 12) as far as whole pieces fit; the bytes of
// text taken, *written the bytes of out used.
size_t cyc_shown_text_part(std::string_view text, bool keep_line_breaks, char* out, size_t size, size_t* written);
