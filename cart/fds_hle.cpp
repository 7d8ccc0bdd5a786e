// Automatic side handling: the disk-ID watch, the swap state machine with its
// idle fallback, load spans, and the settings resolved from five sources.
#include "cart/fds_hle.h"

#include <cstdio>
#include <cstring>

#include "cart/fds.h"
#include "core/bus.h"
#include "core/event_ring.h"
#include "core/machine.h"
#include "core/run_control.h"

// Indexed by feature number: 0 is auto-swap and 1 is fast-load. Setting pairs, toggles and
// printing use the same order.
const CycFdsHleFeature cyc_fds_hle_features[2] = {
    {"auto-swap", "AutoSwap", "Auto disk swap", "Put in the side the game asks for."},
    {"fast-load", "FastLoad", "Fast disk loading", "Run disk loads at full speed."},
};

namespace {

// Fields from anchor_cycle onward are run state cleared at power on. The fields before it hold
// configuration that survives.
CycFdsHleState g{};
// Five source slots, each a {swap, fast} pair. 0xFF has bit 7 set and therefore means unset.
CycFdsHleSources g_sources = {{{0xFF, 0xFF}, {0xFF, 0xFF}, {0xFF, 0xFF}, {0xFF, 0xFF}, {0xFF, 0xFF}}};
CycFdsHleInputs g_inputs{};
CycFdsHleSettings g_settings{0, 0, 0, 0, nullptr, nullptr, "default", "default"};
char g_status_text[48] = "HLE OFF";
// Counts calls to cyc_fds_hle_apply_settings.
uint32_t g_resolutions = 0;

// Idle fallback: quiet polling frames before it acts, and the pause that restarts the count.
constexpr uint16_t kFallbackPolls = 20;
constexpr uint16_t kPollPause = 30;
// A load span closes after more than this many consecutive inactive frames.
constexpr uint32_t kSpanQuietFrames = 30;
// An ID request keeps the load active for this many frames after the last one.
constexpr int32_t kIdRequestFrames = 60;
// Frames between the eject and the insert of an ID-triggered swap. An eject at frame N inserts at
// frame N+3.
constexpr uint8_t kIdSwapHold = 3;
constexpr uint8_t kFallbackHold = 10;

// Codes recorded with CYC_EV_FDS_HLE.
enum : int32_t {
  kConfig = 1,
  kKeep = 2,
  kSwap = 3,
  kAmbiguous = 4,
  kNoMatch = 5,
  kFallback = 6,
  kEject = 7,
  kInsert = 8,
  kCancel = 9,
};

void record_hle(int32_t code, uint32_t value, uint32_t detail) {
  cyc_ring_record_detail(CYC_EV_FDS_HLE, code, value, detail);
}

uint32_t inserted_or_none() {
  const int32_t side = cyc_fds_inserted_side();
  return side < 0 ? 255u : static_cast<uint32_t>(side);
}

// Source bytes: bit 7 means unset, 0 means set off, and any other value means set on.
bool is_on(uint8_t b) { return !(b & 0x80) && b != 0; }
bool is_set(uint8_t b) { return !(b & 0x80); }

// The disk-ID request whose pointer the anchored instruction was about to use.
void id_request() {
  // The request address is a little-endian pointer in page zero. The uint8_t cast wraps its high
  // byte within the page, and bytes that cannot be peeked count as 0.
  uint8_t lo = 0, hi = 0;
  if (!cyc_machine_peek(g.id_pointer, &lo)) lo = 0;
  if (!cyc_machine_peek(static_cast<uint8_t>(g.id_pointer + 1), &hi)) hi = 0;
  const uint16_t address = static_cast<uint16_t>(lo | hi << 8);
  uint8_t id[10];
  for (int k = 0; k < 10; k++)
    if (!cyc_machine_peek(static_cast<uint16_t>(address + k), &id[k])) id[k] = 0;
  uint32_t matches = 0;
  const uint32_t sides = cyc_fds_side_count();
  // Only the first 32 sides fit the match mask.
  for (uint32_t s = 0; s < sides && s <= 31; s++) {
    const uint8_t* block = cyc_fds_side_info_block(s);
    if (!block) continue;
    bool match = true;
    // A request byte of 0xFF matches anything. The ten bytes are compared with offsets 15-24 of
    // the side's info block.
    for (int k = 0; k < 10 && match; k++) match = id[k] == 0xFF || id[k] == block[15 + k];
    if (match) matches |= 1u << s;
  }
  g.id_requests++;
  g.activity |= 0x01;
  const uint32_t inserted = inserted_or_none();
  cyc_ring_record_detail(CYC_EV_FDS_IDREQ, address, matches, inserted);
  // Packs request bytes 8-9 into the code, 0-3 into the value and 4-7 into the detail.
  cyc_ring_record_detail(CYC_EV_FDS_IDBYTES, static_cast<int32_t>(id[8] | id[9] << 8),
                         static_cast<uint32_t>(id[0] | id[1] << 8 | id[2] << 16 | static_cast<uint32_t>(id[3]) << 24),
                         static_cast<uint32_t>(id[4] | id[5] << 8 | id[6] << 16 | static_cast<uint32_t>(id[7]) << 24));
  // Requests are counted and logged even without auto-swap, but only auto-swap acts on them.
  if (!g.auto_swap) return;
  // Each request restarts the fallback rounds and clears a manual-change mark.
  g.swap_round = 0;
  g.manual_change = 0;
  if (matches == 0) {
    record_hle(kNoMatch, 0, inserted);
  } else if (inserted != 255 && (matches >> inserted) & 1) {
    record_hle(kKeep, inserted, matches);
    g.swap_state = 0;
  } else if ((matches & (matches - 1)) == 0) {
    uint8_t side = 0;
    while (!((matches >> side) & 1)) side++;
    record_hle(kSwap, side, matches);
    g.swap_target = side;
    g.swap_state = 1;
    g.swap_hold = kIdSwapHold;
  } else {
    record_hle(kAmbiguous, matches, inserted);
  }
}

// Without auto-swap nothing would finish a started swap: a side already taken
// out goes back in (so no disk stays out) and the swap is dropped.
void drop_pending_swap() {
  if (g.swap_state == 2 && cyc_fds_inserted_side() < 0) cyc_fds_hle_insert(g.swap_target, 2);
  g.swap_state = 0;
}

// For example, auto-swap on alone gives "HLE SWAP", and both off with swap refused gives "HLE OFF
// (NO SWAP)".
void format_status() {
  const CycFdsHleSettings& s = g_settings;
  std::snprintf(g_status_text, sizeof g_status_text, "HLE%s%s%s%s", s.auto_swap ? " SWAP" : "",
                s.fast_load ? " FAST" : "", s.auto_swap || s.fast_load ? "" : " OFF",
                !s.auto_swap && s.auto_swap_refused ? " (NO SWAP)" : "");
}

// Prints only when some source slot holds a value, so pure defaults stay silent.
void print_line() {
  bool any = false;
  for (const auto& pair : g_sources.slot) any = any || is_set(pair[0]) || is_set(pair[1]);
  if (!any) return;
  const CycFdsHleSettings& s = g_settings;
  const uint8_t on[2] = {s.auto_swap, s.fast_load};
  const uint8_t refused[2] = {s.auto_swap_refused, s.fast_load_refused};
  const char* source[2] = {s.auto_swap_source, s.fast_load_source};
  const char* reason[2] = {s.auto_swap_reason, s.fast_load_reason};
  std::printf("fds hle:");
  for (int f = 0; f < 2; f++)
    std::printf("%s %s %s (%s)%s%s", f ? "," : "", cyc_fds_hle_features[f].word,
                on[f] ? "on" : refused[f] ? "REFUSED" : "off", source[f], refused[f] ? ": " : "",
                refused[f] ? reason[f] : "");
  std::printf("\n");
}

}  // namespace

