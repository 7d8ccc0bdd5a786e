// Command-line parser: the program's only one. One pass over argv, exact option
// names, one value per option (two for --spam); a value-taking option standing
// last does not match, and is refused as one that needs its value.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/acccoin.h"
#include "runtime/driver_link.h"
#include "runtime/files/number_text.h"
#include "runtime/files/run_files.h"
#include "runtime/run_options.h"
#include "runtime/disk_control.h"
#include "native/program.h"
#include "runtime/host_ops.h"
#include "core/bus.h"
#include "core/machine.h"
#include "core/hooks.h"

namespace {

std::vector<CycSaveStateEntry> g_save_states;
bool g_replay_exact = false;

// A number option's value through the one reader; the refusal names the option.
bool read_number(const char* option, const char* text, int64_t lo, int64_t hi, int64_t* out) {
  char why[200];
  if (cyc_number_read(option, text, lo, hi, out, why, sizeof why)) return true;
  std::fprintf(stderr, "%s\n", why);
  return false;
}

// A value of several numbers through the same reader; the refusal names the
// option and the part.
bool read_numbers(const char* option, const char* shape, char sep, const char* text, int64_t lo, int64_t hi,
                  int64_t* out) {
  char why[200];
  if (cyc_number_read_list(option, shape, sep, text, lo, hi, out, why, sizeof why)) return true;
  std::fprintf(stderr, "%s\n", why);
  return false;
}

int fail(const char* message) {
  std::fputs(message, stderr);
  return 2;
}

// Every option this parser takes, the window's and the launcher's included
// (the usage text lists them all), with the count of values it takes. A file
// option's value that is one of them was meant as that option: "--hash-out
// --realtime" would otherwise make a file called --realtime. Any other value,
// "-out.txt" too, is a name.
using OptionName = CycOptionName;
constexpr OptionName kOptionNames[] = {
    {"--interp-only", 0}, {"--align", 1}, {"--scale", 1}, {"--save-file", 1}, {"--datach-save-file", 1},
    {"--no-save", 0}, {"--barcode", 1, true}, {"--barcode-frame", 1}, {"--barcode-module-cycles", 1},
    {"--ram-init", 1}, {"--region", 1}, {"--extra-scanlines", 1}, {"--console", 1}, {"--zapper-port", 1},
    {"--zapper-input", 1, true}, {"--mods-root", 1}, {"--headless", 0, true}, {"--frames", 1, true},
    {"--acccoin", 0, true}, {"--spam", 2, true}, {"--spam-seed", 1}, {"--spam-no-dpad", 0}, {"--input", 1, true},
    {"--window-input", 1}, {"--realtime", 0, true}, {"--hash-out", 1, true}, {"--trace-frame", 1, true},
    {"--trace-out", 1, true}, {"--screenshot", 1, true}, {"--shot-every", 1, true}, {"--state-frame", 1, true},
    {"--state-out", 1, true}, {"--wav-out", 1, true}, {"--mem-frame", 1, true}, {"--mem-out", 1, true},
    {"--ring-out", 1, true}, {"--ring-frames", 1}, {"--frame-log", 1, true}, {"--frame-log-at", 1},
    {"--frame-log-frames", 1}, {"--miss-log", 1, true}, {"--capture-log", 1, true}, {"--ram-view-list", 1, true},
    {"--present-out", 1}, {"--present-every", 1}, {"--present-size", 1}, {"--save-state", 1, true},
    {"--load-state", 1, true}, {"--replay-exact", 0, true}, {"--replay-video", 1}, {"--replay-view", 1},
    {"--fds-bios", 1}, {"--fds-boot-disk", 1}, {"--fds-event", 1}, {"--fds-profile", 1}, {"--fds-crc", 1},
    {"--fds-crc-check", 0}, {"--fds-write-protect", 0}, {"--fds-write-at", 1}, {"--fds-import-ips", 1},
    {"--fds-export-ips", 1}, {"--fds-hle", 1}, {"--help", 0}, {"-h", 0}, {"--tcp", 1}, {"--exit-after", 1},
    {"--config", 1}, {"--virtual-pad", 1}, {"--hidden", 0}, {"--uncapped", 0}, {"--pause-unfocused", 0},
    {"--launcher", 0}, {"--no-launcher", 0}, {"--skip-launcher", 0},
};

const OptionName* driver_option(const char* text) {
  for (const OptionName& option : kOptionNames)
    if (!std::strcmp(option.name, text)) return &option;
  return nullptr;
}

bool is_option(const char* text) {
  if (!text || text[0] != '-') return false;
  return driver_option(text) || cyc_host().game_has_option(text);
}

// The options this parse took, in order (they point into argv): an option
// whose value cannot be told from its default is known given by its name here.
std::vector<const char*> g_given;

bool given(const char* option) {
  return std::any_of(g_given.begin(), g_given.end(), [option](const char* a) { return !std::strcmp(a, option); });
}

}  // namespace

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
  o->exit_after = -1;
}

