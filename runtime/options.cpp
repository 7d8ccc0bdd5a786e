// Command-line parser: the program's only one. One pass over argv, exact option
// names, one value per option (two for --spam); a value-taking option standing
// last does not match and so ends in "unknown argument".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/driver_link.h"
#include "runtime/run_options.h"
#include "runtime/disk_control.h"
#include "runtime/host_ops.h"
#include "core/bus.h"
#include "core/hooks.h"

namespace {

std::vector<CycSaveStateEntry> g_save_states;
bool g_replay_exact = false;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whole non-empty decimal number, optionally signed, nothing after it.
bool whole_int(const char* text, int64_t* out) {
  const char* p = text;
  bool neg = false;
  if (*p == '-' || *p == '+') neg = *p++ == '-';
  if (!is_digit(*p)) return false;
  int64_t v = 0;
  for (; is_digit(*p); ++p) {
    if (v > (INT64_MAX - 9) / 10) return false;
    v = v * 10 + (*p - '0');
  }
  if (*p) return false;
  *out = neg ? -v : v;
  return true;
}

// FIRST:LAST for --ring-frames and --frame-log-frames.
bool parse_range(const char* text, int64_t* first, int64_t* last) {
  const char* p = text;
  if (!is_digit(*p)) return false;
  int64_t a = 0, b = 0;
  for (; is_digit(*p); ++p) {
    if (a > (INT64_MAX - 9) / 10) return false;
    a = a * 10 + (*p - '0');
  }
  if (*p++ != ':') return false;
  if (!is_digit(*p)) return false;
  for (; is_digit(*p); ++p) {
    if (b > (INT64_MAX - 9) / 10) return false;
    b = b * 10 + (*p - '0');
  }
  if (*p || b < a) return false;
  *first = a;
  *last = b;
  return true;
}

int fail(const char* message) {
  std::fputs(message, stderr);
  return 2;
}

// A number read as cyc_option_number reads it, refused when its digits overflow
// or it lies outside lo..hi, so that no later cast can wrap it.
bool number_in(const char* text, int64_t lo, int64_t hi, int64_t* out) {
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  bool neg = false;
  if (*p == '-' || *p == '+') neg = *p++ == '-';
  int64_t v = 0;
  for (; is_digit(*p); ++p) {
    if (v > (INT64_MAX - 9) / 10) return false;
    v = v * 10 + (*p - '0');
  }
  if (neg) v = -v;
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

int out_of_range(const char* option) {
  std::fprintf(stderr, "%s: number out of range\n", option);
  return 2;
}

}  // namespace

int64_t cyc_option_number(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  bool neg = false;
  if (*p == '-' || *p == '+') neg = *p++ == '-';
  int64_t v = 0;
  for (; is_digit(*p); ++p) v = v * 10 + (*p - '0');
  return neg ? -v : v;
}

void cyc_run_options_init(CycRunOptions* o) {
  *o = CycRunOptions{};
  o->spam_page = -1;
  o->spam_seed = 1;
  o->align = CYC_ALIGN_DEFAULT;
  o->spam_dpad = true;
  o->barcode_module_cycles = 1000;
  o->frames = 600;
  o->zapper_port = -1;
  o->region = -1;
  o->extra_scanlines = -1;
  o->trace_frame = -1;
  o->state_dump_frame = -1;
  o->mem_dump_frame = -1;
  o->ring_last = -1;
  o->frame_log_last = -1;
  cyc_fds_options_init(&o->fds_options);
  o->replay_video[0] = -1;
  o->replay_view = -1;
}

void cyc_run_options_reset_lists() {
  g_save_states.clear();
  g_replay_exact = false;
}

int cyc_save_state_count() { return static_cast<int>(g_save_states.size()); }
const CycSaveStateEntry* cyc_save_state_entries() { return g_save_states.data(); }
bool cyc_replay_exact() { return g_replay_exact; }

void cyc_print_usage(FILE* out, const char* program) {
  std::fprintf(out, "usage: %s <rom.nes | disk.fds> [--interp-only] [--align N] [--scale N]\n", program);
  std::fputs(
      "       [--save-file FILE] (raw battery RAM/EEPROM, loaded and atomically saved)\n"
      "       [--datach-save-file FILE] (shared internal EEPROM)\n"
      "       [--barcode DIGITS --barcode-frame N --barcode-module-cycles N]\n"
      "       headless: [--frames N] [--acccoin] [--hash-out FILE]\n"
      "       [--spam PAGE ROW] [--spam-seed N] [--spam-no-dpad] [--input FILE]\n"
      "       [--trace-frame N --trace-out FILE] [--state-frame N --state-out FILE]\n"
      "       [--miss-log FILE] [--capture-log FILE] [--ram-view-list FILE]\n"
      "       [--screenshot FILE [--shot-every N]] [--wav-out FILE]\n"
      "       [--console nes|famicom|default]\n"
      "       [--frame-log FILE [--frame-log-frames A:B]] [--ring-out FILE [--ring-frames A:B]]\n"
      "       FDS: [--fds-bios FILE] [--fds-boot-disk none|SIDE] [--fds-event F:ACTION]\n"
      "            [--fds-profile mesen|mesen2|hardware] [--fds-crc computed|mesen]\n"
      "            [--fds-crc-check] [--fds-write-protect] [--fds-write-at head|mesen]\n"
      "            [--save-file FILE | --no-save] [--fds-import-ips FILE] [--fds-export-ips FILE]\n"
      "            [--fds-hle auto-swap,fast-load|all|off] [--realtime]\n"
      "       [--save-state F:FILE] [--load-state FILE] [--mods-root DIR]\n"
      "       [--region ntsc|pal] (game default, or NES 2.0 header)\n"
      "       [--extra-scanlines N] MMC1/MMC3 CPU budget enhancement, 0..262 (0: stock)\n"
      "       [--zapper-port N] [--zapper-input FILE] FRAME X Y TRIGGER schedule\n"
      "       window: [--pause-unfocused] [--tcp PORT] [--config FILE]\n"
      "       [--present-out FILE [--present-every N] [--present-size WxH]]\n"
      // Options the lines above leave out, so that the text lists them all.
      "       [--headless] [--ram-init pattern|zeros|ones] [--window-input FILE]\n"
      "       [--mem-frame N --mem-out FILE] [--frame-log-at vblank|mesen]\n"
      "       [--replay-exact] [--replay-view N] [--replay-video MODE,W,DW,DH]\n"
      "       window: [--hidden] [--uncapped] [--exit-after N] [--virtual-pad FILE]\n"
      "       [--launcher | --no-launcher | --skip-launcher] (show the launcher first, or not)\n"
      "       [--help | -h] (this text)\n",
      out);
}

namespace {

// What a group of options made of one argument: not one of its options, taken
// (parsing goes on), or an exit code (0 or more) that ends the parse.
constexpr int kNotMine = -2;
constexpr int kTaken = -1;

// The argument under the parser and its value, with the shapes options come in.
// Each shape answers false when the argument is not the named option, and
// moves past the value when it takes one.
struct Arg {
  int argc;
  char** argv;
  int32_t& i;
  CycRunOptions* o;
  const char* a;
  bool has1;
  const char* v;
  bool bad_number = false;
  int64_t n = 0;

