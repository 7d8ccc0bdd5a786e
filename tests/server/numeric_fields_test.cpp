// Every numeric field a client can send, at and past the ends of its range:
// where a number has a meaning of its own (a clamp, "to the end", "off the
// picture") the command does that; any other number out of range is refused
// with a reply that names the field, never clamped into something not asked.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/zapper.h"
#include "frontend/chat_overlay.h"
#include "frontend/command_paths.h"
#include "frontend/command_server.h"
#include "frontend/command_table.h"
#include "frontend/output_writer.h"
#include "frontend/window.h"
#include "loopback_client.h"
#include "mmc3_image.h"
#include "served_reply.h"

namespace {

namespace fs = std::filesystem;

class NumericFields : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(load_mmc3_with_work_ram());
    // The virtual controller that pad presses is a joystick of SDL's own.
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    ASSERT_TRUE(cyc_zapper_set_port(2));
    const char* tmp = std::getenv("TEST_TMPDIR");
    base_ = fs::path(tmp ? tmp : "/tmp") / ("cyc_qa_numbers_" + std::to_string(getpid()));
    fs::create_directories(base_);
    qa_set_output_folder_for_tests(base_.c_str());
    cyc_chat_reset_for_tests();
    qa_reset_commands_for_tests();
    cyc_win_register_commands();
    cyc_chat_register_commands();
    ASSERT_NE(listen_on_free_port(), 0);
  }
  void TearDown() override {
    cyc_win_finish_ui_shots();
    close_server();
    qa_reset_commands_for_tests();
    cyc_chat_reset_for_tests();
    qa_set_output_folder_for_tests(nullptr);
    fs::remove_all(base_);
    cyc_zapper_set_port(0);
    cyc_win.qa_zapper = false;
    cyc_win_close_controllers();
    SDL_Quit();
  }
  // A request's reply as JSON (a ring dump's comes from the file writer).
  static nlohmann::json ask(LoopbackClient& c, const std::string& line) {
    return nlohmann::json::parse(served_reply(c, line), nullptr, false);
  }
  fs::path base_;
};

template <size_t N>
int32_t longest_hold(const int32_t (&holds)[N]) {
  return *std::max_element(holds, holds + N);
}

// What a case looks at after an ok reply: a hold counter or a reply member.
using Seen = std::function<std::string(const nlohmann::json&)>;
const Seen kKeyHold = [](const nlohmann::json&) { return std::to_string(longest_hold(cyc_win.key_hold)); };
const Seen kPadHold = [](const nlohmann::json&) { return std::to_string(longest_hold(cyc_win.pad_hold)); };
const Seen kActionHold = [](const nlohmann::json&) { return std::to_string(longest_hold(cyc_win.action_hold)); };
Seen member(const char* name) {
  return [name](const nlohmann::json& j) { return j.contains(name) ? j[name].dump() : "absent"; };
}

struct Case {
  std::string fields;  // the request's members after "cmd"
  std::string err;     // the refusal, or "" for an ok reply
  Seen seen;           // for an ok reply: what it did
  std::string expect;
};

const std::string kRead = "read_ram: addr 0..65535, len 1..4096, addr + len at most 65536";
const std::string kWrite = "write_ram: addr ($0000-$1FFF, $6000-$DFFF), val 0..255";
const std::string kSize = "window_size: w, h";
const std::string kPlayer = "action: player is 1 or 2 for a button (a shortcut ignores it)";
const std::string kActionName = "action: name is a shortcut, NES button (a ... right), or game button (l, r)";
const std::string kFirst = "ring_dump: first is 0..4294967295";
const std::string kLast = "ring_dump: last is 0..4294967295 (negative: to the end)";

