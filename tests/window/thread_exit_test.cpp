// Every thread the programs start, found in their sources: exit() while it
// runs (a library ending the process, as Xlib does with a lost display) ends
// the process with the code exit() was given, never through std::terminate,
// and what a writer was handed is written.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "frontend/command_server.h"
#include "frontend/output_writer.h"
#include "frontend/window.h"
#include "launcher/mods/mod_commit_job.h"
#include "launcher/model/jobs.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_strings.h"
#include "runtime/files/line_out.h"
#include "runtime/replay_writer.h"
#include "runtime/run_stop.h"
#include "tests/server/loopback_client.h"
#include "window/window_process.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCode = 7;

// Runs start (which leaves its thread busy) in a child process that then calls
// exit(kCode); the child's exit status, or 128 + the signal that ended it.
int exit_while_running(const std::function<void()>& start) {
  const pid_t child = fork();
  if (child == 0) {
    alarm(60);  // a thread that keeps exit() waiting fails the case, not the run
    start();
    std::exit(kCode);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool whole_png(const std::string& bytes) {
  return bytes.size() > 20 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 &&
         bytes.compare(bytes.size() - 8, 4, "IEND") == 0;
}

// A job of the launcher's host that never ends by itself.
int endless_job(const char*, char*, int, char*, int, LauncherProgressFn, void*) {
  for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}
int endless_commit(void*, const char*) {
  for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

struct Site {
  // What the thread is doing when exit() comes, in the child.
  std::function<void(const std::string& dir)> start;
  // What must be on disk afterwards ("" when nothing).
  std::function<std::string(const std::string& dir)> kept;
};

// The program sources that start a thread, and how each is tested.
std::map<std::string, Site> sites() {
  std::map<std::string, Site> s;
  s["frontend/output_writer.cpp"] = {
      // A screenshot handed to the writer, which waits to begin it.
      [](const std::string& dir) {
        static uint32_t pixels[64 * 64];
        for (uint32_t i = 0; i < 64 * 64; ++i) pixels[i] = i * 2654435761u;
        cyc_win_set_shot_folder_for_tests(dir.c_str());
        cyc_win_hold_writer_for_tests(true);
        if (!cyc_win_queue_shortcut_shot(pixels, 64, 64, false)) _exit(3);
        cyc_win_serve_shots();
      },
      [](const std::string& dir) {
        return whole_png(win_read_file(dir + "/cyc_shot_0000.png")) ? "" : "the screenshot handed over is not whole";
      }};
  s["frontend/settings_writer.cpp"] = {
      // The settings writer, held with a record handed to it (a slow disk).
      [](const std::string& dir) {
        cyc_win.settings_path = dir + "/config.ini";
        cyc_win_hold_settings_writer_for_tests(true);
        cyc_win_save_settings_soon();
      },
      [](const std::string&) { return std::string(); }};
  s["frontend/command_server.cpp"] = {
      // The command server's acceptor, waiting for connections.
      [](const std::string&) {
        if (!listen_on_free_port() || !qa_server_start_acceptor()) _exit(3);
        qa_server_poll();
      },
      [](const std::string&) { return std::string(); }};
  s["runtime/replay_writer.cpp"] = {
      // A segment and a line queued while the writer still holds back.
      [](const std::string& dir) {
        setenv("BRASSLYRE_REPLAY_TEST_STALL_MS", "400", 1);
        CycReplayWriter* w = replay_writer_start();
        if (!w) _exit(3);
        std::vector<uint8_t> open(CYC_REPLAY_OPEN_PAYLOAD, 0);
        const std::string path = dir + "/s-000001.cycreplay", header = "CYCREPLAY 2\n";
        std::copy(path.begin(), path.end(), open.begin());
        std::copy(header.begin(), header.end(), open.begin() + 3 * CYC_REPLAY_PATH_FIELD);
        if (!replay_queue_push(w, CYC_REPLAY_MSG_OPEN, open.data(), static_cast<uint32_t>(open.size())) ||
            !replay_queue_push(w, CYC_REPLAY_MSG_TEXT, "kept\n", 5))
          _exit(3);
      },
      [](const std::string& dir) {
        return win_read_file(dir + "/s-000001.cycreplay") == "CYCREPLAY 2\nkept\n" ? ""
                                                                                  : "the queued replay lines are lost";
      }};
  s["runtime/files/line_out.cpp"] = {
      // Lines waiting for a pipe nobody reads, the line writer's thread
      // polling for room (the exit gives that reader up).
      [](const std::string&) {
        cyc_lines_install();
        int fds[2];
        if (pipe(fds) != 0) _exit(3);
        fcntl(fds[1], F_SETPIPE_SZ, 4096);
        const std::string line = std::string(100, 'x') + "\n";
        for (int i = 0; i < 200; ++i) cyc_lines_write(fds[1], line.data(), line.size());
      },
      [](const std::string&) { return std::string(); }};
  s["runtime/run_stop.cpp"] = {
      // The held end's thread, armed and waiting for a stop signal.
      [](const std::string&) { cyc_run_set_held_end([] { return 0; }); },
      [](const std::string&) { return std::string(); }};
  s["launcher/model/jobs.cpp"] = {
      // The launcher's job worker (detached) in a host job that never ends.
      [](const std::string& dir) {
        static LauncherDescriptor d{};
        d.build_features = 1;
        d.job_rebuild = endless_job;
        vog_set_exe_dir(dir.c_str());
        win_write_file(dir + "/game.nes", "game");
        LauncherModel* m = new LauncherModel();
        vog_model_init(m, nullptr, &d, (dir + "/game.nes").c_str());
        vog_job_start_rebuild(m);
        if (!m->job_running) _exit(3);
      },
      [](const std::string&) { return std::string(); }};
  s["launcher/mods/mod_commit_job.cpp"] = {
      // The mod commit worker in a commit that never ends, its job kept as
      // the launcher's loop keeps it (exit() takes down no loop's locals).
      [](const std::string&) {
        LauncherModCommitJob* job = new LauncherModCommitJob();
        if (!job->queue(endless_commit, nullptr, nullptr, "game.nes", nullptr)) _exit(3);
        job->start_if_pending();
      },
      [](const std::string&) { return std::string(); }};
  return s;
}

// Source files of the programs that start a thread.
std::set<std::string> thread_starters() {
  // A call of the runtime's own thread starter counts; its declaration does not.
  const std::regex start(
      R"(std::thread\s*(\w+\s*)?[({]|std::jthread|std::async\s*\(|pthread_create\s*\(|SDL_CreateThread|)"
      R"(cyc_start_thread_without_signals\s*\((?!void))");
  std::set<std::string> found;
  for (const char* folder : {"app", "core", "cart", "native", "runtime", "frontend", "launcher", "ui"}) {
    for (const auto& e : fs::recursive_directory_iterator(fs::path(CYC_SOURCE_DIR) / folder)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      if (std::regex_search(win_read_file(e.path().string()), start))
        found.insert(fs::relative(e.path(), CYC_SOURCE_DIR).string());
    }
  }
  return found;
}

}  // namespace

TEST(ThreadExit, EveryThreadOfTheProgramsLetsExitEndTheProcess) {
  const std::map<std::string, Site> cases = sites();
  const std::set<std::string> found = thread_starters();
  for (const std::string& file : found) EXPECT_TRUE(cases.count(file)) << file << " starts a thread no case here covers";
  for (const auto& [file, site] : cases) {
    SCOPED_TRACE(file);
    EXPECT_TRUE(found.count(file)) << "no longer starts a thread: drop its case";
    WinScratch s;
    const int code = exit_while_running([&] { site.start(s.dir); });
    EXPECT_EQ(code, kCode) << (code == 128 + SIGABRT ? "std::terminate: a thread was still joinable" : "");
    EXPECT_EQ(site.kept(s.dir), "");
  }
}
