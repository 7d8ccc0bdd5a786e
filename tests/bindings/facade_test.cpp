// The binding facade per console profile, with test descriptors: which store
// each profile reaches and what a change writes.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "bindings/file_text.h"
#include "launcher/input/binding_stores.h"
#include "launcher/input/launcher_bindings.h"
#include "launcher/model/launcher_model.h"

namespace fs = std::filesystem;

namespace {

// Each test runs in its own temporary folder, which becomes the working directory. Cached binding
// stores are forgotten, so files loaded by one test never feed the next.
class Facade : public ::testing::Test {
protected:
    void SetUp() override {
        home = fs::current_path();
        // The process id and the test name keep the folder apart from other runs and other tests.
        dir = fs::temp_directory_path() / ("vog_facade_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything an earlier run with the same id left behind.
        fs::remove_all(dir);
        fs::create_directories(dir / "sub");
        fs::current_path(dir);  // the generic store lives in the working folder
        // Every profile's store is dropped before the test loads its own files.
        vog_keybinds_forget();
        vog_nes_keys_forget();
        vog_psx_keys_forget();
        vog_genesis_input_forget();
        vog_n64_cfg_forget();
    }
    void TearDown() override {
        // The old working directory is restored before the folder is deleted, so the process never
        // sits in a removed directory.
        fs::current_path(home);
        fs::remove_all(dir);
    }
    // Builds a fresh model for a console name. The config points at dir/config.ini, and the
    // bindings file at dir/sub/<bindings> or at null when none is given. d, config and binding are
    // members, so the descriptor address and the c_str pointers stay valid after model() returns.
    std::unique_ptr<LauncherModel> model(const char* console, const char* bindings) {
        d = LauncherDescriptor{};
        d.console_name = console;
        d.max_players = 8;
        auto m = std::make_unique<LauncherModel>();
        vog_model_init(m.get(), nullptr, &d, nullptr);
        config = (dir / "config.ini").string();
        binding = bindings ? (dir / "sub" / bindings).string() : std::string();
        vog_bind_load_all(m.get(), config.c_str(), bindings ? binding.c_str() : nullptr);
        return m;
    }
    LauncherDescriptor d{};
    fs::path home, dir;
    std::string config, binding;
};

}  // namespace

// Players are 1-based in the set calls and 0-based in the label arrays. For example,
// vog_bind_set_key for player 6, slot 0 changes key_labels[5][0].
TEST_F(Facade, NesWithoutHostReadsItsKeybindsAndSetsKeys) {
    auto m = model("NINTENDO ENTERTAINMENT SYSTEM", "nes.ini");
    EXPECT_TRUE(fs::exists(dir / "sub" / "nes.ini"));
    EXPECT_STREQ(m->key_labels[0][4], "Z");
    EXPECT_TRUE(m->zapper_mouse);
    vog_bind_set_key(m.get(), 1, 4, SDL_SCANCODE_Q);
    EXPECT_NE(slurp(dir / "sub" / "nes.ini").find("a = Q\n"), std::string::npos);
    vog_bind_set_key(m.get(), 6, 0, SDL_SCANCODE_P);  // players 5..8: only the label
    EXPECT_STREQ(m->key_labels[5][0], "P");
    // The camera labels keep their default through these key changes.
    EXPECT_STREQ(m->camera_labels[0], "Keypad 8");
}

TEST_F(Facade, PsxKeysSlotsAndDeviceResetGoToTheirFiles) {
    auto m = model("PLAYSTATION", "psx_keys.ini");
    ASSERT_TRUE(m->profile && std::string(m->profile->id) == "psx");
    EXPECT_TRUE(fs::exists(dir / "sub" / "input.ini"));
    // Slot 1 is the second key. It shows in key_labels_alt, and the file line keeps the first key
    // X before the added Space.
    vog_bind_set_key_slot(m.get(), 1, 6, 1, SDL_SCANCODE_SPACE);
    EXPECT_STREQ(m->key_labels_alt[0][6], "Space");
    EXPECT_NE(slurp(dir / "sub" / "psx_keys.ini").find("cross     = X, Space\n"), std::string::npos);
    vog_bind_set_pad_input(m.get(), 1, 6, 1, 3, 0);  // no device: nothing
    EXPECT_STREQ(m->pad_labels[0][6], "a");
    // A device held while the keyboard is the source: a reset resets the pad.
    vog_input_set_source(m.get(), 0, 2, 0, "Pad", "00112233445566778899aabbccddeeff");
    vog_bind_set_pad_input(m.get(), 1, 6, 1, 3, 0);
    EXPECT_STREQ(m->pad_labels[0][6], "y");
    // Switching player 1 back to the keyboard source; the reset below restores the pad label to
    // "a" while the key K set just before stays.
    m->settings.input_source[0] = 1;
    vog_bind_set_key(m.get(), 1, 6, SDL_SCANCODE_K);
    binds_reset_player(m.get(), 1);
    EXPECT_STREQ(m->pad_labels[0][6], "a");
    EXPECT_STREQ(m->key_labels[0][6], "K");
}

// The file is written before loading. key:4 and key:14 are SDL scancodes A and K, shown as the
// first and second keys.
TEST_F(Facade, N64ShowsBothKeySlotsOfEveryPlayer) {
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "sub" / "input.cfg") << "kb.A.0=key:4\nkb.A.1=key:14\n";
    auto m = model("NINTENDO 64", "input.cfg");
    ASSERT_TRUE(m->profile && std::string(m->profile->id) == "n64");
    // The keyboard device is shared: every player shows the file's second key.
    for (int p : {0, 3}) {
        EXPECT_STREQ(m->key_labels[p][0], "A") << p;
        EXPECT_STREQ(m->key_labels_alt[p][0], "K") << p;
    }
    EXPECT_STREQ(m->key_labels_alt[0][2], "Space") << "Z's default second key";
    // J is scancode 13, hence the line kb.A.1=key:13; because the keyboard is shared, the second
    // player's row shows it.
    vog_bind_n64_set_input(m.get(), 1, 0, 1, 1, SDL_SCANCODE_J);
    EXPECT_STREQ(m->key_labels_alt[1][0], "J");
    EXPECT_NE(slurp(dir / "sub" / "input.cfg").find("kb.A.1=key:13\n"), std::string::npos);
}

