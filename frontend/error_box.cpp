// The start-up error box, shown by a child process that ends with the
// program: a signal that ends the program while the box waits for a click
// takes the box down first, and a program that dies without a word (SIGKILL)
// takes it down too.
#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "frontend/error_box_view.h"
#include "frontend/window.h"
#include "launcher/toolkit/display_loss.h"
#include "runtime/diag_log.h"
#include "runtime/files/shown_text.h"

namespace {

// A box draws each line as it is, however long: lines of this many columns
// keep it within a 1024-pixel-wide screen (ours, and SDL's in its fonts).
constexpr size_t kBoxColumns = 80;

// East Asian wide and fullwidth code points (Hangul, CJK, kana, fullwidth
// forms, the wide emoji): the box's fonts draw them about two columns wide.
constexpr struct {
  uint32_t first, last;
} kWideRanges[] = {
    {0x1100, 0x115F},   {0x2329, 0x232A},   {0x2E80, 0x303E},   {0x3040, 0xA4CF}, {0xA960, 0xA97F},
    {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F}, {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},   {0x16FE0, 0x18CFF}, {0x1B000, 0x1B2FF}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// The length of the written-out character (\xNN, \uNNNN, \n, \r, \t) that
// starts at s[at], or 0: a line never breaks inside one.
size_t escape_at(std::string_view s, size_t at) {
  if (s[at] != '\\' || at + 1 >= s.size()) return 0;
  const char kind = s[at + 1];
  if (kind == 'n' || kind == 'r' || kind == 't') return 2;
  const size_t digits = kind == 'x' ? 2 : kind == 'u' ? 4 : 0;
  if (digits == 0 || at + 2 + digits > s.size()) return 0;
  for (size_t i = 0; i < digits; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(s[at + 2 + i]))) return 0;
  return 2 + digits;
}

// The character (UTF-8, or written out) that starts at s[at]: its length in
// bytes and the columns it takes.
size_t character_at(std::string_view s, size_t at, size_t* columns) {
  if (const size_t escape = escape_at(s, at)) {
    *columns = escape;
    return escape;
  }
  uint32_t code = 0;
  const size_t length = cyc_utf8_take(s.data() + at, s.size() - at, &code);
  *columns = 1;
  for (const auto& r : kWideRanges)
    if (code >= r.first && code <= r.last) *columns = 2;
  return length ? length : 1;
}

size_t columns_of(std::string_view s) {
  size_t n = 0, w = 0;
  for (size_t at = 0; at < s.size(); n += w) at += character_at(s, at, &w);
  return n;
}

// The byte offset of the first character of s that does not fit in n columns,
// or its size; past the first character at least, so that a line is never empty.
size_t offset_of_column(std::string_view s, size_t n) {
  size_t used = 0, w = 0;
  for (size_t at = 0; at < s.size();) {
    const size_t length = character_at(s, at, &w);
    if (at > 0 && used + w > n) return at;
    used += w;
    at += length;
  }
  return s.size();
}

// A space that keeps its neighbours on one line: around an '=' and after a
// "[section]", so that a setting the text tells to write ("[FDS] Bios = <file>")
// is never split between its name and its value.
bool joining_space(std::string_view line, size_t space) {
  size_t before = space, after = space;
  while (before > 0 && line[before - 1] == ' ') --before;
  while (after < line.size() && line[after] == ' ') ++after;
  const char left = before > 0 ? line[before - 1] : 0;
  const char right = after < line.size() ? line[after] : 0;
  return left == '=' || left == ']' || right == '=';
}

// The last space at or before `at` where a line may break, else the last space.
size_t break_space(std::string_view line, size_t at) {
  const size_t last = line.rfind(' ', at);
  for (size_t space = last; space != std::string_view::npos && space > 0; space = line.rfind(' ', space - 1))
    if (!joining_space(line, space)) return space;
  return last;
}

// One line of the text (no line break in it), broken to the given columns:
// at the last space that leaves the line full or shorter (not one that joins a
// setting to its value, while another is left); a word longer than
// a line (a path) after its last '/' that fits, so that it fills the line,
// else where the line is full.
void break_line(std::string_view line, size_t columns, std::string* out) {
  constexpr size_t none = std::string_view::npos;
  while (columns_of(line) > columns) {
    const size_t full = offset_of_column(line, columns);
    if (full == line.size()) break;  // one character wider than a line
    const size_t space = break_space(line, full);
    const bool spaced = space != none && space > 0;
    const size_t word = spaced ? space + 1 : 0;
    const size_t slash = line.find_last_of('/', full - 1);
    const bool long_word = columns_of(line.substr(word, line.find(' ', word) - word)) > columns;
    size_t end = full, next = full;
    if (long_word && slash != none && slash > word) {
      end = next = slash + 1;
    } else if (spaced) {
      end = space;
      next = space + 1;
      while (end > 0 && line[end - 1] == ' ') --end;
    }
    if (end == 0) end = next = full;
    out->append(line.substr(0, end));
    *out += '\n';
    line.remove_prefix(next);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  }
  out->append(line);
}

// The signals that end a run (the run's own stop handlers take the same).
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM};
constexpr const char* kEndingNames[] = {"SIGINT", "SIGTERM", "SIGHUP", "SIGQUIT", "SIGUSR1", "SIGUSR2", "SIGALRM"};
constexpr int kEndingCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

