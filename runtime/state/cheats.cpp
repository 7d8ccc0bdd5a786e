/*
 * Parses cheat command lines into CycCheat records, keeps them in a frame-ordered schedule and a
 * table of holds, and writes their bytes through the machine link. cyc_cheat_run_frame applies
 * each scheduled entry that has come due, in schedule order, and then re-asserts each hold whose
 * condition is met. cyc_cheat_fast_forward consumes earlier entries without their one-off POKEs.
 * The schedule and the hold table are file-wide state shared by these calls, and only
 * cyc_cheat_reset empties them. Each byte a cheat changes is recorded in the event ring and passed
 * to the write hook when one is set.
 */
#include "runtime/state/cheats.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/event_ring.h"
#include "runtime/state/machine_link.h"
#include "runtime/state/mod.h"

static CycCheatScheduled* cheat_schedule;
static size_t cheat_schedule_count;
static size_t cheat_schedule_capacity;
// Consumed entries stay in the array; only cyc_cheat_reset frees them and moves this index back to
// 0.
static size_t cheat_schedule_start;  // entries before it were consumed
// Holds never overlap, because each new hold and each UNHOLD first cuts its range out of the holds
// already here.
static CycCheat cheat_holds[CYC_CHEAT_HOLD_MAX_COUNT];
static int cheat_hold_count;
static CycCheatWriteHook cheat_write_hook;

// Indexed by CycCheat::if_op; parsing, condition_holds and cyc_cheat_format_holds all use this
// numbering.
static const char* const cheat_op_text[8] = {"==", "!=", "<", "<=", ">", ">=", "&", "!&"};

static void set_message(char* message, size_t size, const char* text) {
  if (message && size > 0) std::snprintf(message, size, "%s", text);
}

static const char* skip_blanks(const char* p) {
  while (*p == ' ' || *p == '\t') p++;
  return p;
}

static bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Case-insensitive, and the whole word must match, so a word read as "HOLD_MAX" never matches
// "HOLD".
static bool word_is(const char* word, size_t len, const char* name) {
  if (std::strlen(name) != len) return false;
  for (size_t i = 0; i < len; i++)
    if (std::toupper(static_cast<unsigned char>(word[i])) != name[i]) return false;
  return true;
}

// A command may end at the string's end, a line break or a '#' comment.
static bool at_end(const char* p) { return *p == 0 || *p == '\n' || *p == '\r' || *p == '#'; }

// The max check inside the loop also keeps v from overflowing. Example with max 0xFF: "$1F" gives
// 31, while "100" fails at its third digit because 0x100 exceeds 0xFF. On failure *text is left
// unchanged.
bool cyc_cheat_parse_number(const char** text, uint32_t max, uint32_t* out) {
  const char* p = *text;
  if (*p == '$') p++;
  else if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  if (!std::isxdigit(static_cast<unsigned char>(*p))) return false;
  uint32_t v = 0;
  while (std::isxdigit(static_cast<unsigned char>(*p))) {
    char c = *p++;
    uint32_t d = c <= '9' ? uint32_t(c - '0') : uint32_t((c | 0x20) - 'a' + 10);
    v = v * 16 + d;
    if (v > max) return false;
  }
  // Read to its end: "1IF" is no number, not 1 and a word.
  if (word_char(*p)) return false;
  *text = p;
  *out = v;
  return true;
}

