// The game hook table's runtime calls: option matching and recording, the
// replay header lines, usage text, start-up application, the per-frame and
// state hooks, audio, the [Game] keys, and the runs without any table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/config_ini.h"
#include "frontend/game_hooks.h"
#include "settings_fixture.h"
#include "support/stream_text.h"

namespace {

// A small game module recording what the runtime hands it.
struct FakeGame {
  // Every hook call is appended here in order, and the tests compare the whole vector, so both the
  // calls and their order are checked.
  std::vector<std::string> calls;
  // When set, option_parse refuses an option whose value is exactly "8"; an option given without a
  // value is still accepted.
  bool refuse_value_8 = false;
  bool say_why = false;  // a refusal fills the reason
};
// The table's lambdas capture nothing, so they reach the fake through this global; SetUp replaces
// it with a fresh FakeGame before each test.
FakeGame g_fake;

// The second field marks --overscan as the only option that takes a value: the matcher consumes
// the next argument for it and usage prints VALUE after it. A null help text prints as an empty
// column.
const CycGameOption kOptions[] = {
    {"--no-sprite-limit", false, "draw every sprite on a line", false},
    {"--overscan", true, "crop N lines", false},
    {"--quiet", false, nullptr, false},
};

// Each hook checks that it gets back the table's user pointer, which shows the runtime passes
// h.user through unchanged.
void note(void* user, const std::string& call) {
  EXPECT_EQ(user, &g_fake);
  g_fake.calls.push_back(call);
}

// The table starts zeroed, so any slot not set here stays null; compose is one of them and is set
// only in the other-image test.
CycGameHooks make_table() {
  CycGameHooks h = {};
  h.user = &g_fake;
  h.options = kOptions;
  // This count must match the three rows of kOptions.
  h.option_count = 3;
  // Logs "parse name" or "parse name value". It expects a buffer of nonzero size that already
  // holds an empty string. It refuses only "8", and only while refusal is on. When say_why is off,
  // it leaves the reason empty so the runtime prints its own message.
  h.option_parse = [](void* user, const char* name, const char* value, char* why, size_t why_size) {
    note(user, std::string("parse ") + name + (value ? std::string(" ") + value : ""));
    EXPECT_TRUE(why && why_size > 0 && why[0] == 0);
    const bool refused = g_fake.refuse_value_8 && value && !std::strcmp(value, "8");
    if (refused && g_fake.say_why) std::snprintf(why, why_size, "%s: 8 is out of range (0..7)", name);
    return !refused;
  };
  h.power_on = [](void* user) { note(user, "power_on"); };
  h.pre_frame = [](void* user) { note(user, "pre_frame"); };
  h.post_frame = [](void* user) { note(user, "post_frame"); };
  h.state_loaded = [](void* user) { note(user, "state_loaded"); };
  // Sets bit 0 of pad 0 and clears pad 1, so the test can see that the game's changes reach the
  // caller's bytes: 0x80 | 0x01 = 0x81.
  h.input_latched = [](void* user, uint8_t pads[2]) {
    note(user, "latched " + std::to_string(pads[0]) + " " + std::to_string(pads[1]));
    pads[0] |= 0x01;
    pads[1] = 0;
  };
  // cyc_game_audio_rate returns this rate in place of the caller's default only while the table is
  // active; with another image or with no table the caller's 48000 comes back.
  h.audio_rate = 32000;
  // Writing 7 into the first sample shows that the block handed in is the caller's own buffer.
  h.audio_block = [](void* user, int16_t* samples, uint64_t count) {
    note(user, "audio " + std::to_string(count));
    samples[0] = 7;
  };
  h.sdl_event = [](void* user, SDL_Event*, int32_t player) { note(user, "event " + std::to_string(player)); };
  h.config_read = [](void* user, const char* key, const char* value) {
    note(user, std::string("read ") + key + "=" + value);
    return true;
  };
  // The [Game] section written through cyc_win_game_keys is compared against exactly this line.
  h.config_write = [](void* user, FILE* out) { std::fputs("OverscanTop = 8\n", out); };
  return h;
}

// The table, the recorded options and the for-image flag are process-wide. SetUp installs a fresh
// table with no recorded options, and TearDown removes all three, so no test leaks state into the
// next.
class GameHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    g_fake = FakeGame{};
    table_ = make_table();
    cyc_game_hooks_replace(&table_);
    // Recorded options accumulate across matcher calls, so they are cleared before each test.
    cyc_game_clear_options();
  }
  void TearDown() override {
    cyc_game_hooks_replace(nullptr);
    // One test turns the flag off, and NoGameTable's SetUp does not set it, so it is put back to
    // true here.
    cyc_game_set_for_image(true);
    cyc_game_clear_options();
  }
  // Runs the matcher over a command line; returns (matched, missing, index after).
  std::tuple<bool, bool, int> match(std::vector<std::string> args, int index) {
    std::vector<char*> argv;
    // The pointers point into args, which outlives the matcher call below.
    for (auto& a : args) argv.push_back(a.data());
    int32_t i = index;
    // Starts true so the tests can see the matcher set it false on every outcome except a missing
    // value.
    bool missing = true;
    // For a value option the matcher moves i to the value's index, for example 1 to 2, and leaves
    // stepping past it to the caller.
    const bool matched = cyc_game_match_option(static_cast<int>(argv.size()), argv.data(), &i, &missing);
    return {matched, missing, i};
  }
  // The runtime keeps a pointer to this member: slots edited after SetUp (option_parse, compose)
  // take effect, and cyc_game_hooks() returns &table_.
  CycGameHooks table_;
};

