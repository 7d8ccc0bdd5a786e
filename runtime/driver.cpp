// driver_main: parse, read and verify the game file, attach the battery saves,
// power the machine on, then run headless or hand over to the window.
#include "runtime/driver.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>
#include <strings.h>
#include <string>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/disk_control.h"
#include "runtime/media_output.h"
#include "runtime/media_save.h"
#include "runtime/files/exe_path.h"
#include "runtime/files/file_access.h"
#include "runtime/files/line_out.h"
#include "runtime/replay.h"
#include "runtime/files/run_files.h"
#include "runtime/files/shown_text.h"
#include "runtime/run_stop.h"
#include "runtime/media_script.h"
#include "runtime/driver_link.h"
#include "cart/board.h"
#include "cart/cart.h"
#include "cart/fds_hle.h"
#include "cart/ines_loader.h"
#include "core/machine.h"
#include "core/audio_out.h"
#include "core/ppu.h"
#include "core/exec.h"
#include "core/zapper.h"
#include "runtime/diagnostic_files.h"
#include "runtime/disk_save.h"
#include "runtime/fds_startup.h"
#include "runtime/headless_run.h"
#include "native/program.h"
#include "runtime/diag_log.h"
#include "runtime/rom_identity.h"
#include "runtime/host_ops.h"

