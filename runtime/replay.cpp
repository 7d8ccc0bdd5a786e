// Replay recorder: decides where segments begin and why, formats the header and
// the per-frame lines, and hands everything to the writer thread. A failure
// stops recording once for the session; the game never waits and never stops.
#include "runtime/replay.h"
#include "runtime/files/file_access.h"
#include "runtime/files/number_text.h"
#include "runtime/files/utf8_cut.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/cpu.h"
#include "core/env_switch.h"
#include "core/event_ring.h"
#include "core/machine.h"
#include "core/zapper.h"
#include "cart/fds.h"
#include "native/program.h"
#include "runtime/diag_log.h"
#include "runtime/driver_link.h"
#include "runtime/files/exe_path.h"
#include "runtime/files/shown_text.h"
#include "runtime/replay_prune.h"
#include "runtime/replay_writer.h"
#include "runtime/state/cheats.h"
#include "core/hooks.h"
#include "runtime/state/state.h"

namespace {

// The last frame whose lines are all queued, for the held end's cut (-1: none yet).
std::atomic<int64_t> g_last_frame_queued{-1};

constexpr uint32_t kSizeRing = 360;
constexpr uint32_t kLineBufferSize = 262144;
// A folder leaves room for the longest file name the recorder makes in it
// ("/" GAME(63) "-replay-" STAMP(15) "-" PID(10) "-NNNNNN.cycreplay.config.ini"),
// so that every file's path fits the 4,095 characters a path may have.
constexpr size_t kFolderLimit = kCycPathMax - 126;
// A segment begun for a change (a state loaded, settings changed, frames
// skipped) within this long of the last one written waits in memory until
// then: a client loading states in a loop makes one checkpoint file a
// second, not one per load. Replaced meanwhile, it is never written.
constexpr int64_t kSegmentSpacingNs = 1000000000;
// Its lines held meanwhile; past this it is written at once.
constexpr size_t kHeldTextLimit = 4u << 20;

enum Why {
  kWhyStart = 1,
  kWhyLength = 2,
  kWhySkipped = 3,
  kWhyStateLoaded = 4,
  kWhySettings = 5,
  kWhyResumed = 6,
};

const char* why_text(int why) {
  switch (why) {
    case kWhyStart: return "start";
    case kWhyLength: return "segment length";
    case kWhySkipped: return "frames skipped or machine replaced";
    case kWhyStateLoaded: return "save state loaded";
    case kWhySettings: return "settings changed";
    default: return "recording resumed";
  }
}

// What a segment's start fixes; any change later begins a new segment.
struct ChangeValues {
  uint32_t state_loads;
  uint32_t disk_generation, settings_generation;
  uint32_t policy;
  int32_t width_mode, presented_width, drawable_w, drawable_h;
};

struct Recorder {
  bool started, stopped_by_error, paused_by_mode, paused_by_capture, segment_open;
  bool inputs_recorded;
  uint32_t segment, oldest;
  uint32_t frames_in_segment;
  uint32_t segment_limit;
  uint64_t history_limit;
  uint64_t kept_bytes;
  uint32_t sizes[kSizeRing];
  std::string session, folder, base, segment_path, config_path;
  uint32_t policy;
  ChangeValues at_start;
  uint32_t recorded_frame;
  uint32_t expected_frame;
  uint64_t expected_cycles;
  bool have_expected;
  bool z_written;
  int32_t last_zx, last_zy, last_ztrigger;
  std::string lines;  // D and P lines gathered since the previous frame
  std::vector<uint8_t> checkpoint;
  bool lines_overflow;
  CycReplayWriter* writer;
  // The open segment not written yet (see kSegmentSpacingNs): its open
  // message and lines wait here, its checkpoint in `checkpoint`.
  bool held;
  std::vector<uint8_t> held_open;
  std::string held_text;
  int64_t last_written_ns;  // when the last segment went to the writer; 0: none yet
  uint64_t segments_dropped;
  // Statistics.
  uint64_t frames, segments_begun, begin_ns, hash_ns, checkpoint_ns, worst_checkpoint_ns;
};

// The window's view of the session: kept across recordings.
struct SessionInputs {
  int32_t width_mode = 0, presented_width = 256, drawable_w = 0, drawable_h = 0;
  uint32_t settings_generation = 0, disk_generation = 0;
  bool view_mode_present = false;
  int32_t view_mode = 0;
  std::string options;
  uint32_t expansion[4] = {0, 0, 0, 0};
  bool fds = false, auto_swap = false, fast_load = false;
  bool capture_enabled = true;  // replay capture switch; nothing turns it off here
};

Recorder g_rec;
SessionInputs g_in;

int64_t (*g_clock_for_tests)() = nullptr;

int64_t now_ns() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// The clock the segments' spacing goes by.
int64_t spacing_now_ns() { return g_clock_for_tests ? g_clock_for_tests() : now_ns(); }


ChangeValues current_values() {
  ChangeValues v;
  v.state_loads = cyc_state_load_count;
  v.disk_generation = g_in.disk_generation;
  v.settings_generation = g_in.settings_generation;
  v.policy = g_rec.policy;
  v.width_mode = g_in.width_mode;
  v.presented_width = g_in.presented_width;
  v.drawable_w = g_in.drawable_w;
  v.drawable_h = g_in.drawable_h;
  return v;
}

// The recorder's numbers from the environment: unset leaves the default, and
// so does a value that is not one whole decimal number in lo..hi, an empty
// one included (the start of the window says so).
struct EnvNumber {
  const char* name;
  int64_t lo, hi, fallback;
};
constexpr EnvNumber kHistoryMib = {"BRASSLYRE_REPLAY_HISTORY_MIB", 2, 256, 256};
constexpr EnvNumber kSegmentFrames = {"BRASSLYRE_REPLAY_SEGMENT_FRAMES", 2, 600, 600};

// The value in use; why (when given) names a value that was set and ignored.
int64_t env_number(const EnvNumber& e, char* why, size_t why_size) {
  const char* text = std::getenv(e.name);
  int64_t value = e.fallback;
  char refusal[160];
  if (!text || cyc_number_read(e.name, text, e.lo, e.hi, &value, refusal, sizeof refusal)) return value;
  if (why && why_size) std::snprintf(why, why_size, "%s; ignored, %lld stays", refusal, static_cast<long long>(e.fallback));
  return e.fallback;
}

// A folder qualifies when it can be made (with the folders above it, as
// mkdir -p does) and a probe file can be created in it and removed; why (when
// given) says what kept it out.
bool folder_writable(const std::string& folder, std::string* why = nullptr) {
  std::string reason;
  if (folder.size() > kCycPathMax)
    reason = cyc_path_overlong("its path", folder.size());
  else if (folder.size() >= kFolderLimit)
    reason = cyc_format("its path has %zu characters, a replay folder's at most %zu", folder.size(), kFolderLimit - 1);
  else if (!cyc_file_make_folders(folder.c_str()))
    reason = cyc_format("it cannot be made (%s)", std::strerror(errno));
  if (reason.empty()) {
    const std::string probe = cyc_format("%s/.cyc-replay-%ld", folder.c_str(), static_cast<long>(getpid()));
    // A probe left by a killed run of the same id is only in the way.
    std::remove(probe.c_str());
    char failed[160] = "";
    if (!cyc_file_write_new(probe.c_str(), "", 0, failed, sizeof failed))
      reason = cyc_format("it cannot be written (%s)", failed);
    else
      std::remove(probe.c_str());
  }
  if (why) *why = reason;
  return reason.empty();
}

// Each folder passed over is said with its reason, whether another is taken
// (the replays are then found where docs/files.md's order leads) or none is.
bool choose_folder(std::string* out, std::vector<std::string>* passed_over_out) {
  std::vector<std::string>& passed_over = *passed_over_out;
  const char* dir = std::getenv("BRASSLYRE_REPLAY_DIR");
  if (dir && *dir) {
    std::string why;
    if (!folder_writable(dir, &why)) {
      passed_over.push_back(std::string(dir) + ": " + why);
      return false;
    }
    *out = dir;
    return true;
  }
  std::vector<std::string> candidates;
  if (const char* d = std::getenv("BRASSLYRE_DIAGNOSTICS_DIR"); d && *d) candidates.push_back(d);
  char exe[kCycPathMax + 1];
  errno = 0;
  if (cyc_exe_folder(exe, sizeof exe)) {
    std::string e = exe;
    while (!e.empty() && (e.back() == '/' || e.back() == '\\')) e.pop_back();
    candidates.push_back(e + "/diagnostics");
  } else {
    passed_over.push_back("diagnostics/ beside the program: " + cyc_exe_folder_refusal(errno));
  }
  // The per-user application data folder, as the platform names it. A
  // relative XDG_DATA_HOME is not one: the XDG rules say to ignore it.
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  std::string pref;
  if (data && data[0] == '/') pref = std::string(data) + "/Brasslyre";
  else if (home && *home) pref = std::string(home) + "/.local/share/Brasslyre";
  // Made whole when it is tried: a fresh account has no ~/.local yet.
  if (!pref.empty()) candidates.push_back(pref + "/diagnostics");
  for (const std::string& c : candidates) {
    std::string why;
    if (folder_writable(c, &why)) {
      for (const std::string& skipped : passed_over)
        cyc_diag_warn("[replay] not in %s; using %s\n", skipped.c_str(), c.c_str());
      *out = c;
      return true;
    }
    passed_over.push_back(c + ": " + why);
  }
  return false;
}

void stop_with(const char* text) {
  if (g_rec.stopped_by_error) return;
  g_rec.stopped_by_error = true;
  g_rec.segment_open = false;
  g_rec.held = false;
  cyc_diag_warn("[replay] recording stopped: %s\n", text);
  cyc_ring_record_detail(CYC_EV_REPLAY, 3, g_rec.segment, cyc_ring_frame());
}

void report_writer_failure() { stop_with(replay_writer_status_text(replay_writer_status(g_rec.writer))); }

bool push(uint32_t kind, const void* data, uint32_t length) {
  return replay_queue_push(g_rec.writer, kind, data, length);
}

std::string segment_name(uint32_t n) { return cyc_format("%s-%06u.cycreplay", g_rec.base.c_str(), n); }

// A text that does not fit its field is left out whole (the field stays
// empty): a path cut short would name another file.
void put_field(std::vector<uint8_t>* out, size_t offset, size_t width, const std::string& text) {
  if (text.size() < width) std::memcpy(out->data() + offset, text.data(), text.size());
}

std::string header_text(uint32_t n, int why, uint32_t first_frame) {
  std::string h;
  auto add = [&h](const std::string& line) {
    // A line that does not fit whole is left out.
    if (h.size() + line.size() + 1 <= CYC_REPLAY_HEADER_FIELD - 1) h += line + "\n";
  };
  const CycProgramDescriptor& d = cyc_program_descriptor;
  add("CYCREPLAY 2");
  add(cyc_format("SEGMENT %u", n));
  add(cyc_format("SESSION %s", g_rec.base.c_str()));
  add(cyc_format("FIRST_FRAME %u", first_frame));
  add(cyc_format("WHY %s", why_text(why)));
  add(cyc_format("PROGRAM %s prg=%08X cart=%08X", d.program_name ? d.program_name : "", d.prg_hash, d.cart_hash));
  add(cyc_format("REGION %s", cyc_machine_region() == 1 ? "pal" : "ntsc"));
  add(cyc_format("FDS %d", g_in.fds ? 1 : 0));
  add(cyc_format("EXTRA_SCANLINES %u", static_cast<unsigned>(cyc_machine_extra_scanlines())));
  add(cyc_format("NATIVE %d", cyc_native_enabled ? 1 : 0));
  if (g_in.fds) add(cyc_format("HLE auto_swap=%d fast_load=%d", g_in.auto_swap ? 1 : 0, g_in.fast_load ? 1 : 0));
  add(cyc_format("POLICY %08X", g_rec.policy));
  add("MODS 0");
  add(cyc_format("VIDEO %d %d %d %d", g_in.width_mode, g_in.presented_width, g_in.drawable_w, g_in.drawable_h));
  if (g_in.view_mode_present) add(cyc_format("VIEW_MODE %d", g_in.view_mode));
  size_t start = 0;
  while (start < g_in.options.size()) {
    size_t end = g_in.options.find('\n', start);
    if (end == std::string::npos) end = g_in.options.size();
    if (end > start) add("OPTION " + g_in.options.substr(start, end - start));
    start = end + 1;
  }
  add("BEGIN");
  return h;
}

// Sends the held segment to the writer: the oldest segments deleted as the
// history bound needs, then its open message, checkpoint and lines.
bool write_held_segment() {
  if (!g_rec.held) return true;
  g_rec.held = false;
  const uint32_t n = g_rec.segment;
  const size_t blob_length = g_rec.checkpoint.size() - CYC_REPLAY_PATH_FIELD;
  while ((n - g_rec.oldest > kSizeRing - 1 || g_rec.kept_bytes + blob_length > g_rec.history_limit) &&
         g_rec.oldest < n) {
    const std::string old = segment_name(g_rec.oldest);
    for (const char* suffix : {"", ".state", ".config.ini", ".mods.toml"}) {
      const std::string path = old + suffix;
      push(CYC_REPLAY_MSG_DELETE, path.data(), static_cast<uint32_t>(path.size()));
    }
    g_rec.kept_bytes -= g_rec.sizes[g_rec.oldest % kSizeRing];
    g_rec.sizes[g_rec.oldest % kSizeRing] = 0;
    cyc_ring_record_detail(CYC_EV_REPLAY, 5, g_rec.oldest, cyc_ring_frame());
    ++g_rec.oldest;
    if (replay_writer_status(g_rec.writer) != CYC_REPLAY_OK) {
      report_writer_failure();
      return false;
    }
  }
  g_rec.kept_bytes += blob_length;
  g_rec.sizes[n % kSizeRing] = static_cast<uint32_t>(blob_length);
  bool sent = push(CYC_REPLAY_MSG_OPEN, g_rec.held_open.data(), static_cast<uint32_t>(g_rec.held_open.size())) &&
              push(CYC_REPLAY_MSG_CHECKPOINT, g_rec.checkpoint.data(), static_cast<uint32_t>(g_rec.checkpoint.size()));
  if (sent && !g_rec.held_text.empty())
    sent = push(CYC_REPLAY_MSG_TEXT, g_rec.held_text.data(), static_cast<uint32_t>(g_rec.held_text.size()));
  g_rec.held_text.clear();
  g_rec.last_written_ns = spacing_now_ns();
  if (!sent) {
    const int32_t status = replay_writer_status(g_rec.writer);
    stop_with(status != CYC_REPLAY_OK ? replay_writer_status_text(status) : "queue refused a write");
    return false;
  }
  return true;
}

// Ends the open segment: written out (held or not) and closed.
void close_segment() {
  if (!g_rec.segment_open) return;
  if (write_held_segment()) push(CYC_REPLAY_MSG_CLOSE, nullptr, 0);
  g_rec.segment_open = false;
}

// Lines of the open segment: to the writer, or held with it.
bool push_text(const void* data, uint32_t length) {
  if (!g_rec.held) return push(CYC_REPLAY_MSG_TEXT, data, length);
  g_rec.held_text.append(static_cast<const char*>(data), length);
  return g_rec.held_text.size() < kHeldTextLimit || write_held_segment();
}

bool changed(int why) { return why == kWhyStateLoaded || why == kWhySettings || why == kWhySkipped; }

// Ends the open segment and begins segment n+1 from a checkpoint of the
// machine as it is now. A held segment that a change replaces is dropped
// (its number goes to the new one); any other ending writes it.
bool begin_segment(int why, uint32_t first_frame) {
  const int64_t t0 = now_ns();
  const bool dropped = g_rec.held && changed(why);
  if (dropped) {
    g_rec.held = false;
    g_rec.held_text.clear();
    g_rec.segment_open = false;
    --g_rec.segment;
    ++g_rec.segments_dropped;
  }
  close_segment();
  if (g_rec.stopped_by_error) return false;
  // The segment before a dropped one was said to end when that one began.
  if (g_rec.segment > 0 && !dropped)
    cyc_ring_record_detail(CYC_EV_REPLAY, why == kWhyLength ? 1 : 2, g_rec.segment, first_frame);
  uint8_t* blob = nullptr;
  size_t blob_length = 0;
  char message[256] = {0};
  if (!state_write(&blob, &blob_length, message, sizeof message)) {
    stop_with(cyc_format("cannot serialize the machine checkpoint: %s", message).c_str());
    return false;
  }
  if (blob_length + CYC_REPLAY_PATH_FIELD + 72 > CYC_REPLAY_MAX_MESSAGE) {
    std::free(blob);
    stop_with("the machine checkpoint is larger than the bounded writer queue allows");
    return false;
  }
  const uint32_t n = ++g_rec.segment;
  g_rec.segment_path = segment_name(n);

  std::vector<uint8_t>& open = g_rec.held_open;
  open.assign(CYC_REPLAY_OPEN_PAYLOAD, 0);
  std::string settings = g_rec.config_path;
  if (settings.empty()) {
    const std::string exe = cyc_exe_folder_text();
    if (!exe.empty()) settings = exe + "/config.ini";
  }
  put_field(&open, 0, CYC_REPLAY_PATH_FIELD, g_rec.segment_path);
  put_field(&open, CYC_REPLAY_PATH_FIELD, CYC_REPLAY_PATH_FIELD, settings);
  put_field(&open, 3 * CYC_REPLAY_PATH_FIELD, CYC_REPLAY_HEADER_FIELD, header_text(n, why, first_frame));
  // The checkpoint message reuses its buffer: a fresh one of this size costs
  // a zero fill and a page fault per page at every segment.
  std::vector<uint8_t>& checkpoint = g_rec.checkpoint;
  checkpoint.resize(CYC_REPLAY_PATH_FIELD + blob_length);
  std::memset(checkpoint.data(), 0, CYC_REPLAY_PATH_FIELD);
  put_field(&checkpoint, 0, CYC_REPLAY_PATH_FIELD, g_rec.segment_path);
  std::memcpy(checkpoint.data() + CYC_REPLAY_PATH_FIELD, blob, blob_length);
  std::free(blob);
  g_rec.held = true;
  g_rec.segment_open = true;
  g_rec.at_start = current_values();
  g_rec.frames_in_segment = 0;
  g_rec.z_written = false;
  g_rec.lines.clear();
  g_rec.lines_overflow = false;
  cyc_ring_record_detail(CYC_EV_REPLAY, 0, n, first_frame);
  ++g_rec.segments_begun;
  const bool soon = g_rec.last_written_ns != 0 && spacing_now_ns() - g_rec.last_written_ns < kSegmentSpacingNs;
  const bool ok = (changed(why) && soon) || write_held_segment();
  const int64_t spent = now_ns() - t0;
  g_rec.checkpoint_ns += static_cast<uint64_t>(spent);
  if (static_cast<uint64_t>(spent) > g_rec.worst_checkpoint_ns) g_rec.worst_checkpoint_ns = static_cast<uint64_t>(spent);
  return ok;
}

void add_line(const std::string& line) {
  if (!g_rec.segment_open || line.size() > 95) return;
  if (g_rec.lines.size() + line.size() > kLineBufferSize) {
    g_rec.lines_overflow = true;
    return;
  }
  g_rec.lines += line;
}

void disk_hook(bool insert, uint32_t side) {
  const uint32_t frame = cyc_ring_frame();
  add_line(insert ? cyc_format("D %u I %u\n", frame, side) : cyc_format("D %u E\n", frame));
}

// The drive's user-level eject and insert; its own automatic swaps stay
// inside the machine and replay by themselves.
void drive_event_hook(char kind, int32_t side) { disk_hook(kind == 'I', static_cast<uint32_t>(side)); }

void cheat_hook(uint16_t address, uint8_t value) {
  add_line(cyc_format("P %u %04X %02X\n", cyc_ring_frame(), address, value));
}

// Writer start: folder, base name, line buffer, thread, hooks (start steps 5-7).
bool start_writer() {
  std::string folder;
  std::vector<std::string> passed_over;
  if (!choose_folder(&folder, &passed_over)) {
    for (const std::string& skipped : passed_over) cyc_diag_warn("[replay] not in %s\n", skipped.c_str());
    // A named folder is the only one tried: the diagnostics folders may well
    // be writable (the session log is in one), so they are not blamed.
    const char* named = std::getenv("BRASSLYRE_REPLAY_DIR");
    cyc_diag_warn(named && *named ? "[replay] the folder BRASSLYRE_REPLAY_DIR names cannot be used; replay recording "
                                    "is off\n"
                                  : "[replay] no writable diagnostics folder; replay recording is off\n");
    g_rec.started = false;
    return false;
  }
  if (folder[0] != '/') {
    const std::string cwd = cyc_current_folder();
    if (cwd.empty()) {
      g_rec.started = false;
      return false;
    }
    folder = cwd + "/" + folder;
  }
  for (char& c : folder)
    if (c == '\\') c = '/';
  g_rec.folder = folder;
  char stamp[32];
  const time_t now = std::time(nullptr);
  struct tm local;
  const bool have_time = localtime_r(&now, &local) && std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local) > 0;
  g_rec.base = cyc_format("%s/%s-replay-%s-%ld", folder.c_str(), g_rec.session.c_str(), have_time ? stamp : "session",
                      static_cast<long>(getpid()));
  g_rec.lines.reserve(kLineBufferSize);
  char why[200] = "";
  g_last_frame_queued.store(-1);
  g_rec.writer = replay_writer_start(why, sizeof why);
  if (!g_rec.writer) {
    if (why[0]) cyc_diag_warn("[replay] %s; replay recording is off\n", why);
    g_rec.started = false;
    return false;
  }
  cyc_cheat_set_write_hook(cheat_hook);
  cyc_disk_event_hook = drive_event_hook;
  g_rec.oldest = 1;
  g_rec.at_start = current_values();
  const std::string line =
      cyc_format("[replay] recording to %s-NNNNNN.cycreplay (background writer; one hour or %u MiB of checkpoints; "
             "attach every segment and sidecar)",
             g_rec.base.c_str(), static_cast<unsigned>(g_rec.history_limit >> 20));
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  cyc_diag_log("%s", line.c_str());
  // Earlier runs' files share the bound with this one.
  cyc_replay_prune_runs(g_rec.folder.c_str(), g_rec.base.c_str(), g_rec.history_limit);
  return true;
}

}  // namespace

