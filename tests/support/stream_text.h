// Captures what a dump function writes to a stdio stream as a string.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

inline std::string cyc_stream_text(void (*write)(FILE*)) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  write(f);
  std::fclose(f);
  std::string s(buf, len);
  std::free(buf);
  return s;
}