namespace {

// Every file the run may write as an output, by the option (or variable)
// that names it, into the run's table (the game module's logs are there from
// the parsing already). A numbered series is its file and its numbers.
void register_outputs(const CycRunOptions& o) {
  const struct {
    const char* option;
    const char* path;
  } outputs[] = {
      {"--hash-out", o.hash_path},         {"--trace-out", o.trace_path},       {"--state-out", o.state_dump_path},
      {"--wav-out", o.wav_path},           {"--mem-out", o.mem_dump_path},      {"--ring-out", o.ring_path},
      {"--frame-log", o.frame_log_path},   {"--miss-log", o.miss_log_path},     {"--capture-log", o.capture_log_path},
      {"--ram-view-list", o.view_list_path}, {"--fds-export-ips", o.fds_export_ips},
      {"BRASSLYRE_CYC_RING_DUMP", cyc_ring_exit_dump_path()},
  };
  for (const auto& out : outputs) cyc_run_files_add_output(out.option, out.path);
  // The window takes its pictures every so many passes, named after the frame
  // shown: a paused pass shows a frame again and a late one skips one, so any
  // frame's name may be written.
  const int64_t present_step = o.headless ? o.present_every : 1;
  cyc_run_files_add_output("--screenshot", o.screenshot_path);
  if (o.shot_every > 0) cyc_run_files_add_series("--shot-every", o.screenshot_path, o.shot_every);
  cyc_run_files_add_output("--present-out", o.present_path);
  if (o.present_every > 0) cyc_run_files_add_series("--present-every", o.present_path, present_step);
  for (int k = 0; k < cyc_save_state_count(); k++)
    cyc_run_files_add_output("--save-state", cyc_save_state_entries()[k].path);
}

// The first output option whose file is one the run reads (the game image, a
// save, the BIOS, a state, a script, the settings...), or null; *input names
// that input. Checked before anything is written.
const char* output_over_input(const char** input) {
  for (int k = 0; k < cyc_run_files_output_count(); ++k)
    if ((*input = cyc_fileset_clash(cyc_run_files_output_path(k)))) return cyc_run_files_output_option(k);
  return nullptr;
}

// Outputs that could never be written (a folder, a socket, a disk, a missing
// folder) are refused before anything is written; a FIFO is checked for its
// reader when it is opened.
bool outputs_writable() {
  for (int k = 0; k < cyc_run_files_output_count(); ++k) {
    char reason[4400] = "";  // a link's text in it
    const char* path = cyc_run_files_output_path(k);
    if (cyc_file_output_kind(path, reason, sizeof reason) == CYC_OUTPUT_REFUSED) {
      cyc_diag_warn("%s %s: %s\n", cyc_run_files_output_option(k), path, reason);
      return false;
    }
  }
  return true;
}

// The outputs checked together before anything of the run is made (the
// session log, config.ini, saves/): none is an input known so far, each can
// be written, no two are one file, the merged logs merge into logs of their
// kind. Then only they are written, and the stream outputs are open.
bool check_outputs(const CycRunOptions& o) {
  // The window's launcher answers a netplay launch record with a status file
  // beside it. One that could never be written (a folder, one of the run's
  // inputs) is skipped when the handoff comes to it, never a reason to refuse
  // the start: the handoff says its outcome on stderr as well.
  if (!o.headless && cyc_netplay_launch_record()) {
    const std::string status = cyc_netplay_status_path(cyc_netplay_launch_record());
    char reason[160] = "";
    if (!cyc_fileset_clash(status.c_str()) &&
        cyc_file_output_kind(status.c_str(), reason, sizeof reason) != CYC_OUTPUT_REFUSED)
      cyc_run_files_add_output("HALDEN_NETPLAY_LAUNCH", status.c_str());
  }
  if (!cyc_driver_check_outputs() || !outputs_writable()) return false;
  // A run that continues from a state, or runs AccuracyCoin to its end,
  // learns its last frame as it goes; the window runs until it is closed.
  const bool open_end = !o.headless || o.load_state_path || (o.acccoin && !o.frames_given);
  std::string why;
  if (!cyc_run_files_check(open_end ? -1 : o.frames, &why) || !cyc_merged_logs_check(o, &why)) {
    cyc_diag_warn("%s\n", why.c_str());
    return false;
  }
  return true;
}

// The name a window run goes by: the game's title, or the game file's. Its
// save states are named after it.
const char* window_name(const CycRunOptions& o) {
  const CycProgramDescriptor& program = cyc_program_descriptor;
  return program.display_title ? program.display_title : program.program_name ? program.program_name : o.rom_path;
}

// Every file the run reads that the options and the environment name: all
// but the saves and what the launcher or the settings choose (added once they
// are known). False when the files named cannot be this run's (told).
bool register_inputs(const CycRunOptions& o) {
  cyc_fileset_add_input(o.rom_path, CYC_INPUT_ROM);
  // The running program: writing over it would fail half-way or replace it.
  cyc_fileset_add_input("/proc/self/exe", "program");
  cyc_fds_bios_add_inputs(o.fds_bios_path);
  cyc_fileset_add_input(o.fds_import_ips, "patch files");
  cyc_fileset_add_input(o.load_state_path, "loaded save state");
  cyc_fileset_add_input(o.input_script, "input script");
  cyc_fileset_add_input(o.zapper_script, "Zapper input");
  cyc_fileset_add_input(o.virtual_pad_path, "controller script");
  cyc_fileset_add_input(o.mods_root, "mods folder");
  if (!o.headless) cyc_fileset_add_input(cyc_netplay_launch_record(), "netplay launch record");
  // A headless run reads no settings, but never writes over the file named,
  // and refuses one that can never be settings; the window adds its own.
  if (!o.headless && !cyc_host().win_add_inputs()) return false;
  if (o.headless && o.config_path && !cyc_host().win_check_config(o.config_path)) return false;
  if (o.headless) cyc_fileset_add_input(o.config_path, "settings file");
  // A save the options name is read and written back, with its records:
  // known from the start (after the files it must differ from, which its
  // own check names), so that no line of the run lands in one of them.
  for (const char* save : {o.save_path, o.datach_save_path}) {
    if (!save) continue;
    cyc_fileset_add_input(save, CYC_INPUT_SAVES);
    cyc_fileset_add_input((std::string(save) + ".lock").c_str(), CYC_INPUT_SAVES);
  }
  if (o.save_path) cyc_fileset_add_input(cyc_media_owner_path(o.save_path).c_str(), CYC_INPUT_SAVES);
  // The window's save states are read and written beside the program.
  if (!o.headless) cyc_host().win_add_state_inputs(window_name(o), nullptr);
  // The table's routes keep the run's lines off the inputs from here, the
  // command line's files no longer all (an output may take a refusal).
  cyc_lines_inputs_known(true);
  return true;
}

// The files a window run's options name that no game decides on, read and
// checked before the session log, config.ini or saves/ are made (the
// window's own, --config and --virtual-pad, with its other inputs): a
// refused start leaves nothing behind.
bool read_window_inputs(const CycRunOptions& o) {
  for (const char* save : {o.save_path, o.datach_save_path})
    if (cyc_driver_check_save_folder(save)) return false;
  return true;
}

// The input script, in either kind of run, before the game is read: its disk
// lines wait for the game (cyc_script_settle_disk), where a disk checks their
// sides with those of --fds-event.
bool read_input_script(const CycRunOptions& o) {
  return !o.input_script || cyc_script_read(o.input_script, CYC_SCRIPT_DISK_LATER, cyc_run_script_option(o));
}

// A phase that lets the start-up go on; any other value is the exit code.
constexpr int kGoOn = -1;

constexpr const char* kStartBoxTitle = "Cannot start game";

// A window start's refusal and its box (see cyc_driver_refuse).
struct StartRefusal {
  bool armed = false;  // a window start: a refusal shows a box
  bool shown = false;  // a box was shown, or the session began
  std::string title = kStartBoxTitle;
  std::string words;   // the last refusal's words for the box
};
StartRefusal g_refusal;

// Mods of a headless run, or the window's preparation (which may choose the game file).
int prepare_session(CycRunOptions& o) {
  char message[512] = "";
  if (o.headless) {
    if (o.mods_root && !cyc_host().mod_load_folder(o.mods_root, message, sizeof message)) {
      cyc_diag_warn("%s\n", message);
      return 2;
    }
    return kGoOn;
  }
  // A window session keeps its output in the diagnostics log.
  diag_start();
  const int prepared = cyc_host().win_prepare_session(&o.rom_path, o.fds_bios_path, o.region == 1);
  if (prepared == 1) return 0;
  // The launcher closed with a file it keeps not written: the run ends with 2
  // for that, not for a start refused (no box).
  if (prepared == 3) g_refusal.shown = true;
  if (prepared != 0) return 2;
  return kGoOn;
}

void show_start_error(const CycRunOptions& o, const char* text) {
  cyc_driver_show_start_box(o, kStartBoxTitle, text);
}

// A window start refused without a box of its own: the refusal's words, else
// what the start said on stderr, else where that was said.
void show_refusal_box(const CycRunOptions& o) {
  if (o.headless || !g_refusal.armed || g_refusal.shown) return;
  std::string text = g_refusal.words;
  if (text.empty()) text = cyc_lines_recalled();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  if (text.empty()) {
    const char* log = cyc_diag_log_file();
    text = *log ? "The game could not start; why is written in the session log " + cyc_shown_text(log) + "."
                : std::string("The game could not start; why was written on standard error.");
  }
  cyc_driver_show_start_box(o, g_refusal.title.c_str(), text.c_str());
}

// Why an image read whole did not load as a cartridge: the program's own
// verdict (the loader's rules among them), or else its buffers did not fit.
void cartridge_refusal(const CycRunOptions& o, const CycDriverRun& run, char* why, size_t size) {
  if (cyc_rom_program_verdict(o.rom_path, run.image, run.image_size, o.region == 1, why, size) == CYC_ROM_UNLOADABLE)
    return;
  CycRomHeader h{};
  cyc_media_parse_ines_header(run.image, run.image_size, &h);
  std::snprintf(why, size, "there is not enough memory for its cartridge (mapper %u)", static_cast<unsigned>(h.mapper));
}

// What a player can do about a game file that did not load or verify: the
// game asks for its own ROM, cyc_interp for any supported image.
const char* start_hint() {
  return cyc_program_descriptor.program_name ? "Select your copy of the game in the launcher (--launcher shows it)."
                                             : "cyc_interp runs iNES, NES 2.0 and Famicom Disk System images.";
}

// The box of a game file that does not start: why, then what to do about it.
void show_game_file_error(const CycRunOptions& o, const std::string& why) {
  show_start_error(o, (why + "\n" + start_hint()).c_str());
}

// The game program runs only on the cartridge its native code was generated
// from; a player given another one is told where it runs, and one given the
// game's own data under another header is told so (the detail says what in
// the header keeps it from starting).
void report_other_cartridge(const CycRunOptions& o, const CycDriverRun& run, const char* detail) {
  const CycProgramDescriptor& program = cyc_program_descriptor;
  const char* game = program.display_title ? program.display_title : program.program_name;
  const std::string rom = cyc_shown_text(o.rom_path);
  std::string text;
  if (cyc_rom_is_program_image(run.image, run.image_size)) {
    cyc_diag_warn("%s: the game data is %s's, but the file does not start as it is\n", program.program_name, game);
    text = rom + " holds the game data of " + game + ", but it does not start: " + cyc_shown_text(detail) + ".";
  } else {
    cyc_diag_warn("%s runs only %s; run other cartridges with cyc_interp\n", program.program_name, game);
    text = std::string("This program runs only ") + game + ", and " + rom +
           " is another cartridge. Other cartridges run with cyc_interp.";
  }
  cyc_diag_warn("  %s: %s\n", o.rom_path, detail);
  show_game_file_error(o, text);
}

// The cartridge against the program the native code was generated from, by
// the verdict the launcher shows before PLAY.
int verify_program(const CycRunOptions& o, const CycDriverRun& run) {
  if (!cyc_program_descriptor.program_name) return kGoOn;
  char detail[512];
  if (cyc_rom_program_verdict(o.rom_path, run.image, run.image_size, o.region == 1, detail, sizeof detail) ==
      CYC_ROM_RUNS)
    return kGoOn;
  report_other_cartridge(o, run, detail);
  return 2;
}

// Parses the image read into run and loads it as a cartridge; read_reason
// says why the file could not be read (no image).
int load_cartridge(CycRunOptions& o, CycDriverRun& run, CycDriverHeader* header, const char* read_reason) {
  bool loaded = run.image && driver_link_parse_header(run.image, run.image_size, header);
  if (!loaded && run.image && cyc_driver_is_disk_image(o.rom_path, run.image, run.image_size)) {
    // The game never runs a disk: said before the disk system asks for its BIOS.
    if (const int code = verify_program(o, run); code != kGoOn) return code;
    const int code = cyc_driver_fds_startup(o, run, header);
    if (code != 0) {
      show_refusal_box(o);
      diag_stop();
      return code;
    }
  } else {
    loaded = loaded && cyc_cart_load_ines(run.image, run.image_size);
  }
  loaded = loaded || run.disk;
  if (!loaded) {
    char why[400];
    if (!run.image) std::snprintf(why, sizeof why, "%s", read_reason);
    else cartridge_refusal(o, run, why, sizeof why);
    cyc_diag_warn("cannot load selected ROM %s: %s\n", o.rom_path, why);
    show_game_file_error(o, "Cannot load " + cyc_shown_text(o.rom_path) + ": " + cyc_shown_text(why) + ".");
    return 2;
  }
  run.prg_offset = header->prg_offset;
  run.prg_size = header->prg_rom_size;
  if (static_cast<uint64_t>(run.prg_offset) + run.prg_size > run.image_size) run.prg_size = 0;
  return kGoOn;
}

// Disk input for a cartridge is refused, never ignored: an option of the disk
// system or a --fds-event command. BRASSLYRE_FDS_HLE is set for every game,
// so a cartridge only says when its words are wrong; disk images refuse them.
// In a window run where the launcher chose another game than the one named,
// the options were meant for a disk that did not come; they are only reported.
int refuse_disk_input(const CycRunOptions& o, const CycDriverRun& run, const char* named_game) {
  if (run.disk) return kGoOn;
  const char* option = o.disk_option ? o.disk_option : cyc_disk_command_count() > 0 ? "--fds-event" : nullptr;
  if (option && (o.headless || (named_game && !std::strcmp(named_game, o.rom_path)))) {
    cyc_diag_warn("%s needs a disk image; %s is a cartridge\n", option, o.rom_path);
    return 2;
  }
  if (option) cyc_diag_warn("%s: not used, the launcher chose a cartridge (%s)\n", option, o.rom_path);
  uint8_t pair[2];
  const char* bad = nullptr;
  const char* words = std::getenv("BRASSLYRE_FDS_HLE");
  if (words && !cyc_fds_hle_parse_words(words, pair, &bad))
    cyc_diag_warn("BRASSLYRE_FDS_HLE: unknown word at '%s' (auto-swap, fast-load, all, off); not used, %s is a "
                  "cartridge\n",
                  bad, o.rom_path);
  return kGoOn;
}

// What is wrong with a damaged owner record, as a sentence's end: "is a
// FIFO", "cannot be read (Permission denied)".
std::string record_fault(const std::string& why) {
  if (why.rfind("is ", 0) == 0 || why.rfind("does ", 0) == 0) return why;
  if (why.rfind("larger than", 0) == 0) return "is " + why;
  return "cannot be read (" + why + ")";
}

// The last part of a path, for the window's short notices.
const char* file_part(const std::string& path) {
  const size_t slash = path.rfind('/');
  return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

// The region-0 save belongs to one cartridge, found by its owner record, not
// by its name: the usual name when it is this cartridge's (or free, or an
// older save without a record), else the name of this cartridge's own
// ("NAME-1a2b3c4d.sav") that an earlier run took when another cartridge
// (two games called Quest.nes in two folders) held the usual one. A save
// whose record is damaged cannot be told apart and is left as it is, like
// another cartridge's. A save the user named is used only when it is this
// cartridge's, free or unrecorded. The Datach's second save is the console's
// own memory and has no owner.
int claim_save(const CycRunOptions& o, CycDriverRun& run) {
  if (!run.save_path) return 0;
  std::string why;
  const CycSaveOwner usual = cyc_media_battery_owner(run.save_path, run.cartridge, &why);
  const std::string record = cyc_media_owner_path(run.save_path);
  std::string refusal;
  if (usual == CYC_SAVE_OTHERS)
    refusal = "save " + std::string(run.save_path) + " belongs to another cartridge";
  else if (usual == CYC_SAVE_DAMAGED)
    refusal = "save " + std::string(run.save_path) + ": its owner record " + record + " " + record_fault(why);
  if (o.save_path) {
    if (refusal.empty()) return 0;
    cyc_diag_warn("%s; not used, left as it is\n", refusal.c_str());
    return 2;
  }
  if (usual == CYC_SAVE_OURS) return 0;
  std::string own = cyc_media_distinct_save_path(run.save_path, run.cartridge);
  // That name too as its real file (a link the user made to keep it elsewhere).
  if (std::string real; cyc_file_resolve_target(own.c_str(), &real)) own = real;
  const CycSaveOwner mine = cyc_media_battery_owner(own.c_str(), run.cartridge);
  const CycSaveName name = cyc_media_choose_save_name(usual, mine);
  if (name == CYC_NAME_USUAL) return 0;
  if (name == CYC_NAME_NEITHER) {
    cyc_diag_warn("%s; not used, left as it is (and %s is not this cartridge's either)\n", refusal.c_str(),
                  own.c_str());
    return 2;
  }
  const bool found = mine == CYC_SAVE_OURS || mine == CYC_SAVE_UNOWNED;
  if (!refusal.empty()) {
    cyc_diag_warn("%s; this cartridge saves to %s\n", refusal.c_str(), own.c_str());
    // On screen too when the player could not know: a damaged record, or the first move.
    if (usual == CYC_SAVE_DAMAGED || !found) {
      const std::string text = std::string(file_part(record)) +
                               (usual == CYC_SAVE_DAMAGED ? " is damaged" : " is another game's") +
                               "; this game saves to " + file_part(own);
      cyc_host().win_notice(usual == CYC_SAVE_DAMAGED ? "SAVE RECORD BAD" : "SEPARATE SAVE", text.c_str());
    }
  } else {
    cyc_diag_log("this cartridge's save is %s", own.c_str());
  }
  run.save_storage = own;
  run.save_path = run.save_storage.c_str();
  return 0;
}

// Holds each save for the run: in use by another run, or in a folder that
// cannot be written, it is refused now rather than after the session.
int hold_battery_saves(const CycRunOptions& o, const CycDriverRun& run) {
  for (const char* path : {run.save_path, run.datach_path}) {
    if (!path) continue;
    bool busy = false;
    const std::string why = cyc_driver_hold_save(path, &busy);
    if (why.empty()) continue;
    std::string text = "The save " + cyc_shown_text(path);
    if (busy) {
      cyc_diag_warn("save %s is in use by another run; nothing was loaded or written\n", path);
      text += " is in use by another run of the game. End that one first.";
    } else {
      cyc_diag_warn("cannot write save %s: %s\n", path, why.c_str());
      text += " cannot be written: " + cyc_shown_text(why) + ".";
    }
    show_start_error(o, text.c_str());
    return 2;
  }
  return kGoOn;
}

// Battery saves: chosen, kept apart from the game image and the outputs, held
// for the run, then loaded (a disk image has no cartridge battery).
int attach_saves(const CycRunOptions& o, CycDriverRun& run, const CycDriverHeader& header) {
  if (!o.no_save && !run.disk) {
    run.save_path = o.save_path;
    run.datach_path = o.datach_save_path;
    // A header's battery mark on a board with no memory to keep (NROM):
    // there is nothing to save.
    if (cyc_cart_battery_size(0) == 0 && !run.save_path && header.battery && !o.headless) {
      cyc_diag_warn("this cartridge's header marks a battery, but its board (mapper %u) has no battery-backed "
                    "memory: no save is kept\n",
                    header.mapper);
      cyc_host().win_notice("NO SAVE KEPT",
                            "The header marks a battery, but this board has no memory to keep: no save is kept.");
    }
    if (!run.save_path && !o.headless && cyc_cart_battery_size(0) != 0) {
      std::string why;
      if (!cyc_media_default_save_path(o.rom_path, "sav", true, &run.save_storage, &why)) {
        const std::string text = "The game's save cannot be kept: " + cyc_shown_text(why) + ".";
        std::fprintf(stderr, "cannot create cartridge save path: %s\n", why.c_str());
        show_start_error(o, text.c_str());
        return 2;
      }
      run.save_path = run.save_storage.c_str();
    }
  }
  if (cyc_driver_settle_save(&run.save_path, &run.save_storage, "save", true) ||
      cyc_driver_settle_save(&run.datach_path, &run.datach_storage, "save", false))
    return 2;
  for (const char* path : {run.save_path, run.datach_path}) {
    std::string why;
    if (!path || cyc_media_paths_differ(path, o.rom_path, &why)) continue;
    if (why.empty()) return cyc_driver_refuse("save files must be different from the ROM image");
    return cyc_driver_refuse("cannot tell whether save %s is the ROM image: %s", path, why.c_str());
  }
  std::string why;
  if (run.save_path && run.datach_path && !cyc_media_paths_differ(run.save_path, run.datach_path, &why)) {
    if (why.empty()) return cyc_driver_refuse("cartridge and Datach saves must use different files");
    return cyc_driver_refuse("cannot tell whether the cartridge and Datach saves are one file: %s", why.c_str());
  }
  const char* named = run.save_path;
  if (const int code = claim_save(o, run)) return code;
  // The cartridge's own name, when claiming chose it, is checked as the named one was.
  if (run.save_path != named && cyc_driver_check_save_file(run.save_path, "save", true)) return 2;
  if (const int code = cyc_driver_check_saves_apart(run.save_path, run.datach_path, true)) return code;
  if (!cyc_driver_check_outputs()) return 2;
  if (const int code = hold_battery_saves(o, run); code != kGoOn) return code;
  // A save file named for a cartridge with nothing to keep would be a
  // promise the run cannot keep.
  for (uint32_t region = 0; region < 2; ++region) {
    const char* path = region ? run.datach_path : run.save_path;
    if (!path || cyc_cart_battery_size(region) != 0) continue;
    const char* named = region ? (o.datach_save_path ? o.datach_save_path : path) : (o.save_path ? o.save_path : path);
    const char* lacks = region ? "no Datach internal EEPROM" : "no battery-backed memory";
    char why[96];
    if (region) std::snprintf(why, sizeof why, "mapper %u is no Datach, mapper 157", header.mapper);
    else std::snprintf(why, sizeof why, "mapper %u keeps none", header.mapper);
    cyc_diag_warn("%s %s: this cartridge has %s (%s), so no save can be kept; nothing was loaded or written\n",
                  region ? "--datach-save-file" : "--save-file", named, lacks, why);
    const std::string text = "The save " + cyc_shown_text(named) + " cannot be kept: this cartridge has " + lacks + ".";
    show_start_error(o, text.c_str());
    return 2;
  }
  if (run.save_path && !cyc_media_load_battery_save(run.save_path, 0)) return 2;
  if (run.datach_path && !cyc_media_load_battery_save(run.datach_path, 1)) return 2;
  // Written only at the run's end: unwritten until then.
  for (int region = 0; region < 2; ++region)
    if (const char* path = region ? run.datach_path : run.save_path)
      run.exit_writes[region] = cyc_run_exit_write_add(("the save " + std::string(path)).c_str(), true, true);
  return kGoOn;
}

// Which of the barcode's options a refused swipe is due to, named with its
// range: the swipe itself says only what a barcode needs.
std::string barcode_refusal(const CycRunOptions& o) {
  if (o.barcode_frame < 0) return "--barcode-frame: " + std::to_string(o.barcode_frame) + " is out of range (0 or more)";
  if (o.barcode_module_cycles < 1 || o.barcode_module_cycles > CYC_BARCODE_MODULE_CYCLES_MAX)
    return "--barcode-module-cycles: " + std::to_string(o.barcode_module_cycles) + " is out of range (1.." +
           std::to_string(CYC_BARCODE_MODULE_CYCLES_MAX) + ")";
  if (cyc_cart.board != CYC_BOARD_DATACH) return "--barcode: this cartridge is no Datach (mapper 157)";
  const std::string digits = o.barcode_digits;
  if ((digits.size() != 8 && digits.size() != 12 && digits.size() != 13) ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return "--barcode: \"" + digits.substr(0, 40) + "\" is not 8, 12 or 13 digits";
  return "--barcode: " + digits + ": its last digit is not its check digit";
}

// Barcode, mod plugins, output stage, region and alignment: all before power-on.
int configure_machine(const CycRunOptions& o) {
  if (o.barcode_digits && (o.barcode_frame < 0 || !cyc_datach_set_barcode(o.barcode_digits, o.barcode_module_cycles))) {
    return cyc_driver_refuse("%s\nbarcode requires Datach, 8/12/13 digits with valid checksum, and a positive module duration",
                 barcode_refusal(o).c_str());
  }
  char message[512] = "";
  if (o.headless && !cyc_host().mod_start_plugins(o.rom_path, message, sizeof message)) cyc_diag_warn("%s\n", message);

  cyc_audio_set_output_stage(o.console_given ? o.console : cyc_program_descriptor.default_console);
  if (!cyc_machine_set_region(o.region == 1 ? 1 : 0)) {
    return cyc_driver_refuse("PAL timing is not supported for FDS");
  }
  // The requested region decides: it takes effect only at power-on.
  const int max_align = o.region == 1 ? 4 : 3;
  if (o.align < 0 || o.align > max_align) {
    return cyc_driver_refuse("--align: 0..%d for this region", max_align);
  }
  return kGoOn;
}

void power_on(const CycRunOptions& o, const CycDriverHeader& header) {
  const CycProgramDescriptor& program = cyc_program_descriptor;
  std::printf("ppu: implementation=%s (build-fixed)\n", cyc_ppu_implementation_name());
  cyc_machine_power_on(static_cast<uint32_t>(o.align));
  if (o.zapper_port >= 0) cyc_zapper_set_port(o.zapper_port);
  cyc_diag_log("machine powered on mapper=%u native_prg_hash=%08X actual_prg_hash=%08X", header.mapper,
               program.prg_hash, cyc_machine_hash_prg());
  cyc_exec_reset();
  driver_link_install_host_section();
  cyc_disk_save_record_load();
}

// Presentation and the game module, with the replay's view and geometry.
int set_up_presentation(const CycRunOptions& o) {
  if (o.present_width > 0) cyc_host().present_set_drawable(o.present_width, o.present_height);
  if (!cyc_host().game_apply_options()) return 2;
  if (o.extra_scanlines >= 0 && !cyc_machine_set_extra_scanlines(static_cast<uint32_t>(o.extra_scanlines))) {
    return cyc_driver_refuse("--extra-scanlines requires an MMC1 or MMC3 cartridge");
  }
  cyc_diag_log("initializing game presentation");
  // Both come only with --replay-exact (the parser refuses them without it).
  if (o.replay_view >= 0 && !cyc_host().game_set_view_mode(o.replay_view)) {
    return cyc_driver_refuse("--replay-view: unavailable view mode");
  }
  if (o.replay_video[0] >= 0 &&
      !cyc_host().present_restore(o.replay_video[0], o.replay_video[1], o.replay_video[2], o.replay_video[3])) {
    return cyc_driver_refuse("--replay-video: invalid geometry");
  }
  cyc_diag_log("game presentation ready");
  return kGoOn;
}

// The window run whose session is open, for its end.
const CycDriverRun* g_window_run = nullptr;

// The battery saves as of the last whole frame (see cyc_driver_keep_saves),
// for an end held by something that does not return: the main thread keeps
// them, the held end's thread writes them.
struct KeptSaves {
  std::mutex mutex;
  const CycDriverRun* run = nullptr;  // the window run that keeps them
  bool kept = false;                  // a frame was kept
  std::vector<uint8_t> battery[2];    // by region
  std::string result_lines;           // the run's, not printed yet
};
KeptSaves& g_kept_saves = *new KeptSaves;

// What the end of a window run settles besides its files when the held end
// ends it, each at most this long: the replay's writer, the lines waiting for
// their readers.
constexpr int kHeldSettleMs = 1000;

// The held end of a window run (see cyc_run_set_held_end): the saves kept,
// written on the held end's thread, and what became of the session said.
int write_kept_saves() {
  std::lock_guard<std::mutex> lock(g_kept_saves.mutex);
  const auto held = [](const char* what, const char* verb) {
    return std::string(cyc_run_stop_signal_name()) + ": " + what + " did not " + verb + " within " +
           std::to_string(kCycHeldEndMs / 1000) + " seconds (held by a display, a driver or a disk that does not answer); ";
  };
  std::string said;
  int code = 0;
  char launcher[3 * kCycPathMax];
  const int kept = g_kept_saves.run ? 0 : cyc_host().win_keep_launcher(launcher, sizeof launcher);
  if (kept != 0) {
    // The launcher's last whole frame, as its close would have kept it: said
    // kept only as far as it was written.
    const char* how = kept == 1 ? "was kept from its last whole frame"
                      : kept == 2 ? "was kept in part from its last whole frame"
                                  : "was not kept";
    said = held("the launcher", "close") + "what was changed in it " + how + " (" + launcher + ")";
    code = kept == 1 ? 0 : 2;
  } else if (!g_kept_saves.run || !g_kept_saves.kept) {
    said = held(g_kept_saves.run ? "the session" : "the program", "close") +
           "it ended before the game's first frame, with nothing to save";
  } else {
    const CycDriverRun& run = *g_kept_saves.run;
    // The settings changed in the session are on their own thread's way to
    // config.ini (or the main thread is inside a write of it).
    char settings[kCycPathMax + 700] = "";
    const bool settled = cyc_host().win_settings_at_held_end(settings, sizeof settings);
    const bool saved = !run.disk || cyc_disk_save_write_kept();
    const bool stored = cyc_driver_store_battery_saves(run, g_kept_saves.battery);
    // What else the session's end would have written (its last picture,
    // config.ini) is named: the run did not do all it was asked.
    char exit_writes[2 * kCycPathMax];
    std::string unwritten = cyc_run_exit_writes_unwritten(exit_writes, sizeof exit_writes) ? exit_writes : "";
    if (!settled) unwritten += (unwritten.empty() ? "; not written: the settings file " : ", the settings file ") +
                               std::string(settings);
    code = unwritten.empty() && saved && stored ? 0 : 2;
    said = held("the session", "end") + (saved && stored ? "its saves were written" : "its saves were tried") +
           " from its last whole frame" + unwritten;
  }
  // The replay as far as it was queued, its segment closed; what was not
  // written of it is said.
  uint32_t frame = 0;
  switch (cyc_replay_cut(kHeldSettleMs, &frame)) {
    case 1: said += "; its replay was cut at frame " + std::to_string(frame); break;
    case 2:
      said += "; its replay was cut at frame " + std::to_string(frame) + " or before (its writer did not finish within " +
              std::to_string(kHeldSettleMs / 1000) + " second)";
      break;
  }
  // The lines waiting for their readers go out before this end's own.
  if (const uint64_t dropped = cyc_lines_settle_within(kHeldSettleMs))
    said += "; " + std::to_string(dropped) + (dropped == 1 ? " line" : " lines") + " waiting for a reader dropped";
  if (g_kept_saves.run && g_kept_saves.kept) {
    // The result lines every window run prints, as its last whole frame left them.
    cyc_diag_result_from_handler(g_kept_saves.result_lines.data(), g_kept_saves.result_lines.size());
    g_kept_saves.result_lines.clear();
  }
  // (A start that had not begun its session says that it ended already.)
  said += kept == 0 && !(g_kept_saves.run && g_kept_saves.kept) ? "\n" : ", and it ended\n";
  cyc_diag_warn_from_handler(said.c_str(), said.size());
  return code;
}

// The end of a window session, whichever way it comes (see
// cyc_run_set_finish): the window's own files, then the saves.
int finish_window_run(int code) {
  const CycDriverRun& run = *g_window_run;
  const bool ended = cyc_host().win_end_session();
  // The held end may have them already (this end was held too long): it ends the process.
  cyc_run_end_take();
  // The disk save first: a failure there still leaves the battery saves to write.
  const bool saved = !run.disk || cyc_disk_save_write(CYC_DISK_SAVE_EXIT);
  const bool stored = cyc_driver_store_battery_saves(run);
  const int result = stored && saved && ended ? code : 2;
  cyc_run_end_written(cyc_run_stop_exit_code(result));
  // Said once it is so: the same signal again could still end it in a save.
  if (const char* cause = cyc_run_stop_cause())
    cyc_diag_warn("%s: the session ended as if the window were closed\n", cause);
  g_window_run = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_kept_saves.mutex);
    g_kept_saves.run = nullptr;
  }
  // Let go here too: an end from inside a library (exit()) never reaches the run's own release.
  cyc_media_release_saves();
  return result;
}

// The window session, then the battery saves once it closed.
int run_window(const CycRunOptions& o, const CycDriverRun& run) {
  cyc_host().win_set_present_out(o.present_path, o.present_every);
  cyc_host().win_set_game_path(o.rom_path, run.cartridge);
  const char* name = window_name(o);
  cyc_run_stop_on_signals(CYC_STOP_WINDOW);
  g_window_run = &run;
  {
    std::lock_guard<std::mutex> lock(g_kept_saves.mutex);
    g_kept_saves.run = &run;
    g_kept_saves.kept = false;
  }
  cyc_run_set_finish(finish_window_run);
  return cyc_run_finish(cyc_host().win_run(name, o.window_scale));
}

}  // namespace