TEST_F(GameHooks, OptionsMatchExactlyAndRecordTheirValues) {
  // A flag option matches without consuming anything, so the index stays 1.
  EXPECT_EQ(match({"prog", "--no-sprite-limit"}, 1), std::make_tuple(true, false, 1));
  // The value "8" is consumed and the index ends on it (2); "game.nes" is left for the driver.
  EXPECT_EQ(match({"prog", "--overscan", "8", "game.nes"}, 1), std::make_tuple(true, false, 2));
  // Names match only as whole arguments, so the "name=value" form is not recognised.
  EXPECT_EQ(match({"prog", "--overscan=8"}, 1), std::make_tuple(false, false, 1));
  // A prefix of an option name does not match either.
  EXPECT_EQ(match({"prog", "--no-sprite"}, 1), std::make_tuple(false, false, 1));
  EXPECT_EQ(match({"prog", "--overscan"}, 1), std::make_tuple(true, true, 1));  // the driver reports the value missing

  char buffer[128];
  // The result is 45: 25 bytes for "OPTION --no-sprite-limit\n" plus 20 for "OPTION --overscan
  // 8\n", terminator not counted. The bare --overscan that lacked its value was not recorded.
  EXPECT_EQ(cyc_game_format_options(buffer, sizeof buffer), 45u);
  EXPECT_STREQ(buffer, "OPTION --no-sprite-limit\nOPTION --overscan 8\n");
}

TEST_F(GameHooks, ReplayHeaderLinesAreWholeOrAbsent) {
  match({"prog", "--no-sprite-limit"}, 1);
  match({"prog", "--overscan", "16"}, 1);
  const std::string first = "OPTION --no-sprite-limit\n";  // 25 characters
  char buffer[64];
  // Filling the buffer with 'x' makes a missing terminator show up as trailing x's in the
  // comparison.
  std::memset(buffer, 'x', sizeof buffer);
  // A size of 26 holds the 25-byte line plus its terminator, so exactly the first line comes back.
  EXPECT_EQ(cyc_game_format_options(buffer, first.size() + 1), first.size());
  EXPECT_EQ(std::string(buffer), first);
  // At 25 there is no room for the terminator, so the line is dropped whole and an empty string is
  // written instead of a cut line.
  EXPECT_EQ(cyc_game_format_options(buffer, first.size()), 0u);
  EXPECT_STREQ(buffer, "");
  // 35 bytes fit the first line, but the second needs 25 + 20 + 1 = 46, so only the first line is
  // written.
  EXPECT_EQ(cyc_game_format_options(buffer, first.size() + 10), first.size());
  EXPECT_EQ(std::string(buffer), first);
  // Size 1 holds only the terminator; with size 0 nothing may be written, so only the returned
  // zero is checked.
  EXPECT_EQ(cyc_game_format_options(buffer, 1), 0u);
  EXPECT_EQ(cyc_game_format_options(buffer, 0), 0u);
}