// Each command that reads a number, with its fields at and past their ends.
const std::vector<std::pair<std::string, std::vector<Case>>> kNumericCommands = {
    {"key",
     {{R"("name":"Return","frames":-5)", "", kKeyHold, "1"},
      {R"("name":"Return","frames":0)", "", kKeyHold, "1"},
      {R"("name":"Return","frames":1)", "", kKeyHold, "1"},
      {R"("name":"Return")", "", kKeyHold, "3"},
      {R"("name":"Return","frames":36000)", "", kKeyHold, "36000"},
      {R"("name":"Return","frames":36001)", "", kKeyHold, "36000"},
      {R"("name":"Return","frames":-9223372036854775808)", "", kKeyHold, "1"},
      {R"("name":"Return","frames":9223372036854775807)", "", kKeyHold, "36000"}}},
    {"pad",
     {{R"("buttons":"a","frames":-5)", "", kPadHold, "1"},
      {R"("buttons":"a","frames":36001)", "", kPadHold, "36000"}}},
    {"action",
     {{R"("name":"a","frames":-5)", "", kActionHold, "1"},
      {R"("name":"a","frames":36001)", "", kActionHold, "36000"},
      {R"("name":"a","player":2)", "", kActionHold, "3"},
      {R"("name":"a","player":0)", kPlayer, nullptr, ""},
      {R"("name":"a","player":3)", kPlayer, nullptr, ""},
      {R"("name":"l","player":-1)", kPlayer, nullptr, ""},
      {R"("name":"r","player":3)", kPlayer, nullptr, ""},
      {R"("name":"a","player":"two")", kPlayer, nullptr, ""},
      {R"("name":"a","player":1.5)", kPlayer, nullptr, ""},
      {R"("name":"nosuch","player":1)", kActionName, nullptr, ""},
      {R"("name":"nosuch","player":0)", kActionName, nullptr, ""},
      {R"("player":1)", kActionName, nullptr, ""},
      {R"("name":7)", "action: name is a string", nullptr, ""},
      {R"("name":"menu","player":0)", "", kActionHold, "3"},
      {R"("name":"menu","player":7)", "", kActionHold, "3"}}},
    {"zapper",
     {{R"("x":255,"y":239)", "", member("aim"), "[255,239]"},
      {R"("x":0,"y":0)", "", member("aim"), "[0,0]"},
      {R"("x":-1,"y":10)", "", member("aim"), "[-1,-1]"},
      {R"("x":256,"y":10)", "", member("aim"), "[-1,-1]"},
      {R"("x":10,"y":240)", "", member("aim"), "[-1,-1]"}}},
    {"read_ram",
     {{R"("addr":65535,"len":1)", "", member("ok"), "true"},
      {R"("addr":-1,"len":1)", kRead, nullptr, ""},
      {R"("addr":65536,"len":1)", kRead, nullptr, ""},
      {R"("addr":0,"len":0)", kRead, nullptr, ""},
      {R"("addr":0,"len":4097)", kRead, nullptr, ""},
      {R"("addr":65535,"len":2)", kRead, nullptr, ""}}},
    {"write_ram",
     {{R"("addr":8191,"val":255)", "", member("holds"), "0"},
      {R"("addr":24576,"val":0)", "", member("holds"), "0"},
      {R"("addr":8192,"val":1)", kWrite, nullptr, ""},
      {R"("addr":57344,"val":1)", kWrite, nullptr, ""},
      {R"("addr":-1,"val":1)", kWrite, nullptr, ""},
      {R"("addr":768,"val":-1)", kWrite, nullptr, ""},
      {R"("addr":768,"val":256)", kWrite, nullptr, ""}}},
    {"window_size",
     {{R"("w":63,"h":480)", kSize, nullptr, ""},
      {R"("w":8193,"h":480)", kSize, nullptr, ""},
      {R"("w":640,"h":59)", kSize, nullptr, ""},
      {R"("w":640,"h":8193)", kSize, nullptr, ""},
      {R"("w":-640,"h":480)", kSize, nullptr, ""}}},
    {"ring_dump",
     {{R"("path":"r0.txt","first":0,"last":-5)", "", member("ok"), "true"},
      {R"("path":"r1.txt","first":4294967295,"last":4294967295)", "", member("ok"), "true"},
      {R"("path":"r2.txt","first":-1)", kFirst, nullptr, ""},
      {R"("path":"r3.txt","first":-9223372036854775808,"last":10)", kFirst, nullptr, ""},
      {R"("path":"r4.txt","first":4294967296)", kFirst, nullptr, ""},
      {R"("path":"r5.txt","last":4294967296)", kLast, nullptr, ""},
      {R"("path":"r6.txt","first":7,"last":7)", "", member("ok"), "true"},
      {R"("path":"r7.txt","first":7,"last":6)", "ring_dump: last 6 is before first 7 (last is 7..4294967295, negative: to the end)", nullptr, ""},
      {R"("path":"r8.txt","first":4294967295,"last":0)", "ring_dump: last 0 is before first 4294967295 (last is 4294967295..4294967295, negative: to the end)", nullptr, ""}}},
    {"chat_config",
     {{R"("lines":0,"ms":499,"scale":-1,"offset":-1)", "", member("lines"), "1"},
      {R"("lines":17,"ms":600001,"scale":9,"offset":81)", "", member("lines"), "16"},
      {R"("ms":499)", "", member("ms"), "500"},
      {R"("ms":600001)", "", member("ms"), "600000"},
      {R"("scale":-1)", "", member("scale"), "0"},
      {R"("scale":9)", "", member("scale"), "8"},
      {R"("offset":-1)", "", member("offset"), "0"},
      {R"("offset":81)", "", member("offset"), "80"}}},
};

