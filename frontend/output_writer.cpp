// The window's output writer: the queue is the main thread's; the writer
// thread takes one job at a time from the hand-over slot and leaves its
// result there for the next present to report.
#include "frontend/output_writer.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "core/event_ring.h"
#include "frontend/command_paths.h"
#include "frontend/command_server.h"
#include "frontend/line_trickle.h"
#include "frontend/window.h"
#include "frontend/window_loop.h"
#include "frontend/window_present.h"
#include "runtime/files/file_access.h"
#include "runtime/files/number_text.h"
#include "runtime/png_writer.h"

namespace {

// What a job makes, and where it goes.
enum class Make { picture, ring, recount };
enum class Place {
  request,  // the file a command-server request names, in qa_output; answered to it
  pressed,  // the screenshot shortcut pressed by a client: the next free name in qa_output
  player,   // the player's screenshot shortcut: the next free name in the shot folder
};

struct Job {
  Make make = Make::picture;
  Place place = Place::request;
  int32_t id = 0;
  uint32_t serial = 0;  // the connection that asked
  const char* command = "screenshot";
  std::string name;           // the request's path; for a shortcut, the name written (or tried)
  uint32_t* pixels = nullptr;  // null for a ui screenshot until its present
  size_t mapped = 0;           // the bytes mapped for pixels; 0: SDL-allocated
  int32_t width = 0, height = 0;
  CycRingCopy ring;
  // A request whose reply was given up ("no answer in time"): nothing more is
  // made, and its file is not put in place. Set by the main thread; the
  // writer's job's under the writer's gate.
  bool cancelled = false;
};

// The pictures' memory straight from the system and back to it when freed:
// whatever the allocator's thresholds, a picture costs memory only while it
// waits or is written, and a long run of presses leaves no high-water mark.
void* map_bytes(size_t bytes) {
  void* p = bytes ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) : MAP_FAILED;
  return p == MAP_FAILED ? nullptr : p;
}

void free_job(Job* job) {
  if (job->mapped) munmap(job->pixels, job->mapped);
  else SDL_free(job->pixels);
  job->pixels = nullptr;
  job->mapped = 0;
  cyc_ring_copy_free(&job->ring);
}

std::deque<Job> g_jobs;

enum class Slot { none, given, done };
struct Writer {
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable finished;  // a job is done
  // Held while a request's file goes in place, and to give up the job being
  // written: a reply given up never sees its file appear afterwards.
  std::mutex gate;
  std::thread thread;
  bool stop = false;
  bool held = false;  // test support: jobs wait while set
  Slot slot = Slot::none;
  Job job;
  bool written = false;
  std::string message;
  // The writer thread's own: where the shortcut's numbering goes on.
  int32_t player_count = 0;
  int32_t pressed_count = 0;
  int64_t stall_ms = 0;
};
Writer g_writer;

std::string g_shot_folder;  // the player's screenshots; "" is the current folder

// The folder the program started from, for messages once it is gone.
std::string current_folder() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}
const std::string g_start_folder = current_folder();

std::string shot_folder_name() {
  if (!g_shot_folder.empty()) return g_shot_folder;
  const std::string now = current_folder();
  if (!now.empty()) return now;
  return g_start_folder.empty() ? "the folder the program started from" : g_start_folder;
}

// A client's press refused before its picture was copied or encoded.
std::string full_press_message(const char* why) {
  return std::string("cannot write a screenshot in qa_output (") + why + ")";
}

// Refused presses of clients: each shown on screen, said on stderr at a
// trickle in the server's refusal period.
const CycTrickle kPressRefusals{"refused", "screenshot presses of a command-server client", false, 0, 0, {}};
CycTrickle g_refusals = kPressRefusals;

int64_t now_ms() { return static_cast<int64_t>(cyc_win_ticks()); }

void refuse_press(const std::string& message) {
  cyc_win_show_toast("NO SCREENSHOT", message.c_str());
  cyc_trickle_say(&g_refusals, message, message, now_ms(), CYC_QA_REFUSAL_REPORT_MS);
}