void cyc_run_options_reset_lists() {
  g_save_states.clear();
  g_replay_exact = false;
  g_given.clear();
  // The files the options named, and the outputs: a new parse names its own.
  cyc_run_files_clear();
}

int cyc_save_state_count() { return static_cast<int>(g_save_states.size()); }
const CycSaveStateEntry* cyc_save_state_entries() { return g_save_states.data(); }
bool cyc_replay_exact() { return g_replay_exact; }

void cyc_print_usage(FILE* out, const char* program) {
  // The game program runs one cartridge: its usage says which, and where
  // the others run.
  const CycProgramDescriptor& game = cyc_program_descriptor;
  if (game.program_name) {
    std::fprintf(out, "usage: %s <game.nes> [--interp-only] [--align N] [--scale N]\n", program);
    std::fprintf(out, "       <game.nes>: your copy of %s%s%s%s; other cartridges and disk images run with cyc_interp\n",
                 game.display_title ? game.display_title : game.program_name, game.rom_name ? " (" : "",
                 game.rom_name ? game.rom_name : "", game.rom_name ? ")" : "");
  } else {
    std::fprintf(out, "usage: %s <rom.nes | disk.fds> [--interp-only] [--align N] [--scale N]\n", program);
  }
  std::fputs(
      "       [--save-file FILE] (raw battery RAM/EEPROM, loaded and atomically saved)\n"
      "       [--datach-save-file FILE] (shared internal EEPROM)\n"
      "       [--barcode DIGITS [--barcode-frame N] [--barcode-module-cycles N]]\n"
      "       headless: [--frames N] [--hash-out FILE]\n",
      out);
  std::fprintf(out, "       [--acccoin] (gives up after %d frames without its menu, %d in all: TIMEOUT)\n",
               kAccCoinMenuFrames, kAccCoinGiveUpFrames);
  std::fputs(
      "       [--spam PAGE ROW [--spam-seed N] [--spam-no-dpad]] [--input FILE]\n"
      "       [--trace-frame N --trace-out FILE] [--state-frame N --state-out FILE]\n"
      "       [--miss-log FILE] [--capture-log FILE] [--ram-view-list FILE]\n"
      "       [--screenshot FILE [--shot-every N]] [--wav-out FILE]\n"
      "       [--console nes|famicom|default]\n"
      "       [--frame-log FILE [--frame-log-frames A:B] [--frame-log-at vblank|mesen]]\n"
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
      "       [--mem-frame N --mem-out FILE] [--ring-out FILE [--ring-frames A:B]]\n"
      "       [--replay-exact [--replay-view N] [--replay-video MODE,W,DW,DH]]\n"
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
  int64_t n = 0;

  Arg(int argc_, char** argv_, int32_t& i_, CycRunOptions* o_)
      : argc(argc_), argv(argv_), i(i_), o(o_), a(argv_[i_]), has1(i_ + 1 < argc_), v(has1 ? argv_[i_ + 1] : nullptr) {}

  bool is(const char* name) const { return std::strcmp(a, name) == 0; }
  bool text(const char* name, const char** field) {
    if (!has1 || !is(name)) return false;
    *field = v;
    ++i;
    return true;
  }
  bool flag(const char* name, bool* field, bool value) {
    if (!is(name)) return false;
    *field = value;
    return true;
  }
  // A value-taking option of fixed words; false when it is not this option.
  bool word_option(const char* name) const { return has1 && is(name); }
  int taken_value() {
    ++i;
    return kTaken;
  }
  // A file option: a path that is not empty, its file named once, and never by
  // another option's name.
  // key: what the file is for when two options name it.
  int file(const char** field, const char* key = nullptr) {
    if (!named(key)) return 2;
    *field = v;
    return taken_value();
  }
  bool named(const char* key = nullptr, const char* value = nullptr, bool repeatable = false) const {
    const char* name = value ? value : v;
    // Nothing could open it: said here, not as the system's reason later.
    if (!name[0]) {
      std::fprintf(stderr, "%s: the path is empty\n", a);
      return false;
    }
    if (is_option(name)) {
      std::fprintf(stderr, "%s: \"%s\" is an option, not a file name (for a file of that name write ./%s)\n", a, name,
                   name);
      return false;
    }
    std::string why;
    if (cyc_run_files_name(a, name, key, repeatable, &why)) return true;
    std::fprintf(stderr, "%s\n", why.c_str());
    return false;
  }
  // A number option: its value read into n (lo..hi), or the refusal's exit code.
  int number(int64_t lo, int64_t hi) {
    if (!read_number(a, v, lo, hi, &n)) return 2;
    return taken_value();
  }
  // The same into a 64-bit field.
  int number_into(int64_t* field, int64_t lo, int64_t hi) {
    const int result = number(lo, hi);
    if (result == kTaken) *field = n;
    return result;
  }
};

// Frames are counted from 0; any count a 64-bit field holds is a count. A
// dump's frame of -1 is its default: none.
constexpr int64_t kFrameMax = INT64_MAX;
constexpr int64_t kNoFrame = -1;

int parse_extra_scanlines(Arg& x) {
  const int r = x.number(0, 262);
  if (r == kTaken) x.o->extra_scanlines = static_cast<int32_t>(x.n);
  return r;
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
  // Each region has its phases (0..3, PAL 0..4); the region in effect judges
  // any number at start-up (one past 32 bits is out of both ranges).
  if (x.word_option("--align")) {
    int64_t n = 0;
    const CycNumberVerdict verdict = cyc_number_parse(v, INT64_MIN, INT64_MAX, &n);
    if (verdict == CYC_NUMBER_NOT_DECIMAL) {
      std::fprintf(stderr, "--align: \"%s\" is not a whole decimal number (0..3, PAL 0..4)\n",
                   cyc_number_quoted(v).c_str());
      return 2;
    }
    o->align = verdict != CYC_NUMBER_OK || n > INT32_MAX || n < INT32_MIN ? INT32_MAX : static_cast<int32_t>(n);
    return x.taken_value();
  }
  // A scale above 0 replaces config.ini's for this run; 0 or less leaves it.
  // The window takes 1..8, so a larger one is used as 8; the window says
  // the scale it got, which the display may lower too.
  if (x.word_option("--scale")) {
    int64_t n = 0;
    const CycNumberVerdict verdict = cyc_number_parse(v, INT64_MIN, INT64_MAX, &n);
    if (verdict == CYC_NUMBER_NOT_DECIMAL) {
      std::fprintf(stderr, "--scale: \"%s\" is not a whole decimal number (%d..%d; 0 or less leaves config.ini's, "
                   "one above %d is used as %d)\n", cyc_number_quoted(v).c_str(), CYC_WINDOW_SCALE_MIN,
                   CYC_WINDOW_SCALE_MAX, CYC_WINDOW_SCALE_MAX, CYC_WINDOW_SCALE_MAX);
      return 2;
    }
    if (verdict == CYC_NUMBER_OUT_OF_RANGE) n = v[0] == '-' ? 0 : INT64_MAX;  // past 64 bits
    o->window_scale = n <= 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(n, CYC_WINDOW_SCALE_MAX));
    cyc_host().win_parse_option(x.a, v);
    return x.taken_value();
  }
  if (x.word_option("--save-file")) return x.file(&o->save_path);
  if (x.word_option("--datach-save-file")) return x.file(&o->datach_save_path);
  if (x.flag("--no-save", &o->no_save, true)) return kTaken;
  if (x.text("--barcode", &o->barcode_digits)) return kTaken;
  // The frame is judged with --barcode at start-up (a negative one); without
  // it it is never used. The cycles have one range, said the same for every
  // value outside it.
  if (x.word_option("--barcode-frame")) return x.number_into(&o->barcode_frame, INT64_MIN, kFrameMax);
  if (x.word_option("--barcode-module-cycles")) {
    const int r = x.number(1, CYC_BARCODE_MODULE_CYCLES_MAX);
    if (r == kTaken) o->barcode_module_cycles = static_cast<uint32_t>(x.n);
    return r;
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
    const int r = x.number(0, 2);
    if (r == kTaken) o->zapper_port = static_cast<int32_t>(x.n);
    return r;
  }
  if (x.word_option("--zapper-input")) return x.file(&o->zapper_script);
  if (x.word_option("--mods-root")) return x.file(&o->mods_root);
  return kNotMine;
}

