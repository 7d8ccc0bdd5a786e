// Input script loader. Lines are "FRAME COMMAND"; a command is a cheat (POKE,
// HOLD...), a disk command (DISK_...) or a controller step with an optional
// port/kind prefix and a '+'/blank separated button list.
#include "runtime/files/file_access.h"
#include "runtime/files/number_text.h"
#include "runtime/files/text_lines.h"
#include "runtime/media_script.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <string>
#include <strings.h>
#include <vector>

#include "runtime/disk_control.h"
#include "runtime/driver_link.h"

namespace {

// Longest line cyc_text_line_read accepts; a longer line is refused with the reason
// cyc_text_line_problem gives for this same cap.
constexpr size_t kScriptLineMax = 255;

// Everything one loaded script holds; it is replaced whole by a fresh value on each read and on
// cyc_script_reset, so no step or count from an earlier script survives.
struct CycScriptState {
  std::vector<CycScriptStep> steps;
  // Index of the first step not yet applied; apply_steps moves it forward, and cyc_script_position
  // hands it out so a caller can move it.
  int position = 0;
  bool loaded = false;
  // Current button bits of ports 1 to 4 (index 0 to 3), as the last pad step up to the asked frame
  // left them.
  uint8_t pads[4] = {0, 0, 0, 0};
  uint32_t words[4] = {0, 0, 0, 0};
  // A port's expansion word replaces the caller's only after an X step has set it; until then
  // cyc_script_expansion_words leaves that port's word alone.
  bool word_set[4] = {false, false, false, false};
  int disk_commands = 0;
  int cheat_commands = 0;
  // Read before the game is known: its DISK_ lines wait for the drive.
  struct DiskLine {
    // Script line number, kept to build the "file:line" origin when the line is scheduled later.
    long line;
    int64_t frame;
    std::string word, side;
    // Whether the line named a side; an empty side is passed on as none (null), not as an empty
    // string.
    bool has_side;
  };
  // Filled only when reading with CYC_SCRIPT_DISK_LATER; cyc_script_settle_disk schedules these
  // lines and then empties the list.
  std::vector<DiskLine> disk_lines;
  bool settled = false;  // the disk lines are scheduled (or there are none)
  std::string path;
};

// The one script of the process: a second read replaces the first.
CycScriptState g_script;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The bit is the name's place in the table, matched whole and in any case: RIGHT is 1, START is
// 16, A is 128. Any other word, L and R included, gives 0.
uint8_t button_bit(const char* word, size_t len) {
  static const char* const names[8] = {"RIGHT", "LEFT", "DOWN", "UP", "START", "SELECT", "B", "A"};
  for (int bit = 0; bit < 8; ++bit)
    if (std::strlen(names[bit]) == len && strncasecmp(word, names[bit], len) == 0) return static_cast<uint8_t>(1 << bit);
  return 0;
}

// Button bits and expansion bits of a list ("A+B", "UP LEFT", "-" for none).
// L and R are expansion words, known only where expansion words count. Returns
// false at the first unknown word, which *bad and *bad_len then point at.
bool parse_buttons(const char* list, bool expansion_words, uint8_t* bits, uint32_t* expansion, const char** bad,
                   size_t* bad_len) {
  *bits = 0;
  *expansion = 0;
  // "-" means no buttons; whatever follows it is checked by the caller, not here.
  if (*list == '-') return true;
  const char* p = list;
  while (*p && *p != '\n' && *p != '\r') {
    while (*p == '+' || is_blank(*p)) ++p;
    const char* w = p;
    while (*p && *p != '+' && !is_blank(*p) && *p != '\n' && *p != '\r') ++p;
    const size_t len = static_cast<size_t>(p - w);
    // An empty word comes only from trailing separators or a line break; skipping it lets the
    // outer loop's test end the list.
    if (!len) continue;
    const uint8_t bit = button_bit(w, len);
    *bits |= bit;
    // A lone L or R sets expansion bit 1 or 2. On a pad or latch step it is still an unknown word:
    // "A+L" sets A (128), then stops at "L".
    const bool l = len == 1 && (*w == 'L' || *w == 'l'), r = len == 1 && (*w == 'R' || *w == 'r');
    if (l) *expansion |= 1;
    if (r) *expansion |= 2;
    if (!bit && !((l || r) && expansion_words)) {
      *bad = w;
      *bad_len = len;
      return false;
    }
  }
  return true;
}

// Steps are in frame order (checked when read), so this applies every step due by the frame and
// stops at the first later one. Only pad and expansion steps change state here; any other kind
// just moves position past it.
void apply_steps(int64_t frame) {
  while (g_script.position < static_cast<int>(g_script.steps.size()) &&
         g_script.steps[g_script.position].frame <= frame) {
    // The post-increment makes each step apply once, even when the same frame is asked for again.
    const CycScriptStep& s = g_script.steps[g_script.position++];
    if (s.kind == CYC_STEP_PAD) {
      g_script.pads[s.port] = s.bits;
    } else if (s.kind == CYC_STEP_EXPANSION) {
      g_script.words[s.port] = s.expansion;
      g_script.word_set[s.port] = true;
    }
  }
}

}  // namespace

