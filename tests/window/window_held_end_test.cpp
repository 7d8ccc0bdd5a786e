// The held end of a window session while config.ini is being written on a
// disk that does not answer: the session's display held (its main thread
// never returns) when a stop signal comes, and a write of config.ini stuck on
// either thread that writes it. The held end ends the program after its
// bound all the same, names config.ini as not written, with why, and ends
// with 2, a file not written. The window is the program's own (its host
// record), with the session itself played by this test: the driver, the
// settings writer and the held end are the program's.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "driver/cartridges.h"
#include "frontend/settings_writer.h"
#include "frontend/window.h"
#include "runtime/driver.h"
#include "runtime/host_ops.h"
#include "window/window_process.h"

namespace {

// Which thread is inside the write of config.ini that does not return.
enum class StuckWrite {
  writer,  // the settings writer's, with a change made in the window (the in-game menu, a client)
  main,    // the main thread's own (a save made on the spot, the session's end)
};
StuckWrite g_stuck = StuckWrite::writer;

// The session: a whole frame kept, a change of the settings, then the write
// that does not return and the signal; the display never answers again.
int held_session(const char*, int32_t) {
  cyc_driver_keep_saves();
  cyc_win_settings()->volume = 55;
  cyc_settings_store_stall_for_tests(true);
  if (g_stuck == StuckWrite::writer) {
    cyc_win_save_settings_soon();
    while (!cyc_settings_store_stalled_for_tests()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    raise(SIGTERM);
  } else {
    raise(SIGTERM);
    cyc_win_save_settings();
  }
  for (;;) pause();
}

// The session in this process, started afresh for it (see below), in the
// current folder; it never returns.
[[noreturn]] void run_held_session(StuckWrite stuck) {
  setenv("BRASSLYRE_DIAGNOSTICS_DIR", ".", 1);
  setenv("BRASSLYRE_NO_LAUNCHER", "1", 1);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  g_stuck = stuck;
  cyc_win_install_host_ops();
  CycHostOps ops = cyc_host();
  ops.win_run = held_session;
  cyc_host_set_ops(&ops);
  std::string args[] = {"cyc_interp", "game.nes", "--config", "config.ini", "--save-file", "game.sav"};
  char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), args[4].data(), args[5].data(),
                  nullptr};
  _exit(100 + driver_main(6, argv));  // the session returned: it never does
}

constexpr char kChild[] = "CYC_TEST_HELD_SESSION";

}  // namespace

// Each case in a process of its own, this test program started again for it:
// the threads of the program (the settings writer, the held end) are its own.
TEST(WindowHeldEnd, AConfigIniWriteThatDoesNotReturnIsNamedNotWritten) {
  if (const char* child = std::getenv(kChild))
    run_held_session(std::string(child) == "main" ? StuckWrite::main : StuckWrite::writer);
  for (const StuckWrite stuck : {StuckWrite::writer, StuckWrite::main}) {
    const bool writer = stuck == StuckWrite::writer;
    SCOPED_TRACE(writer ? "the writer's write" : "the main thread's write");
    WinScratch s;
    win_write_file(s.file("game.nes"), battery_cartridge(0x42));
    WinProcess p;
    ASSERT_TRUE(p.start(std::filesystem::read_symlink("/proc/self/exe").string(), {"--gtest_filter=WindowHeldEnd.AConfigIniWriteThatDoesNotReturnIsNamedNotWritten"},
                        win_environment({std::string(kChild) + "=" + (writer ? "writer" : "main")}), s.dir, 120));
    const int code = p.wait();
    const std::string err = p.err();
    EXPECT_EQ(code, 2) << "124: no end within 120 seconds\n" << err;
    EXPECT_NE(err.find("SIGTERM: the session did not end within 5 seconds (held by a display, a driver or a disk that "
                       "does not answer); its saves were written from its last whole frame; not written: the "
                       "settings file config.ini (a write of it begun before did not finish within 2.5 seconds), "
                       "and it ended\n"),
              std::string::npos)
        << err;
    // The battery save all the same.
    EXPECT_EQ(win_read_file(s.file("game.sav")).size(), 8192u) << err;
  }
}