// Headless runs and their input.
int parse_run_option(Arg& x) {
  CycRunOptions* o = x.o;
  if (x.is("--headless")) return kTaken;
  if (x.word_option("--frames")) {
    o->frames_given = true;
    return x.number_into(&o->frames, 0, kFrameMax);
  }
  if (x.flag("--acccoin", &o->acccoin, true)) return kTaken;
  if (x.is("--spam") && x.i + 2 < x.argc) {
    // The test ROM's menu page and cursor row are bytes.
    int64_t page = 0, row = 0;
    if (!read_number("--spam PAGE", x.argv[x.i + 1], 0, 255, &page) ||
        !read_number("--spam ROW", x.argv[x.i + 2], 0, 255, &row))
      return 2;
    o->spam_page = static_cast<int32_t>(page);
    o->spam_row = static_cast<int32_t>(row);
    x.i += 2;
    return kTaken;
  }
  if (x.word_option("--spam-seed")) {
    const int r = x.number(0, UINT32_MAX);
    if (r == kTaken) o->spam_seed = static_cast<uint32_t>(x.n);
    return r;
  }
  if (x.flag("--spam-no-dpad", &o->spam_dpad, false)) return kTaken;
  if (x.word_option("--input") || x.word_option("--window-input")) {
    o->input_for_window = x.a[2] == 'w';
    return x.file(&o->input_script, "input script");
  }
  if (x.flag("--realtime", &o->realtime, true)) return kTaken;
  return kNotMine;
}

