// Captures what a writer puts on a stdio stream as a string; the writer is
// any callable taking the FILE*.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

template <typename Write>
std::string cyc_stream_text(Write&& write) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  write(f);
  std::fclose(f);
  std::string s(buf, len);
  std::free(buf);
  return s;
}
