// Every binding file format: created with defaults, one key edited, read back,
// and foreign lines kept.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bindings/file_text.h"
#include "launcher/input/binding_stores.h"
#include "launcher/input/pad_binds.h"

namespace fs = std::filesystem;

namespace {

// Binary mode writes line endings such as \r\n exactly as given, which the CRLF section test
// relies on.
void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Each test works in its own empty folder keyed by process id and test name, removed afterwards.
class StoreFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vog_stores_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string at(const char* name) { return (dir / name).string(); }
    fs::path dir;
};

}  // namespace

// Creates the NES file from nothing and edits two bindings, checking the exact text. It then loads
// a hand-written file to see foreign content kept, zapper words parsed and a missing section
// appended.
TEST_F(StoreFiles, NesCreatedEditedAndCameraAdded) {
    const std::string f = at("keybinds.ini");
    // Forgetting first makes the load go to the file; none exists yet, so the load writes the
    // defaults that the next line reads.
    vog_nes_keys_forget();
    vog_nes_keys_load(f.c_str());
    const std::string created = slurp(f);
    EXPECT_EQ(created.substr(0, 26), "# NES Controller Keybinds\n");
    EXPECT_NE(created.find("[player1]\na = Z\nb = X\nselect = \\\nstart = Return\nup = Up\n"), std::string::npos);
    EXPECT_NE(created.find("[player2]\na = K\nb = L\nselect = Right Shift\nstart = \\\n"), std::string::npos);
    EXPECT_NE(created.find("mouse = true\n"), std::string::npos);
    EXPECT_NE(created.find("[camera]\n# Optional"), std::string::npos);
    EXPECT_NE(created.find("look_up = Keypad 8\n"), std::string::npos);
    EXPECT_NE(created.find("[gamepad2]\na = a,b\n"), std::string::npos);
    // Player 0's button 4 is the line that reads a = Z in the default file.
    vog_nes_keys_set(f.c_str(), 0, 4, SDL_SCANCODE_Q);  // a
    vog_nes_keys_set(f.c_str(), 1, 0, 513);              // a mouse code has no name here
    std::string edited = created;
    edited.replace(edited.find("a = Z"), 5, "a = Q");
    // Player 1's up held W; 513 has no key name, so its line becomes None while the cache still
    // holds 513.
    edited.replace(edited.find("up = W"), 6, "up = None");
    EXPECT_EQ(slurp(f), edited);
    EXPECT_EQ(vog_nes_keys_get(f.c_str(), 1, 0), 513);  // kept until the next load
    // After forgetting, the next get reloads from disk, so Q can only come back if it was written.
    vog_nes_keys_forget();
    EXPECT_EQ(vog_nes_keys_get(f.c_str(), 0, 4), SDL_SCANCODE_Q);
    EXPECT_EQ(slurp(f), edited);  // a second load adds nothing

    // Hand-made file with a comment header, an upper-case key A, enter in lower case, YES and on
    // as zapper words, and a gamepad section but no camera.
    put(f, "# mine\n[player1]\nA = enter\n[zapper]\nmouse = YES\ncrosshair = on\n[gamepad1]\nup = x\n");
    vog_nes_keys_forget();
    int mouse = 0, cross = 1;
    // Both outputs start opposite to the expected values, so the checks prove each was written.
    vog_nes_keys_get_zapper(f.c_str(), &mouse, &cross);
    EXPECT_EQ(mouse, 1);
    EXPECT_EQ(cross, 0);
    // Upper-case A and lower-case enter are both accepted; 40 is the code Return gets.
    EXPECT_EQ(vog_nes_keys_get(f.c_str(), 0, 4), 40);
    EXPECT_EQ(vog_nes_keys_get(f.c_str(), 0, 0), 82);  // not named: the default
    const std::string gained = slurp(f);
    EXPECT_EQ(gained.substr(0, 7), "# mine\n");
    // The missing [camera] section is added after the last section, whose own lines stay as
    // written.
    EXPECT_NE(gained.find("[gamepad1]\nup = x\n\n[camera]\nlook_up = Keypad 8\n"), std::string::npos) << gained;
}