// Without a bindings file, the pad map goes to config.ini's [GamepadMap], and keys go to
// keybinds.ini in the working folder under a [playerN] section.
TEST_F(Facade, SnesPadMapWritesConfigIni) {
    auto m = model("SUPER NINTENDO", nullptr);
    vog_bind_set_pad_input(m.get(), 1, 4, 1, 1, 0);  // launcher A: list position 6
    EXPECT_STREQ(m->pad_labels[0][4], "B");
    EXPECT_NE(slurp(config).find("[GamepadMap]\nControls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A"),
              std::string::npos);
    vog_bind_set_pad_input(m.get(), 1, 4, 2, 4, -1);  // a negative trigger changes nothing
    EXPECT_STREQ(m->pad_labels[0][4], "B");
    vog_bind_set_key(m.get(), 2, 0, SDL_SCANCODE_I);
    EXPECT_NE(slurp(dir / "keybinds.ini").find("[player2]"), std::string::npos);
    EXPECT_STREQ(m->key_labels[1][0], "I");
}

// config.ini's [KeyMap] is read in every section of the name, a later line
// overriding: a changed hotkey is what the next start reads.
TEST_F(Facade, HotkeyChangeIsWhatTheNextLoadReads) {
    // The file has two sections whose names differ only in case. The later line, F2, is the one
    // the loader shows.
    std::ofstream(dir / "config.ini", std::ios::binary) << "[KeyMap]\nReset = F1\n\n[keymap]\nreset = F2\n";
    auto m = model("SUPER NINTENDO", nullptr);
    EXPECT_STREQ(m->hotkey_labels[1], "F2");
    // Hotkey index 1 is set to F3, and a second model loaded from the same config.ini must read
    // F3, not the older F2.
    vog_bind_set_hotkey(m.get(), 1, SDLK_F3, 0);
    auto again = model("SUPER NINTENDO", nullptr);
    EXPECT_STREQ(again->hotkey_labels[1], "F3") << slurp(dir / "config.ini");
}

// Genesis player 3 writes nothing to settings.ini, while player 2 writes there. Q is SDL scancode
// 20, hence "key.Up = 20". An unrecognised console writes to keybinds.ini in the working folder.
TEST_F(Facade, GenesisPlayerThreeAndUnknownProfilesUseTheWorkingFolder) {
    auto g = model("SEGA GENESIS", "settings.ini");
    vog_bind_set_key(g.get(), 3, 0, SDL_SCANCODE_Q);
    EXPECT_FALSE(fs::exists(dir / "sub" / "settings.ini"));
    vog_bind_set_key(g.get(), 2, 0, SDL_SCANCODE_Q);
    EXPECT_NE(slurp(dir / "sub" / "settings.ini").find("[input.p2]\nkey.Up = 20\n"), std::string::npos);

    auto m = model("MASTER SYSTEM", "other.ini");
    vog_bind_set_key(m.get(), 1, 4, SDL_SCANCODE_M);
    EXPECT_FALSE(fs::exists(dir / "sub" / "other.ini"));
    EXPECT_NE(slurp(dir / "keybinds.ini").find("a       = M\n"), std::string::npos);
}