// The folder the player's screenshots go to, open for the *at writers (a
// folder that may be written but not listed is reached all the same).
int open_shot_folder() {
  const char* folder = g_shot_folder.empty() ? "." : g_shot_folder.c_str();
  const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd >= 0 || errno != EACCES ? fd : open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The player's screenshot: whole under the next free name or not at all (a
// temporary beside it, synced, then given the name), never over a file: a
// name taken meanwhile moves on to the next.
bool write_player_shot(const uint8_t* png, size_t length, std::string* name, std::string* message) {
  char leaf[64];
  const char* folder = g_shot_folder.empty() ? nullptr : g_shot_folder.c_str();
  cyc_win_next_shot_name(&g_writer.player_count, leaf, sizeof leaf, folder);
  *name = leaf;
  char reason[160] = "";
  const int dir = open_shot_folder();
  if (dir < 0) {
    const int error = errno;
    *message = cyc_win_shot_failure(leaf, error == ENOENT ? "its folder does not exist" : std::strerror(error),
                                    shot_folder_name().c_str());
    return false;
  }
  CycFileStaged staged;
  bool written = false;
  if (cyc_file_stage_at(dir, leaf, png, length, -1, &staged, reason, sizeof reason)) {
    for (int tries = 0; tries < 100 && !written; ++tries) {
      if (tries > 0) cyc_win_next_shot_name(&g_writer.player_count, leaf, sizeof leaf, folder);
      *name = leaf;
      written = cyc_file_commit_at(&staged, leaf, false, reason, sizeof reason);
      ++g_writer.player_count;
      if (!written && errno != EEXIST) break;
    }
  }
  cyc_file_discard_staged(&staged);
  close(dir);
  if (!written) *message = cyc_win_shot_failure(name->c_str(), reason, shot_folder_name().c_str());
  return written;
}

// A client's shortcut screenshot: the next name free in qa_output, written
// as a request's file is (within the folder's bounds), never over a file.
bool write_pressed_shot(const uint8_t* png, size_t length, std::string* name, std::string* message) {
  char leaf[64];
  char why[CYC_QA_REFUSAL_BYTES] = "";
  CycQaWriteRules rules;
  rules.replace = false;
  for (int tries = 0; tries < 100; ++tries) {
    if (!qa_output_free_name("cyc_shot_%04d.png", &g_writer.pressed_count, leaf, sizeof leaf)) {
      *name = "cyc_shot.png";
      *message = "cannot write a screenshot in qa_output: the qa_output folder is not open";
      return false;
    }
    *name = leaf;
    ++g_writer.pressed_count;
    if (qa_output_write("screenshot", leaf, png, length, why, sizeof why, rules)) return true;
    if (errno != EEXIST) break;
  }
  // The refusal names its command and file; the line names the file once.
  std::string reason = why;
  const std::string named = "screenshot: " + *name + ": ";
  if (reason.rfind(named, 0) == 0) reason.erase(0, named.size());
  *message = std::string("cannot write qa_output/") + *name + " (" + reason + ")";
  return false;
}

bool given_up(const Job& job) {
  std::lock_guard<std::mutex> lock(g_writer.gate);
  return job.cancelled;
}

// One job, on the writer thread: made, then written where it goes.
void run_job(Job* job, bool* written, std::string* message) {
  *written = false;
  if (job->make == Make::recount) {
    *written = qa_output_recount();
    return;
  }
  if (job->place == Place::request && given_up(*job)) {
    free_job(job);
    *message = "given up";
    return;
  }
  // Files others wrote or removed meanwhile count again before this one does.
  if (job->place != Place::player && qa_output_recount_due()) qa_output_recount();
  // What a full folder would refuse is not encoded first.
  char why[CYC_QA_REFUSAL_BYTES] = "cannot write the file";
  if (job->place != Place::player &&
      !qa_output_room(job->command, job->place == Place::request ? job->name.c_str() : nullptr, why, sizeof why)) {
    free_job(job);
    *message = job->place == Place::request ? why : full_press_message(why);
    return;
  }
  // The file: a picture's PNG in mapped memory, a ring dump's text.
  uint8_t* bytes = nullptr;
  size_t length = 0;
  char* text = nullptr;
  if (job->make == Make::picture) {
    length = job->pixels ? cyc_png_size(job->width, job->height) : 0;
    bytes = static_cast<uint8_t*>(map_bytes(length));
    if (bytes && !cyc_png_encode_to(job->pixels, job->width, job->height, bytes, length)) {
      munmap(bytes, length);
      bytes = nullptr;
    }
  } else if (FILE* f = open_memstream(&text, &length)) {
    cyc_ring_dump_copy(f, job->ring);
    const bool cut_short = std::ferror(f) != 0;
    if (std::fclose(f) == 0 && !cut_short) bytes = reinterpret_cast<uint8_t*>(text);
  }
  free_job(job);
  if (!bytes) {
    std::free(text);
    *message = job->place == Place::request
                   ? qa_write_failure(job->command, job->name.c_str(), "the file could not be made (out of memory)")
                   : "cannot write a screenshot (the picture could not be encoded)";
    return;
  }
  switch (job->place) {
    case Place::request: {
      CycQaWriteRules rules;
      rules.gate = &g_writer.gate;
      rules.cancelled = &job->cancelled;
      *written = qa_output_write(job->command, job->name.c_str(), bytes, length, why, sizeof why, rules);
      if (!*written) *message = why;
      break;
    }
    case Place::pressed: *written = write_pressed_shot(bytes, length, &job->name, message); break;
    case Place::player: *written = write_player_shot(bytes, length, &job->name, message); break;
  }
  if (text) std::free(text);
  else munmap(bytes, length);
}

void writer_thread() {
  // Background work: on a busy machine the frames go first.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
  std::unique_lock<std::mutex> lock(g_writer.mutex);
  for (;;) {
    g_writer.wake.wait(lock, [] { return g_writer.stop || (g_writer.slot == Slot::given && !g_writer.held); });
    if (g_writer.slot != Slot::given) return;
    const int64_t stall = g_writer.stall_ms;
    lock.unlock();
    // Test hook: the writer falls behind for this long.
    if (stall > 0) std::this_thread::sleep_for(std::chrono::milliseconds(stall));
    bool written = false;
    std::string message;
    run_job(&g_writer.job, &written, &message);
    lock.lock();
    g_writer.written = written;
    g_writer.message = message;
    g_writer.slot = Slot::done;
    g_writer.finished.notify_all();
  }
}

// The writer's result, told to whoever the job was for (main thread).
void report(Job& job, bool written, const std::string& message) {
  if (job.make == Make::recount) return;
  switch (job.place) {
    case Place::request:
      if (!written) qa_reply_deferred_error(job.serial, job.id, message.c_str());
      else if (job.make == Make::picture)
        qa_reply_deferred_ok(job.serial, job.id, cyc_win_shot_payload(job.name.c_str(), job.width, job.height).c_str());
      else qa_reply_deferred_ok(job.serial, job.id, nullptr);
      break;
    case Place::pressed:
    case Place::player: {
      const std::string shown = (job.place == Place::pressed ? "qa_output/" : "") + job.name;
      if (written) {
        std::printf("saved %s\n", shown.c_str());
        std::fflush(stdout);
        cyc_win_show_toast("SCREENSHOT SAVED", shown.c_str());
      } else if (job.place == Place::pressed) {
        refuse_press(message);
      } else {
        std::fprintf(stderr, "%s\n", message.c_str());
        cyc_win_show_toast("NO SCREENSHOT", message.c_str());
      }
      break;
    }
  }
}

// Jobs of a connection that has left: nobody to answer.
void drop_orphans() {
  const uint32_t client = qa_client_serial();
  for (auto it = g_jobs.begin(); it != g_jobs.end();) {
    if (it->place == Place::request && it->serial != client) {
      free_job(&*it);
      it = g_jobs.erase(it);
    } else {
      ++it;
    }
  }
}

int64_t monotonic_ns() {
  return static_cast<int64_t>(SDL_GetPerformanceCounter() * 1e9 / static_cast<double>(SDL_GetPerformanceFrequency()));
}

// At exit() (a library ending the process, Xlib among them): a thread still
// joinable then would abort the process. The writer finishes the job in hand
// and ends; one that calls exit() itself is left to it.
void stop_writer_at_exit() {
  if (!g_writer.thread.joinable()) return;
  if (g_writer.thread.get_id() == std::this_thread::get_id()) {
    g_writer.thread.detach();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(g_writer.mutex);
    g_writer.held = false;
    g_writer.stop = true;
    g_writer.wake.notify_one();
  }
  g_writer.thread.join();
}

void start_writer() {
  if (g_writer.thread.joinable()) return;
  // Registered with the first thread: it then runs before whatever the
  // writer uses is taken down.
  static std::once_flag at_exit;
  std::call_once(at_exit, [] { std::atexit(stop_writer_at_exit); });
  // Read on the main thread: the environment is not the writer's to touch.
  // Junk is refused aloud, never a writer that does not stall while a test
  // believes it does.
  g_writer.stall_ms = 0;
  const char* stall = std::getenv("BRASSLYRE_WRITER_TEST_STALL_MS");
  char why[160];
  if (stall && *stall &&
      !cyc_number_read("BRASSLYRE_WRITER_TEST_STALL_MS", stall, INT64_MIN, INT64_MAX, &g_writer.stall_ms, why,
                       sizeof why))
    std::fprintf(stderr, "%s\n", why);
  g_writer.stop = false;
  g_writer.thread = std::thread(writer_thread);
}

// Hands job to the writer (its lock held by the caller).
void give(Job&& job) {
  g_writer.job = std::move(job);
  g_writer.slot = Slot::given;
  g_writer.wake.notify_one();
}

// A copy of a picture for a job, in mapped memory.
bool copy_pixels(Job* job, const uint32_t* pixels, int32_t width, int32_t height) {
  const bool some = pixels && width > 0 && height > 0;
  const size_t bytes = some ? static_cast<size_t>(width) * static_cast<size_t>(height) * 4 : 0;
  job->pixels = static_cast<uint32_t*>(map_bytes(bytes));
  if (!job->pixels) return false;
  std::memcpy(job->pixels, pixels, bytes);
  job->mapped = bytes;
  job->width = width;
  job->height = height;
  return true;
}

// Pictures of clients' presses that wait for the writer.
int32_t pressed_waiting() {
  int32_t waiting = 0;
  for (const Job& job : g_jobs) waiting += job.place == Place::pressed ? 1 : 0;
  return waiting;
}

}  // namespace

