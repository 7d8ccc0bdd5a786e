// Every file a player may edit by hand that the programs read and rewrite:
// the window's config.ini and each store of the launcher. Whatever an editor
// did to one (a byte-order mark, CRLF line ends, keys in another letter case,
// blanks around '=', a key given twice: the last one counts) it is read, and
// a change made after it is seen at the next read; past its size bound it is
// refused and told. A file refused unread (too large, unreadable, a folder)
// is never written over by any change made through the store's own setters.
#include <SDL.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/config_ini.h"
#include "frontend/game_hooks.h"
#include "frontend/settings.h"
#include "launcher/input/binding_stores.h"
#include "launcher/input/launcher_bindings.h"
#include "launcher/input/pad_binds.h"
#include "launcher/input/snes_gamepad_map.h"
#include "launcher/model/launcher_descriptor.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_settings.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/model/save_data.h"
#include "launcher/model/selection_files.h"
#include "launcher/model/store_files.h"
#include "launcher/mods/save_slots.h"
#include "launcher/netplay/launcher_moderation.h"
#include "launcher/netplay/netplay_account.h"
#include "launcher/shell/launcher.h"
#include "launcher/shell/launcher_config_bridge.h"
#include "support/child_stderr.h"

namespace fs = std::filesystem;

namespace {

// 1024 * 1024 = 1048576, the number the refusal messages below are searched for.
constexpr uint64_t kBound = 1024 * 1024;  // every such file's size bound
// The uid and gid the unreadable case switches to; the case's folders and file are chowned to it.
constexpr uid_t kNobody = 65534;

// Read in binary so byte-order marks and CRLF compare byte for byte; a file that cannot be opened
// gives "".
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Parent folders are made first because some files lie below subfolders, such as
// "saves/netplay/network settings".
void put(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A fresh model per call, so no field carries over between reads and changes.
std::unique_ptr<LauncherModel> model() {
  auto m = std::make_unique<LauncherModel>();
  LauncherDescriptor d{};
  vog_model_init(m.get(), nullptr, &d, nullptr);
  return m;
}

// Turns a null key into "" for the files that have no keys.
std::string text_of(const char* text) { return text ? text : ""; }

// One file: where it lies, a line the program reads from it, how the
// program reads it afresh, and changes made through its own setters.
using Call = std::function<void(const std::string& folder, const std::string& path)>;
struct HandFile {
  const char* name = "";
  int store = -1;         // its VogStore; -1 for the window's config.ini
  const char* file = "";  // below the case's folder
  std::string head;       // lines before the key line
  const char* key = nullptr;  // null: a file of one path per line, which has no keys
  // The value on the key line; for a file of paths, the whole line.
  std::string value;
  std::string other;  // a first line of the key, which a second one overrides
  // Lines after the key line, so the key line never ends the file.
  std::string tail;
  const char* no_case = nullptr;  // why keys in another letter case mean nothing here
  const char* no_blanks = nullptr;  // why blanks around "=" mean nothing here
  const char* told_by = nullptr;  // who says the file was refused, when not its reader
  // What the program takes from the file (in the case's folder) and what
  // that is for value; no read: the program never reads this file.
  std::function<std::string(const std::string& folder, const std::string& path)> read = {};
  // What read must give for the plain file and for every editor variant of it.
  std::string seen = {};
  // The first change, and what read gives after it (or the file holds).
  Call change = {};
  // With no read, the whole file must equal this plus "\n" after the change.
  std::string changed = {};
  // These run only in the refusal cases, where each of them must also leave the file untouched.
  std::vector<Call> more = {};  // every other setter that writes the file
};

// The program's own form, "key=value" with no blanks, or the bare value in a file of paths.
std::string key_line(const HandFile& f, const std::string& key, const std::string& value) {
  return f.key ? key + "=" + value + "\n" : value + "\n";
}

std::string plain(const HandFile& f) { return f.head + key_line(f, text_of(f.key), f.value) + f.tail; }

// The comment line adds "# " and "\n" (3 bytes) around kBound - size - 2 x's, so the total is size
// + 3 + kBound - size - 2 = kBound + 1, one byte past the bound, and the key line stays intact.
std::string padded_past_bound(const HandFile& f) {
  std::string text = plain(f);
  text += "# " + std::string(kBound - text.size() - 2, 'x') + "\n";  // kBound + 1 bytes
  return text;
}

std::string code(int32_t c) { return std::to_string(c); }

// Reloads the spec's file so the value comes from this case's file, then reads one binding of
// device "0300abc".
std::string pad_value(const LauncherPadBindSpec* spec, const std::string& path) {
  char out[48];
  vog_pad_binds_reload(spec, path.c_str());
  vog_pad_binds_get(spec, path.c_str(), "0300abc", 6, out, sizeof out);
  return out;
}

// Locates config.ini's window file in the folder and reads it; the struct is returned by value.
LauncherWindowIni window_ini(const std::string& folder) {
  LauncherWindowIni ini;
  vog_window_ini_locate((folder + "/config.ini").c_str(), &ini);
  vog_window_ini_read(&ini);
  return ini;
}

// The settings bridge of a SUPER NINTENDO host over the file at path.
LauncherDescriptor bridged(const std::string& path) {
  // The descriptor holds only the pointer, so the path lives in a static string; each call
  // overwrites it, and only the latest descriptor stays valid.
  static std::string kept;
  kept = path;
  LauncherDescriptor d{};
  d.console_name = "SUPER NINTENDO";
  d.settings_path = kept.c_str();
  return d;
}

// Returns "state label" for the id "acct1", or "none" when it is absent; the [blocked] line reads
// as state 2.
std::string moderation_entry(const std::string& folder) {
  vog_moderation_load(folder.c_str());
  for (int i = 0; i < vog_moderation_count(); ++i) {
    char id[40], label[64];
    int state = 0;
    vog_moderation_get(i, id, sizeof id, label, sizeof label, &state);
    if (std::string(id) == "acct1") return std::to_string(state) + " " + label;
  }
  return "none";
}

// The lobby address read (url null) or saved.
std::string network(const std::string& folder, const char* url) {
  // The store's file is found from the exe folder, so it is pointed at this case's folder and
  // reset afterwards.
  vog_set_exe_dir(folder.c_str());
  auto m = model();
  // Cleared first, so a read that finds nothing shows as "" rather than a default.
  m->lobby_server_url[0] = 0;
  if (url) {
    std::snprintf(m->lobby_server_url, sizeof m->lobby_server_url, "%s", url);
    save_network_settings(m.get());
  } else {
    read_network_settings(m.get());
  }
  vog_set_exe_dir(nullptr);
  return m->lobby_server_url;
}

std::string password(const std::string& path, const char* text) {
  auto m = model();
  // The model keeps the pointer only for these two calls, while path is alive.
  m->host.password_text_path = path.c_str();
  // Saving happens before loading, so the result is what the store reads back.
  if (text) vog_password_save(m.get(), text);
  vog_password_load(m.get());
  return m->password;
}

// config.ini's volume as the window reads it (or why it was refused), or a
// new volume saved as the window saves it.
std::string settings_volume(const std::string& path, int volume) {
  // A negative volume means read: a refusal returns "refused: " plus the reason, so the size-bound
  // check can find it in the result.
  CycSettings s;
  default_settings(&s);
  char reason[160] = "";
  const CycSettingsFile status = cyc_settings_read_checked(&s, path.c_str(), nullptr, nullptr, reason, sizeof reason);
  if (volume < 0) return status == CYC_SETTINGS_UNREADABLE ? std::string("refused: ") + reason : code(s.volume);
  s.volume = volume;
  cyc_settings_save(&s, path.c_str());
  return "";
}

// The files, with the games the selection files name made in root.
std::vector<HandFile> hand_files(const std::string& root) {
  // The selection files name these three paths: game in the plain file, other in the overridden
  // line, changed after the change.
  for (const char* game : {"game.nes", "other.nes", "changed.nes"}) put(root + "/" + game, "NES\x1a");
  const std::string game = root + "/game.nes", other = root + "/other.nes", changed = root + "/changed.nes";
  // Selection files are key-less lists of paths; bios.cfg has no reader, so its change is checked
  // against the file's bytes.
  auto selection = [&](const char* name, bool read) {
    HandFile f{.name = name, .store = VOG_STORE_SELECTION, .file = name, .head = "", .key = nullptr, .value = game,
               .other = other, .tail = ""};
    if (read) {
      f.read = [](const std::string&, const std::string& path) {
        std::string out;
        vog_file_read_cfg(path.c_str(), &out);
        return out;
      };
      f.seen = game;
    }
    // Captured by value because the lambda outlives this call.
    f.change = [name, changed](const std::string& folder, const std::string&) {
      vog_cfg_write_line(folder.c_str(), name, changed.c_str());
    };
    f.changed = changed;
    // Its other setter writes an empty line through the same call.
    f.more = {[name](const std::string& folder, const std::string&) { vog_cfg_write_line(folder.c_str(), name, ""); }};
    return f;
  };

  std::vector<HandFile> files;
  // Store -1 is the window's config.ini, whose refusal is told as "cannot write the settings
  // file".
  files.push_back({.name = "config.ini", .store = -1, .file = "config.ini", .head = "[Audio]\n", .key = "Volume",
                   .value = "40", .other = "60", .tail = "[Rewind]\nDepth = 30\n",
                   .read = [](const std::string&, const std::string& p) { return settings_volume(p, -1); },
                   .seen = "40",
                   .change = [](const std::string&, const std::string& p) { settings_volume(p, 55); },
                   .changed = "55"});
  // Both read and change go through window_ini on the folder, not through the path argument.
  files.push_back({.name = "launcher-window.ini", .store = VOG_STORE_WINDOW, .file = "launcher-window.ini",
                   .head = "# size\n", .key = "logical_width", .value = "900", .other = "1000",
                   .tail = "logical_height=700\n",
                   .read = [](const std::string& folder, const std::string&) { return code(window_ini(folder).width); },
                   .seen = "900",
                   .change =
                       [](const std::string& folder, const std::string&) {
                         LauncherWindowIni ini = window_ini(folder);
                         vog_window_ini_write(&ini, 1200, 700);
                       },
                   .changed = "1200"});
  files.push_back(selection("rom.cfg", true));
  files.push_back(selection("disc.cfg", true));
  // No read: the test checks the file's bytes after the change instead.
  files.push_back(selection("bios.cfg", false));  // written for the host; the launcher never reads it
  // Q reads back as its SDL scancode, 20, and SDL_SCANCODE_E as 8.
  files.push_back({.name = "NES keybinds.ini", .store = VOG_STORE_NES_KEYS, .file = "keybinds.ini",
                   .head = "[player1]\n", .key = "a", .value = "Q", .other = "W", .tail = "[zapper]\nmouse = true\n",
                   .read =
                       [](const std::string&, const std::string& p) {
                         vog_nes_keys_forget();
                         return code(vog_nes_keys_get(p.c_str(), 0, 4));
                       },
                   .seen = "20",
                   .change = [](const std::string&,
                                const std::string& p) { vog_nes_keys_set(p.c_str(), 0, 4, SDL_SCANCODE_E); },
                   .changed = "8",
                   .more = {[](const std::string&, const std::string& p) { vog_nes_keys_set_zapper(p.c_str(), 0, 0); },
                            [](const std::string&, const std::string& p) { vog_nes_keys_set_camera(p.c_str(), 0, 20); },
                            [](const std::string&, const std::string& p) { vog_nes_keys_reset_player(p.c_str(), 1); },
                            [](const std::string&, const std::string& p) { vog_nes_keys_reset_camera(p.c_str()); }}});
  // Also named keybinds.ini; each case gets its own folder, so it never meets the other stores of
  // that name.
  files.push_back({.name = "disc console keybinds.ini", .store = VOG_STORE_PSX_KEYS, .file = "keybinds.ini",
                   .head = "[player1]\n", .key = "cross", .value = "Q", .other = "W", .tail = "",
                   .read =
                       [](const std::string&, const std::string& p) {
                         vog_psx_keys_forget();
                         return code(vog_psx_keys_get(p.c_str(), 0, 6, 0));
                       },
                   .seen = "20",
                   .change = [](const std::string&,
                                const std::string& p) { vog_psx_keys_set(p.c_str(), 0, 6, 0, SDL_SCANCODE_E); },
                   .changed = "8",
                   .more = {[](const std::string&, const std::string& p) { vog_psx_keys_reset_player(p.c_str(), 1); },
                            [](const std::string&, const std::string& p) { vog_psx_keys_save(p.c_str()); }}});
  // Its reader takes names only in their own case and with no blanks, so those two variants are
  // skipped with the reasons printed.
  files.push_back({.name = "64-bit console input.cfg", .store = VOG_STORE_N64_KEYS, .file = "input.cfg",
                   .head = "# mine\n", .key = "kb.A.0", .value = "key:20", .other = "key:26",
                   .tail = "pad.B.0=button:1\n",
                   .no_case = "the game's reader takes its names in their own letter case only",
                   .no_blanks = "the game's reader trims no blank: such a line is not its",
                   .read =
                       [](const std::string&, const std::string& p) {
                         vog_n64_cfg_forget();
                         int32_t kind = 0, c = 0;
                         vog_n64_cfg_get(p.c_str(), 0, 0, 0, &kind, &c);
                         return code(c);
                       },
                   .seen = "20",
                   .change = [](const std::string&,
                                const std::string& p) { vog_n64_cfg_set(p.c_str(), 0, 0, 0, 1, 8); },
                   .changed = "8",
                   .more = {[](const std::string&, const std::string& p) { vog_n64_cfg_reset_device(p.c_str(), 1); }}});
  // The key sits between other sections, so a rewrite must keep [video] and [audio] around it.
  files.push_back({.name = "16-bit console settings.ini", .store = VOG_STORE_GENESIS_INPUT, .file = "settings.ini",
                   .head = "[video]\nscale=2\n[input.p1]\n", .key = "key.A", .value = "20", .other = "26",
                   .tail = "[audio]\nrate=48000\n",
                   .no_case = "the game's reader takes its key names in their own letter case only",
                   .read =
                       [](const std::string&, const std::string& p) {
                         vog_genesis_input_forget();
                         return code(vog_genesis_input_get_key(p.c_str(), 0, 4));
                       },
                   .seen = "20",
                   .change = [](const std::string&,
                                const std::string& p) { vog_genesis_input_set_key(p.c_str(), 0, 4, 8); },
                   .changed = "8",
                   .more = {[](const std::string&,
                               const std::string& p) { vog_genesis_input_set_pad(p.c_str(), 0, 4, 1, 2, 0); },
                            [](const std::string&,
                               const std::string& p) { vog_genesis_input_reset_player(p.c_str(), 1); }}});
  files.push_back({.name = "handheld runtime_prefs.ini", .store = VOG_STORE_HANDHELD_KEYS,
                   .file = "runtime_prefs.ini", .head = "volume=3\n", .key = "keyboard.a.0", .value = "key:20",
                   .other = "key:21", .tail = "",
                   .no_case = "the game's reader takes its key names in their own letter case only",
                   .read =
                       [](const std::string&, const std::string& p) {
                         vog_gbc_keys_forget();
                         return code(vog_gbc_keys_get(p.c_str(), 4, 0));
                       },
                   .seen = "20",
                   .change = [](const std::string&, const std::string& p) { vog_gbc_keys_set(p.c_str(), 4, 0, 8); },
                   .changed = "8",
                   .more = {[](const std::string&, const std::string& p) { vog_gbc_keys_reset(p.c_str()); }}});
  // The change takes no path: save writes the file last loaded, so read must run before change,
  // and both tests call read first when there is one.
  files.push_back({.name = "generic keybinds.ini", .store = VOG_STORE_GENERIC_KEYS, .file = "keybinds.ini",
                   .head = "[player1]\n", .key = "a", .value = "Q", .other = "W", .tail = "",
                   .read =
                       [](const std::string&, const std::string& p) {
                         vog_keybinds_forget();
                         vog_keybinds_load(p.c_str());
                         return code(vog_keybinds_get(1, 0));
                       },
                   .seen = "20",
                   .change =
                       [](const std::string&, const std::string&) {
                         vog_keybinds_set(1, 0, SDL_SCANCODE_E);
                         vog_keybinds_save();
                       },
                   .changed = "8"});
  // Checked through the spec_psx table; the calls added below also cover the other three consoles'
  // tables in the same file.
  HandFile pads{.name = "gamepad input.ini", .store = VOG_STORE_PAD_BINDS, .file = "input.ini", .head = "[mapping]\n",
                .key = "cross", .value = "x", .other = "y", .tail = "",
                .read = [](const std::string&, const std::string& p) { return pad_value(&vog_pad_spec_psx, p); },
                .seen = "x",
                .change =
                    [](const std::string&, const std::string& p) {
                      vog_pad_binds_set(&vog_pad_spec_psx, p.c_str(), "0300abc", 6, 1, SDL_CONTROLLER_BUTTON_B, 0);
                    },
                .changed = "b"};
  // Every console's table.
  for (const auto* spec : {&vog_pad_spec_psx, &vog_pad_spec_snes, &vog_pad_spec_n64, &vog_pad_spec_gba}) {
    // Each call reloads its own console's table before changing it, so it starts from the file on
    // disk.
    pads.more.push_back([spec](const std::string&, const std::string& p) {
      vog_pad_binds_reload(spec, p.c_str());
      vog_pad_binds_set(spec, p.c_str(), "0300abc", 1, 1, SDL_CONTROLLER_BUTTON_A, 0);
      vog_pad_binds_rename(spec, p.c_str(), "0300abc", "Mine");
      vog_pad_binds_remember(spec, p.c_str(), "0300def", "Theirs", 20);
      vog_pad_binds_reset_device(spec, p.c_str(), "0300def");
      vog_pad_binds_forget(spec, p.c_str(), "0300abc");
    });
  }
  files.push_back(pads);
  // It shares config.ini with the window. Its reader tells nothing on refusal, which told_by
  // records, so stderr at the read must be empty.
  files.push_back({.name = "host settings (the launcher's lines in config.ini)", .store = VOG_STORE_HOST_SETTINGS,
                   .file = "config.ini", .head = "[Graphics]\n", .key = "WindowScale", .value = "3", .other = "5",
                   .tail = "[KeyMap]\nReset = Ctrl+R\n",
                   .told_by = "the host, whose file it is (the window, for config.ini)",
                   .read =
                       [](const std::string&, const std::string& p) {
                         LauncherSettings s{};
                         const LauncherDescriptor d = bridged(p);
                         vog_config_bridge_read(&s, &d);
                         return code(s.window_scale);
                       },
                   .seen = "3",
                   .change =
                       [](const std::string&, const std::string& p) {
                         // The write gets the settings as read and as changed.
                         LauncherSettings before{};
                         const LauncherDescriptor d = bridged(p);
                         vog_config_bridge_read(&before, &d);
                         LauncherSettings now = before;
                         now.window_scale = 6;
                         vog_config_bridge_write(&now, &before, &d);
                       },
                   .changed = "6",
                   .more = {[](const std::string&, const std::string& p) {
                              static std::string kept;  // the facade keeps the path
                              kept = p;
                              auto m = model();
                              m->profile = vog_profile_find("nes");
                              m->host.bindings_host_owned = 1;
                              vog_bind_load_all(m.get(), kept.c_str(), nullptr);
                              vog_bind_set_hotkey(m.get(), 1, SDLK_F2, 0);
                            },
                            [](const std::string&, const std::string& p) { snes_map_reset(p.c_str(), 1); }}});
  // The change loads from the folder; the call in more has no load of its own and relies on that
  // one.
  files.push_back({.name = "moderation.ini", .store = VOG_STORE_MODERATION, .file = "moderation.ini",
                   .head = "# mine\n[blocked]\n", .key = "acct1", .value = "Alice", .other = "Bob",
                   .tail = "[ignored]\nacct2 = Dave\n", .no_case = "an account id is matched byte for byte",
                   .read = [](const std::string& folder, const std::string&) { return moderation_entry(folder); },
                   .seen = "2 Alice",
                   .change =
                       [](const std::string& folder, const std::string&) {
                         vog_moderation_load(folder.c_str());
                         vog_moderation_set("acct1", "Carol", 1);
                       },
                   .changed = "1 Carol",
                   .more = {[](const std::string&, const std::string&) { vog_moderation_set("acct2", "", 0); }}});
  // The path has a subfolder and a blank in its name; put creates the folder.
  files.push_back({.name = "network settings", .store = VOG_STORE_NETWORK, .file = "saves/netplay/network settings",
                   .head = "", .key = "lobby_url", .value = "http://a.example", .other = "http://b.example",
                   .tail = "preferred_port=7900\n",
                   .no_case = "the launcher's own lines: a key is its exact name",
                   .no_blanks = "the launcher's own lines: a blank makes another key",
                   .read = [](const std::string& folder, const std::string&) { return network(folder, nullptr); },
                   .seen = "http://a.example",
                   .change = [](const std::string& folder, const std::string&) { network(folder, "http://c.example"); },
                   .changed = "http://c.example"});
  // A key-less one-line file, so only the byte-order mark, CRLF and past-bound cases apply.
  files.push_back({.name = "password text", .store = VOG_STORE_PASSWORD, .file = "password.txt", .head = "",
                   .key = nullptr, .value = "1111-2222-3333", .other = "4444-4444-4444", .tail = "",
                   .read = [](const std::string&, const std::string& p) { return password(p, nullptr); },
                   .seen = "1111-2222-3333",
                   .change = [](const std::string&, const std::string& p) { password(p, "5555-6666-7777"); },
                   .changed = "5555-6666-7777"});
  return files;
}

// Flips every ASCII letter, for example "logical_width" to "LOGICAL_WIDTH"; the unsigned char
// casts keep bytes above 127 valid for <cctype>.
std::string swap_case(std::string text) {
  for (char& c : text)
    c = std::isupper(static_cast<unsigned char>(c)) ? char(std::tolower(static_cast<unsigned char>(c)))
                                                    : char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Every '\n' becomes "\r\n", in the head and tail as well as on the key line.
std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// An editor's form of the file, or "" with why when it means nothing for it.
struct Variant {
  const char* name;
  std::function<std::string(const HandFile&, std::string* why)> text;
};

// Each variant must still read as seen; an empty text skips the variant, and its reason is
// printed.
const Variant kVariants[] = {
    {"byte-order mark", [](const HandFile& f, std::string*) { return "\xEF\xBB\xBF" + plain(f); }},
    {"CRLF", [](const HandFile& f, std::string*) { return crlf(plain(f)); }},
    {"key in another case",
     [](const HandFile& f, std::string* why) {
       // Only a keyed file whose reader accepts another case gets this variant.
       if (!f.key || f.no_case) *why = f.key ? f.no_case : "one path per line: no keys";
       return f.key && !f.no_case ? f.head + swap_case(f.key) + "=" + f.value + "\n" + f.tail : "";
     }},
    {"blanks around =",
     [](const HandFile& f, std::string* why) {
       if (!f.key || f.no_blanks)
         *why = f.key ? f.no_blanks : "one path per line: no keys, and blanks may belong to a path";
       // Blanks before the key, on both sides of "=", and after the value.
       return f.key && !f.no_blanks ? f.head + "  " + f.key + "  =  " + f.value + "  \n" + f.tail : "";
     }},
    {"key given twice",
     [](const HandFile& f, std::string* why) {
       if (!f.key) *why = "one path per line: no keys";
       // The other value comes first and the file's value second: with the last one counting, read
       // still gives seen.
       return f.key ? f.head + key_line(f, f.key, f.other) + key_line(f, f.key, f.value) + f.tail : "";
     }},
};

class HandEditedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Under /tmp, not in the build tree: the unreadable case runs as another
    // account, which reaches the folders it owns below the root only when
    // every folder above them lets it through, whatever folder the build
    // tree is in (a clone inside one that only its owner enters).
    std::string tmpl = "/tmp/cyc_hand_XXXXXX";
    // mkdtemp fills in the X's in place, so the template must be writable.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
    // mkdtemp makes the folder 0700, so it is opened to 0755 for the other account to pass
    // through.
    chmod(root.c_str(), 0755);
  }
  void TearDown() override {
    // Cleared so no later test finds files against this removed folder.
    vog_set_exe_dir(nullptr);
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing in TearDown.
    fs::remove_all(root, ec);
  }
  // A fresh folder for one case.
  std::string folder() {
    // A new numbered folder per case, so no two cases share a file, not even the stores that use
    // the same file name.
    const std::string f = root + "/case" + std::to_string(++cases);
    fs::create_directories(f);
    return f;
  }
  std::string root;
  int cases = 0;
};

// stderr of what a call said.
std::string said_by(const std::function<void()>& call) {
  // Captures only stderr; stdout NOTE lines still print.
  testing::internal::CaptureStderr();
  call();
  return testing::internal::GetCapturedStderr();
}

TEST_F(HandEditedFiles, EachIsReadWhateverAnEditorDidOrToldPastItsBound) {
  // hand_files recreates the game files on each call.
  for (const HandFile& f : hand_files(root)) {
    for (const Variant& v : kVariants) {
      SCOPED_TRACE(std::string(f.name) + ", " + v.name);
      std::string why;
      const std::string text = v.text(f, &why);
      // A variant that does not apply is reported as a NOTE line rather than as a failure.
      if (text.empty()) {
        std::printf("[ NOTE     ] %s, %s: not a case (%s)\n", f.name, v.name, why.c_str());
        continue;
      }
      const std::string dir = folder(), path = dir + "/" + f.file;
      put(path, text);
      // Reading before the change loads the store from this file, which setters like the generic
      // keybinds save rely on.
      if (f.read) {
        EXPECT_EQ(f.read(dir, path), f.seen);
      }
      // A change made now is there at the next read.
      f.change(dir, path);
      if (f.read) {
        EXPECT_EQ(f.read(dir, path), f.changed);
      } else {
        // bios.cfg is checked by its bytes: the changed path and one newline.
        EXPECT_EQ(slurp(path), f.changed + "\n");
      }
    }
    SCOPED_TRACE(std::string(f.name) + ", past its size bound");
    // After the variants, one case per file holds the file one byte past its bound.
    const std::string dir = folder(), path = dir + "/" + f.file, text = padded_past_bound(f);
    put(path, text);
    std::string got;
    // For config.ini the reason comes back in got, not on stderr.
    const std::string said = said_by([&] { got = f.read ? f.read(dir, path) : ""; });
    if (f.read) {
      // A refused read must not yield the value from the file.
      EXPECT_NE(got, f.seen);
    }
    if (f.read && f.told_by) {
      std::printf("[ NOTE     ] %s: its refusal at reading is told by %s\n", f.name, f.told_by);
      EXPECT_EQ(said, "");
    } else if (f.read) {
      // The bound's number must appear in what the read said or returned.
      EXPECT_NE((said + got).find("larger than 1048576 bytes"), std::string::npos) << said << got;
    }
    // The first change and every other setter run against the refused file, with all output
    // captured.
    const std::string changing = said_by([&] {
      f.change(dir, path);
      for (const auto& more : f.more) more(dir, path);
    });
    // The file must stay byte for byte as written.
    EXPECT_TRUE(slurp(path) == text) << "the file was replaced";
    if (f.store >= 0) {
      // A store names its file words and path, the reason in parentheses and "is left as it is; ";
      // any text after that is not checked.
      EXPECT_NE(changing.find(std::string(vog_store_file_words(VogStore(f.store))) + " " + path +
                              ": it was not read (larger than 1048576 bytes) and is left as it is; "),
                std::string::npos)
          << changing;
    } else {
      // The window's config.ini reports instead that it cannot write the file.
      EXPECT_NE(changing.find("cannot write the settings file " + path), std::string::npos) << changing;
    }
  }
}

// Runs the calls as another account (uid 65534), which cannot read the file
// the folder holds; returns what they said.
std::string as_nobody(const std::function<void()>& calls) {
  int status = 0;
  std::string said = cyc_child_stderr(
      [&] {
        // Supplementary groups, then the gid, then the uid, in that order: once the uid changes
        // the process may no longer change the others. A failure exits with 77, which shows up in
        // the status note.
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) return 77;
        calls();
        return 0;
      },
      &status);
  // An abnormal end or a nonzero exit is appended, so the message search below fails and shows the
  // status.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) said += "\n[child ended with " + std::to_string(status) + "]";
  return said;
}