const uint8_t* cyc_fds_side_info_block(uint32_t side) {
  uint32_t length = 0;
  const uint8_t* track = cyc_fds_side_data(side, &length);
  if (!track || length == 0) return nullptr;
  // Leading zero gap bytes are skipped. The block must begin 0x80, 0x01 with at least 57 bytes
  // from the 0x80. The returned pointer is at the 0x01.
  uint32_t i = 0;
  while (i < length && track[i] == 0) i++;
  if (i >= length || track[i] != 0x80 || length - i < 57 || track[i + 1] != 0x01) return nullptr;
  return track + i + 1;
}

// ---- settings ----

bool cyc_match_option_word(const char* text, size_t length, const char* word) {
  // Matching folds only the text to lower case and turns '_' into '-'. The whole length must equal
  // the word, so "Auto_Swap" matches "auto-swap" but "auto" does not.
  size_t i = 0;
  for (; i < length && word[i]; i++) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '_') c = '-';
    if (c != word[i]) return false;
  }
  return i == length && word[i] == 0;
}

// Words apply left to right, so later ones override: "on,no-fast-load" yields {1, 0}. Null or
// empty text succeeds with pair untouched. An unknown word returns false with *bad_word pointing
// into text, and pair may already hold updates from earlier words.
bool cyc_fds_hle_parse_words(const char* text, uint8_t pair[2], const char** bad_word) {
  struct Word {
    const char* word;
    int8_t swap, fast;  // -1 leaves the byte
  };
  static const Word kWords[] = {{"off", 0, 0},        {"none", 0, 0},       {"on", 1, 1},
                                {"all", 1, 1},        {"auto-swap", 1, -1}, {"no-auto-swap", 0, -1},
                                {"fast-load", -1, 1}, {"no-fast-load", -1, 0}};
  auto separator = [](char c) { return c == ',' || c == ' ' || c == '\t' || c == '+'; };
  const char* p = text ? text : "";
  for (;;) {
    while (*p && separator(*p)) p++;
    if (!*p) return true;
    const char* start = p;
    while (*p && !separator(*p)) p++;
    const Word* found = nullptr;
    for (const Word& w : kWords)
      if (cyc_match_option_word(start, static_cast<size_t>(p - start), w.word)) {
        found = &w;
        break;
      }
    if (!found) {
      if (bad_word) *bad_word = start;
      return false;
    }
    if (found->swap >= 0) pair[0] = static_cast<uint8_t>(found->swap);
    if (found->fast >= 0) pair[1] = static_cast<uint8_t>(found->fast);
  }
}