void cyc_win_serve_shots() {
  cyc_trickle_flush(&g_refusals, now_ms(), CYC_QA_REFUSAL_REPORT_MS);
  {
    std::unique_lock<std::mutex> lock(g_writer.mutex);
    if (g_writer.slot == Slot::done) {
      Job done = std::move(g_writer.job);
      const bool written = g_writer.written;
      const std::string message = g_writer.message;
      g_writer.job = Job{};
      g_writer.slot = Slot::none;
      lock.unlock();
      report(done, written, message);
      lock.lock();
    }
    if (g_writer.slot != Slot::none) return;
  }
  drop_orphans();
  // Requests given up are answered (the answer goes nowhere) without work.
  while (!g_jobs.empty() && g_jobs.front().cancelled) {
    const Job& job = g_jobs.front();
    qa_reply_deferred_error(job.serial, job.id, "given up");
    g_jobs.pop_front();
  }
  if (g_jobs.empty()) {
    // Idle: the folder's count is checked again against the disk.
    if (!qa_output_recount_due()) return;
    start_writer();
    Job recount;
    recount.make = Make::recount;
    std::lock_guard<std::mutex> lock(g_writer.mutex);
    give(std::move(recount));
    return;
  }
  Job job = std::move(g_jobs.front());
  g_jobs.pop_front();
  if (job.make == Make::picture && !job.pixels) {
    const int64_t start = monotonic_ns();
    const bool read = cyc_win_read_output(&job.pixels, &job.width, &job.height);
    qa_charge(job.serial, monotonic_ns() - start);
    if (!read) {
      qa_reply_deferred_error(job.serial, job.id, SDL_GetError());
      return;
    }
  }
  start_writer();
  std::lock_guard<std::mutex> lock(g_writer.mutex);
  give(std::move(job));
}

