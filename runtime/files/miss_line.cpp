/*
 * Parses one miss-log line into a CycMissLine. The line is split into at most two blank-separated
 * words: the first picks the form by its "4k:" prefix or a colon and gives the hex bank and
 * address, and the second gives an optional decimal count.
 */
#include "runtime/files/miss_line.h"

#include "runtime/files/number_text.h"

bool cyc_miss_line_read(std::string_view line, CycMissLine* out) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  size_t at = 0;
  while (at < line.size() && blank(line[at])) ++at;
  auto word = [&]() {
    const size_t start = at;
    while (at < line.size() && !blank(line[at])) ++at;
    const std::string_view w = line.substr(start, at - start);
    while (at < line.size() && blank(line[at])) ++at;
    return w;
  };
  std::string_view place = word();
  const std::string_view count = word();
  // word() also eats the blanks after each word, so stopping short of the end means a third word
  // is present: "C000 5 x" is refused.
  if (place.empty() || at != line.size()) return false;
  CycMissLine m{2, 0, 0, 0};
  // "4k:1F:C000" is form 0 with bank 1F, "1F:C000" is form 1, and "C000" keeps form 2 with bank 0.
  if (place.compare(0, 3, "4k:") == 0) {
    m.form = 0;
    place.remove_prefix(3);
  } else if (place.find(':') != std::string_view::npos) {
    m.form = 1;
  }
  uint64_t bank = 0, address = 0;
  if (m.form != 2) {
    const size_t colon = place.find(':');
    if (colon == std::string_view::npos ||
        cyc_number_parse_hex(place.substr(0, colon), UINT32_MAX, &bank) != CYC_NUMBER_OK)
      return false;
    place.remove_prefix(colon + 1);
  }
  if (cyc_number_parse_hex(place, UINT32_MAX, &address) != CYC_NUMBER_OK) return false;
  int64_t n = 0;
  if (!count.empty() && cyc_number_parse(count, 0, UINT32_MAX, &n) != CYC_NUMBER_OK) return false;
  m.bank = static_cast<uint32_t>(bank);
  m.address = static_cast<uint32_t>(address);
  m.count = static_cast<uint32_t>(n);
  *out = m;
  return true;
}