// A script that cannot be run as written is refused with "file:line: why",
// never skipped in part: a skipped line would silently change the run.
bool cyc_script_read(const char* path, CycScriptDisk disk, const char* option) {
  // True both for a disk scheduled now and for one whose DISK_ lines wait until the game is known.
  const bool disk_image = disk != CYC_SCRIPT_CARTRIDGE;
  char reason[160] = "";
  FILE* f = cyc_file_fopen_read(path, cyc_file_cap(CYC_FILE_SCRIPT), nullptr, reason, sizeof reason);
  if (!f) {
    std::fprintf(stderr, "%s: cannot read %s: %s\n", option, path, reason[0] ? reason : "unknown reason");
    return false;
  }
  g_script = CycScriptState{};
  g_script.loaded = true;
  g_script.path = path;
  std::string text;
  bool ok = true;
  long line_number = 0;
  // Starts below any frame, so the first line always passes; equal frames are allowed, so several
  // lines may share one frame.
  long long last_frame = INT64_MIN;
  // Prints "path:line: " then the message and marks the read failed; each caller breaks right
  // after, so only the first problem is reported.
  auto refuse = [&](const char* format, auto... args) {
    std::fprintf(stderr, "%s:%ld: ", path, line_number);
    std::fprintf(stderr, format, args...);
    std::fputc('\n', stderr);
    ok = false;
  };
  for (CycLineVerdict verdict; ok && (verdict = cyc_text_line_read(f, kScriptLineMax, &text)) != CYC_LINE_END;) {
    ++line_number;
    if (verdict != CYC_LINE_OK) {
      refuse("%s", cyc_text_line_problem(verdict, kScriptLineMax).c_str());
      break;
    }
    char* p = text.data();
    while (is_blank(*p)) ++p;
    // Blank and '#' lines are still counted, so reported line numbers match the file.
    if (!*p || *p == '#') continue;
    // The frame is the line's first word, one whole decimal number.
    char* end = p + std::strcspn(p, " \t");
    int64_t frame = 0;
    char why[160];
    // Accepts 0 through INT64_MAX; a sign, fraction or overflow is refused with cyc_number_read's
    // reason.
    if (!cyc_number_read("frame", std::string_view(p, static_cast<size_t>(end - p)), 0, INT64_MAX, &frame, why,
                         sizeof why)) {
      refuse("%s", why);
      break;
    }
    // A frame 5 after a frame 10 is refused: steps are applied in file order.
    if (frame < last_frame) {
      refuse("frame %lld comes after frame %lld; lines must be in frame order", static_cast<long long>(frame),
             last_frame);
      break;
    }
    last_frame = frame;
    p = end;
    while (is_blank(*p)) ++p;
    char* command = p;

    // Length of the leading run of letters and underscores; it is 0 for a prefixed step such as
    // "1:A", so no cheat word can match that line.
    size_t word_len = 0;
    while ((command[word_len] >= 'A' && command[word_len] <= 'Z') ||
           (command[word_len] >= 'a' && command[word_len] <= 'z') || command[word_len] == '_')
      ++word_len;
    auto word_is = [&](const char* w) { return std::strlen(w) == word_len && strncasecmp(command, w, word_len) == 0; };
    // The cheat words match in any case; the line from the command on is handed to the driver link
    // to parse and schedule.
    if (word_is("POKE") || word_is("HOLD") || word_is("HOLD_MAX") || word_is("HOLD_MIN") || word_is("UNHOLD")) {
      char message[96] = "out of memory";
      if (!driver_link_cheat_schedule_text(frame, command, message, sizeof message)) {
        refuse("%s: %s", message, command);
        break;
      }
      ++g_script.cheat_commands;
      continue;
    }
    // Unlike the cheat words, the DISK_ prefix must be upper case.
    if (std::strncmp(command, "DISK_", 5) == 0) {
      if (!disk_image) {
        refuse("%.*s needs a disk image; this game is a cartridge", static_cast<int>(word_len), command);
        break;
      }
      // The word, then the rest of the line as its side, each whole: a second
      // word or a side cut short is no side the schedule could run as written.
      const char* rest = command + std::strcspn(command, " \t");
      // For "DISK_INSERT 2" the word is "DISK_INSERT" and the side "2".
      const std::string word(command, static_cast<size_t>(rest - command));
      while (is_blank(*rest)) ++rest;
      std::string side = rest;
      while (!side.empty() && is_blank(side.back())) side.pop_back();
      const char* side_text = side.empty() ? nullptr : side.c_str();
      char why[300];
      const std::string origin = std::string(path) + ":" + std::to_string(line_number);
      // With the disk to come later, the line is only checked here and kept; otherwise it is read
      // into the disk schedule now, with its "file:line" as origin.
      const bool valid = disk == CYC_SCRIPT_DISK_LATER
                             ? cyc_disk_command_check(nullptr, CYC_DISK_FORM_SCRIPT, word.c_str(), side_text, why,
                                                      sizeof why)
                             : cyc_disk_command_read(nullptr, CYC_DISK_FORM_SCRIPT, frame, word.c_str(), side_text,
                                                     why, sizeof why, origin.c_str());
      if (!valid) {
        refuse("%s", why);
        break;
      }
      if (disk == CYC_SCRIPT_DISK_LATER)
        g_script.disk_lines.push_back({line_number, frame, word, side, side_text != nullptr});
      ++g_script.disk_commands;
      continue;
    }

    CycScriptStep step{frame, 0, 0, CYC_STEP_PAD, 0};
    const char* list = command;
    const char c0 = command[0];
    // "2:A" is port index 1; "L3:" is a latch step on index 2; "L3:=" releases it; "X1:L+R" is an
    // expansion step on index 0 with word 3.
    if (c0 >= '1' && c0 <= '4' && command[1] == ':') {
      step.port = static_cast<uint8_t>(c0 - '1');
      list = command + 2;
    } else if ((c0 == 'L' || c0 == 'l') && command[1] >= '1' && command[1] <= '4' && command[2] == ':') {
      step.port = static_cast<uint8_t>(command[1] - '1');
      if (command[3] == '=') {
        step.kind = CYC_STEP_RELEASE;
        list = nullptr;
      } else {
        step.kind = CYC_STEP_LATCH;
        list = command + 3;
      }
    } else if ((c0 == 'X' || c0 == 'x') && command[1] >= '1' && command[1] <= '4' && command[2] == ':') {
      step.port = static_cast<uint8_t>(command[1] - '1');
      step.kind = CYC_STEP_EXPANSION;
      list = command + 3;
    }
    // A release and "-" (none) name no buttons: one written after them would
    // be dropped, so the line is refused instead.
    const char* none = list ? (*list == '-' ? list + 1 : nullptr) : command + 4;
    if (none) {
      std::string rest = none + std::strspn(none, " \t");
      while (!rest.empty() && is_blank(rest.back())) rest.pop_back();
      if (!rest.empty()) {
        refuse("%.*s takes no buttons after it: %s", static_cast<int>(none - command), command, rest.c_str());
        break;
      }
    }
    if (list) {
      uint32_t expansion = 0;
      const char* bad = nullptr;
      size_t bad_len = 0;
      // L and R are accepted as words only on X steps.
      if (!parse_buttons(list, step.kind == CYC_STEP_EXPANSION, &step.bits, &expansion, &bad, &bad_len)) {
        refuse("unknown button: %.*s", static_cast<int>(bad_len), bad);
        break;
      }
      if (step.kind == CYC_STEP_EXPANSION) step.expansion = expansion;
    }
    // A failed allocation stops the read with its own message, without a line number.
    try {
      g_script.steps.push_back(step);
    } catch (...) {
      std::fprintf(stderr, "%s: out of memory\n", path);
      ok = false;
    }
  }
  std::fclose(f);
  // With the disk to come later, settling is left to the caller; otherwise no DISK_ lines were
  // kept, so settling now only prints the summary.
  return ok && (disk == CYC_SCRIPT_DISK_LATER || cyc_script_settle_disk(disk_image));
}