// Grammar: KIND ADDRESS[-LAST] [VALUE [IF ADDRESS OP VALUE]]. UNHOLD takes no VALUE, and UNHOLD
// ALL takes nothing more. A null text is read as empty, and *out is written only on success.
bool cyc_cheat_parse(const char* text, CycCheat* out, char* message, size_t message_size) {
  CycCheat c{};
  const char* p = skip_blanks(text ? text : "");
  const char* word = p;
  while (word_char(*p)) p++;
  size_t len = static_cast<size_t>(p - word);
  if (word_is(word, len, "POKE")) c.kind = CYC_CHEAT_POKE;
  else if (word_is(word, len, "HOLD_MAX")) c.kind = CYC_CHEAT_HOLD_MAX;
  else if (word_is(word, len, "HOLD_MIN")) c.kind = CYC_CHEAT_HOLD_MIN;
  else if (word_is(word, len, "HOLD")) c.kind = CYC_CHEAT_HOLD;
  else if (word_is(word, len, "UNHOLD")) c.kind = CYC_CHEAT_UNHOLD;
  else {
    set_message(message, message_size, "unknown cheat command");
    return false;
  }
  p = skip_blanks(p);
  if (c.kind == CYC_CHEAT_UNHOLD) {
    const char* w = p;
    while (word_char(*w)) w++;
    if (word_is(p, static_cast<size_t>(w - p), "ALL")) {
      c.kind = CYC_CHEAT_UNHOLD_ALL;
      c.first = 0;
      c.last = 0xFFFF;
      p = skip_blanks(w);
      if (!at_end(p)) {
        set_message(message, message_size, "cheat: trailing text");
        return false;
      }
      *out = c;
      return true;
    }
  }
  uint32_t first = 0, last = 0;
  if (!cyc_cheat_parse_number(&p, 0xFFFF, &first)) {
    set_message(message, message_size, "cheat: bad address");
    return false;
  }
  last = first;
  if (*p == '-') {
    p++;
    if (!cyc_cheat_parse_number(&p, 0xFFFF, &last) || last < first) {
      set_message(message, message_size, "cheat: bad address range");
      return false;
    }
  }
  // A range must lie wholly in $0000-$1FFF or wholly in $6000-$DFFF. For example, $1FF0-$2010
  // fails because last reaches $2000 while first is below $6000. The IF address gets no such
  // check.
  if (last >= 0x2000 && (last > 0xDFFF || first <= 0x5FFF)) {
    char text_buf[96];
    std::snprintf(text_buf, sizeof text_buf, "cheat: $%04lX-$%04lX is not RAM ($0000-$1FFF, $6000-$DFFF)",
                  static_cast<unsigned long>(first), static_cast<unsigned long>(last));
    set_message(message, message_size, text_buf);
    return false;
  }
  c.first = static_cast<uint16_t>(first);
  c.last = static_cast<uint16_t>(last);
  p = skip_blanks(p);
  if (c.kind != CYC_CHEAT_UNHOLD) {
    uint32_t value = 0;
    if (!cyc_cheat_parse_number(&p, 0xFF, &value)) {
      set_message(message, message_size, "cheat: bad byte value");
      return false;
    }
    c.value = static_cast<uint8_t>(value);
    p = skip_blanks(p);
    const char* w = p;
    while (word_char(*w)) w++;
    if (word_is(p, static_cast<size_t>(w - p), "IF")) {
      p = skip_blanks(w);
      uint32_t if_address = 0, if_value = 0;
      if (!cyc_cheat_parse_number(&p, 0xFFFF, &if_address)) {
        set_message(message, message_size, "cheat: bad IF address");
        return false;
      }
      p = skip_blanks(p);
      int op = -1;
      // Two-character operators are tried first, so "<=" is not read as "<" followed by a stray
      // "=".
      static const int two_char_ops[] = {0, 1, 3, 5, 7};  // "==" "!=" "<=" ">=" "!&" first
      for (int k : two_char_ops)
        if (std::strncmp(p, cheat_op_text[k], 2) == 0) { op = k; p += 2; break; }
      if (op < 0) {
        static const int one_char_ops[] = {2, 4, 6};
        for (int k : one_char_ops)
          if (*p == cheat_op_text[k][0]) { op = k; p += 1; break; }
      }
      if (op < 0) {
        set_message(message, message_size, "cheat: IF needs == != < <= > >= & !&");
        return false;
      }
      p = skip_blanks(p);
      if (!cyc_cheat_parse_number(&p, 0xFF, &if_value)) {
        set_message(message, message_size, "cheat: bad IF byte");
        return false;
      }
      c.has_if = 1;
      c.if_op = op;
      c.if_address = static_cast<uint16_t>(if_address);
      c.if_value = static_cast<uint8_t>(if_value);
      p = skip_blanks(p);
    }
  }
  if (!at_end(p)) {
    set_message(message, message_size, "cheat: trailing text");
    return false;
  }
  *out = c;
  return true;
}