void cyc_win_queue_ui_shot(int32_t id, uint32_t serial, const char* name) {
  Job job;
  job.id = id;
  job.serial = serial;
  job.name = name ? name : "";
  g_jobs.push_back(std::move(job));
}

bool cyc_win_queue_picture_shot(int32_t id, uint32_t serial, const char* name, const uint32_t* pixels, int32_t width,
                                int32_t height) {
  Job job;
  if (!copy_pixels(&job, pixels, width, height)) return false;
  job.id = id;
  job.serial = serial;
  job.name = name ? name : "";
  g_jobs.push_back(std::move(job));
  return true;
}

void cyc_win_queue_ring_dump(int32_t id, uint32_t serial, const char* name, CycRingCopy* ring) {
  Job job;
  job.make = Make::ring;
  job.id = id;
  job.serial = serial;
  job.command = "ring_dump";
  job.name = name ? name : "";
  job.ring = *ring;
  *ring = CycRingCopy{};
  g_jobs.push_back(std::move(job));
}

bool cyc_win_queue_shortcut_shot(const uint32_t* pixels, int32_t width, int32_t height, bool by_client) {
  if (by_client) {
    // Refused at once, before the picture is copied: a press past the bound
    // of pictures waiting, and one that the folder has no room for.
    char why[400];
    if (pressed_waiting() >= CYC_WIN_PRESSED_SHOTS_WAITING) {
      std::snprintf(why, sizeof why,
                    "cannot write a screenshot in qa_output: %d pressed before it still wait to be written",
                    static_cast<int>(CYC_WIN_PRESSED_SHOTS_WAITING));
      refuse_press(why);
      return true;
    }
    if (!qa_output_room("screenshot", nullptr, why, sizeof why)) {
      refuse_press(full_press_message(why));
      return true;
    }
  }
  Job job;
  if (!copy_pixels(&job, pixels, width, height)) return false;
  job.place = by_client ? Place::pressed : Place::player;
  // The player's own press goes before every client's job.
  auto at = g_jobs.end();
  if (!by_client) {
    at = g_jobs.begin();
    while (at != g_jobs.end() && at->place == Place::player) ++at;
  }
  g_jobs.insert(at, std::move(job));
  return true;
}

