/*
 * Reads numbers that users wrote, strictly, and words each refusal. cyc_number_parse is the core:
 * cyc_number_read turns its verdict into a message built from range_text, crossed_range and
 * cyc_number_quoted. cyc_number_read_list splits both the value and the shape on sep, so each
 * failing part's message carries its own name. Every parser checks the whole text before writing
 * *out.
 */
#include "runtime/files/number_text.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "runtime/files/utf8_cut.h"

CycNumberVerdict cyc_number_parse(std::string_view text, int64_t lo, int64_t hi, int64_t* out) {
  // A leading '+' reads as the same value (as strtol reads it), never as junk.
  const bool negative = !text.empty() && text[0] == '-';
  size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  // Empty text and a lone sign ("-", "+") are refused here, since the loop below would take zero
  // digits as 0.
  if (i == text.size()) return CYC_NUMBER_NOT_DECIMAL;
  // Magnitudes are gathered as unsigned so that INT64_MIN reads exactly; any
  // digit past 64 bits is out of every range.
  uint64_t magnitude = 0;
  bool overflow = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return CYC_NUMBER_NOT_DECIMAL;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Overflow is only flagged, so the scan still reaches a later non-digit:
    // "99999999999999999999x" is NOT_DECIMAL, not OUT_OF_RANGE. The test is magnitude*10+digit >
    // UINT64_MAX, rearranged so that it cannot overflow itself.
    if (magnitude > (UINT64_MAX - digit) / 10) overflow = true;
    else magnitude = magnitude * 10 + digit;
  }
  // A negative magnitude may reach 2^63, so "-9223372036854775808" reads as INT64_MIN.
  const uint64_t limit = negative ? uint64_t{1} << 63 : static_cast<uint64_t>(INT64_MAX);
  if (overflow || magnitude > limit) return CYC_NUMBER_OUT_OF_RANGE;
  // Negating in unsigned arithmetic wraps instead of overflowing: a magnitude of 2^63 gives the
  // bit pattern of INT64_MIN.
  const int64_t value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  if (value < lo || value > hi) return CYC_NUMBER_OUT_OF_RANGE;
  *out = value;
  return CYC_NUMBER_OK;
}

CycNumberVerdict cyc_number_parse_hex(std::string_view text, uint64_t hi, uint64_t* out) {
  if (text.empty()) return CYC_NUMBER_NOT_DECIMAL;
  uint64_t value = 0;
  bool overflow = false;
  for (const char c : text) {
    const int digit = c >= '0' && c <= '9' ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return CYC_NUMBER_NOT_DECIMAL;
    // Only a shift that would push set bits out counts as overflow, so leading zeros cost nothing:
    // twenty digits ending in "0001" read as 1, while the 17 digits "10000000000000000" are
    // OUT_OF_RANGE.
    if (value > (UINT64_MAX >> 4)) overflow = true;
    else value = value << 4 | static_cast<uint64_t>(digit);
  }
  if (overflow || value > hi) return CYC_NUMBER_OUT_OF_RANGE;
  *out = value;
  return CYC_NUMBER_OK;
}

bool cyc_number_parse_list(std::string_view text, char sep, int count, int64_t lo, int64_t hi, int64_t* out) {
  int64_t values[16];
  if (count < 1 || count > 16) return false;
  for (int k = 0; k < count; ++k) {
    // Each part but the last ends at the next sep, and the last takes the rest. An extra separator
    // therefore lands inside the last part and fails there: "512x480x1" with count 2 leaves
    // "480x1".
    const size_t end = k + 1 < count ? text.find(sep) : text.size();
    if (end == std::string_view::npos || cyc_number_parse(text.substr(0, end), lo, hi, &values[k]) != CYC_NUMBER_OK)
      return false;
    text.remove_prefix(k + 1 < count ? end + 1 : end);
  }
  for (int k = 0; k < count; ++k) out[k] = values[k];
  return true;
}

bool cyc_number_parse_real(std::string_view text, double* out) {
  // [sign] digits [. digits] [e [sign] digits], with at least one digit
  // before the exponent: the plain and exponent forms "%f" reads, without
  // its blanks, hex, "inf" and "nan".
  const size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  // digits counts both sides of the point, so ".5" and "5." pass the shape test, while "." and
  // "-." are refused.
  size_t k = i, digits = 0;
  auto skip_digits = [&] {
    size_t n = 0;
    while (k < text.size() && text[k] >= '0' && text[k] <= '9') ++k, ++n;
    return n;
  };
  digits += skip_digits();
  if (k < text.size() && text[k] == '.') {
    ++k;
    digits += skip_digits();
  }
  if (digits == 0) return false;
  if (k < text.size() && (text[k] == 'e' || text[k] == 'E')) {
    ++k;
    if (k < text.size() && (text[k] == '-' || text[k] == '+')) ++k;
    if (skip_digits() == 0) return false;
  }
  if (k != text.size()) return false;
  double value = 0.0;
  // from_chars takes no '+', and a value past double's range is refused.
  const std::from_chars_result r = std::from_chars(text.data() + i, text.data() + text.size(), value,
                                                   std::chars_format::general);
  // The shape test above already matched the whole text; checking ptr as well keeps a text that
  // from_chars reads only partly from being taken.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
  *out = text[0] == '-' ? -value : value;
  return true;
}