void cyc_replay_report_environment() {
  for (const EnvNumber& e : {kHistoryMib, kSegmentFrames}) {
    char why[220] = "";
    env_number(e, why, sizeof why);
    if (why[0]) cyc_diag_warn("%s\n", why);
  }
}

void cyc_replay_set_config_path(const char* path) {
  g_rec.config_path = path ? path : "";
}

bool cyc_replay_start(const char* name) {
  if (!cyc_switch_on(CYC_SWITCH_REPLAY_RECORD)) {
    cyc_diag_log("[replay] recording off (BRASSLYRE_REPLAY_RECORD=0)");
    return false;
  }
  const std::string config = g_rec.config_path;
  if (g_rec.writer) cyc_replay_stop();
  g_rec = Recorder();
  g_rec.config_path = config;
  // cyc_replay_report_environment said at the start of the window which values are ignored.
  g_rec.history_limit = static_cast<uint64_t>(env_number(kHistoryMib, nullptr, 0)) << 20;
  g_rec.segment_limit = static_cast<uint32_t>(env_number(kSegmentFrames, nullptr, 0));
  // The game's name as its saves keep it, but for the blanks and signs
  // between its words: a name in any script stays readable.
  std::string session = name ? name : "";
  for (char& c : session) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c & 0x80;
    if (!word) c = '-';
  }
  session = cyc_utf8_name_part(session, 63);
  g_rec.session = session.empty() ? "game" : session;
  g_rec.started = true;
  if (!g_in.capture_enabled) {
    g_rec.paused_by_capture = true;
    cyc_diag_log("[replay] recording off (Mods: Replay capture is disabled; enable it in Mods to record)");
    return false;
  }
  return start_writer();
}