TEST_F(StoreFiles, PsxAcceptsRewritesAndCompletesPartialFiles) {
    const std::string f = at("keybinds.ini");
    // A partial file: triangle unbound, cross with a key and a mouse button as its alternate, and
    // a player6 section.
    put(f, "[player1]\ntriangle = None\n[player2]\ncross = Space, mouse1\n[player6]\nup = Q\n");
    vog_psx_keys_forget();
    vog_psx_keys_load(f.c_str());
    // Button 4 is triangle, and None reads as 0; up (button 0) is absent, so its default 82
    // answers.
    EXPECT_EQ(vog_psx_keys_get(f.c_str(), 0, 4, 0), 0);
    EXPECT_EQ(vog_psx_keys_get(f.c_str(), 0, 0, 0), 82);
    // Space fills slot 0 of cross and mouse1 slot 1, read as 513.
    EXPECT_EQ(vog_psx_keys_get(f.c_str(), 1, 6, 0), 44);
    EXPECT_EQ(vog_psx_keys_get(f.c_str(), 1, 6, 1), 513);
    // A file the reader accepts is not rewritten by loading.
    EXPECT_EQ(slurp(f), "[player1]\ntriangle = None\n[player2]\ncross = Space, mouse1\n[player6]\nup = Q\n");
    vog_psx_keys_set(f.c_str(), 1, 8, 1, 20);  // l1's alternate = its primary Q: the primary is cleared
    EXPECT_EQ(vog_psx_keys_get(f.c_str(), 1, 8, 0), 0);
    const std::string written = slurp(f);
    // A set rewrites the whole file in the store's own layout: header, aligned names and Mouse1
    // capitalised.
    EXPECT_EQ(written.substr(0, 56), "# Quillmere Keyboard Keybinds (keyboard -> DualShock).\n#");
    EXPECT_NE(written.find("[player2]\nup        = Up\n"), std::string::npos);
    EXPECT_NE(written.find("cross     = Space, Mouse1\n"), std::string::npos);
    EXPECT_NE(written.find("l1        = None, Q\n"), std::string::npos);

    // A hand-made file that only moves "up" keeps that choice.
    put(f, "[player1]\nup = I\n");
    vog_psx_keys_forget();
    vog_psx_keys_load(f.c_str());
    // Only up moves; cross (button 6) keeps its default, and the rewrite fills every missing line.
    EXPECT_EQ(vog_psx_keys_get(f.c_str(), 0, 0, 0), SDL_SCANCODE_I);
    EXPECT_EQ(vog_psx_keys_get(f.c_str(), 0, 6, 0), 27);
    EXPECT_NE(slurp(f).find("[player1]\nup        = I\n"), std::string::npos);
    // An empty one gets the defaults.
    put(f, "# nothing\n");
    vog_psx_keys_forget();
    vog_psx_keys_load(f.c_str());
    // A file with no bindings is given default sections up to player5.
    EXPECT_NE(slurp(f).find("[player5]\nup        = Up\n"), std::string::npos);
}

