// Gamepad pairing per launcher frame and the remembered devices: psx records
// in the pad store beside the binding file, snes [Controller.<guid>] sections
// in config.ini, and the psx shortcut keys read from [KeyMap].
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bindings/file_text.h"
#include "bindings/pad_model_fixture.h"
#include "launcher/input/binding_stores.h"
#include "launcher/input/launcher_bindings.h"
#include "launcher/input/pad_binds.h"
#include "launcher/input/snes_gamepad_map.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_strings.h"

namespace fs = std::filesystem;

namespace {

class PadPairing : public PadModelFixture {
protected:
    // Player p (0-based) on the gamepad source without a device.
    static void gamepad_without_device(LauncherModel* m, int p) {
        vog_input_set_source(m, p, 1, 0, nullptr, nullptr);
        m->settings.input_source[p] = 2;
    }
};

}  // namespace

TEST_F(PadPairing, PsxPairsEveryGamepadPlayerSharingTheOnlyController) {
    auto m = model("psx");
    gamepad_without_device(m.get(), 0);
    gamepad_without_device(m.get(), 1);
    const LauncherPadInfo pads[] = {pad(7, "Pro Pad", kGuidA)};
    vog_bind_sync_pads_psx(m.get(), pads, 1);
    for (int p : {0, 1}) {
        EXPECT_STREQ(m->settings.pad_guid[p], kGuidA) << p;
        EXPECT_EQ(m->player_pad_id[p], 7) << p;
        EXPECT_STREQ(m->player_pad_name[p], "Pro Pad") << p;
    }
    // A controller that reports a new name: shown, and recorded for the next run.
    const LauncherPadInfo renamed[] = {pad(7, "Pro Pad II", kGuidA)};
    vog_bind_sync_pads_psx(m.get(), renamed, 1);
    EXPECT_STREQ(m->player_pad_name[0], "Pro Pad II");
    char stored[64];
    vog_pad_binds_device_name(&vog_pad_spec_psx, vog_bind_psx_pad_path(), kGuidA, stored, sizeof stored);
    EXPECT_STREQ(stored, "Pro Pad II");

    // Unplugged: the runtime id goes, the remembered name stays.
    vog_bind_sync_pads_psx(m.get(), nullptr, 0);
    EXPECT_EQ(m->player_pad_id[0], kLauncherNoPad);
    EXPECT_STREQ(m->player_pad_name[0], "Pro Pad II");

    // A controller that calls itself "Gamepad" never replaces a name.
    const LauncherPadInfo anonymous[] = {pad(8, "Gamepad", kGuidA)};
    vog_bind_sync_pads_psx(m.get(), anonymous, 1);
    EXPECT_EQ(m->player_pad_id[0], 8);
    EXPECT_STREQ(m->player_pad_name[0], "Pro Pad II");
}

TEST_F(PadPairing, PsxWithoutControllersTakesTheFirstRememberedDeviceNotHeld) {
    const char* path_probe = nullptr;
    {
        auto m = model("psx");
        path_probe = vog_bind_psx_pad_path();
        ASSERT_TRUE(path_probe && *path_probe);
        vog_pad_binds_set_device(&vog_pad_spec_psx, path_probe, kGuidA, "Left Pad", 0, 20);
        vog_pad_binds_set_device(&vog_pad_spec_psx, path_probe, kGuidB, "", 0, 20);
    }
    auto m = model("psx");
    vog_input_set_source(m.get(), 0, 2, 3, "Left Pad", kGuidA);
    gamepad_without_device(m.get(), 1);
    vog_bind_sync_pads_psx(m.get(), nullptr, 0);
    EXPECT_STREQ(m->settings.pad_guid[1], kGuidB) << "the held device is passed over";
    EXPECT_EQ(m->player_pad_id[1], kLauncherNoPad);
    EXPECT_EQ(m->settings.pad_instance[1], 0) << "no connected pad assigned";
    // No stored name: "Controller …" and the GUID's last 8 characters.
    EXPECT_STREQ(m->player_pad_name[1], "Controller \xE2\x80\xA6" "01000000");
    EXPECT_EQ(m->player_pad_id[0], kLauncherNoPad) << "player 1's device is not connected";
}