// Only stores the pair. cyc_fds_hle_apply_settings must run for it to take effect.
void cyc_fds_hle_set_source(int32_t source, const uint8_t pair[2]) {
  if (source < 0 || source > CYC_FDS_HLE_TOGGLE) return;
  g_sources.slot[source][0] = pair[0];
  g_sources.slot[source][1] = pair[1];
}

void cyc_fds_hle_set_inputs(const CycFdsHleInputs& inputs) { g_inputs = inputs; }

void cyc_fds_hle_apply_settings() {
  g_resolutions++;
  static const char* const kNames[5] = {"game.toml", "settings", "env", "cli", "toggle"};
  CycFdsHleSettings s{};
  for (int f = 0; f < 2; f++) {
    bool wanted = false;
    const char* source = "default";
    // The highest-numbered set slot wins, so the toggle overrides cli, env, settings and game.toml
    // in turn.
    for (int slot = CYC_FDS_HLE_TOGGLE; slot >= CYC_FDS_HLE_GAME_TOML; slot--) {
      if (is_set(g_sources.slot[slot][f])) {
        wanted = is_on(g_sources.slot[slot][f]);
        source = kNames[slot];
        break;
      }
    }
    const char* reason = nullptr;
    // Fast-load is refused only for non-disk programs. Auto-swap also needs a known ID-check
    // anchor, at least two sides and a readable header on every side.
    if (wanted) {
      if (!g_inputs.is_disk) reason = "not a Famicom Disk System program";
      else if (f == 0 && g_inputs.id_check == 0) reason = "no disk-ID check anchor is known for this BIOS";
      else if (f == 0 && g_inputs.side_count < 2) reason = "the image has one side";
      else if (f == 0 && g_inputs.header_sides < g_inputs.side_count) reason = "a side has no readable disk header";
    }
    const uint8_t effective = wanted && !reason ? 1 : 0;
    const uint8_t refused = reason ? 1 : 0;
    if (f == 0) {
      s.auto_swap = effective;
      s.auto_swap_refused = refused;
      s.auto_swap_reason = reason;
      s.auto_swap_source = source;
    } else {
      s.fast_load = effective;
      s.fast_load_refused = refused;
      s.fast_load_reason = reason;
      s.fast_load_source = source;
    }
  }
  // Resolution replaces all settings at once, then reconfigures the helper, the status text and
  // the console line.
  g_settings = s;
  cyc_fds_hle_configure(CycFdsHleConfig{s.auto_swap, s.fast_load, g_inputs.id_check, g_inputs.id_pointer, 0});
  format_status();
  print_line();
}