TEST_F(StoreFiles, N64CfgRoundTripAndUnbindLasts) {
    const std::string f = at("input.cfg");
    // One valid START line beside lines the reader sets aside: unknown device zz, a lower-case
    // button name, slot 2, an empty key, and a commented line.
    put(f, "kb.START.0=key:40\nzz.A.0=key:1\nkb.a.0=key:2\nkb.A.2=key:3\nkb.B.0=key:\n#kb.Z.0=key:9\n");
    vog_n64_cfg_forget();
    int32_t kind = 0, code = 0;
    // Button 3 is START; its slot 1 is read here.
    vog_n64_cfg_get(f.c_str(), 0, 3, 1, &kind, &code);
    EXPECT_EQ(kind, 0);  // slot 0 read clears slot 1
    vog_n64_cfg_get(f.c_str(), 0, 1, 0, &kind, &code);
    EXPECT_EQ(code, 29);  // the broken line left the default
    // Kind 0 is the kind get reports for an empty slot, so this stores A as unbound.
    vog_n64_cfg_set(f.c_str(), 0, 0, 0, 0, -1);  // unbind A
    const std::string written = slurp(f);
    EXPECT_EQ(written.substr(0, 57), "# Tinderbluff input bindings - managed by the launcher's\n");
    // The rewrite lists the keyboard bindings in full: A as none, and defaults where the file had
    // no valid line.
    EXPECT_NE(written.find("kb.A.0=none\nkb.B.0=key:29\nkb.Z.0=key:225\nkb.Z.1=key:44\n"), std::string::npos);
    EXPECT_NE(written.find("pad.C_UP.0=axis-:3\n"), std::string::npos);
    vog_n64_cfg_forget();
    vog_n64_cfg_get(f.c_str(), 0, 0, 0, &kind, &code);
    EXPECT_EQ(kind, 0) << "the unbinding survives a restart";
    // Names, device words and field words are taken exactly as written, as
    // the game reads them: a line in another letter case or with blanks
    // around a part is ignored and leaves what came before it.
    const char* const ignored[] = {"kb.start.0=key:5", "KB.START.0=key:5", "Kb.START.0=key:5", "kb.START.0=KEY:5",
                                   "kb.START.0=Key:5", "kb.START.0=NONE", "kb.START.0=None", " kb.START.0=key:5",
                                   "kb.START.0 =key:5", "kb.START.0= key:5", "kb.START.0=key: 5", "kb.START.0=key:5 ",
                                   "kb. START.0=key:5", "kb.START.0=key:+5", "kb.START.0=key:4294967301"};
    // Each variant follows a valid line; reading kind 1 and code 40 back shows the variant changed
    // nothing.
    for (const char* line : ignored) {
        SCOPED_TRACE(line);
        put(f, std::string("kb.START.0=key:40\n") + line + "\n");
        vog_n64_cfg_forget();
        vog_n64_cfg_get(f.c_str(), 0, 3, 0, &kind, &code);
        EXPECT_EQ(kind, 1);
        EXPECT_EQ(code, 40);
    }
    // A later exact line wins over an earlier one; index 1 reads the pad line, whose none gives
    // kind 0.
    put(f, "kb.START.0=key:40\nkb.START.0=key:5\npad.START.0=none\n");
    vog_n64_cfg_forget();
    vog_n64_cfg_get(f.c_str(), 0, 3, 0, &kind, &code);
    EXPECT_EQ(code, 5) << "the same line in its own letter case is read";
    vog_n64_cfg_get(f.c_str(), 1, 3, 0, &kind, &code);
    EXPECT_EQ(kind, 0);
    char label[32];
    // A label comes from a kind and a code; kind 0 gives a dash, and kind 2 gives the plain word
    // whatever the code.
    vog_n64_cfg_label(3, 5, label, sizeof label);
    EXPECT_STREQ(label, "RT");
    vog_n64_cfg_label(2, 20, label, sizeof label);
    EXPECT_STREQ(label, "Button");
    vog_n64_cfg_label(0, 0, label, sizeof label);
    EXPECT_STREQ(label, "\xE2\x80\x94");
}