  Arg(int argc_, char** argv_, int32_t& i_, CycRunOptions* o_)
      : argc(argc_), argv(argv_), i(i_), o(o_), a(argv_[i_]), has1(i_ + 1 < argc_), v(has1 ? argv_[i_ + 1] : nullptr) {}

  bool is(const char* name) const { return std::strcmp(a, name) == 0; }
  bool text(const char* name, const char** field, bool headless) {
    if (!has1 || !is(name)) return false;
    *field = v;
    if (headless) o->headless = true;
    ++i;
    return true;
  }
  bool number(const char* name, int64_t* field, bool headless) {
    if (!has1 || !is(name)) return false;
    bad_number = !number_in(v, INT64_MIN + 1, INT64_MAX, field);
    if (headless) o->headless = true;
    ++i;
    return true;
  }
  bool flag(const char* name, bool* field, bool value, bool headless) {
    if (!is(name)) return false;
    *field = value;
    if (headless) o->headless = true;
    return true;
  }
  // A value-taking number option of 32 bits, read into n.
  bool number32(const char* name, int64_t lo, int64_t hi) {
    if (!has1 || !is(name)) return false;
    bad_number = !number_in(v, lo, hi, &n);
    ++i;
    return true;
  }
  // A value-taking option of fixed words; false when it is not this option.
  bool word_option(const char* name) const { return has1 && is(name); }
  int taken_value() {
    ++i;
    return kTaken;
  }
  int checked() const { return bad_number ? out_of_range(a) : kTaken; }
};

int parse_extra_scanlines(Arg& x) {
  bool ok = *x.v != 0;
  int64_t lines = 0;
  for (const char* p = x.v; *p && ok; ++p) {
    ok = is_digit(*p);
    if (ok) lines = lines * 10 + (*p - '0');
    if (lines > 262) ok = false;
  }
  if (!ok) return fail("--extra-scanlines: 0..262\n");
  x.o->extra_scanlines = static_cast<int32_t>(lines);
  return x.taken_value();
}

// The machine, the cartridge and its saves.
int parse_machine_option(Arg& x) {
  CycRunOptions* o = x.o;
  const char* v = x.v;
  if (x.is("--interp-only")) {
    o->interp_only = true;
    driver_link_set_native_enabled(false);
    return kTaken;
  }
  if (x.number32("--align", INT32_MIN, INT32_MAX)) {
    if (x.bad_number) return out_of_range(x.a);
    o->align = static_cast<int32_t>(x.n);
    return kTaken;
  }
  if (x.number32("--scale", INT32_MIN, INT32_MAX)) {
    if (x.bad_number) return out_of_range(x.a);
    o->window_scale = static_cast<int32_t>(x.n);
    return kTaken;
  }
  if (x.text("--save-file", &o->save_path, false)) return kTaken;
  if (x.text("--datach-save-file", &o->datach_save_path, false)) return kTaken;
  if (x.flag("--no-save", &o->no_save, true, false)) return kTaken;
  if (x.text("--barcode", &o->barcode_digits, true)) return kTaken;
  if (x.number("--barcode-frame", &o->barcode_frame, false)) return x.checked();
  if (x.number32("--barcode-module-cycles", 0, UINT32_MAX)) {
    if (x.bad_number) return out_of_range(x.a);
    o->barcode_module_cycles = static_cast<uint32_t>(x.n);
    return kTaken;
  }
  if (x.word_option("--ram-init")) {
    if (!std::strcmp(v, "pattern")) o->ram_init = 0;
    else if (!std::strcmp(v, "zeros")) o->ram_init = 1;
    else if (!std::strcmp(v, "ones")) o->ram_init = 2;
    else return fail("--ram-init: zeros, ones or pattern\n");
    cyc_exec_flags.ram_init = o->ram_init;
    return x.taken_value();
  }
  if (x.word_option("--region")) {
    if (!std::strcmp(v, "ntsc")) o->region = 0;
    else if (!std::strcmp(v, "pal")) o->region = 1;
    else return fail("--region: ntsc or pal\n");
    return x.taken_value();
  }
  if (x.word_option("--extra-scanlines")) return parse_extra_scanlines(x);
  if (x.word_option("--console")) {
    if (!std::strcmp(v, "nes")) o->console = 1;
    else if (!std::strcmp(v, "famicom")) o->console = 2;
    else if (!std::strcmp(v, "default")) o->console = 0;
    else return fail("--console: nes, famicom or default\n");
    o->console_given = true;
    return x.taken_value();
  }
  if (x.word_option("--zapper-port")) {
    if (v[0] < '0' || v[0] > '2' || v[1] != 0) return fail("--zapper-port: 0, 1 or 2\n");
    o->zapper_port = v[0] - '0';
    return x.taken_value();
  }
  if (x.text("--zapper-input", &o->zapper_script, true)) return kTaken;
  if (x.text("--mods-root", &o->mods_root, false)) return kTaken;
  return kNotMine;
}

// Headless runs and their input.
int parse_run_option(Arg& x) {
  CycRunOptions* o = x.o;
  bool dummy = false;
  if (x.flag("--headless", &dummy, true, true)) return kTaken;
  if (x.number("--frames", &o->frames, true)) {
    if (x.bad_number) return out_of_range(x.a);
    o->frames_given = true;
    return kTaken;
  }
  if (x.flag("--acccoin", &o->acccoin, true, true)) return kTaken;
  if (x.is("--spam") && x.i + 2 < x.argc) {
    int64_t page = 0, row = 0;
    if (!number_in(x.argv[x.i + 1], INT32_MIN, INT32_MAX, &page) ||
        !number_in(x.argv[x.i + 2], INT32_MIN, INT32_MAX, &row))
      return out_of_range(x.a);
    o->spam_page = static_cast<int32_t>(page);
    o->spam_row = static_cast<int32_t>(row);
    o->headless = true;
    x.i += 2;
    return kTaken;
  }
  if (x.number32("--spam-seed", 0, UINT32_MAX)) {
    if (x.bad_number) return out_of_range(x.a);
    o->spam_seed = static_cast<uint32_t>(x.n);
    return kTaken;
  }
  if (x.flag("--spam-no-dpad", &o->spam_dpad, false, false)) return kTaken;
  if (x.text("--input", &o->input_script, true)) {
    o->input_for_window = false;
    return kTaken;
  }
  if (x.text("--window-input", &o->input_script, false)) {
    o->input_for_window = true;
    return kTaken;
  }
  if (x.flag("--realtime", &o->realtime, true, true)) return kTaken;
  return kNotMine;
}

// The files a run writes.
int parse_output_option(Arg& x) {
  CycRunOptions* o = x.o;
  const char* v = x.v;
  if (x.text("--hash-out", &o->hash_path, true)) return kTaken;
  if (x.number("--trace-frame", &o->trace_frame, true)) return x.checked();
  if (x.text("--trace-out", &o->trace_path, true)) return kTaken;
  if (x.text("--screenshot", &o->screenshot_path, true)) return kTaken;
  if (x.number("--shot-every", &o->shot_every, true)) return x.checked();
  if (x.number("--state-frame", &o->state_dump_frame, true)) return x.checked();
  if (x.text("--state-out", &o->state_dump_path, true)) return kTaken;
  if (x.text("--wav-out", &o->wav_path, true)) return kTaken;
  if (x.number("--mem-frame", &o->mem_dump_frame, true)) return x.checked();
  if (x.text("--mem-out", &o->mem_dump_path, true)) return kTaken;
  if (x.text("--ring-out", &o->ring_path, true)) return kTaken;
  if (x.word_option("--ring-frames") || x.word_option("--frame-log-frames")) {
    const bool ring = x.a[2] == 'r';
    int64_t first = 0, last = 0;
    if (!parse_range(v, &first, &last)) {
      std::fprintf(stderr, "%s: expected FIRST:LAST\n", x.a);
      return 2;
    }
    if (ring) {
      o->ring_first = first;
      o->ring_last = last;
    } else {
      o->frame_log_first = first;
      o->frame_log_last = last;
    }
    return x.taken_value();
  }
  if (x.text("--frame-log", &o->frame_log_path, true)) return kTaken;
  if (x.word_option("--frame-log-at")) {
    if (!std::strcmp(v, "vblank")) o->frame_log_at_mesen = false;
    else if (!std::strcmp(v, "mesen")) o->frame_log_at_mesen = true;
    else return fail("--frame-log-at: vblank or mesen\n");
    return x.taken_value();
  }
  if (x.text("--miss-log", &o->miss_log_path, true)) return kTaken;
  if (x.text("--capture-log", &o->capture_log_path, true)) return kTaken;
  if (x.text("--ram-view-list", &o->view_list_path, true)) return kTaken;
  if (x.text("--present-out", &o->present_path, false)) return kTaken;
  if (x.number("--present-every", &o->present_every, false)) return x.checked();
  if (x.word_option("--present-size")) {
    int w = 0, h = 0;
    if (std::sscanf(v, "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) return fail("--present-size: WxH\n");
    o->present_width = w;
    o->present_height = h;
    return x.taken_value();
  }
  return kNotMine;
}

// FRAME:FILE of --save-state, kept in the run's list.
int parse_save_state(Arg& x) {
  const char* p = x.v;
  int64_t frame = 0;
  bool ok = is_digit(*p);
  for (; ok && is_digit(*p); ++p) {
    if (frame > (INT64_MAX - 9) / 10) ok = false;
    else frame = frame * 10 + (*p - '0');
  }
  ok = ok && *p == ':' && p[1] != 0;
  if (ok) {
    try {
      g_save_states.push_back(CycSaveStateEntry{frame, p + 1});
    } catch (...) {
      ok = false;
    }
  }
  if (!ok) return fail("--save-state: FRAME:FILE\n");
  x.o->headless = true;
  return x.taken_value();
}

// Save states and replay reproduction.
int parse_state_option(Arg& x) {
  CycRunOptions* o = x.o;
  const char* v = x.v;
  if (x.word_option("--save-state")) return parse_save_state(x);
  if (x.text("--load-state", &o->load_state_path, true)) return kTaken;
  if (x.is("--replay-exact")) {
    g_replay_exact = true;
    o->headless = true;
    return kTaken;
  }
  if (x.word_option("--replay-video")) {
    int vals[4] = {0, 0, 0, 0};
    int used = -1;
    if (std::sscanf(v, "%d,%d,%d,%d%n", &vals[0], &vals[1], &vals[2], &vals[3], &used) != 4 || used < 0 ||
        v[used] != 0 || vals[0] < 0)
      return fail("--replay-video: MODE,WIDTH,DRAWABLE_W,DRAWABLE_H\n");
    for (int k = 0; k < 4; ++k) o->replay_video[k] = vals[k];
    return x.taken_value();
  }
  if (x.word_option("--replay-view")) {
    int64_t view = 0;
    if (!whole_int(v, &view) || view < 0 || view > INT32_MAX) return fail("--replay-view: nonnegative view mode\n");
    o->replay_view = static_cast<int32_t>(view);
    return x.taken_value();
  }
  return kNotMine;
}

// FRAME:eject, FRAME:insert[=SIDE] or FRAME:select=SIDE of --fds-event.
int parse_disk_event(Arg& x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s", x.v);
  char* colon = std::strchr(buf, ':');
  bool ok = colon != nullptr;
  int64_t frame = 0;
  if (ok) {
    *colon = 0;
    ok = whole_int(buf, &frame) && frame >= 0 && buf[0] != '-' && buf[0] != '+';
  }
  if (ok) {
    char* word = colon + 1;
    char* eq = std::strchr(word, '=');
    const char* side = nullptr;
    if (eq) {
      *eq = 0;
      side = eq + 1;
    }
    ok = cyc_disk_add_command(frame, word, side);
  }
  if (!ok) return fail("--fds-event: FRAME:eject, FRAME:insert[=SIDE] or FRAME:select=SIDE\n");
  return x.taken_value();
}

// The disk system.
int parse_disk_option(Arg& x) {
  CycRunOptions* o = x.o;
  const char* v = x.v;
  if (x.text("--fds-bios", &o->fds_bios_path, false)) return kTaken;
  if (x.word_option("--fds-boot-disk")) {
    if (!std::strcmp(v, "none")) {
      o->fds_options.boot_side = -1;
    } else {
      const int side = cyc_disk_parse_side(v);
      if (side < 0) return fail("--fds-boot-disk: none or a side\n");
      o->fds_options.boot_side = side;
    }
    return x.taken_value();
  }
  if (x.word_option("--fds-event")) return parse_disk_event(x);
  if (x.word_option("--fds-profile")) {
    if (!std::strcmp(v, "mesen")) o->fds_options.profile = 0;
    else if (!std::strcmp(v, "mesen2")) o->fds_options.profile = 1;
    else if (!std::strcmp(v, "hardware")) o->fds_options.profile = 2;
    else return fail("--fds-profile: mesen, mesen2 or hardware\n");
    return x.taken_value();
  }
  if (x.word_option("--fds-crc")) {
    if (!std::strcmp(v, "computed")) o->fds_options.crc_mode = 0;
    else if (!std::strcmp(v, "mesen")) o->fds_options.crc_mode = 1;
    else return fail("--fds-crc: computed or mesen\n");
    return x.taken_value();
  }
  if (x.is("--fds-crc-check")) {
    o->fds_options.crc_check = 1;
    return kTaken;
  }
  if (x.is("--fds-write-protect")) {
    o->fds_options.write_protect = 1;
    return kTaken;
  }
  if (x.word_option("--fds-write-at")) {
    if (!std::strcmp(v, "head")) o->fds_options.write_at = 0;
    else if (!std::strcmp(v, "mesen")) o->fds_options.write_at = 1;
    else return fail("--fds-write-at: head or mesen\n");
    return x.taken_value();
  }
  if (x.text("--fds-import-ips", &o->fds_import_ips, false)) return kTaken;
  if (x.text("--fds-export-ips", &o->fds_export_ips, false)) return kTaken;
  if (x.text("--fds-hle", &o->fds_hle_words, false)) return kTaken;
  return kNotMine;
}

// --help and -h: the whole usage on standard output, and a successful exit.
int parse_help(Arg& x) {
  if (!x.is("--help") && !x.is("-h")) return kNotMine;
  cyc_print_usage(stdout, x.argv[0]);
  cyc_host().game_print_usage(stdout);
  return 0;
}

// Window options, passed on as they stand.
int parse_window_option(Arg& x) {
  // A port is a whole number 1..65535 (negative: no server); 0 or a number
  // with text after it would quietly pick another port.
  int64_t port = 0;
  if (x.word_option("--tcp") && (!whole_int(x.v, &port) || port == 0 || port > 65535 || port < INT32_MIN))
    return out_of_range(x.a);
  if (x.word_option("--virtual-pad") || x.word_option("--exit-after") || x.word_option("--config") ||
      x.word_option("--tcp")) {
    cyc_host().win_parse_option(x.a, x.v);
    return x.taken_value();
  }
  if (x.is("--hidden") || x.is("--uncapped") || x.is("--pause-unfocused")) {
    cyc_host().win_parse_option(x.a, "");
    return kTaken;
  }
  return kNotMine;
}

// Anything else: the game module's table, or the game file.
int parse_game_argument(Arg& x) {
  if (x.a[0] == '-' || x.o->rom_path) {
    bool missing = false;
    if (!cyc_host().game_match_option(x.argc, x.argv, &x.i, &missing)) {
      std::fprintf(stderr, "unknown argument: %s\n", x.a);
      return 2;
    }
    if (missing) {
      std::fprintf(stderr, "%s needs a value\n", x.a);
      return 2;
    }
    return kTaken;
  }
  x.o->rom_path = x.a;
  return kTaken;
}

}  // namespace

int cyc_run_options_parse(int argc, char** argv, CycRunOptions* o) {
  using Group = int (*)(Arg&);
  static constexpr Group kGroups[] = {parse_help,         parse_machine_option, parse_run_option,
                                      parse_output_option, parse_state_option,   parse_disk_option,
                                      parse_window_option, parse_game_argument};
  for (int32_t i = 1; i < argc; ++i) {
    Arg x(argc, argv, i, o);
    for (Group group : kGroups) {
      const int result = group(x);
      if (result == kTaken) break;
      if (result != kNotMine) return result;
    }
  }
  return -1;
}
