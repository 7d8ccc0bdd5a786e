// The rebinding capture on the host-owned NES road: keys, pad buttons, axes,
// chords for shortcuts, hotkeys written to config.ini, and the labels of pad
// codes.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "bindings/file_text.h"
#include "launcher/input/launcher_bindings.h"
#include "launcher/model/launcher_model.h"

namespace fs = std::filesystem;

namespace {

// Builds a zero-filled key-down event, so any field not set here reads as zero; the repeat count
// is narrowed to Uint8.
SDL_Event key(SDL_Scancode sc, SDL_Keycode sym = 0, uint16_t mod = 0, int repeat = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    e.key.repeat = Uint8(repeat);
    return e;
}

// Builds a controller button-down event from joystick instance 7 unless told otherwise, so tests
// never depend on a real device being attached.
SDL_Event pad_button(int button, int which = 7) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.which = which;
    e.cbutton.button = Uint8(button);
    return e;
}

// Builds an axis-motion event; the value is narrowed to Sint16, so callers keep it within
// -32768..32767.
SDL_Event pad_axis(int axis, int value, int which = 7) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = which;
    e.caxis.axis = Uint8(axis);
    e.caxis.value = Sint16(value);
    return e;
}

// Gives each test a fresh launcher model for an NES descriptor with host-owned bindings, two
// shortcut rows and a zapper section, with bindings loaded from config.ini in a scratch folder.
class NesCapture : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the folder name keeps test processes that run at the same time from
        // sharing one scratch folder.
        dir = fs::temp_directory_path() / ("vog_capture_" + std::to_string(getpid()));
        fs::create_directories(dir);
        // The binding files default to the working folder: a scratch one.
        home = fs::current_path();
        // The original working folder is saved first so TearDown can return to it before deleting
        // the scratch folder.
        fs::current_path(dir);
        config = (dir / "config.ini").string();
        d.console_name = "NINTENDO ENTERTAINMENT SYSTEM";
        d.console_id = "nes";
        d.bindings_host_owned = 1;
        d.hotkey_count = 2;
        d.hotkey_rows = rows;
        d.offers_zapper_section = 1;
        // -1 is read back as an off zapper mouse by the first test.
        s.zapper_mouse = -1;
        s.zapper_crosshair = 1;
        m = std::make_unique<LauncherModel>();
        vog_model_init(m.get(), &s, &d, nullptr);
        vog_bind_load_all(m.get(), config.c_str(), nullptr);
    }
    void TearDown() override {
        fs::current_path(home);
        fs::remove_all(dir);
    }
    // True when the capture consumed the event; an idle model returns false so the event can go
    // elsewhere.
    bool offer(const SDL_Event& e) { return handle_bind_capture_event(m.get(), &e); }

    // One label per shortcut row; the count must match hotkey_count above.
    const char* rows[2] = {"Menu", "Rewind"};
    LauncherDescriptor d{};
    LauncherSettings s{};
    std::unique_ptr<LauncherModel> m;
    fs::path dir, home;
    std::string config;
};

}  // namespace

// With host-owned bindings, loading leaves the scratch folder empty, while the defaults still fill
// the shortcut labels.
TEST_F(NesCapture, LoadTakesZapperFromHostAndWritesNoBindingFile) {
    EXPECT_FALSE(m->zapper_mouse);  // -1 is off
    EXPECT_TRUE(m->zapper_crosshair);
    // Nothing written beside the settings or in the working folder (both dir).
    EXPECT_EQ(names_in(dir), std::vector<std::string>{});
    EXPECT_STREQ(m->hotkey_labels[0], "Alt+Return");
    vog_bind_toggle_zapper_mouse(m.get());
    EXPECT_EQ(m->settings.zapper_mouse, 1);
}

// Key capture for player 1, input 4: Q is stored and labelled, Backspace stores 0 and shows
// "(unbound)", and Escape ends the capture leaving the old value 7.
TEST_F(NesCapture, KeyCaptureStoresUnbindsAndCancels) {
    EXPECT_FALSE(offer(key(SDL_SCANCODE_Q)));  // idle: not consumed
    m->config_player = 1;
    vog_bind_capture_key(m.get(), 4);  // A
    EXPECT_TRUE(vog_bind_capture_active(m.get()));
    EXPECT_TRUE(offer(key(SDL_SCANCODE_Q)));
    EXPECT_EQ(m->settings.key_binding[1][4], SDL_SCANCODE_Q);
    EXPECT_STREQ(m->key_labels[1][4], "Q");
    EXPECT_FALSE(vog_bind_capture_active(m.get()));

    vog_bind_capture_key(m.get(), 4);
    EXPECT_TRUE(offer(key(SDL_SCANCODE_BACKSPACE)));
    EXPECT_EQ(m->settings.key_binding[1][4], 0);
    EXPECT_STREQ(m->key_labels[1][4], "(unbound)");

    m->settings.key_binding[1][2] = 7;
    vog_bind_capture_key(m.get(), 2);
    EXPECT_TRUE(offer(key(SDL_SCANCODE_ESCAPE)));
    EXPECT_FALSE(vog_bind_capture_active(m.get()));
    EXPECT_EQ(m->settings.key_binding[1][2], 7);

    // Inputs run 0..7, so index 8 starts no capture.
    vog_bind_capture_key(m.get(), 8);  // the NES profile has 8 inputs
    EXPECT_FALSE(vog_bind_capture_active(m.get()));
}