TEST_F(StoreFiles, GenesisRewritesOnlyItsSection) {
    const std::string f = at("settings.ini");
    // CRLF file with sections around [input.p2], an indented key, a lower-case key.start, and pad
    // axes with and without a sign.
    put(f, "[video]\r\nscale=2\r\n\r\n[input.p2]\r\n  key.C = 1\r\nkey.start = 9\r\npad.Up = axis:1:-\r\npad.Down = axis:3\r\n\r\n[audio]\r\nrate=48000\r\n");
    vog_genesis_input_forget();
    int32_t kind = 0, code = 0, sign = 0;
    // Index 1 is [input.p2]; an axis value reads as kind 2 with its axis number, and - gives sign
    // -1.
    vog_genesis_input_get_pad(f.c_str(), 1, 0, &kind, &code, &sign);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(sign, -1);
    vog_genesis_input_get_pad(f.c_str(), 1, 1, &kind, &code, &sign);
    // pad.Down has no sign: it reads as +1, and the rewrite spells it :+.
    EXPECT_EQ(sign, 1);
    EXPECT_EQ(vog_genesis_input_get_key(f.c_str(), 1, 7), 229);  // key.start is not key.Start: the default stays
    // Writing one key rewrites the file with LF endings, other sections keeping their lines.
    vog_genesis_input_set_key(f.c_str(), 1, 6, 54);
    const std::string w = slurp(f);
    EXPECT_EQ(w.substr(0, 38), "[video]\nscale=2\n\n[input.p2]\nkey.C = 54");
    // The line in lower case is the user's, kept as written; Start gets its own.
    EXPECT_NE(w.find("key.C = 54\nkey.start = 9\npad.Up = axis:1:-\npad.Down = axis:3:+\nkey.Up = 12\n"),
              std::string::npos)
        << w;
    EXPECT_NE(w.find("key.Start = 229\n"), std::string::npos) << w;
    // Keys the section lacked go at its end, before the next section.
    EXPECT_NE(w.find("pad.Mode = button:4\n\n[audio]\nrate=48000\n"), std::string::npos) << w;
    // Writing a player that has no section appends [input.p3] after the last section of the file.
    vog_genesis_input_write_player(f.c_str(), 2);
    EXPECT_NE(slurp(f).find("rate=48000\n\n[input.p3]\nkey.Up = 0\n"), std::string::npos);
    // Every other letter case of a key or of the section is ignored alike.
    put(f, "[input.p1]\nKEY.Start = 9\nKey.Start = 9\nkey.START = 9\nKEY.START = 9\nPad.Up = button:5\n"
           "pad.up = button:5\n[Input.P2]\nkey.Start = 9\n");
    vog_genesis_input_forget();
    // Each wrong-case key and the [Input.P2] header are skipped, so both players read their
    // defaults.
    EXPECT_EQ(vog_genesis_input_get_key(f.c_str(), 0, 7), 40);
    EXPECT_EQ(vog_genesis_input_get_key(f.c_str(), 1, 7), 229);
    vog_genesis_input_get_pad(f.c_str(), 0, 0, &kind, &code, &sign);
    EXPECT_EQ(code, 11);
}

TEST_F(StoreFiles, HandheldDuplicatesAndForeignLines) {
    const std::string f = at("runtime_prefs.ini");
    // Slot 1 of up and down both ask for key:20 (down's line with blanks round the =), b slot 1 is
    // empty, and two lines differ from a.0 only in case.
    put(f, "volume=3\nkeyboard.a.0=key:27\nkeyboard.up.1=key:20\nkeyboard.down.1 = key:20\nkeyboard.b.1=key:\n"
           "Keyboard.a.0=key:5\nkeyboard.A.0=key:5\n");
    vog_gbc_keys_forget();
    // Button 4 is a; its slot 0 reads 27 from the first binding line.
    EXPECT_EQ(vog_gbc_keys_get(f.c_str(), 4, 0), 27);
    EXPECT_EQ(vog_gbc_keys_get(f.c_str(), 5, 0), 0);  // X went to a, the user's choice
    EXPECT_EQ(vog_gbc_keys_get(f.c_str(), 0, 1), 20);
    // down.1 reads 0, and the rewrite stores it as none.
    EXPECT_EQ(vog_gbc_keys_get(f.c_str(), 1, 1), 0);
    EXPECT_EQ(vog_gbc_keys_get(f.c_str(), 5, 1), 0);
    vog_gbc_keys_set(f.c_str(), 6, 1, 40);  // Return moves from start 0 to start 1
    EXPECT_EQ(vog_gbc_keys_get(f.c_str(), 6, 0), 0);
    const std::string w = slurp(f);
    // Lines before the bindings, such as volume=3, stay first.
    EXPECT_EQ(w.substr(0, 29), "volume=3\nkeyboard.a.0=key:27\n");
    EXPECT_NE(w.find("Keyboard.a.0=key:5\nkeyboard.A.0=key:5\n"), std::string::npos) << "names in another case are not its";
    EXPECT_NE(w.find("keyboard.down.1=none\n"), std::string::npos);
    // Bindings the file lacked are written with their defaults.
    EXPECT_NE(w.find("keyboard.start.1=key:40\nkeyboard.select.0=key:42\n"), std::string::npos);
}