void cyc_replay_set_policy(uint32_t word) { g_rec.policy = word; }

void cyc_replay_before_frame(const uint8_t pads[2], const uint8_t raw[4], const uint8_t latched[2]) {
  const int64_t t0 = now_ns();
  g_rec.inputs_recorded = false;
  if (!g_rec.started || g_rec.stopped_by_error) return;
  if (!g_in.capture_enabled) {
    if (!g_rec.paused_by_capture) {
      g_rec.paused_by_capture = true;
      if (g_rec.writer) {
        close_segment();
        std::fprintf(stderr, "[replay] recording stopped (Mods: Replay capture disabled); segment %u closed\n",
                     g_rec.segment);
        cyc_diag_log("[replay] recording stopped (Mods: Replay capture disabled); segment %u closed", g_rec.segment);
        cyc_ring_record_detail(CYC_EV_REPLAY, 4, g_rec.segment, cyc_ring_frame());
      }
    }
    return;
  }
  if (!g_rec.writer && !start_writer()) return;
  if (replay_writer_status(g_rec.writer) != CYC_REPLAY_OK) {
    report_writer_failure();
    return;
  }
  const uint32_t frame = cyc_ring_frame();
  int why = 0;
  if (g_rec.paused_by_capture) {
    g_rec.paused_by_capture = false;
    const bool before = g_rec.segment > 0;
    std::fprintf(stderr, "[replay] recording %s (Mods: Replay capture enabled)\n", before ? "resumed" : "started");
    cyc_diag_log("[replay] recording %s (Mods: Replay capture enabled)", before ? "resumed" : "started");
    g_rec.paused_by_mode = false;
    why = before ? kWhyResumed : kWhyStart;
  } else if (g_rec.paused_by_mode) {
    g_rec.paused_by_mode = false;
    why = kWhyResumed;
  } else if (!g_rec.segment_open) {
    why = kWhyStart;
  } else if (g_rec.frames_in_segment >= g_rec.segment_limit) {
    why = kWhyLength;
  } else {
    const ChangeValues now = current_values();
    const ChangeValues& was = g_rec.at_start;
    if (now.state_loads != was.state_loads) {
      why = kWhyStateLoaded;
    } else if (now.disk_generation != was.disk_generation || now.settings_generation != was.settings_generation ||
               now.policy != was.policy || now.width_mode != was.width_mode ||
               now.presented_width != was.presented_width || now.drawable_w != was.drawable_w ||
               now.drawable_h != was.drawable_h) {
      why = kWhySettings;
    } else if (g_rec.have_expected && (frame != g_rec.expected_frame || driver_link_cycles() != g_rec.expected_cycles)) {
      why = kWhySkipped;
    }
  }
  if (why != 0 && !begin_segment(why, frame)) return;
  if (g_rec.lines_overflow && !begin_segment(kWhySettings, frame)) return;
  // A held segment that has waited its turn goes to the writer.
  if (g_rec.held && spacing_now_ns() - g_rec.last_written_ns >= kSegmentSpacingNs && !write_held_segment()) return;

  bool ok = true;
  if (!g_rec.lines.empty()) {
    ok = push_text(g_rec.lines.data(), static_cast<uint32_t>(g_rec.lines.size()));
    g_rec.lines.clear();
  }
  std::string text;
  if (cyc_zapper.port != 0) {
    CycZapperStatus z;
    cyc_zapper_status(&z);
    if (!g_rec.z_written || z.x != g_rec.last_zx || z.y != g_rec.last_zy || z.trigger != g_rec.last_ztrigger) {
      text += cyc_format("Z %u %d %d %d\n", frame, z.x, z.y, z.trigger);
      g_rec.z_written = true;
      g_rec.last_zx = z.x;
      g_rec.last_zy = z.y;
      g_rec.last_ztrigger = z.trigger;
    }
  }
  text += cyc_format("E %u %08X %08X %08X %08X\n", frame, g_in.expansion[0], g_in.expansion[1], g_in.expansion[2],
                 g_in.expansion[3]);
  text += cyc_format("I %u %02X %02X %02X %02X %02X %02X %02X %02X\n", frame, pads[0], pads[1], raw[0], raw[1], raw[2],
                 raw[3], latched[0], latched[1]);
  ok = ok && push_text(text.data(), static_cast<uint32_t>(text.size()));
  if (!ok) {
    report_writer_failure();
    return;
  }
  g_rec.inputs_recorded = true;
  g_rec.recorded_frame = frame;
  g_rec.begin_ns += static_cast<uint64_t>(now_ns() - t0);
}