volatile sig_atomic_t g_box_signal = 0;
// Written by the handler: the signal may be taken by another thread (one
// that does not hold these signals back), which would not wake the wait.
volatile sig_atomic_t g_box_wake = -1;

void on_signal_while_box(int sig) {
  if (!g_box_signal) g_box_signal = sig;
  const int saved = errno;
  if (g_box_wake >= 0) (void)!write(g_box_wake, "", 1);
  errno = saved;
}

// In the box's process (and in the one SDL starts for the box, which inherits
// it): the whole group goes.
void on_end_of_box(int) { kill(0, SIGKILL); }

constexpr int kBoxNotDrawn = -1;  // SDL's own box then
constexpr int kNoBoxHere = -2;    // a driver that shows nothing: no box at all
// The box's process ends with this when nothing showed its window: the
// program then says the box's text itself.
constexpr int kBoxNotShownExit = 3;
// How long a box's window has to be shown (mapped and drawn on a display) or
// touched: on a video driver that shows nothing, or a display that never
// maps it, nobody could close it.
constexpr uint32_t kBoxShownMs = 5000;

// Whether an event tells that the box's window is on a screen: drawn there,
// or reached by the keyboard or the pointer. (SDL says "shown" for a window
// on a driver that shows nothing too.)
bool seen(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT:
      return e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
             e.window.event == SDL_WINDOWEVENT_ENTER;
    case SDL_KEYDOWN:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN: return true;
    default: return false;
  }
}

// The box drawn by this program, in the fonts its windows use (SDL's own box
// draws with the X server's core fonts, where a CJK name comes out a size
// larger than the words around it): 0 once closed.
int drawn_box(const char* title, const char* text) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    // The start may have failed on a driver this machine lacks: the box is
    // drawn where SDL's own would be.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return kBoxNotDrawn;
  }
  // SDL takes a driver's name in any letter case, and the first of a list
  // that starts: nobody could click a box away on these.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || !std::strcmp(driver, "dummy") || !std::strcmp(driver, "offscreen")) return kNoBoxHere;
  SDL_Rect usable{0, 0, 1024, 768};
  SDL_GetDisplayUsableBounds(0, &usable);
  int w = 0, h = 0;
  if (!cyc_box_view_start(text, usable.w - 32, usable.h - 64, &w, &h)) return kBoxNotDrawn;
  SDL_Window* window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  if (!renderer || !cyc_box_view_attach(window, renderer)) {
    // SDL's box shows instead: no empty window of ours beside it.
    if (window) SDL_DestroyWindow(window);
    return kBoxNotDrawn;
  }
  SDL_RaiseWindow(window);
  // Drawn once before any event is read: a click can only land on a frame
  // that has its button (one that came first, on a loaded machine, was lost).
  // Then again on every event (a key, the pointer, the window shown or
  // uncovered) and twice a second.
  cyc_box_view_frame();
  SDL_RenderPresent(renderer);
  const Uint32 created = SDL_GetTicks();
  bool shown = false;
  for (bool closed = false; !closed;) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, shown ? 500 : 100)) {
      do {
        shown = shown || seen(e);
        closed = cyc_box_view_event(e) || closed;
      } while (SDL_PollEvent(&e));
    }
    if (!shown && !closed && SDL_GetTicks() - created >= kBoxShownMs) return kNoBoxHere;
    if (closed || (closed = cyc_box_view_frame())) break;
    SDL_RenderPresent(renderer);
  }
  return 0;
}

[[noreturn]] void run_box(pid_t parent, const char* title, const char* text, const sigset_t& mask,
                          bool drawn) {
  setpgid(0, 0);
  struct sigaction end {};
  end.sa_handler = on_end_of_box;
  sigemptyset(&end.sa_mask);
  for (int sig : kEndingSignals) sigaction(sig, &end, nullptr);
  // The program gone before or after this line: the box does not stay.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(1);
  // Nothing the box meets is the program's to tell: an abort is not its
  // crash, and an X connection that breaks or fails a request ends the box
  // alone, without the program's exit handlers.
  signal(SIGABRT, SIG_DFL);
  vog_display_end_child_on_loss();
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  if (drawn) {
    const int closed = drawn_box(title, text);
    if (closed == kNoBoxHere) _exit(kBoxNotShownExit);
    if (closed >= 0) _exit(closed);
  }
  _exit(SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) == 0 ? 0 : 1);
}

}  // namespace