// A key value is a scancode below 512 written whole; anything else is
// refused and the default stays (up, slot 0: 82).
TEST_F(StoreFiles, HandheldRefusesKeysOutOfRange) {
    const std::string f = at("runtime_prefs.ini");
    const struct {
        const char* value;
        int32_t read;
    } kCases[] = {{"key:20", 20},  {"key:0020", 20}, {"key:511", 511}, {"key:0", 0},   {"key:", 0},
                  {"none", 0},     {"key:512", 82},  {"key:600", 82},  {"key:-5", 82}, {"key:20x", 82},
                  {"key: 20", 82}, {"key:99999999999", 82}, {"button:3", 82}};
    // Each value is written alone as up slot 0 and read after a forget, so that single line
    // decides the result.
    for (const auto& c : kCases) {
        put(f, std::string("keyboard.up.0=") + c.value + "\n");
        vog_gbc_keys_forget();
        EXPECT_EQ(vog_gbc_keys_get(f.c_str(), 0, 0), c.read) << c.value;
    }
}

TEST_F(StoreFiles, GenericKeybindsPlayersAndMask) {
    const std::string f = at("keybinds.ini");
    // Sections out of order and a key padded with blanks in upper case; the store reads
    // keybinds.ini beside the path given to load, not that path.
    put(f, "[player5]\na = None\n[player1]\n A = Space \n");
    vog_keybinds_forget();
    vog_keybinds_load((dir / "any.cfg").string().c_str());
    // 44 is Space; name and blanks did not stop the match.
    EXPECT_EQ(vog_keybinds_get(1, 0), 44);
    EXPECT_EQ(vog_keybinds_get(0, 0), 44);  // player 0 reads player 1
    // Player 4's button 4 is the one the saved file names l.
    vog_keybinds_set(4, 4, SDL_SCANCODE_P);
    vog_keybinds_save();
    const std::string w = slurp(f);
    EXPECT_NE(w.find("[player1]\na       = Space\n"), std::string::npos);
    EXPECT_NE(w.find("[player4]\na       = None\n"), std::string::npos);
    EXPECT_NE(w.find("l       = P\n"), std::string::npos);
    EXPECT_NE(w.find("[player5]\n"), std::string::npos);
    // Saving writes sections up to player5 and no further.
    EXPECT_EQ(w.find("[player6]"), std::string::npos);
    // A 512-entry key state in which only Space is down.
    uint8_t state[512] = {};
    state[44] = 1;
    // Player 1's Space-bound button sets bit 3, value 8; a null state gives no buttons.
    EXPECT_EQ(vog_keybinds_button_mask(state, 1), 8u);
    EXPECT_EQ(vog_keybinds_button_mask(nullptr, 1), 0u);
}