TEST_F(PadPairing, PsxSavedAtExitWithTheControllersNameAndTheDeadzone) {
    auto m = model("psx");
    vog_input_set_source(m.get(), 0, 2, 3, "Gamepad", kGuidA);
    m->settings.stick_deadzone[0] = 140;  // clamped to 100 in the record
    gamepad_without_device(m.get(), 1);
    const LauncherPadInfo pads[] = {pad(3, "Arcade Stick", kGuidA), pad(5, "Second Pad", kGuidB)};
    vog_bind_save_pads_psx(m.get(), pads, 2);
    EXPECT_STREQ(m->player_pad_name[0], "Arcade Stick");
    EXPECT_STREQ(m->settings.pad_guid[1], kGuidB) << "player 2 takes the first controller nobody before holds";
    const char* path = vog_bind_psx_pad_path();
    char name[64];
    vog_pad_binds_device_name(&vog_pad_spec_psx, path, kGuidA, name, sizeof name);
    EXPECT_STREQ(name, "Arcade Stick");
    EXPECT_EQ(vog_pad_binds_deadzone(&vog_pad_spec_psx, path, kGuidA), 100);
    vog_pad_binds_device_name(&vog_pad_spec_psx, path, kGuidB, name, sizeof name);
    EXPECT_STREQ(name, "Second Pad");

    // A name the user gave survives the controller's own.
    vog_pad_binds_rename(&vog_pad_spec_psx, path, kGuidA, "Mine");
    vog_bind_save_pads_psx(m.get(), pads, 2);
    vog_pad_binds_device_name(&vog_pad_spec_psx, path, kGuidA, name, sizeof name);
    EXPECT_STREQ(name, "Mine");
    EXPECT_EQ(vog_pad_binds_name_custom(&vog_pad_spec_psx, path, kGuidA), 1);
}

TEST_F(PadPairing, SnesPairsOneControllerWithOnePlayerAndAppliesItsSection) {
    std::ofstream(config) << "[Controller." << kGuidA << "]\nControls = A, B\nName = Couch Pad\nDeadzone = 33\n";
    auto m = model("snes");
    gamepad_without_device(m.get(), 0);
    gamepad_without_device(m.get(), 1);
    const LauncherPadInfo pads[] = {pad(6, "Pro Pad", kGuidA)};
    vog_bind_sync_pads_snes(m.get(), pads, 1);
    EXPECT_STREQ(m->settings.pad_guid[0], kGuidA);
    EXPECT_EQ(m->settings.pad_instance[0], 7);
    EXPECT_STREQ(m->settings.pad_guid[1], "") << "the second player finds the only controller held";
    EXPECT_STREQ(m->player_pad_name[0], "Couch Pad") << "the remembered name wins";
    EXPECT_EQ(m->settings.stick_deadzone[0], 33);
    EXPECT_NE(slurp(config).find("Controls = A, B, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb"),
              std::string::npos)
        << slurp(config);

    // Plugged in again under another id: re-found by its GUID (player 2 on
    // the keyboard now, or it would take the free controller first).
    vog_input_set_source(m.get(), 1, 1, 0, nullptr, nullptr);
    const LauncherPadInfo again[] = {pad(9, "Pro Pad", kGuidA)};
    vog_bind_sync_pads_snes(m.get(), again, 1);
    EXPECT_EQ(m->settings.pad_instance[0], 10);
    EXPECT_EQ(m->player_pad_id[0], 9);
    vog_bind_sync_pads_snes(m.get(), nullptr, 0);  // names only, from config.ini
    EXPECT_EQ(m->settings.pad_instance[0], 10);
}

