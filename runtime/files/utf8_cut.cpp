#include "runtime/files/utf8_cut.h"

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