void cyc_driver_keep_result_lines(const char* lines) {
  std::lock_guard<std::mutex> lock(g_kept_saves.mutex);
  g_kept_saves.result_lines = lines ? lines : "";
}

void cyc_driver_keep_saves() {
  std::lock_guard<std::mutex> lock(g_kept_saves.mutex);
  if (!g_kept_saves.run) return;
  const char* paths[2] = {g_kept_saves.run->save_path, g_kept_saves.run->datach_path};
  for (uint32_t region = 0; region < 2; ++region) {
    std::vector<uint8_t>& bytes = g_kept_saves.battery[region];
    bytes.resize(paths[region] ? cyc_cart_battery_size(region) : 0);
    if (!bytes.empty() && !cyc_cart_battery_export(region, bytes.data(), bytes.size())) bytes.clear();
  }
  if (g_kept_saves.run->disk) cyc_disk_save_keep();
  g_kept_saves.kept = true;
}

bool cyc_driver_store_battery_saves(const CycDriverRun& run, const std::vector<uint8_t>* kept) {
  bool ok = true;
  if (run.save_path) {
    // The record first (a new save, or an older one without a record, becomes
    // this cartridge's): whatever ends the run between the two writes leaves
    // the previous pair, or this cartridge's record beside its previous save,
    // never a save without a record that another cartridge could take.
    std::string why;
    const bool recorded = !run.cartridge[0] ||
                          cyc_media_battery_owner(run.save_path, run.cartridge) == CYC_SAVE_OURS ||
                          cyc_media_store_battery_owner(run.save_path, run.cartridge, &why);
    if (recorded) {
      ok = kept ? cyc_media_store_battery_bytes(run.save_path, kept[0].data(), kept[0].size()) : cyc_media_store_battery_save(run.save_path, 0);
      cyc_run_exit_write_pending(run.exit_writes[0], !ok);
    } else {
      std::fprintf(stderr, "cannot write the owner record of save %s (%s); the save was not written, %s\n",
                   run.save_path, why.c_str(), cyc_media_unwritten(run.save_path).c_str());
      ok = false;
    }
  }
  if (run.datach_path) {
    const bool stored = kept ? cyc_media_store_battery_bytes(run.datach_path, kept[1].data(), kept[1].size())
                             : cyc_media_store_battery_save(run.datach_path, 1);
    cyc_run_exit_write_pending(run.exit_writes[1], !stored);
    ok = stored && ok;
  }
  return ok;
}