void cyc_replay_after_frame() {
  if (!g_rec.inputs_recorded) return;
  const int64_t t0 = now_ns();
  g_rec.inputs_recorded = false;
  ++g_rec.frames;
  if (g_rec.stopped_by_error) return;
  CycDriverCpuStatus cpu;
  driver_link_cpu_status(&cpu);
  const uint64_t cycles = driver_link_cycles();
  const std::string line =
      cyc_format("H %u %016llX %016llX %04X %02X %02X %02X %02X %02X %llu\n", g_rec.recorded_frame,
             static_cast<unsigned long long>(cyc_machine_hash_memory()),
             static_cast<unsigned long long>(cyc_machine_hash_hw()), cpu.pc, cpu.a, cpu.x, cpu.y, cpu.s,
             cpu.p & 0xCF, static_cast<unsigned long long>(cycles));
  if (!push_text(line.data(), static_cast<uint32_t>(line.size()))) {
    report_writer_failure();
    return;
  }
  ++g_rec.frames_in_segment;
  // (A held segment's lines wait in memory, not in the writer's queue.)
  if (!g_rec.held) g_last_frame_queued.store(g_rec.recorded_frame);
  g_rec.expected_frame = g_rec.recorded_frame + 1;
  g_rec.expected_cycles = cycles;
  g_rec.have_expected = true;
  g_rec.hash_ns += static_cast<uint64_t>(now_ns() - t0);
}