void cyc_fds_hle_set_setting(int32_t feature, int32_t value) {
  if (feature < 0 || feature > 1) return;
  // A negative value or one with bit 7 set returns this slot to unset. Anything else stores 0 or
  // 1.
  g_sources.slot[CYC_FDS_HLE_SETTINGS][feature] =
      value < 0 || (value & 0x80) ? CYC_FDS_HLE_UNSET : static_cast<uint8_t>(value != 0);
  cyc_fds_hle_apply_settings();
}

const char* cyc_fds_hle_toggle(int32_t feature) {
  if (feature < 0 || feature > 1) return g_status_text;
  const uint8_t effective = feature == 0 ? g_settings.auto_swap : g_settings.fast_load;
  // The toggle slot gets the opposite of the effective value. Toggling a refused feature therefore
  // stores 1, and it stays refused.
  g_sources.slot[CYC_FDS_HLE_TOGGLE][feature] = effective ? 0 : 1;
  cyc_fds_hle_apply_settings();
  return g_status_text;
}

CycFdsHleSettings cyc_fds_hle_settings() { return g_settings; }
CycFdsHleSources cyc_fds_hle_sources() { return g_sources; }
const char* cyc_fds_hle_status_text() { return g_status_text; }
uint32_t cyc_fds_hle_resolutions() { return g_resolutions; }

bool cyc_fds_hle_option(int32_t feature, CycFdsHleOption* out) {
  if (feature < 0 || feature > 1) return false;
  const CycFdsHleSettings& s = g_settings;
  *out = feature == 0 ? CycFdsHleOption{s.auto_swap != 0, s.auto_swap_refused != 0, s.auto_swap_reason,
                                        s.auto_swap_source}
                      : CycFdsHleOption{s.fast_load != 0, s.fast_load_refused != 0, s.fast_load_reason,
                                        s.fast_load_source};
  return true;
}

// ---- the helper ----

void cyc_fds_hle_configure(const CycFdsHleConfig& config) {
  // Auto-swap needs a nonzero ID-check anchor, since nothing else issues disk-ID requests.
  const uint8_t old_swap = g.auto_swap, old_fast = g.fast_load;
  g.auto_swap = config.auto_swap && config.id_check ? 1 : 0;
  g.fast_load = config.fast_load ? 1 : 0;
  g.id_check = config.id_check;
  g.id_pointer = config.id_pointer;
  // Turning auto-swap off finishes or drops a swap in progress.
  if (old_swap && !g.auto_swap) drop_pending_swap();
  if (old_swap != g.auto_swap || old_fast != g.fast_load)
    record_hle(kConfig, static_cast<uint32_t>(g.auto_swap | g.fast_load << 1), g.id_check);
}

void cyc_fds_hle_state_loaded() {
  // A side the state's swap already took out still goes in after its hold
  // (the frame step finishes it), so the game sees the drive empty first;
  // a swap that had not ejected yet is dropped.
  if (!g.auto_swap && g.swap_state == 1) g.swap_state = 0;
}

void cyc_fds_hle_power_on() {
  uint8_t* bytes = reinterpret_cast<uint8_t*>(&g);
  // Clears everything from anchor_cycle to the end of the state, keeping the configuration fields
  // placed before it.
  std::memset(bytes + offsetof(CycFdsHleState, anchor_cycle), 0, sizeof g - offsetof(CycFdsHleState, anchor_cycle));
  if (g.auto_swap || g.fast_load)
    record_hle(kConfig, static_cast<uint32_t>(g.auto_swap | g.fast_load << 1), g.id_check);
}