namespace {

// "1..8", "0 or more", "at most 5"; INT64 ends stand for "no bound".
std::string range_text(int64_t lo, int64_t hi) {
  char buf[64];
  if (hi == INT64_MAX && lo == INT64_MIN) return "a 64-bit number";
  // range_text(0, INT64_MAX) gives "0 or more" and range_text(1, 8) gives "1..8". 64 bytes hold
  // two 20-character numbers.
  if (hi == INT64_MAX) std::snprintf(buf, sizeof buf, "%" PRId64 " or more", lo);
  else if (lo == INT64_MIN) std::snprintf(buf, sizeof buf, "at most %" PRId64, hi);
  else std::snprintf(buf, sizeof buf, "%" PRId64 "..%" PRId64, lo, hi);
  return buf;
}

// The range a number out of it is told: the open end it went past is
// written out ("0..9223372036854775807", not "0 or more" for a number above
// every 64-bit one). With both ends open, "a 64-bit number" says it.
std::string crossed_range(std::string_view text, int64_t lo, int64_t hi) {
  if (lo == INT64_MIN && hi == INT64_MAX) return range_text(lo, hi);
  int64_t value = 0;
  // The text is re-read over the full 64-bit range to learn which end it crossed. When it does not
  // fit in 64 bits, its sign decides; text[0] exists because an out-of-range verdict needs a
  // digit.
  const bool in_64_bits = cyc_number_parse(text, INT64_MIN, INT64_MAX, &value) == CYC_NUMBER_OK;
  const bool above = in_64_bits ? value > hi : text[0] != '-';
  // With lo 0 and hi INT64_MAX, "99999999999999999999" went past the open top and gets
  // "0..9223372036854775807", while "-5" crossed lo and gets "0 or more".
  if ((above && hi == INT64_MAX) || (!above && lo == INT64_MIN)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%" PRId64 "..%" PRId64, lo, hi);
    return buf;
  }
  return range_text(lo, hi);
}

}  // namespace

std::string cyc_number_quoted(std::string_view text) {
  // Cut between characters: a player's word in another script stays readable.
  const size_t kept = text.size() > 40 ? cyc_utf8_fit(text.data(), text.size(), 40) : text.size();
  std::string q;
  for (size_t i = 0; i < kept; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Bytes from 0x80 up pass unchanged, so multibyte characters survive. Only C0 controls and DEL
    // become '?', which keeps the message on one line.
    q += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
  }
  if (kept < text.size()) q += "...";
  return q;
}

bool cyc_number_read(const char* name, std::string_view text, int64_t lo, int64_t hi, int64_t* out, char* why,
                     size_t why_size) {
  const CycNumberVerdict verdict = cyc_number_parse(text, lo, hi, out);
  if (verdict == CYC_NUMBER_OK) return true;
  if (why && why_size > 0) {
    const std::string range = range_text(lo, hi);
    const std::string shown = cyc_number_quoted(text);
    // A null or empty name drops the "name: " lead-in.
    const char* prefix = name && *name ? name : "";
    const char* colon = name && *name ? ": " : "";
    if (verdict == CYC_NUMBER_NOT_DECIMAL)
      std::snprintf(why, why_size, "%s%s\"%s\" is not a whole decimal number (%s)", prefix, colon, shown.c_str(),
                    range.c_str());
    else
      std::snprintf(why, why_size, "%s%s%s is out of range (%s)", prefix, colon, shown.c_str(),
                    crossed_range(text, lo, hi).c_str());
  }
  return false;
}

bool cyc_number_read_list(const char* name, const char* shape, char sep, std::string_view text, int64_t lo,
                          int64_t hi, int64_t* out, char* why, size_t why_size) {
  const std::string_view parts(shape ? shape : "");
  // The part count comes from the shape: "T,B,L,R" with ',' gives 4, and "WxH" with 'x' gives 2.
  const size_t count = static_cast<size_t>(std::count(parts.begin(), parts.end(), sep)) + 1;
  if (count > 16) return false;
  // Separators are counted first, so a wrong number of parts is reported as the wrong shape rather
  // than as a bad part.
  if (static_cast<size_t>(std::count(text.begin(), text.end(), sep)) + 1 != count) {
    if (why && why_size > 0)
      std::snprintf(why, why_size, "%s: \"%s\" is not %s (each %s)", name ? name : "", cyc_number_quoted(text).c_str(),
                    shape ? shape : "", range_text(lo, hi).c_str());
    return false;
  }
  int64_t values[16];
  std::string_view names = parts;
  for (size_t k = 0; k < count; ++k) {
    const size_t end = k + 1 < count ? text.find(sep) : text.size();
    const size_t name_end = k + 1 < count ? names.find(sep) : names.size();
    // Each part is read under its own label, so "--overscan" with the shape part "R" gives
    // "--overscan R" in a failing part's message.
    const std::string part = std::string(name ? name : "") + " " + std::string(names.substr(0, name_end));
    if (!cyc_number_read(part.c_str(), text.substr(0, end), lo, hi, &values[k], why, why_size)) return false;
    text.remove_prefix(k + 1 < count ? end + 1 : end);
    names.remove_prefix(k + 1 < count ? name_end + 1 : name_end);
  }
  // Values are copied only after every part has passed, so out stays untouched on any refusal.
  for (size_t k = 0; k < count; ++k) out[k] = values[k];
  return true;
}
