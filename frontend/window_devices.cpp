// The window's controllers: the connected game controllers and the scripted
// virtual controller the --virtual-pad file drives.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "frontend/input_bindings.h"
#include "frontend/window.h"
#include "runtime/files/file_access.h"
#include "runtime/files/number_text.h"
#include "runtime/files/text_lines.h"
#include "runtime/files/utf8_cut.h"

// Starts by emptying pad_steps, so a file that fails leaves no steps at all. Each line is a frame
// number followed by input names; blank lines and lines starting with '#' are skipped. A line may
// be at most 255 bytes.
bool cyc_win_read_pad_file(const char* path) {
  cyc_win.pad_steps.clear();
  cyc_win.next_pad_step = 0;
  char reason[160] = "";
  FILE* f = cyc_file_fopen_read(path, cyc_file_cap(CYC_FILE_SCRIPT), nullptr, reason, sizeof reason);
  if (!f) {
    std::fprintf(stderr, "--virtual-pad: cannot read %s: %s\n", path, reason);
    return false;
  }
  cyc_win.pad_steps.reserve(32);
  // A line that cannot be read as written stops the file: the run it scripts
  // would not be the one asked for.
  auto refuse = [&](int number, const char* why) {
    std::fprintf(stderr, "%s:%d: %s\n", path, number, why);
    std::fclose(f);
    cyc_win.pad_steps.clear();
    return false;
  };
  constexpr size_t kLineMax = 255;
  std::string line;
  int number = 0;
  // Any verdict other than CYC_LINE_OK, such as a line over kLineMax bytes, refuses the whole file
  // and reports that line's number.
  for (CycLineVerdict verdict; (verdict = cyc_text_line_read(f, kLineMax, &line)) != CYC_LINE_END;) {
    ++number;
    if (verdict != CYC_LINE_OK) return refuse(number, cyc_text_line_problem(verdict, kLineMax).c_str());
    char* p = line.data();
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p || *p == '#') continue;
    char* end = p + std::strcspn(p, " \t");
    int64_t frame = 0;
    char why[200];
    if (!cyc_number_read("frame", std::string_view(p, static_cast<size_t>(end - p)), 0, INT64_MAX, &frame, why,
                         sizeof why))
      return refuse(number, why);
    // Equal frames are allowed, so two lines may name the same frame; only a frame lower than the
    // last one is refused.
    if (!cyc_win.pad_steps.empty() && frame < cyc_win.pad_steps.back().frame)
      return refuse(number, "frames out of order");
    CycPadStep step{};
    step.frame = frame;
    // strtok starts at end, which points at the first blank or at the terminating null, and it
    // skips leading blanks. A lone "-" ends the line's inputs, so anything after it is ignored.
    for (char* tok = std::strtok(end, " \t"); tok; tok = std::strtok(nullptr, " \t")) {
      if (!std::strcmp(tok, "-")) break;
      int32_t code = 0;
      if (!parse_pad_binding(tok, &code)) {
        std::snprintf(why, sizeof why, "unknown controller input %.*s", int(cyc_utf8_fit(tok, std::strlen(tok), 60)), tok);
        return refuse(number, why);
      }
      // The parsed code picks the input kind. Codes 1..99 set button bit code-1, so code 1 gives
      // bit 0. Codes 100..999 hold an axis fully: axis (code-100)/2, an odd code gives +32767 and
      // an even one -32768, so 103 gives axis 1 at +32767. Codes from 1000 up OR in code-1000 as a
      // whole button mask.
      if (code >= 1 && code <= 99) {
        step.buttons |= 1u << (code - 1);
      } else if (code >= 100 && code <= 999) {
        const int axis = (code - 100) / 2;
        // Axes above 5 are dropped silently, since CycPadStep holds only six.
        if (axis <= 5) step.axes[axis] = (code & 1) ? 32767 : -32768;
      } else if (code >= 1000) {
        step.buttons |= static_cast<uint32_t>(code - 1000);
      }
    }
    cyc_win.pad_steps.push_back(step);
  }
  std::fclose(f);
  return true;
}

// The device matches the steps' shape: six axes and 21 buttons, the count of CYC_WIN_PAD_HOLDS.
bool cyc_win_attach_virtual_pad() {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = 6;
  desc.nbuttons = 21;
  desc.nhats = 0;
  desc.name = "Brasslyre virtual controller";
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  SDL_Joystick* joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
  if (!joystick) {
    std::fprintf(stderr, "virtual controller: %s\n", SDL_GetError());
    // A joystick that attached but could not be opened is detached again, so no unused virtual
    // device stays behind.
    if (index >= 0) SDL_JoystickDetachVirtual(index);
    return false;
  }
  cyc_win.virtual_pad = joystick;
  cyc_win.virtual_pad_index = index;
  const size_t steps = cyc_win.pad_steps.size();
  std::printf("[cyc input] virtual controller attached (%zu step%s)\n", steps, steps == 1 ? "" : "s");
  return true;
}

// Resets virtual_pad_index to -1, the value that means no virtual joystick is attached.
void cyc_win_close_controllers() {
  for (int i = 0; i < cyc_win.controller_count; ++i) SDL_GameControllerClose(cyc_win.controllers[i]);
  cyc_win.controller_count = 0;
  if (cyc_win.virtual_pad) {
    SDL_JoystickClose(cyc_win.virtual_pad);
    SDL_JoystickDetachVirtual(cyc_win.virtual_pad_index);
    cyc_win.virtual_pad = nullptr;
    cyc_win.virtual_pad_index = -1;
  }
}

void cyc_win_open_controllers() {
  // The new set is opened before the old one is closed: a controller closed to
  // its last reference would come back recentred, losing held inputs (the
  // virtual controller's steps and the command server's holds).
  SDL_GameController* old[CYC_WIN_MAX_CONTROLLERS];
  const int old_count = cyc_win.controller_count;
  for (int i = 0; i < old_count; ++i) old[i] = cyc_win.controllers[i];
  cyc_win.controller_count = 0;
  const int n = SDL_NumJoysticks();
  // At most CYC_WIN_MAX_CONTROLLERS are kept; joysticks that SDL does not treat as game
  // controllers are skipped.
  for (int i = 0; i < n && cyc_win.controller_count < CYC_WIN_MAX_CONTROLLERS; ++i) {
    if (!SDL_IsGameController(i)) continue;
    SDL_GameController* c = SDL_GameControllerOpen(i);
    if (!c) continue;
    const int k = cyc_win.controller_count++;
    cyc_win.controllers[k] = c;
    // The GUID is read by device index, and it is stored in the same slot k as its controller.
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(i), cyc_win.controller_guid[k], sizeof cyc_win.controller_guid[k]);
    // Said once, as it comes: a controller open already (SDL hands the same
    // one back) was said when it came.
    if (std::find(old, old + old_count, c) != old + old_count) continue;
    const char* name = SDL_GameControllerName(c);
    std::printf("[cyc input] controller %d: %s (%s)\n", k, name ? name : "", cyc_win.controller_guid[k]);
  }
  // Each old handle is closed once. A controller that was reopened above still holds the reference
  // its new open took, so it stays open.
  for (int i = 0; i < old_count; ++i) SDL_GameControllerClose(old[i]);
  std::fflush(stdout);
}