void cyc_fds_hle_watch_read(uint16_t address) {
  // With no anchor address the watch is inert.
  if (g.id_check == 0) return;
  if (address == g.id_check) {
    g.anchor_seen = 1;
    g.anchor_cycle = cyc_hw.cycles;
    return;
  }
  // The operand read right after the opcode: the call really executes (a
  // data read of the anchor is never followed by this one cycle later).
  if (address != static_cast<uint16_t>(g.id_check + 1) || !g.anchor_seen) return;
  if (cyc_hw.cycles != g.anchor_cycle + 1 + static_cast<uint64_t>(cyc_run.dma_stall)) return;
  g.anchor_seen = 0;
  id_request();
}

// Activity bits: 0x01 ID request, 0x02 disk data I/O or scanning, 0x04 motor start.
void cyc_fds_hle_note_io() { g.activity |= 0x02; }
void cyc_fds_hle_note_scan() { g.activity |= 0x02; }
void cyc_fds_hle_note_status_read() { g.status_reads++; }
// A motor start keeps the load active until the drive reports ready.
void cyc_fds_hle_note_motor_start() {
  g.activity |= 0x04;
  g.spinup_pending = 1;
  g.countdown = 0;
}
void cyc_fds_hle_note_ready() { g.spinup_pending = 0; }

// Consumes the activity and status reads gathered during the frame. The load counts as active
// while there is activity, a pending spin-up, a running countdown or a pending auto-swap.
void cyc_fds_hle_frame() {
  const uint8_t activity = g.activity;
  const uint32_t reads = g.status_reads;
  g.activity = 0;
  g.status_reads = 0;
  bool active;
  if (activity) {
    if (g.countdown > 0) g.countdown--;
    // An ID request restarts the countdown, so a request followed by silence stays active for 60
    // more frames.
    if (activity & 0x01) g.countdown = kIdRequestFrames;
    active = true;
  } else if (g.spinup_pending) {
    if (g.countdown > 0) g.countdown--;
    active = true;
  } else if (g.countdown > 0) {
    g.countdown--;
    active = true;
  } else {
    active = g.auto_swap && g.swap_state != 0;
  }
  g.load_active = active ? 1 : 0;
  const uint32_t frame = cyc_ring_frame();
  if (active) {
    if (!g.span_open) {
      g.span_open = 1;
      g.span_first = frame;
      g.span_frames = 1;
    } else {
      g.span_frames++;
    }
    g.quiet_frames = 0;
    g.span_last = frame;
  } else if (g.span_open && ++g.quiet_frames > kSpanQuietFrames) {
    g.span_open = 0;
    g.spans_closed++;
    // The frame count is clipped to 15 bits so the fast-load flag fits in bit 15 of the code.
    const uint32_t frames = g.span_frames < 32767 ? g.span_frames : 32767;
    cyc_ring_record_detail(CYC_EV_FDS_SPAN, static_cast<int32_t>(g.fast_load << 15 | frames), g.span_first,
                           g.span_last - g.span_first + 1);
  }
  // Without auto-swap, only a side already ejected is finished, so the drive is not left empty.
  if (g.auto_swap) cyc_fds_hle_swap_step(activity, reads);
  else if (g.swap_state == 2) cyc_fds_hle_swap_step(0, 0);  // begun before a state load, see cyc_fds_hle_state_loaded
}

