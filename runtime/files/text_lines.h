// Line by line through the short-lined text files a user writes to drive a
// run (input scripts, Zapper files, virtual-pad files). A line is what comes
// before a line feed (a carriage return before it is part of the line end),
// or the rest of the file; a UTF-8 byte-order mark at the file's start is no
// part of the first line. A NUL byte or a carriage return inside a line ends
// nothing: the line is refused, so text after one is never silently dropped.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

enum CycLineVerdict {
  CYC_LINE_OK,        // *line holds the line, without its line end
  CYC_LINE_END,       // nothing is left
  CYC_LINE_TOO_LONG,  // more than max characters before the line end
  CYC_LINE_NUL,       // a NUL byte in the line
  CYC_LINE_CR,        // a carriage return inside the line
};

CycLineVerdict cyc_text_line_read(FILE* f, size_t max, std::string* line);

// Why a verdict other than OK or END stops a file, e.g. "line longer than 255 characters".
std::string cyc_text_line_problem(CycLineVerdict verdict, size_t max);