void cyc_win_give_up_reply(uint32_t serial) {
  {
    std::lock_guard<std::mutex> lock(g_writer.mutex);
    Job& job = g_writer.job;
    if (g_writer.slot != Slot::none && job.make != Make::recount && job.place == Place::request &&
        job.serial == serial && !job.cancelled) {
      // Made or being made: its file goes in place before this, or never.
      std::lock_guard<std::mutex> gate(g_writer.gate);
      job.cancelled = true;
      return;
    }
  }
  for (Job& job : g_jobs) {
    if (job.place != Place::request || job.serial != serial || job.cancelled) continue;
    job.cancelled = true;
    free_job(&job);
    return;
  }
}

void cyc_win_finish_ui_shots(bool can_draw) {
  // The jobs queued are written and reported before the server closes (a
  // quit's reply follows theirs); a ui screenshot is drawn again, as what a
  // present showed is gone from the renderer afterwards. Without the display
  // it cannot be: its request is told so.
  cyc_win_hold_writer_for_tests(false);
  for (auto it = g_jobs.begin(); !can_draw && it != g_jobs.end();) {
    if (it->make != Make::picture || it->pixels) {
      ++it;
      continue;
    }
    if (!it->cancelled) qa_reply_deferred_error(it->serial, it->id, "the window closed before its picture was drawn");
    it = g_jobs.erase(it);
  }
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(g_writer.mutex);
      g_writer.finished.wait(lock, [] { return g_writer.slot != Slot::given; });
      if (g_writer.slot == Slot::none && g_jobs.empty()) break;
    }
    if (!g_jobs.empty() && g_jobs.front().make == Make::picture && !g_jobs.front().pixels &&
        !g_jobs.front().cancelled && cyc_win.renderer)
      present_frame();
    // Also when that present drew nothing (and so handed nothing over).
    cyc_win_serve_shots();
  }
  {
    std::lock_guard<std::mutex> lock(g_writer.mutex);
    g_writer.stop = true;
    g_writer.wake.notify_one();
  }
  if (g_writer.thread.joinable()) g_writer.thread.join();
  free_job(&g_writer.job);
  g_writer.slot = Slot::none;
  // A writer started again numbers from the first free name again.
  g_writer.player_count = g_writer.pressed_count = 0;
  for (Job& job : g_jobs) free_job(&job);
  g_jobs.clear();
  cyc_trickle_flush(&g_refusals, now_ms(), CYC_QA_REFUSAL_REPORT_MS, true);
  g_refusals = kPressRefusals;
}

std::string cyc_win_shot_payload(const char* name, int32_t width, int32_t height) {
  // The path as the request gave it: where the folder lies is the program's business.
  char quoted[2400];
  json_escape(name, quoted, sizeof quoted);
  char size[48];
  std::snprintf(size, sizeof size, ",\"size\":[%d,%d]", width, height);
  return std::string("\"path\":") + quoted + size;
}

std::string cyc_win_shot_failure(const char* name, const char* reason, const char* folder) {
  return std::string("cannot write ") + name + " (" + reason + ") in " + folder;
}

void cyc_win_set_shot_folder_for_tests(const char* folder) { g_shot_folder = folder ? folder : ""; }

void cyc_win_hold_writer_for_tests(bool hold) {
  std::lock_guard<std::mutex> lock(g_writer.mutex);
  g_writer.held = hold;
  g_writer.wake.notify_one();
}