std::string listing(const std::string& dir) {
  std::string names;
  // Each name is followed by ';', so a folder with only "inside" reads "inside;".
  for (const auto& e : fs::directory_iterator(dir)) names += e.path().filename().string() + ";";
  return names;
}

TEST_F(HandEditedFiles, EveryStoreLeavesAFileItRefusedUnreadAlone) {
  const std::vector<HandFile> files = hand_files(root);
  // Every store the launcher has, from its own list, and the window's config.ini.
  for (int store = -1; store < VOG_STORE_COUNT; ++store) {
    bool covered = false;
    for (const HandFile& f : files) covered = covered || f.store == store;
    EXPECT_TRUE(covered) << "no case for store " << store << " ("
                         << (store >= 0 ? vog_store_file_words(VogStore(store)) : "config.ini") << ")";
  }
  // Changing ownership and switching accounts need root.
  const bool root_user = geteuid() == 0;
  enum Kind { kTooLarge, kUnreadable, kFolder, kFifo, kLink };
  const struct {
    Kind kind;
    const char* name;
    const char* reason;
  } refusals[] = {{kTooLarge, "too large", "larger than 1048576 bytes"},
                  {kUnreadable, "unreadable", "Permission denied"},
                  {kFolder, "a folder", "is a directory"},
                  {kFifo, "a FIFO", "is a FIFO"},
                  {kLink, "a link to a file too large", "larger than 1048576 bytes"}};
  for (const HandFile& f : files) {
    for (const auto& refusal : refusals) {
      SCOPED_TRACE(std::string(f.name) + ", " + refusal.name);
      if (refusal.kind == kUnreadable && !root_user) {
        std::printf("[ NOTE     ] another account needs root here; left out\n");
        continue;
      }
      const std::string dir = folder(), path = dir + "/" + f.file;
      // The link case points at an oversized file, so its expected reason is the bound.
      const bool large = refusal.kind == kTooLarge || refusal.kind == kLink;
      const std::string text = large ? padded_past_bound(f) : plain(f);
      // A folder stands at the file's path with a file inside, to check that neither is replaced.
      if (refusal.kind == kFolder) {
        fs::create_directories(path);
        put(path + "/inside", "mine");
      } else if (refusal.kind == kFifo) {
        fs::create_directories(fs::path(path).parent_path());
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
      } else if (refusal.kind == kLink) {
        // The oversized text lies in "elsewhere"; only the link sits at the store's path.
        put(dir + "/elsewhere", text);
        fs::create_directories(fs::path(path).parent_path());
        fs::create_symlink(dir + "/elsewhere", path);
      } else {
        put(path, text);
      }
      // Read (when there is one), then the first change, then every other setter, in the same
      // order in every case.
      auto calls = [&] {
        if (f.read) f.read(dir, path);
        f.change(dir, path);
        for (const auto& more : f.more) more(dir, path);
      };
      std::string said;
      if (refusal.kind == kUnreadable) {
        // The folder is the other account's, the file is not readable to it.
        for (fs::path p = path; p != fs::path(root); p = p.parent_path()) chown(p.c_str(), kNobody, kNobody);
        chmod(path.c_str(), 0);
        said = as_nobody(calls);
      } else {
        said = said_by(calls);  // a FIFO nobody writes to must not stop the calls
      }
      if (refusal.kind == kFolder) {
        EXPECT_TRUE(fs::is_directory(path));
        // The folder still holds exactly its one file.
        EXPECT_EQ(listing(path), "inside;");
        EXPECT_EQ(slurp(path + "/inside"), "mine");
      } else if (refusal.kind == kFifo) {
        EXPECT_TRUE(fs::is_fifo(path));
      } else if (refusal.kind == kLink) {
        EXPECT_TRUE(fs::is_symlink(path));
        EXPECT_TRUE(slurp(dir + "/elsewhere") == text) << "the file linked to was replaced";
      } else {
        EXPECT_TRUE(slurp(path) == text) << "the file was replaced";
      }
      // The store's message carries the reason for this refusal kind, such as "is a FIFO" or
      // "Permission denied".
      if (f.store >= 0) {
        EXPECT_NE(said.find(std::string(vog_store_file_words(VogStore(f.store))) + " " + path + ": it was not read (" +
                            refusal.reason + ") and is left as it is; "),
                  std::string::npos)
            << said;
      } else {
        EXPECT_NE(said.find("cannot write the settings file " + path), std::string::npos) << said;
      }
    }
  }
}

}  // namespace
