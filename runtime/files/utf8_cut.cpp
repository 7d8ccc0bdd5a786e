#include "runtime/files/utf8_cut.h"

#include <cstdio>
#include <cstring>
#include <string>

size_t cyc_utf8_fit(const char* text, size_t length, size_t limit) {
  const size_t end = length < limit ? length : limit;
  // The last character's first byte lies at most three continuation bytes back.
  for (size_t at = end; at > 0 && end - at < 4;) {
    const unsigned char c = static_cast<unsigned char>(text[--at]);
    if ((c & 0xC0) == 0x80) continue;
    const size_t size = c >= 0xC0 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF7 ? 4 : 1;
    return at + size > end ? at : end;
  }
  return end;  // continuation bytes with no first byte: not a character this cut splits
}

std::string cyc_utf8_name_part(std::string_view name, size_t limit) {
  // A name that fits stays whole, bytes that are no UTF-8 included.
  if (name.size() <= limit) return std::string(name);
  return std::string(name.substr(0, cyc_utf8_fit(name.data(), name.size(), limit)));
}

namespace {

size_t copy(char* out, size_t size, const char* text, bool keep_fitting) {
  if (!out || size == 0) return 0;
  if (!text) text = "";
  const size_t length = strnlen(text, size);  // size bytes tell whether it fits
  const size_t n = keep_fitting && length < size ? length : cyc_utf8_fit(text, length, size - 1);
  std::memmove(out, text, n);
  out[n] = 0;
  return n;
}

}  // namespace

size_t cyc_utf8_copy(char* out, size_t size, const char* text) { return copy(out, size, text, true); }

size_t cyc_utf8_copy_whole(char* out, size_t size, const char* text) { return copy(out, size, text, false); }

size_t cyc_utf8_vformat(char* out, size_t size, const char* format, va_list args) {
  if (!out || size == 0) return 0;
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, again);
  va_end(again);
  if (length < 0) {
    out[0] = 0;
    return 0;
  }
  std::string text(size_t(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  return cyc_utf8_copy(out, size, text.c_str());
}

size_t cyc_utf8_format(char* out, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const size_t n = cyc_utf8_vformat(out, size, format, args);
  va_end(args);
  return n;
}