// The files a run writes.
int parse_output_option(Arg& x) {
  CycRunOptions* o = x.o;
  const char* v = x.v;
  if (x.word_option("--hash-out")) return x.file(&o->hash_path);
  if (x.word_option("--trace-frame")) return x.number_into(&o->trace_frame, kNoFrame, kFrameMax);
  if (x.word_option("--trace-out")) return x.file(&o->trace_path);
  if (x.word_option("--screenshot")) return x.file(&o->screenshot_path);
  if (x.word_option("--shot-every")) return x.number_into(&o->shot_every, 0, kFrameMax);
  if (x.word_option("--state-frame")) return x.number_into(&o->state_dump_frame, kNoFrame, kFrameMax);
  if (x.word_option("--state-out")) return x.file(&o->state_dump_path);
  if (x.word_option("--wav-out")) return x.file(&o->wav_path);
  if (x.word_option("--mem-frame")) return x.number_into(&o->mem_dump_frame, kNoFrame, kFrameMax);
  if (x.word_option("--mem-out")) return x.file(&o->mem_dump_path);
  if (x.word_option("--ring-out")) return x.file(&o->ring_path);
  if (x.word_option("--ring-frames") || x.word_option("--frame-log-frames")) {
    const bool ring = x.a[2] == 'r';
    // The ring and the frame log's records number frames in 32 bits: a later
    // frame would wrap to an earlier one.
    int64_t ends[2];
    if (!read_numbers(x.a, "FIRST:LAST", ':', v, 0, UINT32_MAX, ends)) return 2;
    const int64_t first = ends[0], last = ends[1];
    if (last < first) {
      std::fprintf(stderr, "%s: LAST %lld is before FIRST %lld\n", x.a, static_cast<long long>(last),
                   static_cast<long long>(first));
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
  if (x.word_option("--frame-log")) return x.file(&o->frame_log_path);
  if (x.word_option("--frame-log-at")) {
    if (!std::strcmp(v, "vblank")) o->frame_log_at_mesen = false;
    else if (!std::strcmp(v, "mesen")) o->frame_log_at_mesen = true;
    else return fail("--frame-log-at: vblank or mesen\n");
    return x.taken_value();
  }
  if (x.word_option("--miss-log")) return x.file(&o->miss_log_path);
  if (x.word_option("--capture-log")) return x.file(&o->capture_log_path);
  if (x.word_option("--ram-view-list")) return x.file(&o->view_list_path);
  if (x.word_option("--present-out")) return x.file(&o->present_path);
  if (x.word_option("--present-every")) return x.number_into(&o->present_every, 0, kFrameMax);
  if (x.word_option("--present-size")) {
    int64_t size[2];
    if (!read_numbers(x.a, "WxH", 'x', v, 1, INT32_MAX, size)) return 2;
    o->present_width = static_cast<int32_t>(size[0]);
    o->present_height = static_cast<int32_t>(size[1]);
    return x.taken_value();
  }
  return kNotMine;
}

// FRAME:FILE of --save-state, kept in the run's list.
int parse_save_state(Arg& x) {
  const char* colon = std::strchr(x.v, ':');
  if (!colon) {
    std::fprintf(stderr, "--save-state: \"%s\" is not FRAME:FILE\n", cyc_number_quoted(x.v).c_str());
    return 2;
  }
  int64_t frame = 0;
  if (!read_number("--save-state FRAME", std::string(x.v, colon).c_str(), 0, kFrameMax, &frame) ||
      !x.named(nullptr, colon + 1, true))
    return 2;
  try {
    g_save_states.push_back(CycSaveStateEntry{frame, colon + 1});
  } catch (...) {
    return fail("--save-state: out of memory\n");
  }
  return x.taken_value();
}

// Save states and replay reproduction.
int parse_state_option(Arg& x) {
  CycRunOptions* o = x.o;
  const char* v = x.v;
  if (x.word_option("--save-state")) return parse_save_state(x);
  if (x.word_option("--load-state")) return x.file(&o->load_state_path);
  if (x.is("--replay-exact")) {
    g_replay_exact = true;
    return kTaken;
  }
  if (x.word_option("--replay-video")) {
    // The mode is not negative; the compositor judges the geometry later.
    int64_t vals[4];
    if (!read_numbers(x.a, "MODE,WIDTH,DRAWABLE_W,DRAWABLE_H", ',', v, INT32_MIN, INT32_MAX, vals)) return 2;
    if (vals[0] < 0) {
      std::fprintf(stderr, "--replay-video MODE: %lld is out of range (0..%d)\n", static_cast<long long>(vals[0]),
                   INT32_MAX);
      return 2;
    }
    for (int k = 0; k < 4; ++k) o->replay_video[k] = static_cast<int32_t>(vals[k]);
    return x.taken_value();
  }
  if (x.word_option("--replay-view")) {
    const int r = x.number(0, INT32_MAX);
    if (r == kTaken) o->replay_view = static_cast<int32_t>(x.n);
    return r;
  }
  return kNotMine;
}

// FRAME:eject[=SIDE], FRAME:insert[=SIDE], FRAME:select=SIDE or FRAME:action
// of --fds-event, read whole; a refusal names the part that is wrong.
int parse_disk_event(Arg& x) {
  const std::string value = x.v;
  const size_t colon = value.find(':');
  if (colon == std::string::npos) {
    std::fprintf(stderr, "--fds-event: \"%s\" is none of FRAME:eject[=SIDE], FRAME:insert[=SIDE], FRAME:select=SIDE "
                 "or FRAME:action\n", cyc_number_quoted(value).c_str());
    return 2;
  }
  int64_t frame = 0;
  if (!read_number("--fds-event FRAME", value.substr(0, colon).c_str(), 0, kFrameMax, &frame)) return 2;
  const size_t eq = value.find('=', colon + 1);
  const std::string word = value.substr(colon + 1, eq == std::string::npos ? std::string::npos : eq - colon - 1);
  const std::string side = eq == std::string::npos ? "" : value.substr(eq + 1);
  char why[300];
  if (!cyc_disk_command_read("--fds-event", CYC_DISK_FORM_EVENT, frame, word.c_str(),
                             eq == std::string::npos ? nullptr : side.c_str(), why, sizeof why)) {
    std::fprintf(stderr, "%s\n", why);
    return 2;
  }
  return x.taken_value();
}

// The disk system's own options.
int parse_disk_value(Arg& x) {
  CycRunOptions* o = x.o;
  const char* v = x.v;
  if (x.word_option("--fds-bios")) return x.file(&o->fds_bios_path);
  if (x.word_option("--fds-boot-disk")) {
    if (!std::strcmp(v, "none")) {
      o->fds_options.boot_side = -1;
    } else {
      const int side = cyc_disk_parse_side(v);
      if (side < 0) {
        std::fprintf(stderr, "--fds-boot-disk: \"%s\" is neither none nor a side (1A, 1B, 2A ... 9B, or an index "
                     "0..255)\n", cyc_number_quoted(v).c_str());
        return 2;
      }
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
  if (x.word_option("--fds-import-ips")) return x.file(&o->fds_import_ips);
  if (x.word_option("--fds-export-ips")) return x.file(&o->fds_export_ips);
  if (x.text("--fds-hle", &o->fds_hle_words)) return kTaken;
  return kNotMine;
}

// The disk system, and the first of its options that was given.
int parse_disk_option(Arg& x) {
  const char* option = x.a;
  const int result = parse_disk_value(x);
  if (result == kTaken && !x.o->disk_option) x.o->disk_option = option;
  return result;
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
  // A port is a whole number up to 65535: negative for no server, 0 as if
  // not given (the environment or debug.ini choose).
  int64_t n = 0;
  if (x.word_option("--tcp") && cyc_number_parse(x.v, INT32_MIN, 65535, &n) != CYC_NUMBER_OK) {
    std::fprintf(stderr, "--tcp: \"%s\" is not a port (1..65535, 0 as if not given, or a negative number for no "
                 "server)\n", cyc_number_quoted(x.v).c_str());
    return 2;
  }
  // A negative count (-1 is the default) sets no limit.
  if (x.word_option("--exit-after") && !read_number(x.a, x.v, INT64_MIN, kFrameMax, &n)) return 2;
  if (x.word_option("--config") || x.word_option("--virtual-pad")) {
    const char** field = x.a[2] == 'c' ? &x.o->config_path : &x.o->virtual_pad_path;
    const int r = x.file(field);
    if (r == kTaken) cyc_host().win_parse_option(x.argv[x.i - 1], *field);
    return r;
  }
  if (x.word_option("--tcp")) x.o->tcp_port = static_cast<int32_t>(n);
  if (x.word_option("--exit-after")) x.o->exit_after = n;
  if (x.word_option("--exit-after") || x.word_option("--tcp")) {
    cyc_host().win_parse_option(x.a, x.v);
    return x.taken_value();
  }
  // The launcher's words go to the window too, which decides whether it shows.
  if (x.is("--hidden") || x.is("--uncapped") || x.is("--pause-unfocused") || x.is("--launcher") ||
      x.is("--no-launcher") || x.is("--skip-launcher")) {
    cyc_host().win_parse_option(x.a, "");
    return kTaken;
  }
  return kNotMine;
}

// Anything else: a driver option without its value, the game module's
// table, or the game file.
int parse_game_argument(Arg& x) {
  if (const OptionName* option = driver_option(x.a); option && option->values > 0) {
    std::fprintf(stderr, option->values == 1 ? "%s needs a value\n" : "%s needs two values\n", x.a);
    return 2;
  }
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
    // The game module's log files are outputs of the run like the driver's.
    if (x.argv[x.i] != x.a && cyc_host().game_option_names_output(x.a)) {
      if (!x.named(nullptr, x.argv[x.i])) return 2;
      cyc_run_files_add_output(x.a, x.argv[x.i]);
    }
    return kTaken;
  }
  x.o->rom_path = x.a;
  return kTaken;
}

// An option that only qualifies another is refused without it: nothing
// would use it. A series of 0 asks for none, and qualifies nothing.
int check_qualifiers(const CycRunOptions& o) {
  struct Qualifier {
    const char* option;
    bool asked;
    const char* needs;
    bool has;
  };
  const Qualifier qualifiers[] = {
      {"--shot-every", o.shot_every > 0, "--screenshot FILE", o.screenshot_path != nullptr},
      {"--present-every", o.present_every > 0, "--present-out FILE", o.present_path != nullptr},
      {"--present-size", given("--present-size"), "--present-out FILE", o.present_path != nullptr},
      {"--ring-frames", given("--ring-frames"), "--ring-out FILE", o.ring_path != nullptr},
      {"--frame-log-frames", given("--frame-log-frames"), "--frame-log FILE", o.frame_log_path != nullptr},
      {"--frame-log-at", given("--frame-log-at"), "--frame-log FILE", o.frame_log_path != nullptr},
      {"--spam-seed", given("--spam-seed"), "--spam PAGE ROW", given("--spam")},
      {"--spam-no-dpad", given("--spam-no-dpad"), "--spam PAGE ROW", given("--spam")},
      {"--barcode-frame", given("--barcode-frame"), "--barcode DIGITS", o.barcode_digits != nullptr},
      {"--barcode-module-cycles", given("--barcode-module-cycles"), "--barcode DIGITS", o.barcode_digits != nullptr},
      {"--replay-view", given("--replay-view"), "--replay-exact", g_replay_exact},
      {"--replay-video", given("--replay-video"), "--replay-exact", g_replay_exact},
  };
  for (const Qualifier& q : qualifiers) {
    if (!q.asked || q.has) continue;
    std::fprintf(stderr, "%s needs %s\n", q.option, q.needs);
    return 2;
  }
  return -1;
}

// An output the options ask for that the run could never write: a frame
// option without its file (or the reverse), a frame after the last one. A run that continues from a loaded state, or runs
// AccuracyCoin to its end, learns its frames only as it goes; the end of the
// run reports what it did not write.
int check_requested_outputs(const CycRunOptions& o) {
  struct OneShot {
    const char* frame_option;
    int64_t frame;
    const char* file_option;
    const char* path;
  };
  const OneShot one_shots[] = {
      {"--trace-frame", o.trace_frame, "--trace-out", o.trace_path},
      {"--state-frame", o.state_dump_frame, "--state-out", o.state_dump_path},
      {"--mem-frame", o.mem_dump_frame, "--mem-out", o.mem_dump_path},
  };
  for (const OneShot& s : one_shots) {
    if (s.path && s.frame < 0) {
      std::fprintf(stderr, "%s needs %s N, the frame after which it is written\n", s.file_option, s.frame_option);
      return 2;
    }
    if (!s.path && s.frame >= 0) {
      std::fprintf(stderr, "%s needs %s FILE\n", s.frame_option, s.file_option);
      return 2;
    }
  }
  // Asked for a save and for none: neither wins quietly. The IPS export is
  // written beside every disk save, so with no save it would be written never
  // (or against --no-save).
  if (o.no_save && (o.save_path || o.datach_save_path || o.fds_export_ips))
    return fail(o.save_path          ? "--no-save and --save-file: only one of them\n"
                : o.datach_save_path ? "--no-save and --datach-save-file: only one of them\n"
                                     : "--no-save and --fds-export-ips: only one of them\n");
  if (o.load_state_path || (o.acccoin && !o.frames_given)) return -1;
  auto beyond = [&o](const char* option, int64_t frame, const char* path) {
    if (o.frames == 0)
      std::fprintf(stderr, "%s %lld%s%s: no frame runs (--frames 0)\n", option, static_cast<long long>(frame),
                   path ? ":" : "", path ? path : "");
    else
      std::fprintf(stderr, "%s %lld%s%s: the run ends after frame %lld (--frames %lld)\n", option,
                   static_cast<long long>(frame), path ? ":" : "", path ? path : "",
                   static_cast<long long>(o.frames - 1), static_cast<long long>(o.frames));
    return 2;
  };
  for (const OneShot& s : one_shots)
    if (s.path && s.frame >= o.frames) return beyond(s.frame_option, s.frame, nullptr);
  for (int k = 0; k < cyc_save_state_count(); ++k) {
    const CycSaveStateEntry& e = cyc_save_state_entries()[k];
    if (e.frame >= o.frames) return beyond("--save-state", e.frame, e.path);
  }
  return -1;
}

}  // namespace

namespace {

// The options only a window uses. A headless run given one says so: the
// words after "has no ", or nothing when the value given asks for nothing
// (a scale of 0, a negative limit or port). Without a reader the option is a
// flag, said whenever given.
struct WindowOnlyOption {
  const char* name;
  std::string (*unused)(const CycRunOptions& o);
};

const WindowOnlyOption kWindowOnlyOptions[] = {
    {"--scale", [](const CycRunOptions& o) { return std::string(o.window_scale > 0 ? "window" : ""); }},
    {"--exit-after",
     [](const CycRunOptions& o) {
       return std::string(o.exit_after >= 0 ? "window (--frames sets how many frames it runs)" : "");
     }},
    {"--tcp",
     [](const CycRunOptions& o) {
       return o.tcp_port > 0 ? "command server (nothing listens on port " + std::to_string(o.tcp_port) + ")"
                             : std::string();
     }},
    {"--virtual-pad",
     [](const CycRunOptions& o) {
       return o.virtual_pad_path
                  ? "window (" + std::string(o.virtual_pad_path) + " is not read; --input scripts its pads)"
                  : std::string();
     }},
    {"--config",
     [](const CycRunOptions& o) {
       return o.config_path ? "window (" + std::string(o.config_path) + " is not read)" : std::string();
     }},
    {"--hidden", nullptr},
    {"--uncapped", nullptr},
    {"--pause-unfocused", nullptr},
    {"--launcher", nullptr},
    {"--no-launcher", nullptr},
    {"--skip-launcher", nullptr},
};

}  // namespace

std::vector<const char*> cyc_window_only_option_names() {
  std::vector<const char*> names;
  for (const WindowOnlyOption& option : kWindowOnlyOptions) names.push_back(option.name);
  return names;
}

std::vector<std::string> cyc_window_only_unused(const CycRunOptions& o) {
  std::vector<std::string> lines;
  for (const WindowOnlyOption& option : kWindowOnlyOptions) {
    const std::string lacks = option.unused ? option.unused(o) : given(option.name) ? "window" : "";
    if (!lacks.empty()) lines.push_back(std::string(option.name) + ": not used, a headless run has no " + lacks);
  }
  return lines;
}

std::vector<CycOptionName> cyc_run_option_names() {
  return std::vector<CycOptionName>(std::begin(kOptionNames), std::end(kOptionNames));
}

bool cyc_run_options_name_headless(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const OptionName* option = driver_option(argv[i]);
    if (!option) continue;
    if (option->headless) return true;
    i += option->values;
  }
  return false;
}

int cyc_run_options_parse(int argc, char** argv, CycRunOptions* o) {
  using Group = int (*)(Arg&);
  static constexpr Group kGroups[] = {parse_help,         parse_machine_option, parse_run_option,
                                      parse_output_option, parse_state_option,   parse_disk_option,
                                      parse_window_option, parse_game_argument};
  try {
    g_given.reserve(static_cast<size_t>(argc));
  } catch (...) {
    return fail("options: out of memory\n");
  }
  for (int32_t i = 1; i < argc; ++i) {
    Arg x(argc, argv, i, o);
    for (Group group : kGroups) {
      const int result = group(x);
      if (result == kTaken) {
        if (x.a[0] == '-') g_given.push_back(x.a);
        if (const OptionName* option = driver_option(x.a); option && option->headless) o->headless = true;
        break;
      }
      if (result != kNotMine) return result;
    }
  }
  if (const int code = check_qualifiers(*o); code >= 0) return code;
  return check_requested_outputs(*o);
}