void cyc_replay_stop() {
  if (!g_rec.writer) {
    g_rec.started = false;
    return;
  }
  cyc_cheat_set_write_hook(nullptr);
  if (cyc_disk_event_hook == drive_event_hook) cyc_disk_event_hook = nullptr;
  close_segment();
  uint32_t peak = 0;
  const int32_t status = replay_writer_stop(g_rec.writer, &peak);
  g_last_frame_queued.store(-1);
  const std::string dropped =
      g_rec.segments_dropped ? cyc_format("; %llu segments replaced within a second of the last one written, not written",
                                      static_cast<unsigned long long>(g_rec.segments_dropped))
                             : "";
  g_rec.writer = nullptr;
  const double frames = g_rec.frames ? static_cast<double>(g_rec.frames) : 1.0;
  const double begun = g_rec.segments_begun ? static_cast<double>(g_rec.segments_begun) : 1.0;
  const std::string line = cyc_format(
      "[replay] %llu frames in %llu segments; recording cost per frame: %.1f us total (begin %.1f, hashes %.1f; "
      "checkpoints are %.1f of begin); %llu checkpoints, mean %.2f ms, worst %.2f ms; writer queue peak %u KiB%s",
      static_cast<unsigned long long>(g_rec.frames), static_cast<unsigned long long>(g_rec.segments_begun),
      (g_rec.begin_ns + g_rec.hash_ns) / 1000.0 / frames, g_rec.begin_ns / 1000.0 / frames,
      g_rec.hash_ns / 1000.0 / frames, g_rec.checkpoint_ns / 1000.0 / frames,
      static_cast<unsigned long long>(g_rec.segments_begun), g_rec.checkpoint_ns / 1e6 / begun,
      g_rec.worst_checkpoint_ns / 1e6, peak / 1024, dropped.c_str());
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  cyc_diag_log("%s", line.c_str());
  if (status != CYC_REPLAY_OK && !g_rec.stopped_by_error)
    cyc_diag_warn("[replay] %s; the last frames may be missing\n", replay_writer_status_text(status));
  g_rec.lines.clear();
  g_rec.lines.shrink_to_fit();
  g_rec.checkpoint = std::vector<uint8_t>();
  g_rec.started = false;
  // This run's files are all on disk now: the older runs make room for them.
  cyc_replay_prune_runs(g_rec.folder.c_str(), g_rec.base.c_str(), g_rec.history_limit);
}