TEST_F(PadPairing, SnesControllerSectionSaveRenameForgetApply) {
    auto m = model("snes");
    vog_input_set_source(m.get(), 0, 2, 4, "Pro Pad", kGuidA);
    m->settings.stick_deadzone[0] = 120;
    vog_bind_set_pad_input(m.get(), 1, 4, 1, 2, 0);  // button 4 = "X" at list position 6
    const std::string section = std::string("[Controller.") + kGuidA + "]\n";

    vog_bind_snes_save_device(m.get(), 1);
    std::string text = slurp(config);
    EXPECT_NE(text.find(section + "Controls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, X, A, Y, X, Lb, Rb\n"
                                  "Deadzone = 100\nName = Pro Pad\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(vog_bind_snes_has_device_config(m.get(), 1));

    vog_bind_snes_rename_device(m.get(), 1, "Couch Pad");
    EXPECT_STREQ(m->player_pad_name[0], "Couch Pad");
    text = slurp(config);
    EXPECT_NE(text.find("Name = Couch Pad\nNameCustom = 1\n"), std::string::npos) << text;
    vog_bind_snes_rename_device(m.get(), 1, "");  // an empty name changes nothing
    EXPECT_STREQ(m->player_pad_name[0], "Couch Pad");

    // Apply takes the section's list, deadzone and name back.
    snes_map_reset(vog_bind_config_path(), 0);
    m->settings.stick_deadzone[0] = 5;
    vog_str_copy(m->player_pad_name[0], 64, "Other");
    vog_bind_snes_apply_device(m.get(), 1);
    EXPECT_EQ(m->settings.stick_deadzone[0], 100);
    EXPECT_STREQ(m->player_pad_name[0], "Couch Pad");
    char entries[12][48];
    snes_map_read(vog_bind_config_path(), 0, entries);
    EXPECT_STREQ(entries[6], "X") << "the section's list is player 1's map again";

    // Forget empties the lines and keeps them; apply then falls back to 10.
    vog_bind_snes_forget_device(m.get(), 1);
    text = slurp(config);
    EXPECT_NE(text.find(section + "Controls = \nDeadzone = \nName = \nNameCustom = 0\n"), std::string::npos) << text;
    EXPECT_FALSE(vog_bind_snes_has_device_config(m.get(), 1));
    vog_bind_snes_apply_device(m.get(), 1);
    EXPECT_EQ(m->settings.stick_deadzone[0], 10);

    // Another profile, or a player without a device, is left alone.
    vog_input_set_source(m.get(), 1, 1, 0, nullptr, nullptr);
    vog_bind_snes_save_device(m.get(), 2);
    EXPECT_EQ(slurp(config), text);
}

// The psx shortcut keys in [KeyMap]: only the first min(shortcut count, 4)
// exist; a combination or list clears the key; an unknown name gives 0.
TEST_F(PadPairing, PsxShortcutKeysFromTheKeyMap) {
    static const char* const rows[] = {"Rewind", "Save states"};
    d.hotkey_rows = rows;
    d.hotkey_count = 2;
    std::ofstream(config) << "[keymap]\n"
                             "  Rewind = Ctrl+F3\n"
                             "SaveStateMenu = F2   # moved\n"
                             "Turbo = F3\n"
                             "Fullscreen = None # off\n";
    auto m = model("psx");
    EXPECT_EQ(m->settings.hotkey_key[0], 0) << "a combination";
    EXPECT_EQ(m->settings.hotkey_key[1], SDL_SCANCODE_F2);
    EXPECT_EQ(m->default_hotkey_keys[0], 65);
    EXPECT_EQ(m->default_hotkey_keys[1], 64);
    EXPECT_EQ(m->settings.hotkey_key[2], 0) << "only two shortcuts exist";
    EXPECT_EQ(m->default_hotkey_keys[2], 0);

    std::ofstream(config) << "[KeyMap]\nRewind = NoSuchKey\nSaveStateMenu = F7, F8\n";
    m = model("psx");
    EXPECT_EQ(m->settings.hotkey_key[0], 0);
    EXPECT_EQ(m->settings.hotkey_key[1], 0);

    std::ofstream(config) << "[Other]\nRewind = F4\n";
    m = model("psx");
    EXPECT_EQ(m->settings.hotkey_key[0], 65) << "outside [KeyMap] the default stays";

    vog_bind_set_shortcut_key(m.get(), 1, SDL_SCANCODE_F10);
    EXPECT_EQ(m->settings.hotkey_key[1], SDL_SCANCODE_F10);
    EXPECT_NE(slurp(config).find("SaveStateMenu = F10"), std::string::npos) << slurp(config);
    vog_bind_set_shortcut_key(m.get(), 2, SDL_SCANCODE_F11);  // beyond the count: nothing
    EXPECT_EQ(slurp(config).find("Turbo"), std::string::npos);
}