int cyc_driver_refuse(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const std::string line = cyc_vformat(format, ap);
  va_end(ap);
  cyc_diag_warn("%s\n", line.c_str());
  // The box's words: the line as a sentence, its names as a box shows them.
  std::string words = cyc_shown_text(line);
  // A first word in lower case starts the sentence; a file name or an option keeps its letters.
  const size_t first = words.find(' ');
  const std::string word = words.substr(0, first);
  if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos)
    words[0] = static_cast<char>(words[0] - 'a' + 'A');
  if (!words.empty() && words.back() != '.') words += '.';
  g_refusal.title = kStartBoxTitle;
  g_refusal.words = words;
  return 2;
}

int cyc_driver_refusal_box(const char* title, const char* text) {
  g_refusal.title = title;
  g_refusal.words = text;
  return 2;
}

void cyc_driver_show_start_box(const CycRunOptions& o, const char* title, const char* text) {
  if (o.headless || !g_refusal.armed || g_refusal.shown) return;
  g_refusal.shown = true;
  cyc_lines_recall(false);
  cyc_host().win_show_error(title, text);
}

void cyc_driver_session_began() {
  g_refusal.shown = true;
  cyc_lines_recall(false);
}

int cyc_driver_check_saves_apart(const char* save, const char* second, bool recorded) {
  for (const char* path : {save, second}) {
    if (!path) continue;
    // The lock is what keeps a second run out, and the record says whose the
    // save is: neither may be another file of the run, nor an output.
    const std::string lock = std::string(path) + ".lock";
    const std::string record = recorded && path == save ? cyc_media_owner_path(path) : "";
    for (const std::string& file : {std::string(path), lock, record}) {
      const char* input = file.empty() ? nullptr : cyc_fileset_clash(file.c_str());
      // The save and the image were told apart already, and the two saves.
      if (!input || !std::strcmp(input, CYC_INPUT_SAVES) || (file == path && !std::strcmp(input, CYC_INPUT_ROM)))
        continue;
      if (file == path) return cyc_driver_refuse("save files must be different from the %s", input);
      return cyc_driver_refuse("save %s: %s is the %s this run reads", path, file.c_str(), input);
    }
    for (const std::string& file : {std::string(path), lock, record})
      if (!file.empty()) cyc_fileset_add_input(file.c_str(), CYC_INPUT_SAVES);
  }
  return 0;
}

