// The game module's settings: [Game] keys, command-line options (validation,
// the start-up message and exit code), menu features and the hook table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/run_program.h"
#include "frontend/game_compose.h"
#include "frontend/game_module.h"
#include "frontend/game_settings.h"

namespace {

// Fixture that resets the settings before and after each test, so every test starts from the
// defaults its expectations rely on (OverscanTop 8, SmoothMargin 3, PresentRate 0) and no test's
// changes carry into the next.
class GameSettings : public ::testing::Test {
 protected:
  void SetUp() override { cfd_settings_reset_for_tests(); }
  void TearDown() override { cfd_settings_reset_for_tests(); }
  // Captures what cfd_config_write prints by handing it a POSIX memory stream; fclose flushes the
  // stream and fixes text and size, and the buffer open_memstream allocated is released with free
  // after it has been copied into the returned string.
  static std::string written_keys() {
    char* text = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    cfd_config_write(nullptr, f);
    std::fclose(f);
    std::string s(text, size);
    std::free(text);
    return s;
  }
};

// Each case reads one [Game] key from defaults: an out-of-range number is clamped and counts as
// read (OverscanTop "99" gives 64, SmoothMargin "0" gives 1), while text that is not a number,
// such as "12 px" or "1e9", returns false and leaves the default.
TEST_F(GameSettings, ConfigKeysClampAndSetBothCopies) {
  struct Case {
    const char* key;
    const char* value;
    // A pointer to member lets one table check any int32 field in both cfd_stored and cfd_live.
    int32_t CfdSettings::*field;
    int32_t expected;
    bool read;  // false: not a number, the default stays and the reader reports it
  } cases[] = {
      {"OverscanTop", "99", &CfdSettings::crop_top, 64, true},
      {"OverscanLeft", "abc", &CfdSettings::crop_left, 8, false},
      {"OverscanRight", "12 px", &CfdSettings::crop_right, 8, false},
      {"SmoothCamera", "-3", &CfdSettings::smooth, 0, true},
      {"SmoothMargin", "0", &CfdSettings::margin, 1, true},
      {"SmoothMargin", "13", &CfdSettings::margin, 12, true},
      {"SmoothMargin", "1e9", &CfdSettings::margin, 3, false},
      {"PresentScale", "9", &CfdSettings::present_scale, 6, true},
      {"PresentScale", "-1", &CfdSettings::present_scale, 1, true},
      {"CharSmooth", "7", &CfdSettings::char_glide, 1, true},
      {"NoSpriteLimit", "0", &CfdSettings::no_sprite_limit, 0, true},
      {"HudSplitFix", "0", &CfdSettings::hud_fix, 0, true},
      {"SmoothEase", "2", &CfdSettings::ease, 1, true},
      {"PresentRate", "5000", &CfdSettings::present_rate, 1000, true},
      {"PresentRate", "99999999999999999999", &CfdSettings::present_rate, 0, false},
  };
  // Resetting per case keeps an earlier case's value from becoming the next one's starting point:
  // the "1e9" SmoothMargin case expects the default 3, not the 12 just stored.
  for (const Case& c : cases) {
    cfd_settings_reset_for_tests();
    EXPECT_EQ(cfd_config_read(nullptr, c.key, c.value), c.read) << c.key << " = " << c.value;
    EXPECT_EQ(cfd_stored.*c.field, c.expected) << c.key << " = " << c.value;
    EXPECT_EQ(cfd_live.*c.field, c.expected) << c.key << " = " << c.value;
  }
  // Key names are compared exactly; an unknown key still resyncs the live crop.
  cfd_live.crop_top = 33;
  // "overscantop" is not a key, so nothing is stored; the read still returns true, and the live
  // crop_top of 33 is pulled back to the stored 8.
  EXPECT_TRUE(cfd_config_read(nullptr, "overscantop", "20"));
  EXPECT_EQ(cfd_stored.crop_top, 8);
  EXPECT_EQ(cfd_live.crop_top, 8);
  cfd_config_read(nullptr, "PresentRate", "240");
  // A PresentRate read from config.ini leaves the hook table's present_rate at 0 for now, unlike
  // the --present-rate option further down, which sets it at once.
  EXPECT_EQ(cfd_game_hooks()->present_rate, 0u);  // reaches the table at the next frame
}

TEST_F(GameSettings, KeysAreWrittenInTheirFixedOrder) {
  // The whole output is compared, so adding a key, reordering the keys or changing a default
  // breaks this test.
  EXPECT_EQ(written_keys(),
            "OverscanTop = 8\nOverscanBottom = 10\nOverscanLeft = 8\nOverscanRight = 8\nSmoothCamera = 1\n"
            "HudSplitFix = 1\nSmoothMargin = 3\nSmoothEase = 0\nNoSpriteLimit = 1\nCharSmooth = 1\n"
            "PresentRate = 0\nPresentScale = 4\n");
}

// The option parser as the runtime calls it: accepted, or the line it refused with.
std::string refusal(const char* name, const char* value) {
  // Starting empty lets a refusal that writes no text be reported as "(silent)".
  char why[400] = "";
  // Gives "" when the option is accepted, "(silent)" when it is refused with an empty line, and
  // the refusal line otherwise.
  return cfd_parse_option(nullptr, name, value, why, sizeof why) ? "" : std::string(why).empty() ? "(silent)" : why;
}

TEST_F(GameSettings, OptionsValidateExactlyAndChangeOnlyTheLiveCopy) {
  // Numbers are read as the driver reads its own: whole, a plus sign taken,
  // and a refusal names the option (or the part of it) and the range.
  struct Case {
    const char* name;
    const char* value;
    // Compared in full: a refusal's wording, quoting and range are all part of what is checked.
    const char* refused;  // "" accepted
  } cases[] = {
      {"--overscan", "8,10,8,8", ""},
      {"--overscan", "0,0,64,+64", ""},
      {"--overscan", "8,10,8", "--overscan: \"8,10,8\" is not T,B,L,R (each 0..64)"},
      {"--overscan", "8,10,8,8,8", "--overscan: \"8,10,8,8,8\" is not T,B,L,R (each 0..64)"},
      {"--overscan", "8,10,8,8x", "--overscan R: \"8x\" is not a whole decimal number (0..64)"},
      {"--overscan", "8,10,8,65", "--overscan R: 65 is out of range (0..64)"},
      {"--overscan", "8,,8,8", "--overscan B: \"\" is not a whole decimal number (0..64)"},
      {"--overscan", "-1,10,8,8", "--overscan T: -1 is out of range (0..64)"},
      {"--smooth", "2", ""},
      {"--smooth", "+1", ""},
      {"--smooth", "02", ""},
      {"--smooth", "3", "--smooth: 3 is out of range (0..2)"},
      {"--smooth", "", "--smooth: \"\" is not a whole decimal number (0..2)"},
      {"--hud-split-fix", "2", "--hud-split-fix: 2 is out of range (0..1)"},
      {"--hud-split-fix", "0", ""},
      {"--char-smooth", "true", "--char-smooth: \"true\" is not a whole decimal number (0..1)"},
      {"--char-smooth", "1", ""},
      {"--smooth-ease", "01", ""},
      {"--no-sprite-limit", "0", ""},
      {"--present-rate", "0", ""},
      {"--present-rate", "1000", ""},
      {"--present-rate", "1001", "--present-rate: 1001 is out of range (0..1000)"},
      {"--present-rate", "99999999999", "--present-rate: 99999999999 is out of range (0..1000)"},
      {"--present-rate", "120x", "--present-rate: \"120x\" is not a whole decimal number (0..1000)"},
      {"--present-scale", "0", "--present-scale: 0 is out of range (1..6)"},
      {"--present-scale", "6", ""},
      {"--present-scale", "7", "--present-scale: 7 is out of range (1..6)"},
      {"--smooth-margin", "12", ""},
      {"--smooth-margin", "13", "--smooth-margin: 13 is out of range (1..12)"},
      {"--smooth-margin", "0", "--smooth-margin: 0 is out of range (1..12)"},
      {"--scroll-line", "238", ""},
      {"--scroll-line", "239", "--scroll-line: 239 is out of range (1..238)"},
      {"--scroll-line", "0", "--scroll-line: 0 is out of range (1..238)"},
      {"--scroll-line", " 5", "--scroll-line: \" 5\" is not a whole decimal number (1..238)"},
      {"--overscan", nullptr, "--overscan: \"\" is not T,B,L,R (each 0..64)"},
      {"--unknown", "1", "(silent)"},
  };
  // Cases are not reset between each other, so accepted values pile up in the live copy; the reset
  // below clears them before the state checks.
  for (const Case& c : cases)
    EXPECT_EQ(refusal(c.name, c.value), c.refused) << c.name << " " << (c.value ? c.value : "-");
  cfd_settings_reset_for_tests();
  // "+0" is accepted as zero and sets live smooth to 0, while the stored SmoothCamera stays 1.
  ASSERT_EQ(refusal("--smooth", "+0"), "");
  ASSERT_EQ(refusal("--overscan", "1,2,3,4"), "");
  ASSERT_EQ(refusal("--present-rate", "240"), "");
  EXPECT_EQ(cfd_live.smooth, 0);
  // The fourth part of "1,2,3,4" is the right edge (T,B,L,R order), hence 4.
  EXPECT_EQ(cfd_live.crop_right, 4);
  // An option's present rate reaches the hook table straight away.
  EXPECT_EQ(cfd_game_hooks()->present_rate, 240u);
  // Options are for this run: config.ini keeps what it had.
  const std::string keys = written_keys();
  EXPECT_NE(keys.find("SmoothCamera = 1\n"), std::string::npos);
  EXPECT_NE(keys.find("OverscanRight = 8\n"), std::string::npos);
  EXPECT_NE(keys.find("PresentRate = 0\n"), std::string::npos);
}

// Every number option of the module's table, found from the table itself (a
// row added later is walked too): it takes one whole range, with a plus sign,
// the range its help text states, and refuses what lies outside it, junk and a
// number past 64 bits with a line naming the option and that range. A value
// of several numbers (its help's shape "T,B,L,R") has each part judged.
TEST_F(GameSettings, EveryNumberOptionOfTheTableNamesItsRangeWhenItRefuses) {
  // The rows are taken from the table rather than a list, so each number option's accepted range
  // is measured by probing and then compared with its help text.
  const CycGameHooks* h = cfd_game_hooks();
  int walked = 0;
  for (uint64_t i = 0; i < h->option_count; ++i) {
    const CycGameOption& o = h->options[i];
    // Rows that name output files are skipped, since their values are paths, not numbers.
    if (o.names_output) continue;  // the log files: the path tests
    ++walked;
    const std::string help = o.help ? o.help : "";
    // The shape is the help text up to its first colon, and the number of parts is its commas plus
    // one: "T,B,L,R" gives 4.
    const std::string shape = help.substr(0, help.find(':'));
    const int parts = static_cast<int>(std::count(shape.begin(), shape.end(), ',')) + 1;
    // Repeats the value once per part, so for 4 parts "5" becomes "5,5,5,5" and every part is
    // judged alike.
    auto value = [parts](const std::string& n) {
      std::string v = n;
      for (int k = 1; k < parts; ++k) v += "," + n;
      return v;
    };
    // lo and hi start inverted so that an option accepting nothing fails the ASSERT_LE below.
    int lo = INT32_MAX, hi = INT32_MIN;
    // Probing -3..1003 reaches past the widest range in the table (0..1000) on both sides; each
    // accepted n must directly follow the previous one, so the range has no gaps.
    for (int n = -3; n <= 1003; ++n) {
      if (!refusal(o.name, value(std::to_string(n)).c_str()).empty()) continue;
      EXPECT_EQ(hi == INT32_MIN || hi == n - 1, true) << o.name << " takes " << n << " after a gap below it";
      lo = std::min(lo, n);
      hi = n;
    }
    ASSERT_LE(lo, hi) << o.name << " takes no number";
    // Ends with ")" so it matches the tail of "(lo..hi)" and "(each lo..hi)" in refusal lines.
    const std::string range = std::to_string(lo) + ".." + std::to_string(hi) + ")";
    // The range its help gives: "0|1|2", or "1-12".
    int stated_lo = lo, stated_hi = hi;
    // A "0|1|2" shape gives its first and last characters as single digits: 0 and 2.
    if (shape.find('|') != std::string::npos) {
      stated_lo = shape.front() - '0';
      stated_hi = shape.back() - '0';
    } else if (const size_t dash = help.find_first_of("-", help.find(':')); dash != std::string::npos &&
               dash > 0 && std::isdigit(static_cast<unsigned char>(help[dash - 1])) &&
               std::isdigit(static_cast<unsigned char>(help[dash + 1]))) {
      stated_lo = std::atoi(help.c_str() + help.find_last_not_of("0123456789", dash - 1) + 1);
      stated_hi = std::atoi(help.c_str() + dash + 1);
    }
    EXPECT_EQ(stated_lo, lo) << o.name << ": " << help;
    EXPECT_EQ(stated_hi, hi) << o.name << ": " << help;
    // A plus sign must be accepted even on the top value.
    EXPECT_EQ(refusal(o.name, value("+" + std::to_string(hi)).c_str()), "") << o.name;
    // One below, one above, and a 20-digit number past 64 bits must all be reported as out of
    // range with the number quoted as given, not as junk.
    for (const std::string& bad : {std::to_string(lo - 1), std::to_string(hi + 1), std::string("99999999999999999999")}) {
      const std::string why = refusal(o.name, value(bad).c_str());
      // rfind at position 0 checks that the line starts with the option name; a per-part refusal
      // such as "--overscan R: ..." passes too.
      EXPECT_EQ(why.rfind(o.name, 0), 0u) << o.name << " " << bad << ": " << why;
      EXPECT_NE(why.find(bad + " is out of range (" + range), std::string::npos) << o.name << " " << bad << ": " << why;
    }
    // Letters, an exponent, hex, a leading space and an empty string are all junk, never a number.
    for (const char* junk : {"abc", "1e3", "0x1", " 1", ""}) {
      const std::string why = refusal(o.name, value(junk).c_str());
      EXPECT_EQ(why.rfind(o.name, 0), 0u) << o.name << " " << junk << ": " << why;
      EXPECT_NE(why.find("is not a whole decimal number (" + range), std::string::npos) << o.name << " " << junk << ": "
                                                                                       << why;
    }
    // A multi-part option given a single number gets the shape refusal, e.g. "--overscan: \"0\" is
    // not T,B,L,R (each 0..64)".
    if (parts > 1) {
      const std::string why = refusal(o.name, std::to_string(lo).c_str());
      EXPECT_EQ(why, std::string(o.name) + ": \"" + std::to_string(lo) + "\" is not " + shape + " (each " + range)
          << o.name;
    }
  }
  // Stops the test passing when there is nothing to walk.
  EXPECT_GT(walked, 0) << "no number option found in the table";
}

TEST_F(GameSettings, LogOptionsOpenTheirFilesOnlyWhenTheRunWrites) {
  const std::string path = ::testing::TempDir() + "cfd_scroll.log";
  // Removing the file first keeps a copy left by an earlier run from satisfying the checks below.
  std::remove(path.c_str());
  ASSERT_EQ(refusal("--scroll-log", path.c_str()), "");
  // Start-up never creates the file; what it notes waits for the first write.
  cfd_power_on(nullptr);
  // Power-on only notes its line; the file does not exist until the log is opened.
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_TRUE(cfd_log_open(&cfd_scroll_log));
  // After opening, the file holds the column header followed by the note made at power-on.
  EXPECT_EQ(read_whole(path),
            "# frame  scrollX  dx  hudX  sprites  left  right  shiftX  scrollY  dy  shiftY  hudLine  droppedPx  "
            "noLimit\n# power on\n");
  // A log that could never be created is refused at once: by the first frame
  // the run could no longer fail for it.
  EXPECT_EQ(refusal("--oam-log", "/nonexistent-dir/oam.log"), "--oam-log /nonexistent-dir/oam.log: its folder does not exist");
  EXPECT_FALSE(cfd_log_open(&cfd_oam_log));
  EXPECT_EQ(cfd_oam_log, nullptr);
  std::remove(path.c_str());
}

TEST_F(GameSettings, MenuFeaturesReadLiveAndWriteBoth) {
  const CycGameHooks* h = cfd_game_hooks();
  // The items are used by position below (rate 2, unlimit 3, crop 5), so this order and count are
  // relied on.
  ASSERT_EQ(h->menu_item_count, 6u);
  const CycMenuItem* items = h->menu_items;
  const char* ids[] = {"cfd.smooth", "cfd.glide", "cfd.rate", "cfd.unlimit", "cfd.hudfix", "cfd.crop"};
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(items[i].id, ids[i]);
  const CycMenuCallbacks* ops = h->menu_item_ops;
  const CycMenuItem& rate = items[2];
  const CycMenuItem& unlimit = items[3];
  const CycMenuItem& crop = items[5];
  int32_t v = -1;

  // Crop preset 2 sets all four edges to 12 in both copies, and the written keys show it.
  EXPECT_EQ(ops->set(ops->user, &crop, 2), 1);
  EXPECT_EQ(cfd_stored.crop_left, 12);
  EXPECT_EQ(cfd_live.crop_bottom, 12);
  ASSERT_EQ(ops->get(ops->user, &crop, &v), 1);
  EXPECT_EQ(v, 2);
  EXPECT_NE(written_keys().find("OverscanTop = 12\nOverscanBottom = 12\nOverscanLeft = 12\nOverscanRight = 12\n"),
            std::string::npos);
  // Preset 3 cannot be set from the menu and leaves the crop unchanged.
  EXPECT_EQ(ops->set(ops->user, &crop, 3), 0);  // "Custom" is config.ini's alone
  EXPECT_EQ(cfd_live.crop_top, 12);
  cfd_live.crop_top = 9;
  // With the edges unequal (top 9, the rest 12) the crop reads back as 3.
  ops->get(ops->user, &crop, &v);
  EXPECT_EQ(v, 3);

  // A rate set from the menu reaches the hook table at once.
  EXPECT_EQ(ops->set(ops->user, &rate, 180), 1);
  EXPECT_EQ(h->present_rate, 180u);
  ops->get(ops->user, &rate, &v);
  EXPECT_EQ(v, 180);
  cfd_live.present_rate = 150;
  ops->get(ops->user, &rate, &v);
  // A live rate of 150 reads back as 0, whereas 180 read back as itself.
  EXPECT_EQ(v, 0);

  // Character glide draws every sprite itself: the limit switch is moot then.
  cfd_live.no_sprite_limit = 0;
  cfd_live.char_glide = 1;
  // With char_glide on, the sprite-limit switch reads 1 and is disabled, even though
  // no_sprite_limit is 0.
  ops->get(ops->user, &unlimit, &v);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(ops->enabled(ops->user, &unlimit), 0);
  EXPECT_EQ(ops->enabled(ops->user, &crop), 1);
  // A null item counts as enabled.
  EXPECT_EQ(ops->enabled(ops->user, nullptr), 1);
  cfd_live.char_glide = 0;
  EXPECT_EQ(ops->enabled(ops->user, &unlimit), 1);
  // A copy of a real item with an unknown id gets 0 from both get and set, so items are matched by
  // id, not by address.
  CycMenuItem other = crop;
  other.id = "cfd.nothing";
  EXPECT_EQ(ops->get(ops->user, &other, &v), 0);
  EXPECT_EQ(ops->set(ops->user, &other, 1), 0);
}

TEST_F(GameSettings, HookTableFillsTheModulesSlots) {
  const CycGameHooks* h = cfd_game_hooks();
  EXPECT_EQ(h->user, nullptr);
  EXPECT_EQ(h->compose, &compose_picture_hook);
  // Twelve options, with the first and last names fixed; every one takes a value.
  EXPECT_EQ(h->option_count, 12u);
  EXPECT_STREQ(h->options[0].name, "--scroll-log");
  EXPECT_STREQ(h->options[11].name, "--no-sprite-limit");
  for (uint64_t i = 0; i < h->option_count; ++i) EXPECT_TRUE(h->options[i].takes_value);
  EXPECT_TRUE(h->config_read && h->config_write && h->power_on && h->post_frame && h->option_parse &&
              h->state_loaded && h->present_fraction);
  // Slots the module does not use must stay null or zero.
  EXPECT_FALSE(h->view_mode_get || h->view_mode_set || h->pre_frame || h->register_commands || h->input_latched ||
               h->sdl_event || h->audio_block || h->binding_profile || h->ui_wanted || h->ui_draw);
  EXPECT_EQ(h->view_mode_mask, 0u);
  EXPECT_EQ(h->audio_rate, 0u);
}

// The refusal reaches the user as the module's line (the option and its
// range, in the driver's form) and exit code 2; a plus sign is the number.
TEST(GameOptions, RefusedOptionStopsStartUpWithExitCode2) {
  // Runs the built program on the demo ROM for one frame each time, so a refusal has to stop
  // start-up itself.
  const std::string exe = binary_path("cinderfist2"), rom = std::string(CYC_BINARY_DIR) + "/demo/demo.nes";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--present-scale", "7"}, "--present-scale: 7 is out of range (1..6)\n"},
      {{"--smooth", "3"}, "--smooth: 3 is out of range (0..2)\n"},
      {{"--smooth-margin", "13"}, "--smooth-margin: 13 is out of range (1..12)\n"},
      {{"--overscan", "1,2,3"}, "--overscan: \"1,2,3\" is not T,B,L,R (each 0..64)\n"},
      {{"--present-rate", "99999999999"}, "--present-rate: 99999999999 is out of range (0..1000)\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {rom, "--frames", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramResult r = run_program(exe, args);
    // A refusal gives exit code 2 and exactly its line on stderr.
    EXPECT_EQ(r.code, 2) << c.message;
    EXPECT_EQ(r.err, c.message);
  }
  // Plus signs in a single number, in one part of a list and on a top value are all accepted, and
  // the run exits 0.
  const ProgramResult ok = run_program(exe, {rom, "--frames", "1", "--smooth", "+1", "--overscan", "0,0,0,+0",
                                             "--present-scale", "+6"});
  EXPECT_EQ(ok.code, 0) << ok.err;
}

}  // namespace
