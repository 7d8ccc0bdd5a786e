#include "runtime/files/text_lines.h"

CycLineVerdict cyc_text_line_read(FILE* f, size_t max, std::string* line) {
  line->clear();
  const bool first = std::ftell(f) == 0;
  int c = std::getc(f);
  if (c == EOF) return CYC_LINE_END;
  // The whole line is consumed whatever it holds: the next read starts at the next line.
  size_t length = 0;
  bool nul = false;
  for (; c != EOF && c != '\n'; c = std::getc(f)) {
    nul = nul || c == 0;
    if (line->size() <= max) line->push_back(static_cast<char>(c));
    ++length;
  }
  // An editor's UTF-8 byte-order mark is not part of the first line.
  if (first && line->compare(0, 3, "\xEF\xBB\xBF") == 0) {
    line->erase(0, 3);
    length -= 3;
  }
  // Only before a line feed: a carriage return the file ends on is a lone one.
  if (c == '\n' && length > 0 && line->back() == '\r' && length <= max + 1) {
    line->pop_back();
    --length;
  }
  if (nul) return CYC_LINE_NUL;
  if (length > max) return CYC_LINE_TOO_LONG;
  return line->find('\r') == std::string::npos ? CYC_LINE_OK : CYC_LINE_CR;
}

std::string cyc_text_line_problem(CycLineVerdict verdict, size_t max) {
  if (verdict == CYC_LINE_NUL) return "a NUL byte: not a line of text";
  if (verdict == CYC_LINE_CR) return "a carriage return inside the line: not a line end";
  return "line longer than " + std::to_string(max) + " characters";
}