int cyc_driver_check_save_folder(const char* path, const char* what) {
  if (!path) return 0;
  const std::string folder = cyc_media_folder_of(path);
  struct stat st;
  const bool found = stat(folder.c_str(), &st) == 0;
  if (found && S_ISDIR(st.st_mode)) return 0;
  if (found) return cyc_driver_refuse("%s %s: %s is not a folder", what, path, folder.c_str());
  if (errno == ENOENT || errno == ENOTDIR)
    return cyc_driver_refuse("%s %s: the folder %s does not exist", what, path, folder.c_str());
  return cyc_driver_refuse("%s %s: the folder %s: %s", what, path, folder.c_str(), std::strerror(errno));
}

int cyc_driver_settle_save(const char** path, std::string* storage, const char* kind, bool recorded) {
  if (!*path) return 0;
  if (const int code = cyc_driver_check_save_folder(*path)) return code;
  std::string real;
  if (!cyc_file_resolve_target(*path, &real)) {
    return cyc_driver_refuse("save file %s: %s", *path, std::strerror(errno));
  }
  *storage = real;
  *path = storage->c_str();
  return cyc_driver_check_save_file(*path, kind, recorded);
}

int cyc_driver_check_save_file(const char* path, const char* kind, bool recorded) {
  // Loaded and written by its path: one the system cannot take is refused now.
  std::string why = cyc_path_overlong("its path", std::strlen(path));
  if (why.empty()) why = cyc_media_save_beside_overlong(path, cyc_file_name_part(path), recorded);
  if (!why.empty()) {
    return cyc_driver_refuse("cannot keep %s %s: %s", kind, path, why.c_str());
  }
  // A name no file can have: there is nothing to move, only a name to shorten.
  if (const size_t name = cyc_file_name_part(path).size(); name > NAME_MAX) {
    return cyc_driver_refuse("cannot keep %s %s: its name is %zu bytes, more than a file name may have (%d); name it "
                             "shorter", kind, path, name, NAME_MAX);
  }
  switch (cyc_media_check_save(path, &why)) {
    case CYC_SAVE_FITS: break;
    // What is in the save's place is the player's to move.
    case CYC_SAVE_NOT_A_FILE:
      return cyc_driver_refuse("cannot read %s %s: %s; move it out of the way", kind, path, why.c_str());
    case CYC_SAVE_LINKED: return cyc_driver_refuse("%s %s %s", kind, path, why.c_str());
    case CYC_SAVE_UNSEEN: return cyc_driver_refuse("cannot read %s %s: %s", kind, path, why.c_str());
  }
  const std::string beside = cyc_media_save_name_overflow(path, recorded);
  if (beside.empty()) return 0;
  return cyc_driver_refuse("save file %s: its name is too long to have its %s %s beside it (a file name has at most %d "
               "bytes); name it shorter", path, recorded ? "owner record" : "lock file", beside.c_str(), NAME_MAX);
}