// Grows the array by doubling from 64 entries and returns false, with the schedule unchanged, when
// it cannot grow. Entries of equal frame keep the order they were scheduled in.
bool cyc_cheat_schedule(int64_t frame, const CycCheat& cheat) {
  if (cheat_schedule_count == cheat_schedule_capacity) {
    size_t capacity = cheat_schedule_capacity ? cheat_schedule_capacity * 2 : 64;
    void* grown = std::realloc(cheat_schedule, capacity * sizeof(CycCheatScheduled));
    if (!grown) return false;
    cheat_schedule = static_cast<CycCheatScheduled*>(grown);
    cheat_schedule_capacity = capacity;
  }
  // After every entry of the same or an earlier frame, never before the start index.
  size_t at = cheat_schedule_count;
  while (at > cheat_schedule_start && cheat_schedule[at - 1].frame > frame) at--;
  std::memmove(cheat_schedule + at + 1, cheat_schedule + at, (cheat_schedule_count - at) * sizeof(CycCheatScheduled));
  cheat_schedule[at] = CycCheatScheduled{frame, cheat};
  cheat_schedule_count++;
  return true;
}

// Returns false when the IF byte cannot be read or the operator index lies outside 0..7.
static bool condition_holds(const CycCheat& c) {
  if (!c.has_if) return true;
  uint8_t b = 0;
  if (!cyc_mod_peek_into(c.if_address, &b)) return false;
  uint8_t v = c.if_value;
  switch (c.if_op) {
    case 0: return b == v;
    case 1: return b != v;
    case 2: return b < v;
    case 3: return b <= v;
    case 4: return b > v;
    case 5: return b >= v;
    case 6: return (b & v) != 0;
    case 7: return (b & v) == 0;
    default: return false;
  }
}

// Writes one command's value over its range, skipping bytes already right.
static void cheat_apply_holds(const CycCheat& c) {
  // The counter is 32-bit so the loop ends when last is 0xFFFF; a 16-bit counter would wrap to 0.
  // HOLD_MAX only lowers a byte above value, and HOLD_MIN only raises one below it.
  for (uint32_t a = c.first; a <= c.last; a++) {
    uint8_t current = 0;
    if (!cyc_mod_peek_into(static_cast<uint16_t>(a), &current)) continue;
    bool write;
    switch (c.kind) {
      case CYC_CHEAT_HOLD_MAX: write = current > c.value; break;
      case CYC_CHEAT_HOLD_MIN: write = current < c.value; break;
      default: write = current != c.value; break;
    }
    // Addresses that cannot be read or written are skipped. The event packs kind << 16, old byte
    // << 8 and new byte: a HOLD (1) turning $03 into $09 records $010309.
    if (!write || !cyc_mod_write_ram(static_cast<uint16_t>(a), c.value)) continue;
    cyc_ring_record(CYC_EV_CHEAT, static_cast<int32_t>(a),
                    (uint32_t(c.kind) << 16) | (uint32_t(current) << 8) | c.value);
    if (cheat_write_hook) cheat_write_hook(static_cast<uint16_t>(a), c.value);
  }
}

// Removes [first, last] from the hold table, keeping the parts of partly
// covered holds below and above the range, and leaves room for extra more
// holds; false, with the table as it was, when that does not fit.
static bool remove_range(uint16_t first, uint16_t last, int extra) {
  // Holds never overlap, so at most one is split in two.
  CycCheat kept[CYC_CHEAT_HOLD_MAX_COUNT + 1];
  // kept has one spare slot because the single split adds an entry. Example: removing $14-$15 from
  // a hold of $10-$20 keeps $10-$13 and $16-$20.
  int n = 0;
  for (int i = 0; i < cheat_hold_count; i++) {
    const CycCheat& h = cheat_holds[i];
    if (h.last < first || h.first > last) {
      kept[n++] = h;
      continue;
    }
    if (h.first < first) {
      kept[n] = h;
      kept[n++].last = static_cast<uint16_t>(first - 1);
    }
    if (h.last > last) {
      kept[n] = h;
      kept[n++].first = static_cast<uint16_t>(last + 1);
    }
  }
  // extra is the room the caller needs after the removal: 1 for a new hold, 0 for UNHOLD. Nothing
  // is copied back unless it fits.
  if (n + extra > CYC_CHEAT_HOLD_MAX_COUNT) return false;
  std::memcpy(cheat_holds, kept, sizeof(CycCheat) * static_cast<size_t>(n));
  cheat_hold_count = n;
  return true;
}