TEST_F(StoreFiles, PadStoreCreatesRepairsKeepsForeignSections) {
    const std::string f = at("input.ini");
    // Reloading a missing file creates it with only the [mapping] defaults.
    vog_pad_binds_reload(&vog_pad_spec_gba, f.c_str());
    EXPECT_EQ(slurp(f), "[mapping]\nup          = dpup\ndown        = dpdown\nleft        = dpleft\nright       = dpright\n"
                        "a           = a\nb           = b\nl           = leftshoulder\nr           = rightshoulder\n"
                        "start       = start\nselect      = back\n\n");
    // Two targets on dpdown, a two-entry list, DISABLED, a device section named in other cases,
    // and a gamepads entry whose name holds a control byte.
    put(f, "[controller]\nenabled = true\n\n[mapping]\nup = dpdown\ndown = dpdown\na = A, B\nb = DISABLED\n"
           "[Mapping.ABCDEF0123456789ABCDEF0123456789]\ndeadzone = 250\nname = Later\n[gamepads]\n"
           "abcdef0123456789abcdef0123456789 = Pad\x01One\n");
    vog_pad_binds_reload(&vog_pad_spec_gba, f.c_str());
    char out[48];
    const char* guid = "abcdef0123456789abcdef0123456789";
    // A null GUID reads [mapping]; index 0 is up.
    vog_pad_binds_get(&vog_pad_spec_gba, f.c_str(), nullptr, 0, out, sizeof out);
    EXPECT_STREQ(out, "dpup");  // repaired
    vog_pad_binds_get(&vog_pad_spec_gba, f.c_str(), nullptr, 4, out, sizeof out);
    EXPECT_STREQ(out, "a");
    vog_pad_binds_get(&vog_pad_spec_gba, f.c_str(), nullptr, 5, out, sizeof out);
    EXPECT_STREQ(out, "b");  // unbound in [mapping]: the default answers
    EXPECT_EQ(vog_pad_binds_deadzone(&vog_pad_spec_gba, f.c_str(), guid), 100);
    char name[64];
    vog_pad_binds_device_name(&vog_pad_spec_gba, f.c_str(), guid, name, sizeof name);
    // The control byte is dropped from the stored name.
    EXPECT_STREQ(name, "PadOne");
    const std::string w = slurp(f);
    // The rewrite keeps the foreign [controller] section first, then [gamepads]; the device
    // section in other cases is gone.
    EXPECT_EQ(w.substr(0, 45), "[controller]\nenabled = true\n[gamepads]\nabcdef");
    EXPECT_NE(w.find("b           = none\n"), std::string::npos);
    EXPECT_EQ(w.find("Later"), std::string::npos);

    // A new device starts from [mapping]; a reset takes the console's default bindings.
    vog_pad_binds_set(&vog_pad_spec_gba, f.c_str(), "00000000000000000000000000000001", 0, 2, 1, -1);
    vog_pad_binds_get(&vog_pad_spec_gba, f.c_str(), "00000000000000000000000000000001", 0, out, sizeof out);
    EXPECT_STREQ(out, "lefty-");
    vog_pad_binds_get(&vog_pad_spec_gba, f.c_str(), "00000000000000000000000000000001", 5, out, sizeof out);
    EXPECT_STREQ(out, "b");
    // After eighteen more devices are remembered, the store reports 16.
    for (int i = 2; i < 20; ++i) {
        char g[40];
        // %032d gives a 32-digit all-digit GUID ending in i.
        std::snprintf(g, sizeof g, "%032d", i);
        vog_pad_binds_remember(&vog_pad_spec_gba, f.c_str(), g, "Gamepad", 5);
    }
    EXPECT_EQ(vog_pad_binds_device_count(&vog_pad_spec_gba, f.c_str()), 16);
    char g[40], n[64];
    // Entry 2 was remembered as Gamepad, so it lists under the Controller … fallback with its
    // GUID's last 8 characters.
    ASSERT_EQ(vog_pad_binds_device_at(&vog_pad_spec_gba, f.c_str(), 2, g, sizeof g, n, sizeof n), 1);
    EXPECT_STREQ(n, "Controller \xE2\x80\xA6" "00000002");
    vog_pad_binds_forget(&vog_pad_spec_gba, f.c_str(), guid);
    EXPECT_EQ(vog_pad_binds_device_count(&vog_pad_spec_gba, f.c_str()), 15);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"input.ini"}) << "no temporary left";
}

// A gamepad's name is kept and written at whole characters: a name of 61
// bytes and an emoji keeps the 61; one an older version stored cut inside a
// character reads without the half character.
TEST_F(StoreFiles, PadNamesAreCutAtWholeCharacters) {
    const std::string f = at("input.ini");
    // 61 single-byte characters plus a 4-byte UTF-8 character, too long to keep whole.
    const std::string emoji = "\xF0\x9F\x98\x80", first(61, 'n');
    const char* guid = "0123456789abcdef0123456789abcdef";
    vog_pad_binds_remember(&vog_pad_spec_snes, f.c_str(), guid, (first + emoji).c_str(), 10);
    char name[64];
    vog_pad_binds_device_name(&vog_pad_spec_snes, f.c_str(), guid, name, sizeof name);
    EXPECT_EQ(std::string(name), first);
    EXPECT_NE(slurp(f).find(std::string(guid) + " = " + first + "\n"), std::string::npos) << slurp(f);
    // Two 2-byte characters follow the 61; one fits, ending the name at 63 bytes.
    vog_pad_binds_rename(&vog_pad_spec_snes, f.c_str(), guid, (first + "\xC3\xA9\xC3\xA9").c_str());
    vog_pad_binds_device_name(&vog_pad_spec_snes, f.c_str(), guid, name, sizeof name);
    EXPECT_EQ(std::string(name), first + "\xC3\xA9");

    // A stored name with an x and then only the first byte of the emoji: the stray byte is dropped
    // on read.
    put(f, "[mapping]\n[gamepads]\n" + std::string(guid) + " = " + first + "x" + emoji.substr(0, 1) + "\n");
    vog_pad_binds_reload(&vog_pad_spec_snes, f.c_str());
    vog_pad_binds_device_name(&vog_pad_spec_snes, f.c_str(), guid, name, sizeof name);
    EXPECT_EQ(std::string(name), first + "x");
    // A name read from a device section's name key is cut the same way.
    put(f, "[mapping]\n[mapping." + std::string(guid) + "]\nname = " + first + emoji + "\n");
    vog_pad_binds_reload(&vog_pad_spec_snes, f.c_str());
    vog_pad_binds_device_name(&vog_pad_spec_snes, f.c_str(), guid, name, sizeof name);
    EXPECT_EQ(std::string(name), first);
}