void cyc_fds_hle_swap_step(uint8_t activity, uint32_t status_reads) {
  // State 1 ejects now, remembering the side or 255 if the drive was empty. State 2 waits out the
  // hold, then inserts.
  if (g.swap_state == 1) {
    const int32_t side = cyc_fds_inserted_side();
    if (side >= 0) {
      g.ejected_side = static_cast<uint8_t>(side);
      cyc_fds_hle_eject(2);
      record_hle(kEject, g.ejected_side, g.swap_hold);
    } else {
      g.ejected_side = 255;
    }
    g.swap_state = 2;
    return;
  }
  if (g.swap_state == 2) {
    // The hold counts frames after the eject frame.
    if (--g.swap_hold != 0) return;
    g.swap_state = 0;
    // A side inserted meanwhile by other means wins.
    if (cyc_fds_inserted_side() < 0 && cyc_fds_hle_insert(g.swap_target, 2)) {
      // Reinserting the side that came out counts as a bump, not a swap.
      if (g.swap_target == g.ejected_side) g.disk_bumps++;
      else g.auto_swaps++;
      record_hle(kInsert, g.swap_target, g.swap_round);
    }
    return;
  }
  // Idle fallback: the game polls the drive and nothing else happens.
  if (activity || g.spinup_pending || g.countdown > 0) {
    if (!g.manual_change) g.fallback_armed = 1;
    g.poll_frames = 0;
    g.idle_frames = 0;
    return;
  }
  const int32_t inserted = cyc_fds_inserted_side();
  if (!g.fallback_armed || inserted < 0) return;
  // Frames with status reads add up. More than 30 consecutive frames without them restart the
  // count.
  if (status_reads) {
    g.idle_frames = 0;
    g.poll_frames++;
  } else if (++g.idle_frames > kPollPause) {
    g.poll_frames = 0;
    g.idle_frames = 0;
    return;
  }
  if (g.poll_frames < kFallbackPolls) return;
  const uint32_t sides = cyc_fds_side_count();
  // The first round reinserts the same side. Later rounds step to the next side modulo the count:
  // with 3 sides and side 2 inserted, the target is side 0.
  const uint8_t target =
      static_cast<uint8_t>(g.swap_round == 0 || sides == 0 ? inserted : (static_cast<uint32_t>(inserted) + 1) % sides);
  record_hle(kFallback, target, g.poll_frames);
  g.swap_target = target;
  g.swap_state = 1;
  g.swap_hold = kFallbackHold;
  g.fallback_armed = 0;
  g.poll_frames = 0;
  g.idle_frames = 0;
  if (g.swap_round != 255) g.swap_round++;
  // Runs the eject in the same frame, so the hold starts at once.
  cyc_fds_hle_swap_step(0, 0);
}

void cyc_fds_hle_cancel_swap() {
  if (g.swap_state != 0) record_hle(kCancel, g.swap_target, g.swap_state);
  g.swap_state = 0;
  g.fallback_armed = 0;
  g.poll_frames = 0;
  g.idle_frames = 0;
  // The manual-change mark keeps the fallback disarmed until the next ID request clears it.
  g.manual_change = 1;
}

bool cyc_fds_hle_load_active() { return g.load_active != 0; }
// Fast loading applies only while a load is active.
bool cyc_fds_hle_fast_load_active() { return g.fast_load && g.load_active; }
double cyc_media_frame_period() { return cyc_machine_frame_seconds(); }

// Exposes the whole state struct in place, with its size.
CycFdsHleState* cyc_fds_hle_state(size_t* size) {
  if (size) *size = sizeof g;
  return &g;
}

void cyc_fds_hle_status(CycFdsHleStatus* out) {
  *out = CycFdsHleStatus{};
  out->auto_swap = g.auto_swap;
  out->fast_load = g.fast_load;
  out->anchor_known = g.id_check != 0;
  out->load_active = g.load_active;
  // -1 means no swap is pending.
  out->pending_target = g.swap_state ? g.swap_target : -1;
  out->auto_swaps = g.auto_swaps;
  out->disk_bumps = g.disk_bumps;
  // An open span is counted along with the closed ones.
  out->load_spans = g.spans_closed + g.span_open;
  out->id_requests = g.id_requests;
}

uint64_t cyc_fds_hle_hash(uint64_t h) {
  // With auto-swap off the swap fields do not affect the hash.
  if (!g.auto_swap) return h;
  const uint8_t fields[] = {g.swap_state,
                            g.swap_hold,
                            g.swap_target,
                            g.fallback_armed,
                            g.swap_round,
                            g.manual_change,
                            g.ejected_side,
                            static_cast<uint8_t>(g.poll_frames),
                            static_cast<uint8_t>(g.poll_frames >> 8),
                            static_cast<uint8_t>(g.idle_frames),
                            static_cast<uint8_t>(g.idle_frames >> 8),
                            static_cast<uint8_t>(g.countdown),
                            g.spinup_pending};
  for (uint8_t v : fields) h = h * 131 + v;
  // The trailing constant makes an auto-swap-on hash differ from the unchanged h returned when
  // auto-swap is off.
  return h * 131 + 165;
}