// A header line, then one indented row per option: value options get " VALUE" and a null help
// leaves two trailing blanks.
TEST_F(GameHooks, UsageListsTheRows) {
  EXPECT_EQ(cyc_stream_text([](FILE* f) { cyc_game_print_usage(f); }),
            "       game options:\n"
            "         --no-sprite-limit  draw every sprite on a line\n"
            "         --overscan VALUE  crop N lines\n"
            "         --quiet  \n");
}

// Each recorded option is parsed once, in recording order, and power_on follows only after all of
// them were accepted.
TEST_F(GameHooks, StartUpAppliesOptionsInOrderThenPowersOn) {
  match({"prog", "--overscan", "4"}, 1);
  match({"prog", "--quiet"}, 1);
  EXPECT_TRUE(cyc_game_apply_options());
  EXPECT_EQ(g_fake.calls, (std::vector<std::string>{"parse --overscan 4", "parse --quiet", "power_on"}));
}

TEST_F(GameHooks, RefusedOptionStopsStartUp) {
  g_fake.refuse_value_8 = true;
  match({"prog", "--overscan", "8"}, 1);
  match({"prog", "--quiet"}, 1);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cyc_game_apply_options());
  // When the parser gives no reason, the runtime prints "name: invalid value value".
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "--overscan: invalid value 8\n");
  EXPECT_EQ(g_fake.calls, (std::vector<std::string>{"parse --overscan 8"}));  // no later option, no power-on

  // A parser that says why is heard instead of the runtime's own word.
  g_fake.say_why = true;
  // Only the log is cleared; the two recorded options stay, so the same start-up is replayed.
  g_fake.calls.clear();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cyc_game_apply_options());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "--overscan: 8 is out of range (0..7)\n");
  // Put back so the parser-less case below gets the runtime's own message.
  g_fake.say_why = false;

  // A table without a parser refuses every recorded option.
  cyc_game_clear_options();
  // --quiet carries no value, so the message below ends after "invalid value".
  match({"prog", "--quiet"}, 1);
  // The slot is nulled on the installed table itself, and the runtime sees it at the next call.
  table_.option_parse = nullptr;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cyc_game_apply_options());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "--quiet: invalid value\n");
}

TEST_F(GameHooks, FrameStateInputAndAudioCallsReachTheSlots) {
  uint8_t pad0 = 0x80, pad1 = 0x10;
  const uint8_t raw[4] = {1, 2, 3, 4};
  // Four raw bytes: cyc_game_raw_pad takes 1-based indexes into them.
  cyc_game_set_raw_pads(raw, 4);
  cyc_game_input_latched(&pad0, &pad1);
  EXPECT_EQ(pad0, 0x81);
  EXPECT_EQ(pad1, 0);
  // The raw bytes hold the pads as latched, before the game changed them.
  EXPECT_EQ(cyc_game_raw_pad(1), 0x80);
  EXPECT_EQ(cyc_game_raw_pad(2), 0x10);
  // Index 3 is the third raw byte (3), and index 5 lies past the four given bytes, so it reads 0.
  EXPECT_EQ(cyc_game_raw_pad(3), 3);
  EXPECT_EQ(cyc_game_raw_pad(5), 0);

  // Expansion words are also 1-based: index 4 gives words[3] = 40, and index 0 gives 0.
  const uint32_t words[6] = {10, 20, 30, 40, 50, 60};
  cyc_game_set_expansion_words(words, 6);
  EXPECT_EQ(cyc_game_expansion_word(4), 40u);
  EXPECT_EQ(cyc_game_expansion_word(0), 0u);
  // The count, not the array, bounds the reads: with 1, index 2 gives 0 even though words holds
  // six entries.
  cyc_game_set_expansion_words(words, 1);
  EXPECT_EQ(cyc_game_expansion_word(1), 10u);
  EXPECT_EQ(cyc_game_expansion_word(2), 0u);
  // A null array reads as empty whatever the count.
  cyc_game_set_expansion_words(nullptr, 4);
  EXPECT_EQ(cyc_game_expansion_word(1), 0u);

  cyc_game_pre_frame();
  cyc_game_post_frame();
  cyc_game_state_loaded();
  cyc_game_event(nullptr, 1);
  int16_t samples[3] = {1, 2, 3};
  cyc_game_audio_block(samples, 3);
  EXPECT_EQ(samples[0], 7);
  // The table's 32000 overrides the caller's 48000.
  EXPECT_EQ(cyc_game_audio_rate(48000), 32000);
  // The latched entry shows the pads as handed in (128, 16), logged before the game changed them.
  EXPECT_EQ(g_fake.calls, (std::vector<std::string>{"latched 128 16", "pre_frame", "post_frame", "state_loaded",
                                                    "event 1", "audio 3"}));
}