void cyc_replay_pause(const char* reason) {
  if (!g_rec.started || g_rec.stopped_by_error || g_rec.paused_by_mode) return;
  close_segment();
  g_rec.paused_by_mode = true;
  const char* why = reason && *reason ? reason : "unsupported mode";
  std::fprintf(stderr, "[replay] recording paused: %s (it resumes with a new segment afterwards)\n", why);
  cyc_diag_log("[replay] recording paused: %s (it resumes with a new segment afterwards)", why);
  cyc_ring_record_detail(CYC_EV_REPLAY, 4, g_rec.segment, cyc_ring_frame());
}

int cyc_replay_cut(int ms, uint32_t* frame) {
  const int64_t last = g_last_frame_queued.load();
  const bool finished = replay_writers_cut(ms);
  if (last < 0) return 0;
  *frame = static_cast<uint32_t>(last);
  return finished ? 1 : 2;
}

bool cyc_replay_is_recording() {
  return g_rec.segment_open && !g_rec.stopped_by_error && !g_rec.paused_by_mode && !g_rec.paused_by_capture;
}

const char* cyc_replay_segment_path() { return g_rec.segment_open ? g_rec.segment_path.c_str() : ""; }

void cyc_replay_notify() {}

void cyc_replay_set_clock_for_tests(int64_t (*clock_ns)()) { g_clock_for_tests = clock_ns; }