TEST_F(StoreFiles, PsxPadStoreWrittenWithHeaderAndMarkers) {
    const std::string f = at("input.ini");
    put(f, "[mapping]\nup = dpup\n");
    vog_pad_binds_reload(&vog_pad_spec_psx, f.c_str());  // no ls_/rs_ lines: rewritten
    const std::string w = slurp(f);
    EXPECT_EQ(w.substr(0, 18), "; Quillmere input ");
    EXPECT_NE(w.find("[controller]\nenabled = true\n"), std::string::npos);
    EXPECT_NE(w.find("ls_up     = lefty-\n"), std::string::npos);
    // An alias gives the controller button name for a short label; an unknown one gives null.
    EXPECT_EQ(std::string(vog_psx_pad_alias("LB")), "leftshoulder");
    EXPECT_EQ(vog_psx_pad_alias("nothing"), nullptr);
    // Index 11 maps to 4; 12 has no entry and gives -1.
    EXPECT_EQ(vog_psx_pad_index_map(11), 4);
    EXPECT_EQ(vog_psx_pad_index_map(12), -1);
    char out[64];
    // The last path component is replaced; a bare file name is replaced whole.
    sibling_path("/a/b/keybinds.ini", "input.ini", out, sizeof out);
    EXPECT_STREQ(out, "/a/b/input.ini");
    sibling_path("keybinds.ini", "input.ini", out, sizeof out);
    EXPECT_STREQ(out, "input.ini");
}