// An axis binds only at full deflection: -19999 leaves the capture open, -20000 stores 102. Button
// X is stored as 3, and a key offered meanwhile is consumed without binding anything.
TEST_F(NesCapture, PadCaptureTakesButtonsAndFullAxes) {
    vog_bind_capture_pad(m.get(), 0);
    EXPECT_TRUE(offer(key(SDL_SCANCODE_Q)));  // a key during a pad capture is swallowed
    EXPECT_TRUE(vog_bind_capture_active(m.get()));
    EXPECT_TRUE(offer(pad_axis(1, -19999)));
    EXPECT_TRUE(vog_bind_capture_active(m.get()));
    EXPECT_TRUE(offer(pad_axis(1, -20000)));
    EXPECT_EQ(m->settings.pad_binding[0][0], 102);  // lefty-
    vog_bind_capture_pad(m.get(), 4);
    EXPECT_TRUE(offer(pad_button(SDL_CONTROLLER_BUTTON_X)));
    EXPECT_EQ(m->settings.pad_binding[0][4], 3);
    vog_bind_capture_pad(m.get(), 4);
    EXPECT_TRUE(offer(key(SDL_SCANCODE_BACKSPACE)));
    EXPECT_EQ(m->settings.pad_binding[0][4], 0);
}

// During a pad shortcut capture, Back alone leaves the capture open. A following X completes it
// with the single code 3.
TEST_F(NesCapture, ShortcutPadCaptureIgnoresLoneSelect) {
    vog_bind_capture_shortcut(m.get(), 1, true);
    EXPECT_TRUE(offer(pad_button(SDL_CONTROLLER_BUTTON_BACK)));
    EXPECT_TRUE(vog_bind_capture_active(m.get()));
    EXPECT_TRUE(offer(pad_button(SDL_CONTROLLER_BUTTON_X)));
    EXPECT_EQ(m->settings.hotkey_pad[1], 3);
    vog_bind_capture_shortcut(m.get(), 0, false);
    EXPECT_TRUE(offer(key(SDL_SCANCODE_F2)));
    EXPECT_EQ(m->settings.hotkey_key[0], SDL_SCANCODE_F2);
    vog_bind_capture_shortcut(m.get(), 2, false);  // only two shortcuts
    EXPECT_FALSE(vog_bind_capture_active(m.get()));
}

// A host's chord-free shortcut keeps a single button as a one-button chord;
// the other shortcuts keep button + 1.
TEST_F(NesCapture, ChordFreeShortcutStoresItsButtonAsAChord) {
    // Row 1 names shortcut 0, so with button 2 that shortcut's code is 1004 while shortcut 1 keeps
    // 3 (button + 1); button 32 gives 0.
    d.default_player_row = 1;  // the first shortcut, 1-based
    vog_model_init(m.get(), &s, &d, nullptr);
    EXPECT_EQ(vog_bind_pad_button_code(m.get(), 0, 2), 1004);
    EXPECT_EQ(vog_bind_pad_button_code(m.get(), 1, 2), 3);
    EXPECT_EQ(vog_bind_pad_button_code(m.get(), 0, 32), 0);
    vog_bind_capture_shortcut(m.get(), 0, true);
    EXPECT_TRUE(offer(pad_button(SDL_CONTROLLER_BUTTON_X)));
    EXPECT_EQ(m->settings.hotkey_pad[0], 1004);
    vog_bind_capture_shortcut(m.get(), 1, true);
    EXPECT_TRUE(offer(pad_button(SDL_CONTROLLER_BUTTON_X)));
    EXPECT_EQ(m->settings.hotkey_pad[1], 3);
    // A number outside the host's shortcuts names none.
    d.default_player_row = 3;
    // Row 3 is beyond the two shortcuts, so both shortcuts fall back to button + 1.
    vog_model_init(m.get(), &s, &d, nullptr);
    EXPECT_EQ(vog_bind_pad_button_code(m.get(), 2, 2), 3);
    EXPECT_EQ(vog_bind_pad_button_code(m.get(), 0, 2), 3);
}