std::string cyc_win_box_lines(const char* text, size_t columns) {
  // Bytes that are not UTF-8 and control characters would be dropped or
  // drawn as nothing (SDL's box) or as a mark: both are written out, as the
  // names in the text are.
  const std::string shown = cyc_shown_text(text ? text : "", true);
  std::string_view rest = shown;
  std::string out;
  if (columns < 1) columns = 1;
  for (;;) {
    const size_t end = rest.find('\n');
    break_line(rest.substr(0, end), columns, &out);
    if (end == std::string_view::npos) return out;
    out += '\n';
    rest.remove_prefix(end + 1);
  }
}

bool cyc_win_error_box(const char* title, const char* message) {
  const std::string lines = cyc_win_box_lines(message, kBoxColumns);
  const char* text = lines.c_str();
  sigset_t ending, before;
  sigemptyset(&ending);
  for (int sig : kEndingSignals) sigaddset(&ending, sig);
  // Held back until the wait, so none arrives between the fork and it unseen.
  sigprocmask(SIG_BLOCK, &ending, &before);
  struct sigaction previous[kEndingCount];
  bool caught[kEndingCount] = {};
  struct sigaction note {};
  note.sa_handler = on_signal_while_box;
  sigfillset(&note.sa_mask);
  g_box_signal = 0;
  for (int k = 0; k < kEndingCount; ++k) {
    // A signal the program was started ignoring stays ignored.
    if (sigaction(kEndingSignals[k], nullptr, &previous[k]) != 0 || previous[k].sa_handler == SIG_IGN) continue;
    caught[k] = sigaction(kEndingSignals[k], &note, nullptr) == 0;
  }
  auto restore = [&] {
    for (int k = 0; k < kEndingCount; ++k)
      if (caught[k]) sigaction(kEndingSignals[k], &previous[k], nullptr);
    // A signal that came while the box was up closed it, as its button
    // would have: every box says so in the same words, whatever failure
    // raised it and whatever handlers the program had by then (a session's
    // stop handler would speak of a session that never began), and the
    // program ends as the box said, with the refused start's code.
    for (int k = 0; k < kEndingCount; ++k)
      if (kEndingSignals[k] == g_box_signal)
        cyc_diag_warn("%s: the error box closed with it; the program ends as the box said\n", kEndingNames[k]);
    g_box_signal = 0;
    sigprocmask(SIG_SETMASK, &before, nullptr);
  };

  int ended[2] = {-1, -1};
  int wake[2] = {-1, -1};
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) g_box_wake = wake[1];
  auto close_wake = [&] {
    g_box_wake = -1;
    for (int fd : wake)
      if (fd >= 0) close(fd);
  };
  const pid_t parent = getpid();
  // The program's own video, if it is still up, is its connection to the
  // display: the box's process leaves it alone and shows SDL's box, which
  // makes a connection of its own.
  const bool drawn = SDL_WasInit(SDL_INIT_VIDEO) == 0;
  const pid_t box = pipe2(ended, O_CLOEXEC) == 0 ? fork() : -1;
  if (box == 0) {
    close(ended[0]);
    run_box(parent, title, text, before, drawn);
  }
  if (box < 0) {
    // No process for it: the box is this process's own.
    for (int fd : ended)
      if (fd >= 0) close(fd);
    close_wake();
    restore();
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) == 0;
  }
  close(ended[1]);
  setpgid(box, box);
  // The pipe's end closes when the box's processes are gone; a signal wakes the wait.
  while (!g_box_signal) {
    pollfd p[2] = {{ended[0], POLLIN, 0}, {wake[0], POLLIN, 0}};
    const int polled = ppoll(p, wake[0] >= 0 ? 2 : 1, nullptr, &before);
    if ((polled > 0 && p[0].revents) || (polled < 0 && errno != EINTR)) break;
  }
  if (g_box_signal) {
    kill(-box, SIGKILL);
    kill(box, SIGKILL);
  }
  int status = 0;
  while (waitpid(box, &status, 0) < 0 && errno == EINTR) {
  }
  close(ended[0]);
  close_wake();
  restore();
  if (WIFEXITED(status) && WEXITSTATUS(status) == kBoxNotShownExit) {
    // Nobody could see it: its words where they can be read.
    std::string said = message ? message : "";
    for (char& c : said)
      if (c == '\n') c = ' ';
    cyc_diag_warn("the \"%s\" box was not shown within %u seconds and is not waited for; it said: %s\n", title,
                  kBoxShownMs / 1000, said.c_str());
    return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
