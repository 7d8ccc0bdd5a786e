// Text shown to a person: one way of writing out what cannot be drawn,
// for every message that shows a name.
#include "runtime/files/shown_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Drawn as nothing, or as a line break, or reordering what follows: never
// shown as they are.
bool invisible(uint32_t code) {
  return (code >= 0x80 && code <= 0x9F) || code == 0x2028 || code == 0x2029 || code == 0x200E || code == 0x200F ||
         (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

}  // namespace

size_t cyc_utf8_take(const char* s, size_t n, uint32_t* code) {
  const auto* b = reinterpret_cast<const unsigned char*>(s);
  if (n == 0) return 0;
  if (b[0] < 0x80) {
    *code = b[0];
    return 1;
  }
  size_t length = 0;
  uint32_t value = 0;
  // The second byte's range for the lead bytes whose sequences could be
  // overlong, surrogates or past U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  if (b[0] >= 0xC2 && b[0] <= 0xDF) {
    length = 2;
    value = b[0] & 0x1F;
  } else if (b[0] >= 0xE0 && b[0] <= 0xEF) {
    length = 3;
    value = b[0] & 0x0F;
    if (b[0] == 0xE0) low = 0xA0;
    if (b[0] == 0xED) high = 0x9F;
  } else if (b[0] >= 0xF0 && b[0] <= 0xF4) {
    length = 4;
    value = b[0] & 0x07;
    if (b[0] == 0xF0) low = 0x90;
    if (b[0] == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (n < length || b[1] < low || b[1] > high) return 0;
  for (size_t i = 1; i < length; ++i) {
    if (!continuation(b[i])) return 0;
    value = value << 6 | (b[i] & 0x3F);
  }
  *code = value;
  return length;
}

namespace {

// A backslash, kind and value in upper-case hex (at least digits of them)
// into e, 12 bytes: by hand, as a signal handler may call this and stdio is
// not safe there.
void put_escape(char* e, char kind, uint32_t value, int digits) {
  char hex[8];
  int n = 0;
  do {
    hex[n++] = "0123456789ABCDEF"[value & 0xF];
    value >>= 4;
  } while (value != 0 || n < digits);
  *e++ = '\\';
  *e++ = kind;
  while (n > 0) *e++ = hex[--n];
  *e = 0;
}

}  // namespace

size_t cyc_shown_text_part(std::string_view text, bool keep_line_breaks, char* out, size_t size, size_t* written) {
  size_t at = 0, w = 0;
  char escape[12];
  while (at < text.size()) {
    uint32_t code = 0;
    const size_t length = cyc_utf8_take(text.data() + at, text.size() - at, &code);
    const char* piece = text.data() + at;
    size_t piece_size = length;
    escape[0] = 0;
    if (length == 0) put_escape(escape, 'x', static_cast<unsigned char>(text[at]), 2);
    else if (code == '\n' && !keep_line_breaks) std::memcpy(escape, "\\n", 3);
    else if (code == '\r') std::memcpy(escape, "\\r", 3);
    else if (code == '\t') std::memcpy(escape, "\\t", 3);
    else if ((code < 0x20 && code != '\n') || code == 0x7F) put_escape(escape, 'x', code, 2);
    else if (invisible(code)) put_escape(escape, 'u', code, 4);
    if (escape[0]) {
      piece = escape;
      piece_size = std::strlen(escape);
    }
    if (w + piece_size > size) break;
    std::memcpy(out + w, piece, piece_size);
    w += piece_size;
    at += length ? length : 1;
  }
  *written = w;
  return at;
}

std::string cyc_shown_text(std::string_view text, bool keep_line_breaks) {
  std::string out;
  out.reserve(text.size());
  char part[256];
  while (!text.empty()) {
    size_t written = 0;
    text.remove_prefix(cyc_shown_text_part(text, keep_line_breaks, part, sizeof part, &written));
    out.append(part, written);
  }
  return out;
}

std::string cyc_vformat(const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  std::string text;
  if (n > 0) {
    text.resize(static_cast<size_t>(n));
    std::vsnprintf(text.data(), text.size() + 1, format, again);
  }
  va_end(again);
  return text;
}

std::string cyc_format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = cyc_vformat(format, args);
  va_end(args);
  return text;
}