TEST_F(GameHooks, GameKeysOfConfigIniGoToTheTable) {
  // The [Game] key reaches config_read as "key=value"; the first argument is not used by this
  // path.
  cyc_win_game_key_read(nullptr, "SmoothCamera", "2");
  EXPECT_EQ(g_fake.calls, std::vector<std::string>{"read SmoothCamera=2"});
  EXPECT_EQ(cyc_stream_text([](FILE* f) { cyc_win_game_keys.write_keys(cyc_win_game_keys.user, f); }),
            "OverscanTop = 8\n");
}

// Another cartridge than the game: its settings and options stay the
// module's (config.ini keeps them), but nothing presents, analyses or reacts.
TEST_F(GameHooks, AnotherImageKeepsTheGameSettingsButNoneOfItsPresentation) {
  // Static so the pointer returned from the capture-free compose lambda stays valid after the
  // call.
  static uint32_t picture[4] = {1, 2, 3, 4};
  table_.compose = [](void* user, int32_t* w, int32_t* h) -> const uint32_t* {
    *w = *h = 2;
    return picture;
  };
  // With the flag off, cyc_game_hooks() still returns the table for settings and options, while
  // the presentation calls below see none.
  cyc_game_set_for_image(false);
  match({"prog", "--quiet"}, 1);
  EXPECT_TRUE(cyc_game_apply_options());  // accepted, though it changes nothing on screen
  int32_t w = 0, h = 0;
  // Compose is set on the table but not reached while the flag is off.
  EXPECT_EQ(cyc_game_compose(&w, &h), nullptr);
  // cyc_game_active_hooks is null while cyc_game_hooks still returns the table.
  EXPECT_EQ(cyc_game_active_hooks(), nullptr);
  EXPECT_EQ(cyc_game_hooks(), &table_);
  uint8_t pad0 = 0x80, pad1 = 0;
  cyc_game_input_latched(&pad0, &pad1);
  // The pads come back unchanged and nothing is logged for them.
  EXPECT_EQ(pad0, 0x80);
  cyc_game_pre_frame();
  cyc_game_post_frame();
  cyc_game_state_loaded();
  // The caller's rate comes back in place of the table's 32000.
  EXPECT_EQ(cyc_game_audio_rate(48000), 48000);
  cyc_win_game_key_read(nullptr, "SmoothCamera", "2");
  // Only the option parse and the key read reach the game: start-up here parses options without
  // calling power_on.
  EXPECT_EQ(g_fake.calls, (std::vector<std::string>{"parse --quiet", "read SmoothCamera=2"}));
  EXPECT_EQ(cyc_stream_text([](FILE* f) { cyc_win_game_keys.write_keys(cyc_win_game_keys.user, f); }),
            "OverscanTop = 8\n");

  // Switching the flag back restores compose and the active table without installing the table
  // again.
  cyc_game_set_for_image(true);
  EXPECT_EQ(cyc_game_compose(&w, &h), picture);
  EXPECT_EQ(cyc_game_active_hooks(), &table_);
}

