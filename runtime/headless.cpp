// The headless run: output set-up, the frame loop in its fixed per-pass order,
// and hand-over to the end of the run. Every per-frame output is labelled with
// the index of the frame that just ran (f - 1 after the frame).
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "runtime/files/file_access.h"
#include "runtime/files/number_text.h"
#include "runtime/files/text_lines.h"
#include "runtime/files/run_files.h"
#include "runtime/media_output.h"
#include "runtime/media_script.h"
#include "native/program.h"
#include "runtime/acccoin.h"
#include "runtime/driver.h"
#include "runtime/disk_control.h"
#include "runtime/disk_save.h"
#include "runtime/driver_link.h"
#include "core/machine.h"
#include "core/audio_out.h"
#include "core/exec.h"
#include "core/event_ring.h"
#include "core/zapper.h"
#include "core/trace.h"
#include "core/ram_views.h"
#include "runtime/state/state.h"
#include "runtime/state/cheats.h"
#include "runtime/headless_run.h"
#include "runtime/png_writer.h"
#include "runtime/host_ops.h"
#include "runtime/run_stop.h"
#include "runtime/diag_log.h"

namespace {

// The presentation pictures' time base, as the window would show them.
constexpr double kFramesPerSecond = 60.0988;

double now_seconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void sleep_seconds(double s) {
  timespec ts;
  ts.tv_sec = static_cast<time_t>(s);
  ts.tv_nsec = static_cast<long>((s - static_cast<double>(ts.tv_sec)) * 1e9);
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// Opens an output through the file module (a FIFO without a reader is refused,
// never waited for); a failure is reported and remembered so that the run's
// exit code cannot claim success.
FILE* open_output(CycHeadlessRun& h, const char* path) {
  char reason[160] = "";
  FILE* f = cyc_file_fopen_output(path, reason, sizeof reason);
  if (!f) cyc_headless_output_failed(h, path, reason);
  return f;
}

}  // namespace

void cyc_headless_output_failed(CycHeadlessRun& h, const char* path, const char* reason) {
  const std::string name = cyc_run_files_output_name(path);
  if (reason && *reason) std::fprintf(stderr, "cannot write %s: %s\n", name.c_str(), reason);
  else std::fprintf(stderr, "cannot write %s\n", name.c_str());
  h.output_failed = true;
}

void cyc_headless_output_result(CycHeadlessRun& h, const char* path, bool written, const char* reason,
                                const char* format, ...) {
  if (!written) {
    cyc_headless_output_failed(h, path, reason);
    return;
  }
  va_list ap;
  va_start(ap, format);
  std::vprintf(format, ap);
  va_end(ap);
}

bool cyc_zapper_schedule_load(const char* path, std::vector<CycZapperEntry>* out, bool* unreadable, std::string* why) {
  *unreadable = false;
  char open_reason[160] = "";
  FILE* f = cyc_file_fopen_read(path, cyc_file_cap(CYC_FILE_SCRIPT), nullptr, open_reason, sizeof open_reason);
  if (!f) {
    *unreadable = true;
    *why = open_reason[0] ? open_reason : "unknown reason";
    return false;
  }
  constexpr size_t kLineMax = 255;
  std::string line;
  long number = 0;
  int64_t previous = 0;
  char reason[200] = "";
  for (CycLineVerdict verdict; (verdict = cyc_text_line_read(f, kLineMax, &line)) != CYC_LINE_END;) {
    ++number;
    if (verdict != CYC_LINE_OK) {
      std::snprintf(reason, sizeof reason, "%s", cyc_text_line_problem(verdict, kLineMax).c_str());
      break;
    }
    line.resize(std::min(line.size(), line.find('#')));
    // Exactly four whole decimal numbers: FRAME X Y TRIGGER.
    const char* words[5] = {};
    int count = 0;
    for (char* w = std::strtok(line.data(), " \t"); w; w = std::strtok(nullptr, " \t"))
      words[count < 5 ? count++ : 4] = w;
    if (count == 0) continue;
    int64_t frame = 0, x = 0, y = 0, trigger = 0;
    if (count > 4)
      std::snprintf(reason, sizeof reason, "more than four items, not the four FRAME X Y TRIGGER");
    else if (count < 4)
      std::snprintf(reason, sizeof reason, "%d item%s, not the four FRAME X Y TRIGGER", count, count == 1 ? "" : "s");
    else if (cyc_number_read("FRAME", words[0], 0, INT64_MAX, &frame, reason, sizeof reason) &&
             cyc_number_read("X", words[1], INT32_MIN, INT32_MAX, &x, reason, sizeof reason) &&
             cyc_number_read("Y", words[2], INT32_MIN, INT32_MAX, &y, reason, sizeof reason) &&
             cyc_number_read("TRIGGER", words[3], 0, 1, &trigger, reason, sizeof reason) && frame < previous)
      std::snprintf(reason, sizeof reason, "frame %lld comes after frame %lld", static_cast<long long>(frame),
                    static_cast<long long>(previous));
    if (reason[0]) break;
    previous = frame;
    out->push_back(CycZapperEntry{frame, static_cast<int32_t>(x), static_cast<int32_t>(y),
                                  static_cast<int32_t>(trigger)});
  }
  std::fclose(f);
  if (reason[0] && why) *why = std::to_string(number) + ": " + reason;
  return !reason[0];
}

namespace {

// Hash lines and the one traced frame both need the trace switch.
void enable_traces(CycHeadlessRun& h) {
  const CycRunOptions& o = *h.o;
  if (o.hash_path || (o.trace_path && o.trace_frame >= 0)) driver_link_trace_enable();
}

// The trace file is made only when its frame comes (before_frame): a run
// that never reaches it leaves the file as it was, as every dump does.
bool open_trace_outputs(CycHeadlessRun& h) {
  const CycRunOptions& o = *h.o;
  return !o.hash_path || (h.hash = open_output(h, o.hash_path));
}

// The capture log and the miss log's counting tables.
bool set_up_coverage(CycHeadlessRun& h) {
  const CycRunOptions& o = *h.o;
  driver_link_reset_run_leftovers();
  if (o.capture_log_path) cyc_exec_enable_capture();
  if (!o.miss_log_path) return true;
  // One counter per ROM key: bounded so that a huge declared PRG ROM cannot
  // make the table grow with it (4 MiB of PRG ROM is beyond every board here).
  const uint32_t keys = static_cast<uint32_t>(cyc_exec_rom_key_space());
  if (keys > (1u << 25)) {
    std::fprintf(stderr, "--miss-log: the PRG ROM is too large for the miss table\n");
    return false;
  }
  h.miss_rom.assign(keys, 0);
  h.miss_ram.assign(65536, 0);
  h.miss_opcodes.assign(65536u * 32u, 0);
  driver_link_set_miss_tables(h.miss_rom.empty() ? nullptr : h.miss_rom.data(), h.miss_ram.data(),
                              h.miss_opcodes.data());
  return true;
}

bool open_frame_log(CycHeadlessRun& h) {
  const CycRunOptions& o = *h.o;
  if (!o.frame_log_path) return true;
  if (!(h.frame_log = open_output(h, o.frame_log_path))) return false;
  cyc_media_write_frame_log_file_header(h.frame_log);
  if (o.frame_log_at_mesen) {
    cyc_media_frame_log_setup(h.frame_log, o.frame_log_first, o.frame_log_last);
    driver_link_set_mid_frame_callback(cyc_media_frame_log_callback, 240);
  }
  return true;
}

// A WAV the machine cannot feed is an output failure, not a reason to stop.
void enable_audio(CycHeadlessRun& h) {
  const CycRunOptions& o = *h.o;
  h.rate = cyc_host().game_audio_rate(48000);
  h.audio_on = o.wav_path && cyc_audio_enable(h.rate);
  if (o.wav_path && !h.audio_on) {
    std::fprintf(stderr, "%s has no audio output\n", cyc_machine_backend_name());
    h.output_failed = true;
  }
}

bool open_audio(CycHeadlessRun& h) {
  const CycRunOptions& o = *h.o;
  if (!h.audio_on) return true;
  if (!(h.wav = open_output(h, o.wav_path))) return false;
  // A stream (a pipe into a player or an encoder) cannot be rewound to fix
  // the sizes at the end: its header says "as long as the stream".
  h.wav_stream = cyc_run_files_is_stream(h.wav);
  cyc_media_write_wav_header(h.wav, h.rate, h.wav_stream ? INT64_MAX : 0);
  const int console = o.console_given ? o.console : cyc_program_descriptor.default_console;
  std::printf("audio: %d Hz, %s output stage%s\n", h.rate, cyc_machine_console_name(cyc_audio_output_stage()),
              console == 0 ? " (the board's default)" : "");
  return true;
}

// The AccuracyCoin and menu-spam drivers that play test ROMs. The spam
// driver only drives AccuracyCoin's menu: on any other game its presses
// would be random input, and a page past the menu's is never reached.
bool start_test_drivers(CycHeadlessRun& h) {
  const CycRunOptions& o = *h.o;
  const CycDriverRun& run = *h.run;
  const uint8_t* prg = run.prg_size ? run.image + run.prg_offset : nullptr;
  acccoin_driver_init(&h.acccoin);
  if (o.spam_page < 0) return true;
  const int pages = acccoin_table_pages(prg, run.prg_size);
  if (pages < 0) {
    cyc_diag_warn("--spam: not used, %s is not an AccuracyCoin image (its program holds no table of test names)\n",
                  o.rom_path);
    return true;
  }
  if (o.spam_page >= pages) {
    std::fprintf(stderr, "--spam PAGE: %d is past this AccuracyCoin's pages (0..%d)\n", o.spam_page, pages - 1);
    return false;
  }
  h.spam_on = true;
  spam_driver_init(&h.spam, prg, run.prg_size, o.spam_page, o.spam_row, o.spam_seed, o.spam_dpad);
  return true;
}

// Whether --frames ends the run: AccuracyCoin without it runs to its verdict.
bool frames_end_run(const CycRunOptions& o) { return !(o.acccoin && !o.frames_given); }

// A loaded state moves the first frame, and the disk commands and cheats with it.
bool load_start_state(CycHeadlessRun& h) {
  const CycRunOptions& o = *h.o;
  if (!o.load_state_path) return true;
  char message[256] = "";
  if (!driver_link_state_load(o.load_state_path, message, sizeof message)) {
    std::fprintf(stderr, "--load-state %s: %s\n", o.load_state_path, message);
    return false;
  }
  cyc_host().game_state_loaded();
  const int64_t loaded = driver_link_loaded_state_frame();
  h.f = loaded >= 0 ? loaded : cyc_ring_frame();
  // No frame has run yet: a run stopped from here keeps its saves as they were.
  h.first_frame = h.f;
  // --frames counts from power-on: a state at or past it leaves nothing to run.
  if (frames_end_run(o) && h.f >= o.frames) {
    std::fprintf(stderr,
                 "--load-state %s: the state continues at frame %lld, and --frames %lld%s ends the run before it; no "
                 "frame would run (give --frames above %lld)\n",
                 o.load_state_path, static_cast<long long>(h.f), static_cast<long long>(o.frames),
                 o.frames_given ? "" : " (the default)", static_cast<long long>(h.f));
    return false;
  }
  cyc_disk_skip_commands_before(h.f);
  // A replay brings its own disk events: a swap the state left pending is dropped.
  if (cyc_replay_exact() && h.run->disk) cyc_disk_controller_cancel(cyc_disk_controller());
  cyc_cheat_fast_forward(h.f);
  // The state carries the disk as a cartridge's battery memory: said, as it
  // replaces the disk's later writes at the next save.
  const char* disk_words = h.run->disk ? cyc_disk_save_load_words() : nullptr;
  std::printf("state: loaded %s, continuing at frame %ld%s%s\n", o.load_state_path, static_cast<long>(h.f),
              disk_words ? "; " : "", disk_words ? disk_words : "");
  return true;
}

// Read before the state loads, so that a bad file stops the run before the
// machine changes; entries before the state's frame are skipped once it is known.
bool read_zapper_schedule(CycHeadlessRun& h) {
  const CycRunOptions& o = *h.o;
  if (!o.zapper_script) return true;
  bool unreadable = false;
  std::string why;
  if (!cyc_zapper_schedule_load(o.zapper_script, &h.zapper, &unreadable, &why)) {
    if (unreadable) std::fprintf(stderr, "cannot read Zapper input %s: %s\n", o.zapper_script, why.c_str());
    else std::fprintf(stderr, "%s:%s; Zapper input is ordered lines of FRAME X Y TRIGGER(0|1)\n", o.zapper_script,
                      why.c_str());
    return false;
  }
  return true;
}

// Everything before the first frame; false when the run must stop (exit 2).
// The inputs are read and checked first: no output file is created (or
// emptied) by a run that is refused, and an output that cannot be opened
// (a FIFO nobody reads, a missing folder) stops the run before it starts.
bool prepare_run(CycHeadlessRun& h) {
  const CycRunOptions& o = *h.o;
  enable_traces(h);
  if (!set_up_coverage(h)) return false;
  enable_audio(h);
  if (!start_test_drivers(h) || !read_zapper_schedule(h) || !load_start_state(h)) return false;
  // The port is the loaded state's: a state may bring a Zapper or take one away.
  if (o.zapper_script && driver_link_zapper_port() == 0) {
    std::fprintf(stderr, "--zapper-input needs a Zapper port\n");
    return false;
  }
  while (h.zapper_next < h.zapper.size() && h.zapper[h.zapper_next].frame < h.f) ++h.zapper_next;
  // A loaded state may have changed the extra scanlines.
  if (o.extra_scanlines >= 0 && !cyc_machine_set_extra_scanlines(static_cast<uint32_t>(o.extra_scanlines))) {
    std::fprintf(stderr, "--extra-scanlines requires an MMC1 or MMC3 cartridge\n");
    return false;
  }
  return open_trace_outputs(h) && open_frame_log(h) && open_audio(h);
}

// The input script's steps due by this frame, then the pads as the game module sees them.
void apply_script_input(CycHeadlessRun& h) {
  const CycScriptStep* steps = cyc_script_steps();
  int* position = cyc_script_position();
  const int step_count = cyc_script_step_count();
  while (*position < step_count && steps[*position].frame <= h.f) {
    const CycScriptStep& s = steps[(*position)++];
    switch (s.kind) {
      case CYC_STEP_PAD: h.pads[s.port] = s.bits; break;
      case CYC_STEP_LATCH: h.override_on[s.port] = true; h.override_pad[s.port] = s.bits; break;
      case CYC_STEP_RELEASE: h.override_on[s.port] = false; break;
      case CYC_STEP_EXPANSION: h.words[s.port] = s.expansion; h.word_set[s.port] = true; break;
      default: break;
    }
  }
  uint8_t raw[4];
  for (int p = 0; p < 4; ++p) raw[p] = h.override_on[p] ? h.override_pad[p] : h.pads[p];
  cyc_host().game_set_raw_pads(raw, 4);
  cyc_host().game_set_expansion_words(h.words, 4);
  uint8_t pad0 = raw[0], pad1 = raw[1];
  cyc_host().game_input_latched(&pad0, &pad1);
  cyc_pad_set(0, pad0);
  cyc_pad_set(1, pad1);
}

// Barcode rescan, pads, trace switch, Zapper, disk commands and cheats due before frame h.f.
void before_frame(CycHeadlessRun& h) {
  const CycRunOptions& o = *h.o;
  if (o.barcode_digits && h.f == o.barcode_frame)
    cyc_datach_set_barcode(o.barcode_digits, o.barcode_module_cycles);
  if (h.spam_on) {
    cyc_pad_set(0, spam_driver_step(&h.spam, cyc_machine_view_cpu_ram(), stdout));
  } else if (o.acccoin) {
    cyc_pad_set(0, acccoin_driver_step(&h.acccoin, cyc_machine_view_cpu_ram()));
  } else {
    apply_script_input(h);
  }
  // Exactly one frame is traced.
  if (o.trace_path && h.f == o.trace_frame && !h.trace) h.trace = open_output(h, o.trace_path);
  driver_link_trace_set_file(h.trace && h.f == o.trace_frame ? h.trace : nullptr);
  while (h.zapper_next < h.zapper.size() && h.zapper[h.zapper_next].frame <= h.f) {
    const CycZapperEntry& z = h.zapper[h.zapper_next++];
    cyc_zapper_set(z.x, z.y, z.trigger ? 1 : 0);
  }
  // Disk commands, then the disk-action step (a pending swap's insert); a
  // replay reproduces the recorded inserts itself.
  if (cyc_disk_command_count() > 0) cyc_disk_run_commands(h.f);
  if (!cyc_replay_exact())
    cyc_disk_action_frame(cyc_disk_frame_ms(h.f), h.f);
  cyc_media_frame_log_set_frame(h.f);
  if (cyc_cheat_active()) cyc_cheat_run_frame(h.f);
}

// A realtime run waits for the frame's deadline: sleeps, then spins the last millisecond.
void pace_frame(double* deadline) {
  *deadline += cyc_machine_frame_seconds();
  for (;;) {
    const double remaining = *deadline - now_seconds();
    if (remaining <= 0) break;
    if (remaining > 0.002) sleep_seconds(remaining - 0.001);
  }
}

void write_hash_line(CycHeadlessRun& h, int64_t done) {
  CycDriverCpuStatus st;
  driver_link_cpu_status(&st);
  std::fprintf(h.hash,
               "%ld trace=%016llX mem=%016llX PC=%04X A=%02X X=%02X Y=%02X S=%02X P=%02X int=%u%u cycles=%llu "
               "hw=%016llX\n",
               static_cast<long>(done), static_cast<unsigned long long>(cyc_trace_hash()),
               static_cast<unsigned long long>(cyc_machine_hash_memory()), st.pc, st.a, st.x, st.y, st.s, st.p,
               st.nmi_pending ? 1u : 0u, st.irq_pending ? 1u : 0u,
               static_cast<unsigned long long>(driver_link_cycles()),
               static_cast<unsigned long long>(cyc_machine_hash_hw()));
}

// Drains the machine's samples into the WAV as 16-bit little-endian.
void write_audio(CycHeadlessRun& h, std::vector<int16_t>& samples) {
  for (;;) {
    const int n = static_cast<int>(cyc_audio_read(samples.data(), 4096));
    if (n <= 0) break;
    cyc_host().game_audio_block(samples.data(), n);
    for (int i = 0; i < n; ++i) {
      const uint16_t v = static_cast<uint16_t>(samples[i]);
      const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
      std::fwrite(b, 1, 2, h.wav);
    }
    h.samples += n;
  }
}

// A one-shot dump (state or memory) written after the frame it names.
void write_dump(CycHeadlessRun& h, const char* path, void (*dump)(FILE*)) {
  if (FILE* f = open_output(h, path)) {
    dump(f);
    cyc_headless_close_output(h, &f, path);
  }
}

// The per-frame outputs after frame `done`, in their fixed order.
void write_frame_outputs(CycHeadlessRun& h, int64_t done, std::vector<int16_t>& samples) {
  const CycRunOptions& o = *h.o;
  if (h.frame_log && !o.frame_log_at_mesen && done >= o.frame_log_first &&
      (o.frame_log_last < 0 || done <= o.frame_log_last))
    cyc_media_write_frame_log(h.frame_log, done);
  if (h.hash) write_hash_line(h, done);
  if (h.wav) write_audio(h, samples);
  if (o.state_dump_path && done == o.state_dump_frame) write_dump(h, o.state_dump_path, cyc_machine_dump_state);
  if (o.present_path && o.present_every > 0 && done % o.present_every == 0) {
    const double ms = static_cast<double>(h.f) * 1000.0 / kFramesPerSecond;
    if (!cyc_media_write_presentation_png(o.present_path, done, static_cast<int64_t>(ms), ms, true))
      h.output_failed = true;
  }
  if (o.screenshot_path && o.shot_every > 0 && done % o.shot_every == 0) {
    // Each numbered name is checked against the run's inputs as it is written.
    char reason[160] = "";
    const std::string name = cyc_media_numbered_name(o.screenshot_path, done);
    if (!cyc_png_write(name.c_str(), cyc_machine_render_argb(), 256, 240, reason, sizeof reason))
      cyc_headless_output_failed(h, name.c_str(), reason);
  }
  if (o.mem_dump_path && done == o.mem_dump_frame) write_dump(h, o.mem_dump_path, cyc_machine_dump_memory);
}

// The save states due after frame `done`; a failed one stops the run.
bool write_save_states(int64_t done) {
  const int save_states = cyc_save_state_count();
  const CycSaveStateEntry* entries = cyc_save_state_entries();
  for (int k = 0; k < save_states; ++k) {
    if (entries[k].frame != done) continue;
    char message[256] = "";
    if (!cyc_state_save_file(entries[k].path, message, sizeof message)) {
      std::fprintf(stderr, "--save-state %s: %s\n", entries[k].path, message);
      return false;
    }
    std::printf("state: saved %s after frame %ld\n", entries[k].path, static_cast<long>(done));
  }
  return true;
}

}  // namespace

double cyc_monotonic_seconds() { return now_seconds(); }

int cyc_headless_run(const CycRunOptions& o, CycDriverRun& run) {
  CycHeadlessRun h{};
  h.o = &o;
  h.run = &run;
  if (!prepare_run(h)) return cyc_headless_abort(h, 2);

  // Pacing starts now.
  h.start = now_seconds();
  h.first_frame = h.f;
  h.first_cycles = driver_link_cycles();
  double deadline = h.start;
  const bool limit = frames_end_run(o);
  std::vector<int16_t> samples(4096);

  for (;;) {
    if (cyc_run_stop_requested()) {
      if (cyc_run_stop_signal())
        std::fprintf(stderr, "%s: run stopped after %lld frames\n", cyc_run_stop_signal_name(),
                     static_cast<long long>(h.f));
      break;
    }
    if (o.acccoin && h.acccoin.done) break;
    if (limit && h.f >= o.frames) break;
    before_frame(h);
    const double frame_start = run.disk ? now_seconds() : 0;
    cyc_host().game_pre_frame();
    ++h.f;
    cyc_exec_run_frame();
    cyc_host().game_post_frame();
    driver_link_set_host_frame(h.f);
    if (run.disk) cyc_disk_save_policy_frame(h.f);
    const int64_t done = h.f - 1;
    // Disk load spans: counted, and with fast load not paced.
    const bool load = run.disk && cyc_fds_hle_load_active();
    const bool fast = load && cyc_fds_hle_fast_load_active();
    if (load && (!o.realtime || fast)) h.load_time += now_seconds() - frame_start;
    if (load) ++h.load_frames;
    if (o.realtime) {
      if (fast) deadline = now_seconds();
      else pace_frame(&deadline);
      if (load && !fast) {
        h.load_time += now_seconds() - frame_start;
        ++h.paced_load_frames;
      }
    }
    write_frame_outputs(h, done, samples);
    if (!write_save_states(done)) return cyc_headless_abort(h, 2);
    std::string why;
    if (cyc_run_outputs_poll(&why)) {
      std::fprintf(stderr, "%s\n", why.c_str());
      h.output_failed = true;
      cyc_run_request_stop(2);
    }
  }
  return cyc_headless_finish(h);
}