// Every binding store: a hand-edited file whose reader takes a section or key
// other than the first one a careless writer would find (another letter case,
// a repeated section, a "[" line that opens none). A change made through the
// store is what the next load reads.
TEST_F(StoreFiles, EveryStoreWritesWhereItsReaderReads) {
    const char* const guid = "03000000de2800000512000011010000";
    // [MAPPING] and [Mapping.<GUID>] differ from the lower-case names only in case and come first,
    // ahead of the section the reader takes.
    const std::string pad_text = std::string("[MAPPING]\nA = x\n[Mapping.") + guid + "]\na = y\n[mapping." + guid +
                                 "]\nA = leftshoulder\n";
    // One store per row: its file, the hand-edited text, a setter changing one binding, and a
    // reload that forgets the cache and reads that binding back as text.
    struct Row {
        const char* store;
        const char* file;
        std::string text;
        void (*set)(const std::string& path);
        std::string (*reload)(const std::string& path);
        const char* expected;
    };
    const Row rows[] = {
        {"NES keybinds.ini", "keybinds.ini", "[Player1]\na = X\n\n[player1]\nA = Z\n[zapper]\n[player1]\n a = Z\n",
         [](const std::string& p) { vog_nes_keys_set(p.c_str(), 0, 4, SDL_SCANCODE_Q); },
         [](const std::string& p) {
             // Forgetting before reading makes the value come from the file, not the cache the
             // setter filled.
             vog_nes_keys_forget();
             return std::to_string(vog_nes_keys_get(p.c_str(), 0, 4));
         },
         "20"},
        {"NES [zapper]", "keybinds.ini", "[Zapper]\nmouse = true\n[zapper]\nmouse = true\n",
         [](const std::string& p) { vog_nes_keys_set_zapper(p.c_str(), 0, 1); },
         [](const std::string& p) {
             vog_nes_keys_forget();
             // Starting at -1 shows any field the reader left unwritten.
             int mouse = -1, crosshair = -1;
             vog_nes_keys_get_zapper(p.c_str(), &mouse, &crosshair);
             return std::to_string(mouse) + std::to_string(crosshair);
         },
         "01"},
        {"disc-console keybinds.ini", "keybinds.ini", "[Player1]\ncross = X\n[player1]\nCROSS = Z\nstart = Return\n",
         [](const std::string& p) { vog_psx_keys_set(p.c_str(), 0, 6, 0, SDL_SCANCODE_Q); },
         [](const std::string& p) {
             vog_psx_keys_forget();
             return std::to_string(vog_psx_keys_get(p.c_str(), 0, 6, 0));
         },
         "20"},
        {"generic keybinds.ini", "keybinds.ini", "[Player1]\na = X\n[player1]\nA = Z\n",
         [](const std::string& p) {
             vog_keybinds_forget();
             vog_keybinds_load(p.c_str());
             vog_keybinds_set(1, 0, SDL_SCANCODE_Q);
             vog_keybinds_save();
         },
         [](const std::string& p) {
             vog_keybinds_forget();
             vog_keybinds_load(p.c_str());
             return std::to_string(vog_keybinds_get(1, 0));
         },
         "20"},
        {"input.ini", "input.ini", pad_text,
         [](const std::string& p) {
             vog_pad_binds_reload(&vog_pad_spec_gba, p.c_str());
             vog_pad_binds_set(&vog_pad_spec_gba, p.c_str(), "03000000de2800000512000011010000", 4, 1,
                               SDL_CONTROLLER_BUTTON_Y, 0);
         },
         [](const std::string& p) {
             vog_pad_binds_reload(&vog_pad_spec_gba, p.c_str());
             char out[48];
             vog_pad_binds_get(&vog_pad_spec_gba, p.c_str(), "03000000de2800000512000011010000", 4, out, sizeof out);
             return std::string(out);
         },
         "y"},
        {"runtime_prefs.ini", "runtime_prefs.ini", "keyboard.a.0=key:27\n  keyboard.a.0 = key:20\nKeyboard.a.0=key:5\n",
         [](const std::string& p) { vog_gbc_keys_set(p.c_str(), 4, 0, SDL_SCANCODE_M); },
         [](const std::string& p) {
             vog_gbc_keys_forget();
             return std::to_string(vog_gbc_keys_get(p.c_str(), 4, 0));
         },
         "16"},
        {"settings.ini", "settings.ini",
         "[input.p1]\nkey.A = 5\n[broken\nkey.A = 7\n[Input.p1]\nkey.A = 8\n[input.p1]\nkey.A = 6\n",
         [](const std::string& p) { vog_genesis_input_set_key(p.c_str(), 0, 4, SDL_SCANCODE_Q); },
         [](const std::string& p) {
             vog_genesis_input_forget();
             return std::to_string(vog_genesis_input_get_key(p.c_str(), 0, 4));
         },
         "20"},
        {"input.cfg", "input.cfg", "kb.A.0=key:4\nKB.A.0=key:5\n kb.A.0=key:6\nkb.A.0=key:7\n",
         [](const std::string& p) { vog_n64_cfg_set(p.c_str(), 0, 0, 0, 1, SDL_SCANCODE_Q); },
         [](const std::string& p) {
             vog_n64_cfg_forget();
             int32_t kind = 0, code = 0;
             vog_n64_cfg_get(p.c_str(), 0, 0, 0, &kind, &code);
             return std::to_string(kind) + ":" + std::to_string(code);
         },
         "1:20"},
    };
    // Every cache is forgotten before each row and the file removed after it, since several rows
    // share a file name.
    for (const Row& r : rows) {
        const std::string f = at(r.file);
        put(f, r.text);
        vog_nes_keys_forget();
        vog_psx_keys_forget();
        vog_gbc_keys_forget();
        vog_genesis_input_forget();
        vog_n64_cfg_forget();
        r.set(f);
        // On failure the file is printed to show where the setter wrote.
        EXPECT_EQ(r.reload(f), r.expected) << r.store << ":\n" << slurp(f);
        fs::remove(f);
    }
}
