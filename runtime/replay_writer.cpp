// Replay writer thread and its message ring. Positions run modulo the ring size
// and one byte always stays free, so equal positions mean an empty ring. The
// producer writes only in the free region and then publishes write_pos; the
// consumer reads only up to write_pos and then publishes read_pos.
#include "runtime/replay_writer.h"

#include "runtime/files/file_access.h"
#include "runtime/files/number_text.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

namespace {

constexpr uint32_t kMask = CYC_REPLAY_RING_SIZE - 1;
constexpr uint32_t kHeader = 8;
constexpr int64_t kFlushPeriodMs = 100;

// The writers whose thread was started and not yet stopped, for exit().
std::atomic<CycReplayWriter*> g_live[8];

// At exit() (a library ending the process, Xlib among them): each writer
// writes what it was given, closes its segment and ends, as a thread still
// running then would use what exit() takes down. The owner's stop, if it
// still comes, frees it.
void stop_writers_at_exit() {
  for (auto& slot : g_live) {
    CycReplayWriter* w = slot.exchange(nullptr);
    if (!w || !w->thread.joinable()) continue;
    w->stop.store(1);
    if (w->thread.get_id() == std::this_thread::get_id()) w->thread.detach();
    else w->thread.join();
  }
}

// False when w was not found (to forget it): the held end's cut took it.
bool note_live(CycReplayWriter* w, bool live) {
  for (auto& slot : g_live) {
    CycReplayWriter* expected = live ? nullptr : w;
    if (slot.compare_exchange_strong(expected, live ? w : nullptr)) return true;
  }
  return false;
}

int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void set_status(CycReplayWriter* w, int32_t status) {
  int32_t expected = CYC_REPLAY_OK;
  w->status.compare_exchange_strong(expected, status);
}

void ring_copy_in(CycReplayWriter* w, uint32_t pos, const void* src, uint32_t n) {
  const uint8_t* s = static_cast<const uint8_t*>(src);
  const uint32_t first = n < CYC_REPLAY_RING_SIZE - pos ? n : CYC_REPLAY_RING_SIZE - pos;
  std::memcpy(w->ring + pos, s, first);
  std::memcpy(w->ring, s + first, n - first);
}

void ring_copy_out(const CycReplayWriter* w, uint32_t pos, void* dst, uint32_t n) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint32_t first = n < CYC_REPLAY_RING_SIZE - pos ? n : CYC_REPLAY_RING_SIZE - pos;
  std::memcpy(d, w->ring + pos, first);
  std::memcpy(d + first, w->ring, n - first);
}