std::string cyc_driver_hold_save(const char* path, bool* busy) {
  std::string why;
  const CycSaveHold held = cyc_media_hold_save(path, &why);
  *busy = held == CYC_SAVE_BUSY;
  if (held == CYC_SAVE_HELD) {
    // The lock file exists now: known by its inode too, so an output opened
    // later is refused on it wherever its path cannot be resolved.
    cyc_fileset_add_input((std::string(path) + ".lock").c_str(), CYC_INPUT_SAVES);
    return "";
  }
  return *busy ? "in use by another run" : why;
}

bool cyc_driver_check_outputs() {
  const char* input = nullptr;
  const char* option = output_over_input(&input);
  // The run's own lines are an output too: stdout or stderr on an input of
  // the run (2>> game.sav) is refused the same way. The lines are kept off
  // it already, so this refusal goes to the other one, or to no file.
  int fd = -1;
  if (!option && (input = cyc_run_files_standard_input(&fd))) option = cyc_run_files_standard_name(fd);
  if (!option) return true;
  // A refusal is said once: the exit dump is not tried again at exit.
  cyc_driver_report_output_clash(option, input);
  cyc_run_files_refuse();
  return false;
}

void cyc_driver_output_clash_text(const char* option, const char* input, char* out, size_t size) {
  // The input it met, not a list of what a run may read: a run with no save
  // is not told of save files.
  if (out && size > 0) std::snprintf(out, size, "%s: output files must be different from the %s", option, input);
}