// TempFolder supplies the temporary folder and the path, write_file and read_file helpers used
// below; SetUp leaves the runtime with no table and no recorded options.
class NoGameTable : public TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    cyc_game_hooks_replace(nullptr);
    cyc_game_clear_options();
  }
};

TEST_F(NoGameTable, EverythingIsNothingToDo) {
  std::string a0 = "prog", a1 = "--no-sprite-limit";
  char* argv[] = {a0.data(), a1.data()};
  int32_t i = 1;
  bool missing = true;
  // With no table no option is known, and missing is set false rather than left true.
  EXPECT_FALSE(cyc_game_match_option(2, argv, &i, &missing));
  EXPECT_FALSE(missing);
  EXPECT_EQ(cyc_stream_text([](FILE* f) { cyc_game_print_usage(f); }), "");
  // Start-up succeeds when there is nothing to apply.
  EXPECT_TRUE(cyc_game_apply_options());
  EXPECT_EQ(cyc_game_audio_rate(48000), 48000);
  // Without a table the view mode cannot be set.
  EXPECT_FALSE(cyc_game_set_view_mode(1));
  uint8_t p0 = 3, p1 = 4;
  // The pads stay as given: 3 and 4.
  cyc_game_input_latched(&p0, &p1);
  EXPECT_EQ(p0, 3);
  EXPECT_EQ(p1, 4);
  cyc_game_pre_frame();
  cyc_game_post_frame();
  cyc_game_state_loaded();
  // A null block with zero samples is accepted.
  cyc_game_audio_block(nullptr, 0);

  // Without a game, [Game] holds only ViewMode: another key is left as the
  // file has it (in a file the program wrote), never read.
  write_file(path("config.ini"),
             "# Brasslyre cycle-backend settings: the launcher, the in-game menu and the\n"
             "[Game]\nViewMode = 1\nOverscanTop = 8\n");
  CycSettings s;
  default_settings(&s);
  // Keys go through cyc_win_game_keys; OverscanTop has no table to go to, so it is not read.
  ASSERT_TRUE(read_settings_file(&s, path("config.ini").c_str(), stderr, &cyc_win_game_keys));
  // Changing ViewMode forces a save that rewrites the [Game] section.
  s.view_mode = 2;
  ASSERT_TRUE(cyc_settings_save(&s, path("config.ini").c_str()));
  const std::string text = read_file(path("config.ini"));
  // The two finds are equal only when the whole expected block starts where "[Game]" starts:
  // ViewMode rewritten to 2, OverscanTop kept as the file had it, then [Display] directly after.
  EXPECT_EQ(text.find("[Game]\nViewMode = 2\nOverscanTop = 8\n[Display]\n"), text.find("[Game]")) << text;
}

// The mod entry points report success, list nothing and provide nothing.
TEST(ModStubs, ReportNoModSupportAndSucceed) {
  char message[64] = "";
  testing::internal::CaptureStderr();
  EXPECT_TRUE(cyc_mod_load_folder("/opt/game/mods", message, sizeof message));
  EXPECT_TRUE(cyc_mod_load_folder(nullptr, message, sizeof message));
  // Only the call that names a folder prints a line; the null folder adds nothing.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[mods] this program is built without mod support; /opt/game/mods is not read\n");
  EXPECT_TRUE(cyc_mod_start_plugins("game.nes", message, sizeof message));
  EXPECT_FALSE(cyc_mod_any_enabled());
  EXPECT_EQ(cyc_mod_provider(), nullptr);
  // cyc_mod_note_change still raises the runtime settings generation by exactly one.
  const uint64_t before = cyc_runtime_settings_generation();
  cyc_mod_note_change();
  EXPECT_EQ(cyc_runtime_settings_generation(), before + 1);
}

}  // namespace