void cyc_replay_set_video(int32_t width_mode, int32_t presented_width, int32_t drawable_w, int32_t drawable_h) {
  g_in.width_mode = width_mode;
  g_in.presented_width = presented_width;
  g_in.drawable_w = drawable_w;
  g_in.drawable_h = drawable_h;
}

void cyc_replay_set_settings_generation(uint32_t runtime_generation, uint32_t disk_helper_generation) {
  g_in.settings_generation = runtime_generation;
  g_in.disk_generation = disk_helper_generation;
}

void cyc_replay_set_view_mode(bool present, int32_t mode) {
  g_in.view_mode_present = present;
  g_in.view_mode = mode;
}

void cyc_replay_set_options_text(const char* lines) { g_in.options = lines ? lines : ""; }

void cyc_replay_set_expansion_words(const uint32_t words[4]) { std::memcpy(g_in.expansion, words, sizeof g_in.expansion); }

void cyc_replay_set_disk_helpers(bool fds, bool auto_swap, bool fast_load) {
  g_in.fds = fds;
  g_in.auto_swap = auto_swap;
  g_in.fast_load = fast_load;
}

void cyc_replay_disk_event(bool insert, uint32_t side) {
  if (g_rec.writer) disk_hook(insert, side);
}

void cyc_replay_cheat_write(uint16_t address, uint8_t value) { cheat_hook(address, value); }