// A NUL-terminated text field of a fixed width.
std::string field_text(const uint8_t* field, size_t width) {
  size_t n = 0;
  while (n < width && field[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(field), n);
}

// Copies the settings file src to dst in 8 KB chunks. An empty source path, a
// missing source or one the run could not read either (it ran on the
// defaults then) counts as copied (nothing is written).
bool copy_file(const std::string& src, const std::string& dst) {
  if (src.empty()) return true;
  CycFileStatus status;
  FILE* in = cyc_file_fopen_read(src.c_str(), cyc_file_cap(CYC_FILE_CONFIG), &status, nullptr, 0);
  if (!in) return true;
  FILE* out = cyc_file_fopen_new(dst.c_str(), nullptr, 0);
  if (!out) {
    std::fclose(in);
    return false;
  }
  bool ok = true;
  char chunk[8192];
  for (;;) {
    const size_t n = std::fread(chunk, 1, sizeof chunk, in);
    if (n > 0 && std::fwrite(chunk, 1, n, out) != n) {
      ok = false;
      break;
    }
    if (n < sizeof chunk) break;
  }
  if (std::ferror(in)) ok = false;
  std::fclose(in);
  if (std::fclose(out) != 0) ok = false;
  return ok;
}

struct ThreadState {
  FILE* segment = nullptr;
  char* segment_buffer = nullptr;
  bool unflushed = false;
  int64_t last_flush = 0;
};

bool close_segment(ThreadState* t) {
  bool ok = true;
  if (t->segment && std::fclose(t->segment) != 0) ok = false;
  t->segment = nullptr;
  std::free(t->segment_buffer);
  t->segment_buffer = nullptr;
  t->unflushed = false;
  return ok;
}

// Handles one message; false on a file error.
bool handle_message(ThreadState* t, uint32_t kind, const uint8_t* payload, uint32_t length) {
  switch (kind) {
    case CYC_REPLAY_MSG_OPEN: {
      if (length != CYC_REPLAY_OPEN_PAYLOAD) return false;
      if (!close_segment(t)) return false;
      const std::string path = field_text(payload, CYC_REPLAY_PATH_FIELD);
      const std::string settings = field_text(payload + CYC_REPLAY_PATH_FIELD, CYC_REPLAY_PATH_FIELD);
      const std::string mods = field_text(payload + 2 * CYC_REPLAY_PATH_FIELD, CYC_REPLAY_PATH_FIELD);
      const std::string header = field_text(payload + 3 * CYC_REPLAY_PATH_FIELD, CYC_REPLAY_HEADER_FIELD);
      t->segment = cyc_file_fopen_new(path.c_str(), nullptr, 0);
      if (!t->segment) return false;
      t->segment_buffer = static_cast<char*>(std::malloc(64 * 1024));
      if (t->segment_buffer) std::setvbuf(t->segment, t->segment_buffer, _IOFBF, 64 * 1024);
      if (!header.empty() && std::fwrite(header.data(), 1, header.size(), t->segment) != header.size()) return false;
      t->unflushed = true;
      if (!copy_file(settings, path + ".config.ini")) return false;
      if (!copy_file(mods, path + ".mods.toml")) return false;
      return true;
    }
    case CYC_REPLAY_MSG_CHECKPOINT: {
      if (length < CYC_REPLAY_PATH_FIELD) return false;
      // A checkpoint is a file the user attaches to reports: it appears whole
      // or not at all (temporary file, fsync, rename).
      const std::string path = field_text(payload, CYC_REPLAY_PATH_FIELD) + ".state";
      return write_file_atomic(path.c_str(), payload + CYC_REPLAY_PATH_FIELD, length - CYC_REPLAY_PATH_FIELD);
    }
    case CYC_REPLAY_MSG_TEXT:
      if (!t->segment) return false;
      if (length > 0 && std::fwrite(payload, 1, length, t->segment) != length) return false;
      t->unflushed = true;
      return true;
    case CYC_REPLAY_MSG_DELETE: {
      if (length >= CYC_REPLAY_PATH_FIELD) return false;
      const std::string path(reinterpret_cast<const char*>(payload), length);
      return std::remove(path.c_str()) == 0 || errno == ENOENT;
    }
    case CYC_REPLAY_MSG_CLOSE:
      return close_segment(t);
    default:
      return false;
  }
}

void write_queued(CycReplayWriter* w, int64_t stall_ms);

void writer_thread(CycReplayWriter* w, int64_t stall_ms) {
  write_queued(w, stall_ms);
  w->finished.store(1);
}

void write_queued(CycReplayWriter* w, int64_t stall_ms) {
  ThreadState t;
  t.last_flush = now_ms();
  // Test hook: the writer falls behind for this long.
  for (int64_t ms = stall_ms; ms > 0 && !w->stop.load(); ms -= 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::string payload;
  for (;;) {
    const uint32_t rp = static_cast<uint32_t>(w->read_pos.load(std::memory_order_relaxed));
    const uint32_t wp = static_cast<uint32_t>(w->write_pos.load(std::memory_order_acquire));
    if (rp == wp) {
      if (w->stop.load() || w->status.load() != CYC_REPLAY_OK) {
        if (!close_segment(&t)) set_status(w, CYC_REPLAY_FILE_ERROR);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } else {
      uint8_t header[kHeader];
      ring_copy_out(w, rp, header, kHeader);
      uint32_t kind = 0, length = 0;
      for (int i = 3; i >= 0; --i) {
        kind = (kind << 8) | header[i];
        length = (length << 8) | header[4 + i];
      }
      payload.resize(length);
      ring_copy_out(w, (rp + kHeader) & kMask, payload.data(), length);
      if (!handle_message(&t, kind, reinterpret_cast<const uint8_t*>(payload.data()), length)) {
        set_status(w, CYC_REPLAY_FILE_ERROR);
        close_segment(&t);
        return;
      }
      w->read_pos.store(static_cast<int32_t>((rp + kHeader + length) & kMask), std::memory_order_release);
    }
    if (t.segment && t.unflushed && now_ms() - t.last_flush >= kFlushPeriodMs) {
      if (std::fflush(t.segment) != 0) {
        set_status(w, CYC_REPLAY_FILE_ERROR);
        close_segment(&t);
        return;
      }
      t.unflushed = false;
      t.last_flush = now_ms();
    }
  }
}

}  // namespace

CycReplayWriter* replay_writer_start(char* why, size_t why_size) {
  // Read on the producer's thread: the environment is not the writer's to touch.
  // Junk is refused, an empty value too, never a writer that does not stall
  // (or stalls for its leading digits) while the test believes it does.
  const char* stall = std::getenv("BRASSLYRE_REPLAY_TEST_STALL_MS");
  int64_t stall_ms = 0;
  if (stall &&
      !cyc_number_read("BRASSLYRE_REPLAY_TEST_STALL_MS", stall, INT64_MIN, INT64_MAX, &stall_ms, why, why_size))
    return nullptr;
  CycReplayWriter* w = new (std::nothrow) CycReplayWriter();
  if (!w) return nullptr;
  try {
    w->thread = std::thread(writer_thread, w, stall_ms);
  } catch (...) {
    delete w;
    return nullptr;
  }
  pthread_setname_np(w->thread.native_handle(), "cyc-replay-writer");
  // Registered with the first thread: it then runs before whatever the
  // writer uses is taken down.
  static std::once_flag at_exit;
  std::call_once(at_exit, [] { std::atexit(stop_writers_at_exit); });
  note_live(w, true);
  return w;
}

bool replay_queue_push(CycReplayWriter* w, uint32_t kind, const void* payload, uint32_t length) {
  if (!w || w->stop.load() || w->status.load() != CYC_REPLAY_OK) return false;
  if (static_cast<uint64_t>(length) + kHeader > CYC_REPLAY_MAX_MESSAGE) {
    set_status(w, CYC_REPLAY_INVALID_WRITE);
    return false;
  }
  const uint32_t total = length + kHeader;
  const uint32_t rp = static_cast<uint32_t>(w->read_pos.load(std::memory_order_acquire));
  const uint32_t free_bytes = (rp - w->producer_pos - 1) & kMask;
  if (free_bytes < total) {
    set_status(w, CYC_REPLAY_QUEUE_FULL);
    return false;
  }
  uint8_t header[kHeader];
  for (int i = 0; i < 4; ++i) {
    header[i] = static_cast<uint8_t>(kind >> (8 * i));
    header[4 + i] = static_cast<uint8_t>(length >> (8 * i));
  }
  ring_copy_in(w, w->producer_pos, header, kHeader);
  if (length > 0) ring_copy_in(w, (w->producer_pos + kHeader) & kMask, payload, length);
  w->producer_pos = (w->producer_pos + total) & kMask;
  const uint32_t used = (w->producer_pos - rp) & kMask;
  if (used > w->queue_peak) w->queue_peak = used;
  w->write_pos.store(static_cast<int32_t>(w->producer_pos), std::memory_order_release);
  return true;
}

int32_t replay_writer_stop(CycReplayWriter* w, uint32_t* peak) {
  if (!w) return CYC_REPLAY_OK;
  if (!note_live(w, false)) {
    // The held end's: it ends the process once the thread finished.
    if (peak) *peak = w->queue_peak;
    return w->status.load();
  }
  w->stop.store(1);
  if (w->thread.joinable()) w->thread.join();
  const int32_t status = w->status.load();
  if (peak) *peak = w->queue_peak;
  delete w;
  return status;
}

bool replay_writers_cut(int ms) {
  CycReplayWriter* taken[sizeof g_live / sizeof g_live[0]] = {};
  int count = 0;
  for (auto& slot : g_live)
    if (CycReplayWriter* w = slot.exchange(nullptr)) {
      w->stop.store(1);
      taken[count++] = w;
    }
  const int64_t until = now_ms() + ms;
  for (int k = 0; k < count; ++k) {
    while (!taken[k]->finished.load()) {
      if (now_ms() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The cut owns it now (its owner's stop leaves it alone): its thread,
    // which only returns after that, is joined, not left behind unjoined.
    taken[k]->thread.join();
  }
  return true;
}

int32_t replay_writer_status(const CycReplayWriter* w) { return w ? w->status.load() : CYC_REPLAY_OK; }

const char* replay_writer_status_text(int32_t status) {
  switch (status) {
    case CYC_REPLAY_QUEUE_FULL: return "the replay disk writer fell behind (bounded queue full)";
    case CYC_REPLAY_INVALID_WRITE: return "an invalid or oversized replay write";
    case CYC_REPLAY_FILE_ERROR: return "a replay file write failed";
    default: return "unknown error";
  }
}