// The commands that read no number from a client: the chat content rows
// are refused whatever their fields, and disk's side (a disk program's) is
// not reachable on a cartridge. The zapper's window_x and window_y go
// through a renderer this test has not (far outside, they aim off the
// picture: the window tests show it).
const std::set<std::string> kWithoutNumbers = {
    "ping",      "state",      "disk",      "menu",       "hle",         "screenshot",
    "cheat",     "save_state", "load_state", "video",     "mod_stats",   "mod_feature",
    "quit",      "chat",       "chat_banner", "chat_poll", "chat_pad",    "chat_ram",
    "chat_call", "chat_clear", "chat_state", "help"};

TEST_F(NumericFields, EveryNumberOutOfRangeIsRefusedByNameUnlessItHasAMeaning) {
  LoopbackClient c(qa_server_port());
  // Walks the commands the server lists, so one added later without a row
  // here fails.
  const nlohmann::json help = ask(c, R"({"cmd":"help","id":1})");
  ASSERT_TRUE(help.is_object() && help.contains("commands")) << help.dump();
  std::set<std::string> tabled;
  for (const auto& row : kNumericCommands) tabled.insert(row.first);
  for (const auto& command : help["commands"]) {
    const std::string name = command["name"];
    EXPECT_TRUE(tabled.count(name) || kWithoutNumbers.count(name)) << name << " has no row for its numbers";
  }
  int id = 1;
  for (const auto& [command, cases] : kNumericCommands) {
    for (const Case& k : cases) {
      std::fill(std::begin(cyc_win.key_hold), std::end(cyc_win.key_hold), 0);
      std::fill(std::begin(cyc_win.pad_hold), std::end(cyc_win.pad_hold), 0);
      std::fill(std::begin(cyc_win.action_hold), std::end(cyc_win.action_hold), 0);
      const std::string request =
          R"({"cmd":")" + command + R"(","id":)" + std::to_string(++id) + "," + k.fields + "}";
      const nlohmann::json reply = ask(c, request);
      ASSERT_TRUE(reply.is_object()) << request;
      EXPECT_EQ(reply.value("id", -1), id) << request;
      if (!k.err.empty()) {
        EXPECT_EQ(reply.value("ok", true), false) << request;
        EXPECT_EQ(reply.value("err", std::string()), k.err) << request;
      } else {
        EXPECT_EQ(reply.value("ok", false), true) << request << " -> " << reply.dump();
        EXPECT_EQ(k.seen(reply), k.expect) << request << " -> " << reply.dump();
      }
    }
  }
}

}  // namespace