void cyc_driver_report_output_clash(const char* option, const char* input) {
  char text[400];
  cyc_driver_output_clash_text(option, input, text, sizeof text);
  cyc_diag_warn("%s\n", text);
}

namespace {

int start_and_play(CycRunOptions& o, const char* named_game);
int start_run(int argc, char** argv, CycRunOptions& o);

// The run; a window start refused on any of its routes shows its box here.
int run_driver(int argc, char** argv) {
  g_refusal = StartRefusal{};
  // Before the options are read: a refused one leaves those after it unread.
  g_refusal.armed = !cyc_run_options_name_headless(argc, argv);
  cyc_lines_recall(g_refusal.armed);
  CycRunOptions o;
  cyc_run_options_init(&o);
  const int code = start_run(argc, argv, o);
  if (code != 0) show_refusal_box(o);
  cyc_lines_recall(false);
  return code;
}

int start_run(int argc, char** argv, CycRunOptions& o) {
  // Lists and hooks kept between runs in one process (tests, hosts) start
  // empty, whatever way the last run ended.
  cyc_run_options_reset_lists();
  cyc_lines_inputs_known(false);
  cyc_fileset_clear();
  cyc_run_catch_broken_pipes();
  cyc_script_reset();
  cyc_disk_save_reset();
  cyc_disk_control_reset();
  cyc_media_frame_log_stop();
  cyc_run_stop_reset();
  // Handlers a window's launcher put in place go too, however the run ends.
  struct SignalsRestored {
    ~SignalsRestored() { cyc_run_stop_restore_signals(); }
  } signals_restored;
  // The saves a run holds are let go on every way out of it.
  cyc_media_release_saves();
  struct SavesHeld {
    ~SavesHeld() { cyc_media_release_saves(); }
  } saves_held;
  const int parsed = cyc_run_options_parse(argc, argv, &o);
  if (parsed >= 0) return parsed;

  // The ring's exit dump covers whatever the process does from here on.
  cyc_ring_arm_exit_dump();
  register_outputs(o);
  if (!o.rom_path && cyc_program_descriptor.default_game_path) o.rom_path = cyc_program_descriptor.default_game_path;
  // The run's files are checked before anything is made.
  if (!register_inputs(o) || !check_outputs(o) || (!o.headless && !read_window_inputs(o)) || !read_input_script(o)) {
    cyc_run_files_refuse();
    return 2;
  }
  // The window's options (its server too) are not taken in silence: a tester
  // must not learn that from a refused connection or a window that never shows.
  if (o.headless)
    for (const std::string& line : cyc_window_only_unused(o)) cyc_diag_warn("%s\n", line.c_str());
  // The window gives the presentation its own size as it opens.
  if (!o.headless && o.present_width > 0)
    cyc_diag_warn("--present-size: not used, a window run's pictures are composed for the window's own size\n");
  if (!o.headless && o.mods_root)
    cyc_diag_warn("--mods-root: not used, a window run reads the mods folder beside its config.ini\n");
  // The window runs the disk schedule with the script's frames alone.
  if (!o.headless && !o.input_script && cyc_disk_command_count() > 0) {
    cyc_diag_warn("--fds-event: not used, a window run runs it only beside a --window-input script\n");
    cyc_disk_commands_reset();
  }
  const char* named_game = o.rom_path;  // the window's launcher may choose another
  // A window (its launcher too) ends within a bound of a stop signal, whatever holds it.
  if (!o.headless) cyc_run_set_held_end(write_kept_saves);
  if (const int code = prepare_session(o); code != kGoOn) return code;

  // No game file. The usage belongs on the terminal, not only in the log.
  if (!o.rom_path) {
    diag_stop();
    cyc_print_usage(stderr, argv[0]);
    cyc_host().game_print_usage(stderr);
    return 2;
  }
  return start_and_play(o, named_game);
}

// The game's start, then its run (headless, or the window's session).
int start_and_play(CycRunOptions& o, const char* named_game) {
  // An empty game path names no file: said as the path options say it, not
  // as a file without a name (a window run's launcher may have chosen one).
  if (!o.rom_path[0]) {
    cyc_diag_warn("game file: the path is empty\n");
    show_game_file_error(o, "The game file's path is empty.");
    return 2;
  }
  // The launcher may have chosen the game file.
  cyc_fileset_add_input(o.rom_path, CYC_INPUT_ROM);
  if (!cyc_driver_check_outputs()) return 2;
  CycDriverRun run{};
  cyc_diag_log("reading selected ROM");
  char read_reason[160] = "";
  run.image = cyc_media_read_file_kind(o.rom_path, CYC_FILE_IMAGE, &run.image_size, nullptr, read_reason,
                                       sizeof read_reason);
  // The image stays in memory for the whole run (reports read it) and is released on every way out.
  const std::unique_ptr<uint8_t, void (*)(void*)> image_owner(run.image, std::free);
  // Whose saves are whose: every file kept for this cartridge is recorded by it.
  if (run.image) cyc_rom_body_sha256_hex(run.image, run.image_size, run.cartridge);
  // The launcher's game, and the names this cartridge's own states take.
  if (!o.headless && run.cartridge[0]) {
    cyc_host().win_add_state_inputs(window_name(o), run.cartridge);
    if (!cyc_driver_check_outputs()) return 2;
  }
  CycDriverHeader header{};
  if (const int code = load_cartridge(o, run, &header, read_reason); code != kGoOn) return code;
  if (const int code = verify_program(o, run); code != kGoOn) return code;
  if (o.input_script && !cyc_script_settle_disk(run.disk)) return 2;
  // The game's own presentation is for the game's image only: a test ROM or
  // another cartridge is shown as the console draws it.
  cyc_host().game_set_for_image(cyc_rom_is_program_image(run.image, run.image_size));
  if (const int code = attach_saves(o, run, header); code != kGoOn) return code;
  if (const int code = refuse_disk_input(o, run, named_game); code != kGoOn) return code;
  if (const int code = configure_machine(o); code != kGoOn) return code;
  power_on(o, header);
  if (const int code = set_up_presentation(o); code != kGoOn) return code;

  // From here a signal ends the run the way quitting does: saves written.
  // (The window's session begins once its window is open.)
  if (o.headless) cyc_driver_session_began();
  if (o.headless) cyc_run_stop_on_signals(CYC_STOP_HEADLESS);
  const int code = o.headless ? cyc_headless_run(o, run) : run_window(o, run);
  return cyc_run_stop_exit_code(code);
}

}  // namespace

int driver_main(int argc, char** argv) {
  // The ring's exit dump while the run's streams are still open; then the
  // streams still open (the game module's logs, what the check opened) close
  // with the run. An output that failed on the way makes the exit code 2.
  const int code = cyc_ring_finish_exit_dump(run_driver(argc, argv));
  return cyc_run_outputs_finish() || code == 2 ? code : 2;
}