// A hold's IF is not checked here; cyc_cheat_run_frame checks it each frame. A POKE writes once,
// and only if its condition holds at this moment.
int cyc_cheat_apply(const CycCheat& c, char* message, size_t message_size) {
  bool kept = true;
  switch (c.kind) {
    case CYC_CHEAT_UNHOLD: kept = remove_range(c.first, c.last, 0); break;
    case CYC_CHEAT_UNHOLD_ALL: cheat_hold_count = 0; break;
    case CYC_CHEAT_HOLD:
    case CYC_CHEAT_HOLD_MAX:
    case CYC_CHEAT_HOLD_MIN:
      kept = remove_range(c.first, c.last, 1);
      if (kept) cheat_holds[cheat_hold_count++] = c;
      break;
    case CYC_CHEAT_POKE:
      if (!c.has_if || (c.if_op >= 0 && c.if_op <= 7 && condition_holds(c))) cheat_apply_holds(c);
      break;
    default: break;
  }
  if (kept) return 1;
  char text[96];
  std::snprintf(text, sizeof text, "cheat: more than %d holds; $%04X ignored", CYC_CHEAT_HOLD_MAX_COUNT, c.first);
  if (message && message_size) std::snprintf(message, message_size, "%s", text);
  else std::fprintf(stderr, "%s\n", text);
  return 0;
}

// Due entries run before the holds, so a hold scheduled for this frame already writes in this
// frame. A scheduled hold that does not fit is reported on stderr.
void cyc_cheat_run_frame(int64_t frame) {
  while (cheat_schedule_start < cheat_schedule_count && cheat_schedule[cheat_schedule_start].frame <= frame)
    cyc_cheat_apply(cheat_schedule[cheat_schedule_start++].cheat);
  for (int i = 0; i < cheat_hold_count; i++)
    if (condition_holds(cheat_holds[i])) cheat_apply_holds(cheat_holds[i]);
}

// Entries before frame, not at it, are consumed. Only holds and unholds are applied, which
// rebuilds the hold table without writing RAM or replaying one-off POKEs.
void cyc_cheat_fast_forward(int64_t frame) {
  while (cheat_schedule_start < cheat_schedule_count && cheat_schedule[cheat_schedule_start].frame < frame) {
    const CycCheat& c = cheat_schedule[cheat_schedule_start++].cheat;
    if (c.kind != CYC_CHEAT_POKE) cyc_cheat_apply(c);
  }
}

int cyc_cheat_hold_count() { return cheat_hold_count; }

bool cyc_cheat_active() { return cheat_schedule_start < cheat_schedule_count || cheat_hold_count > 0; }

bool cyc_cheat_hold_at(int index, CycCheat* out) {
  if (index < 0 || index >= cheat_hold_count) return false;
  *out = cheat_holds[index];
  return true;
}

// An entry starts only while 48 bytes remain, and its IF part only while 24 remain. Both reserves
// exceed the longest text, so no entry is cut off; later holds are simply left out.
void cyc_cheat_format_holds(char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  static const char* const kind_names[4] = {"poke", "hold", "hold_max", "hold_min"};
  buffer[0] = 0;
  size_t pos = 0;
  for (int i = 0; i < cheat_hold_count && size - pos >= 48; i++) {
    const CycCheat& h = cheat_holds[i];
    const char* name = h.kind >= 0 && h.kind <= 3 ? kind_names[h.kind] : "?";
    int n = std::snprintf(buffer + pos, size - pos, "%s%s %04X-%04X %02X", i ? ", " : "", name, h.first, h.last, h.value);
    if (n > 0) pos += static_cast<size_t>(n);
    if (h.has_if && size - pos >= 24) {
      const char* op = h.if_op >= 0 && h.if_op <= 7 ? cheat_op_text[h.if_op] : "?";
      n = std::snprintf(buffer + pos, size - pos, " if %04X %s %02X", h.if_address, op, h.if_value);
      if (n > 0) pos += static_cast<size_t>(n);
    }
  }
}

void cyc_cheat_reset() {
  std::free(cheat_schedule);
  cheat_schedule = nullptr;
  cheat_schedule_count = cheat_schedule_capacity = cheat_schedule_start = 0;
  cheat_hold_count = 0;
}

void cyc_cheat_set_write_hook(CycCheatWriteHook hook) { cheat_write_hook = hook; }
