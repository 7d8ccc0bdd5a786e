// Entry point of both programs: the game (with its native code) and cyc_interp.
#include <cstdio>

int main(int argc, char** argv) {
  (void)argv;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s ROM [options]\n", argv[0]);
    return 2;
  }
  std::fprintf(stderr, "headless driver not built yet\n");
  return 1;
}
