// The one way the programs read a number a user wrote: an option's value, an
// environment variable, a line of a script or settings file, a launcher script
// word. The whole text must be one decimal number (digits, optionally after a
// minus or plus sign; nothing before, between or after them) inside the range the
// caller names. Anything else is refused, never read as its leading digits,
// as 0 or as a clamped value.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum CycNumberVerdict {
  CYC_NUMBER_OK = 0,
  CYC_NUMBER_NOT_DECIMAL,   // empty, blanks, a sign alone or doubled, letters, a point, hex, an exponent
  CYC_NUMBER_OUT_OF_RANGE,  // a decimal number outside lo..hi (also one past 64 bits)
};

// Reads text as one decimal number in lo..hi; *out is set only on OK.
CycNumberVerdict cyc_number_parse(std::string_view text, int64_t lo, int64_t hi, int64_t* out);

// Reads text as hexadecimal digits (either case; no prefix, sign or blank, at
// least one digit) whose value is at most hi. NOT_DECIMAL here means "not hex
// digits"; *out is set only on OK. For the few formats written in hex
// (addresses and CRCs: "0x5E607DCF" with its prefix taken off by the caller).
CycNumberVerdict cyc_number_parse_hex(std::string_view text, uint64_t hi, uint64_t* out);

// count numbers joined by sep ("512x480", "0,256,512,480"), each in lo..hi;
// false, with out untouched, unless the whole text is exactly that.
bool cyc_number_parse_list(std::string_view text, char sep, int count, int64_t lo, int64_t hi, int64_t* out);

// A real number, read as one where its reader gives fractions a meaning
// ("1.5", "-2", "+0.25", ".5", "1e2"): digits with at most one point, after
// an optional sign, then an optional exponent (e or E, an optional sign,
// digits); nothing else (no blanks, hex, "inf", "nan", nor a value past a
// double's range). False, with out untouched, for anything else.
bool cyc_number_parse_real(std::string_view text, double* out);

// The same as cyc_number_parse, and on a refusal one line (no line feed) in why that names what
// the number is for, e.g. `--frames: "12abc" is not a whole decimal number
// (0 or more)` or `--scale: 99 is out of range (1..8)`.
bool cyc_number_read(const char* name, std::string_view text, int64_t lo, int64_t hi, int64_t* out, char* why,
                     size_t why_size);
// The same for a value of several numbers joined by sep, written as shape
// names it ("T,B,L,R", "WxH": the names of the parts joined by sep): a value
// with another count of parts is refused as not that shape (`--overscan:
// "1,2,3" is not T,B,L,R (each 0..64)`), a part that is no number in lo..hi
// with the part's name (`--overscan R: 65 is out of range (0..64)`).
bool cyc_number_read_list(const char* name, const char* shape, char sep, std::string_view text, int64_t lo,
                          int64_t hi, int64_t* out, char* why, size_t why_size);
// The user's text as it is quoted back: at most 40 bytes, cut between
// characters, control characters shown as '?', "..." after a longer text.
std::string cyc_number_quoted(std::string_view text);