// A lone modifier keeps the hotkey capture waiting; R with left Ctrl held completes it as
// "Ctrl+R".
TEST_F(NesCapture, HotkeyCaptureWaitsForMainKeyAndWritesKeyMap) {
    std::ofstream(config) << "[Video]\nScale = 3\n";
    vog_bind_capture_hotkey(m.get(), 1);
    EXPECT_TRUE(offer(key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL)));
    EXPECT_TRUE(m->capture.hotkey);
    EXPECT_TRUE(offer(key(SDL_SCANCODE_R, SDLK_r, KMOD_LCTRL)));
    EXPECT_FALSE(m->capture.hotkey);
    EXPECT_STREQ(m->hotkey_labels[1], "Ctrl+R");
    // Index 18 is accepted here and is written out as QuickSave.
    vog_bind_capture_hotkey(m.get(), 18);
    EXPECT_TRUE(offer(key(SDL_SCANCODE_F6, SDLK_F6, KMOD_LSHIFT)));
    vog_bind_capture_hotkey(m.get(), 0);
    EXPECT_TRUE(offer(key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE)));
    EXPECT_STREQ(m->hotkey_labels[0], "(unbound)");
    // The existing [Video] section is kept, and a [KeyMap] section is appended listing the changed
    // rows, with the unbound one written as None.
    EXPECT_EQ(slurp(config),
              "[Video]\nScale = 3\n\n[KeyMap]\nReset = Ctrl+R\nQuickSave = Shift+F6\nFullscreen = None\n");

    // Read back on the next start: a lower-case header, None with a comment.
    std::ofstream(config) << "[keymap]\nFullscreen = None # off\nTurbo=F3\n";
    // The reload accepts a lower-case section name and drops the "# off" comment after None. Rows
    // the file leaves out, such as Reset, come back as their defaults.
    vog_bind_load_all(m.get(), config.c_str(), nullptr);
    EXPECT_STREQ(m->hotkey_labels[0], "(unbound)");
    EXPECT_STREQ(m->hotkey_labels[4], "F3");
    EXPECT_STREQ(m->hotkey_labels[1], "Ctrl+R");  // the default
}

TEST(PadCodeLabels, Table) {
    struct {
        int32_t code;
        const char* label;
    } cases[] = {{0, "(unbound)"}, {3, "x"}, {5, "select"}, {101, "leftx+"}, {100, "leftx-"},
                 {1080, "select + start"}, {1000, "(unbound)"}, {10, "l1"}, {-4, "(unbound)"}};
    // Codes 0, 1000 and -4 all label as "(unbound)"; 100 and 101 are the two directions of one
    // axis, and 1080 labels as a select + start chord.
    for (const auto& c : cases) {
        char out[96];
        vog_pad_code_label(c.code, out, sizeof out);
        EXPECT_STREQ(out, c.label) << c.code;
    }
    char key[32];
    // Key codes above the scancode range label as mouse buttons, 515 giving "Mouse3"; 0 gives
    // "(unbound)".
    vog_bind_key_label(515, key, sizeof key);
    EXPECT_STREQ(key, "Mouse3");
    vog_bind_key_label(0, key, sizeof key);
    EXPECT_STREQ(key, "(unbound)");
    vog_bind_key_label(SDL_SCANCODE_RETURN, key, sizeof key);
    EXPECT_STREQ(key, "Return");
}

TEST(InputModel, SourcesTypesAndDeviceLabels) {
    LauncherDescriptor d{};
    d.console_name = "NINTENDO ENTERTAINMENT SYSTEM";
    d.offers_controller_types = 1;
    d.controller_type_selectable = 1;
    auto m = std::make_unique<LauncherModel>();
    vog_model_init(m.get(), nullptr, &d, nullptr);
    // Choosing source 1 for player 1 sets that player's controller type to 2.
    vog_input_set_source(m.get(), 1, 1, 0, nullptr, nullptr);
    EXPECT_EQ(m->settings.controller_type[1], 2);
    m->settings.controller_type[5] = 7;
    // Asking for entry 1 for player 5 leaves player 5's type at 7 and player 1's at 2.
    vog_input_set_controller_type(m.get(), 5, 1);  // the second entry; a keyboard player takes only D-Pad
    EXPECT_EQ(m->settings.controller_type[1], 2);
    EXPECT_EQ(m->settings.controller_type[5], 7);
    // A pad source stores instance 4 as 5, and the player's device label becomes the GUID.
    vog_input_set_source(m.get(), 1, 2, 4, "Gamepad", "030000005e040000");
    EXPECT_EQ(m->settings.controller_type[1], 1);
    EXPECT_EQ(m->settings.pad_instance[1], 5);
    EXPECT_STREQ(vog_input_device_label(m.get(), 1), "030000005e040000");
    // Source 0 clears the stored GUID and shows "None", ignoring the name and GUID passed in.
    vog_input_set_source(m.get(), 1, 0, 4, "X", "Y");
    EXPECT_STREQ(vog_input_device_label(m.get(), 1), "None");
    EXPECT_EQ(m->settings.pad_guid[1][0], 0);
    // Player 9 and deadzone 250 end up as 100 in entry 7.
    vog_input_set_deadzone(m.get(), 9, 250);
    EXPECT_EQ(m->settings.stick_deadzone[7], 100);
}
