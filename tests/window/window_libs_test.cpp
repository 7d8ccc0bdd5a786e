// SDL2 and OpenGL load on first use: a headless run never maps them, a window
// run does, and a window run without a usable SDL says which library it
// could not load instead of crashing. The dynamic loader reports what it
// opens (LD_DEBUG=files).
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window/window_process.h"

namespace {

#if !CYC_LAZY_WINDOW_LIBS
#define CYC_REQUIRE_LAZY_WINDOW_LIBS() GTEST_SKIP() << "this build links SDL2 and OpenGL at start"
#else
#define CYC_REQUIRE_LAZY_WINDOW_LIBS() (void)0
#endif

bool loader_opened(const std::string& log, const char* soname) {
  return log.find(std::string("file=") + soname + " [") != std::string::npos;
}

TEST(WindowLibraries, LoadOnlyWhenAWindowOpens) {
  CYC_REQUIRE_LAZY_WINDOW_LIBS();
  WinScratch s;
  const std::string rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool window;
  };
  const Case cases[] = {
      {"headless", {rom, "--headless", "--frames", "2"}, false},
      {"window", {rom, "--config", s.file("config.ini"), "--exit-after", "3"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WinResult r = win_run(win_program("cyc_interp"), c.args, win_environment({"LD_DEBUG=files"}), s.dir);
    ASSERT_EQ(r.code, 0) << r.err;
    // libstdc++ is the program's own (`timeout` around it links only libc).
    ASSERT_TRUE(loader_opened(r.err, "libstdc++.so.6")) << "the loader listed nothing:\n" << r.err;
    EXPECT_EQ(loader_opened(r.err, "libSDL2-2.0.so.0"), c.window);
    if (!c.window) { EXPECT_FALSE(loader_opened(r.err, "libOpenGL.so.0")); }
  }
}

TEST(WindowLibraries, AnUnusableSdlStopsTheWindowRunWithItsName) {
  CYC_REQUIRE_LAZY_WINDOW_LIBS();
  WinScratch s;
  const std::string rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  // The loader finds this file first and cannot map it.
  win_write_file(s.file("libSDL2-2.0.so.0"), "not a library");
  const std::vector<std::string> env = win_environment({"LD_LIBRARY_PATH=" + s.dir});
  const WinResult w =
      win_run(win_program("cyc_interp"), {rom, "--config", s.file("config.ini"), "--exit-after", "3"}, env, s.dir);
  EXPECT_EQ(w.code, 1);
  EXPECT_NE(w.err.find("cyc_interp: cannot load libSDL2-2.0.so.0: "), std::string::npos) << w.err;
  // A headless run never needs it.
  const WinResult h = win_run(win_program("cyc_interp"), {rom, "--headless", "--frames", "2"}, env, s.dir);
  EXPECT_EQ(h.code, 0) << h.err;
}

// The first call of a function goes through the binding path, which must hand
// every argument on: integers in all six registers, the rest on the stack,
// doubles in vector registers and their count in al (SDL_Log is variadic).
TEST(WindowLibraries, TheFirstCallPassesEveryArgumentOn) {
  CYC_REQUIRE_LAZY_WINDOW_LIBS();
  SDL_LogOutputFunction was = nullptr;
  void* was_data = nullptr;
  SDL_LogGetOutputFunction(&was, &was_data);
  std::string logged;
  SDL_LogSetOutputFunction(
      [](void* to, int, SDL_LogPriority, const char* message) { *static_cast<std::string*>(to) = message; },
      &logged);
  SDL_Log("%d %d %d %d %d %s %.2f %.2f", 1, 2, 3, 4, 5, "six", 7.25, 8.5);
  SDL_LogSetOutputFunction(was, was_data);
  EXPECT_EQ(logged, "1 2 3 4 5 six 7.25 8.50");
}

}  // namespace