// True and silent when no script is loaded or it was already settled; a cartridge game with
// waiting DISK_ lines is refused at the first of them.
bool cyc_script_settle_disk(bool disk_image) {
  if (!g_script.loaded || g_script.settled) return true;
  for (const auto& d : g_script.disk_lines) {
    if (!disk_image) {
      std::fprintf(stderr, "%s:%ld: %s needs a disk image; this game is a cartridge\n", g_script.path.c_str(), d.line,
                   d.word.c_str());
      return false;
    }
    const std::string origin = g_script.path + ":" + std::to_string(d.line);
    cyc_disk_add_command(d.frame, d.word.c_str(), d.has_side ? d.side.c_str() : nullptr, origin.c_str());
  }
  // Cleared and marked settled so a second call neither adds the commands twice nor prints the
  // summary again.
  g_script.disk_lines.clear();
  g_script.settled = true;
  std::printf("input: %d steps, %d disk events, %d cheat commands from %s\n", static_cast<int>(g_script.steps.size()),
              cyc_disk_command_count(), g_script.cheat_commands, g_script.path.c_str());
  return true;
}

bool cyc_script_load(const char* path, bool disk_image, const char* option) {
  return cyc_script_read(path, disk_image ? CYC_SCRIPT_DISK : CYC_SCRIPT_CARTRIDGE, option);
}

// False when no script is loaded; then pads are left as the caller had them. At most four ports
// are copied, and the disk commands due by this frame also run.
bool cyc_script_frame_pads(int64_t frame, uint8_t* pads, int count) {
  if (!g_script.loaded) return false;
  apply_steps(frame);
  const int n = count < 4 ? count : 4;
  for (int i = 0; i < n; ++i) pads[i] = g_script.pads[i];
  if (cyc_disk_command_count() > 0) cyc_disk_run_commands(frame);
  return true;
}

void cyc_script_expansion_words(uint32_t* words, int count) {
  const int n = count < 4 ? count : 4;
  for (int i = 0; i < n; ++i)
    if (g_script.word_set[i]) words[i] = g_script.words[i];
}

int cyc_script_step_count() { return static_cast<int>(g_script.steps.size()); }
const CycScriptStep* cyc_script_steps() { return g_script.steps.data(); }
// The caller may read or change the next step to apply; apply_steps resumes from whatever value it
// holds.
int* cyc_script_position() { return &g_script.position; }

// Clears only this script's state; disk commands already handed to the disk schedule are not
// touched here.
void cyc_script_reset() { g_script = CycScriptState{}; }
