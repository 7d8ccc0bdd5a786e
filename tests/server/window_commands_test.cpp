// The window's commands in process, without opening a window: the "state"
// reply stays valid JSON whatever the texts and controllers hold, write_ram
// and cheat refuse bytes that are not RAM instead of answering ok, and every
// numeric field refuses what is not an exact integer in range.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/event_ring.h"
#include "core/machine.h"
#include "core/zapper.h"
#include "runtime/files/file_access.h"
#include "runtime/state/cheats.h"
#include "runtime/state/mod.h"
#include "frontend/command_paths.h"
#include "frontend/command_server.h"
#include "frontend/command_table.h"
#include "frontend/window.h"
#include "frontend/window_present.h"
#include "loopback_client.h"
#include "mmc3_image.h"
#include "served_reply.h"
#include "support/readme_text.h"

namespace {

class WindowCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(load_mmc3_with_work_ram());
    qa_reset_commands_for_tests();
    cyc_win_register_commands();
    ASSERT_NE(listen_on_free_port(), 0);
  }
  void TearDown() override {
    cyc_win_finish_ui_shots();
    close_server();
    qa_reset_commands_for_tests();
    cyc_win.osd_visible = false;
    cyc_win.controller_count = 0;
  }
  static std::string ask(LoopbackClient& c, const std::string& line) { return served_reply(c, line); }
};

TEST_F(WindowCommands, StateReplyIsValidJsonWithHostileTextsAndEveryController) {
  cyc_win.osd_visible = true;
  std::string title(200, '"');
  std::string text = "line\nbreak \\ \x01\x1f tab\t quote\" \xC3\xA9 \xFF";
  while (text.size() < 250) text += text;
  std::snprintf(cyc_win.osd_title, sizeof cyc_win.osd_title, "%s", title.c_str());
  std::snprintf(cyc_win.osd_text, sizeof cyc_win.osd_text, "%s", text.c_str());
  cyc_win.controller_count = CYC_WIN_MAX_CONTROLLERS;
  for (int i = 0; i < CYC_WIN_MAX_CONTROLLERS; i++) {
    cyc_win.controllers[i] = nullptr;
    std::memset(cyc_win.controller_guid[i], '"', sizeof cyc_win.controller_guid[i] - 1);
    cyc_win.controller_guid[i][sizeof cyc_win.controller_guid[i] - 1] = 0;
  }
  LoopbackClient c(qa_server_port());
  const std::string reply = c.request(R"({"cmd":"state","id":5})");
  const nlohmann::json j = nlohmann::json::parse(reply, nullptr, false);
  ASSERT_TRUE(j.is_object()) << reply;
  EXPECT_EQ(j["id"], 5);
  EXPECT_EQ(j["toast"]["visible"], true);
  EXPECT_EQ(j["toast"]["title"].get<std::string>().substr(0, 3), "\"\"\"");
  EXPECT_EQ(j["pads"].size(), static_cast<size_t>(CYC_WIN_MAX_CONTROLLERS));
  EXPECT_EQ(j["state_panel"], "closed");
}

TEST_F(WindowCommands, WriteRamAnswersAnErrorWhenNothingWasWritten) {
  LoopbackClient c(qa_server_port());
  EXPECT_EQ(c.request(R"({"cmd":"write_ram","id":1,"addr":24576,"val":255})"),
            R"({"id":1,"ok":true,"holds":0,"active":""})");
  uint8_t b = 0;
  ASSERT_TRUE(cyc_machine_peek(0x6000, &b));
  EXPECT_EQ(b, 0xFF);
  cyc_machine_peek(0x8000, &b);
  EXPECT_EQ(c.request(R"({"cmd":"write_ram","id":2,"addr":"0x8000","val":1})"),
            R"({"id":2,"ok":false,"err":"write_ram: $8000 is not RAM on this cartridge; nothing written"})");
  uint8_t after = 0;
  cyc_machine_peek(0x8000, &after);
  EXPECT_EQ(after, b);
}

// Hostile numbers: each request against the reply it must get. Nothing may
// wrap, truncate or fall back to a default and answer ok.
TEST_F(WindowCommands, NumbersThatAreNotExactIntegersInRangeAreRefused) {
  const std::string read_err = R"~("ok":false,"err":"read_ram: addr 0..65535, len 1..4096, addr + len at most 65536")~";
  const std::string write_err = R"~("ok":false,"err":"write_ram: addr ($0000-$1FFF, $6000-$DFFF), val 0..255")~";
  struct Case {
    std::string request;  // the fields after "id"
    std::string reply;    // the members after "id"
  } cases[] = {
      {R"~("cmd":"read_ram","addr":9223372036854775807,"len":1)~", read_err},
      {R"~("cmd":"read_ram","addr":18446744073709551615,"len":1)~", read_err},
      {R"~("cmd":"read_ram","addr":"12345678901234567890123","len":1)~", read_err},
      {R"~("cmd":"read_ram","addr":12345678901234567890123,"len":1)~", read_err},
      {R"~("cmd":"read_ram","addr":9223372036854775800,"len":4096)~", read_err},
      {R"~("cmd":"read_ram","addr":-1,"len":2)~", read_err},
      {R"~("cmd":"read_ram","addr":65535,"len":-9223372036854775807)~", read_err},
      {R"~("cmd":"read_ram","addr":768.7)~", read_err},
      {R"~("cmd":"read_ram","addr":1e300)~", read_err},
      {R"~("cmd":"read_ram","addr":"0x300x")~", read_err},
      {R"~("cmd":"read_ram","addr":768,"len":2.5)~", read_err},
      {R"~("cmd":"read_ram","addr":768,"len":null)~", R"~("ok":false,"err":"read_ram: len is a whole number")~"},
      {R"~("cmd":"write_ram","addr":768.7,"val":1)~", write_err},
      {R"~("cmd":"write_ram","addr":4294968064,"val":1)~", write_err},
      {R"~("cmd":"write_ram","addr":768,"val":255.5)~", write_err},
      {R"~("cmd":"write_ram","addr":768,"val":"1e2")~", write_err},
      {R"~("cmd":"write_ram","addr":768,"val":18446744073709551617)~", write_err},
      {R"~("cmd":"window_size","w":640.5,"h":480)~", R"~("ok":false,"err":"window_size: w, h")~"},
      {R"~("cmd":"window_size","w":4294967936,"h":480)~", R"~("ok":false,"err":"window_size: w, h")~"},
      {R"~("cmd":"key","name":"Return","frames":1.5)~", R"~("ok":false,"err":"key: frames must be a whole number")~"},
      {R"~("cmd":"action","name":"a","frames":"3 frames")~",
       R"~("ok":false,"err":"action: frames must be a whole number")~"},
      {R"~("cmd":"action","name":"a","player":4294967297)~",
       R"~("ok":false,"err":"action: player is 1 or 2 for a button (a shortcut ignores it)")~"},
      {R"~("cmd":"action","name":"a","player":1.0000001)~",
       R"~("ok":false,"err":"action: player is 1 or 2 for a button (a shortcut ignores it)")~"},
      {R"~("cmd":"ring_dump","path":"r.txt","first":"1x")~", R"~("ok":false,"err":"ring_dump: path [first, last]")~"},
      {R"~("cmd":"ring_dump","path":"r.txt","last":1e300)~", R"~("ok":false,"err":"ring_dump: path [first, last]")~"},
      // Past the double range too: the command's error, the client stays.
      {R"~("cmd":"read_ram","addr":1e400,"len":1)~", read_err},
      {R"~("cmd":"read_ram","addr":-1e400,"len":1)~", read_err},
      {R"~("cmd":"window_size","w":640,"h":)~" + std::string(5000, '4'), R"~("ok":false,"err":"window_size: w, h")~"},
      {R"~("cmd":"zapper","x":4294967296,"y":10)~", R"~("ok":false,"err":"no Zapper attached")~"},
      {R"~("cmd":"cheat","text":"POKE 8000 01")~",
       R"~("ok":false,"err":"cheat: $8000 is not RAM on this cartridge; nothing written")~"},
      {R"~("cmd":"cheat","text":"HOLD 7FFE-8001 01")~",
       R"~("ok":false,"err":"cheat: $8000 is not RAM on this cartridge; nothing written")~"},
      {R"~("cmd":"cheat","text":"HOLD_MAX D000 09")~",
       R"~("ok":false,"err":"cheat: $D000 is not RAM on this cartridge; nothing written")~"},
      // Within range, integers written as decimals count as what they are.
      {R"~("cmd":"write_ram","addr":768.0,"val":"0xAB")~", R"~("ok":true,"holds":0,"active":"")~"},
      {R"~("cmd":"read_ram","addr":7.68e2,"len":"1")~", R"~("ok":true,"hex":"AB")~"},
      {R"~("cmd":"cheat","text":"HOLD 6000 05")~", R"~("ok":true,"holds":1,"active":"hold 6000-6000 05")~"},
      {R"~("cmd":"cheat","text":"UNHOLD ALL")~", R"~("ok":true,"holds":0,"active":"")~"},
  };
  LoopbackClient c(qa_server_port());
  ASSERT_TRUE(cyc_mod_write_ram(0x0300, 0x11));
  int id = 0;
  for (const Case& k : cases) {
    ++id;
    const std::string reply = c.request("{\"id\":" + std::to_string(id) + "," + k.request + "}");
    EXPECT_EQ(reply, "{\"id\":" + std::to_string(id) + "," + k.reply + "}") << k.request;
    if (reply.empty()) break;
  }
  uint8_t b = 0;
  ASSERT_TRUE(cyc_machine_peek(0x0300, &b));
  EXPECT_EQ(b, 0xAB);
  cyc_cheat_reset();
}

// A hold the full table cannot take answers an error, not ok with nothing held.
TEST_F(WindowCommands, TheHoldPastTheTablesSizeAnswersAnError) {
  LoopbackClient c(qa_server_port());
  for (int i = 0; i < CYC_CHEAT_HOLD_MAX_COUNT; i++) {
    char request[96];
    std::snprintf(request, sizeof request, R"({"cmd":"cheat","id":%d,"text":"HOLD %04X 01"})", i, i * 2);
    ASSERT_NE(c.request(request).find(R"("ok":true)"), std::string::npos) << request;
  }
  EXPECT_EQ(c.request(R"({"cmd":"cheat","id":1000,"text":"HOLD 07FF 01"})"),
            R"({"id":1000,"ok":false,"err":"cheat: more than 256 holds; $07FF ignored"})");
  EXPECT_EQ(cyc_cheat_hold_count(), CYC_CHEAT_HOLD_MAX_COUNT);
  cyc_cheat_reset();
}

// Every command that writes or reads a file, against every name that could
// carry it out of the output folder or stall it: each answers its refusal at
// once, and nothing outside the folder changes.
TEST_F(WindowCommands, FileCommandsNeverLeaveTheOutputFolderOrWait) {
  namespace fs = std::filesystem;
  const char* tmp = std::getenv("TEST_TMPDIR");
  const fs::path base = fs::path(tmp ? tmp : "/tmp") / ("cyc_qa_files_" + std::to_string(getpid()));
  const fs::path root = base / "qa", outside = base / "outside";
  fs::create_directories(root / "sub");
  fs::create_directories(outside);
  std::ofstream(outside / "victim") << "victim";
  fs::create_symlink(outside / "victim", root / "link");
  fs::create_symlink(outside / "new", root / "dangling");
  fs::create_symlink(outside, root / "out_dir");
  fs::create_hard_link(outside / "victim", root / "hard");
  ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0600), 0);
  qa_set_output_folder_for_tests(root.c_str());
  LoopbackClient c(qa_server_port());
  const std::string too_long(1100, 'n');
  int id = 0;
  for (const char* command : {"screenshot", "ring_dump", "save_state", "load_state"}) {
    for (const std::string& name : {std::string("link"), std::string("dangling"), std::string("out_dir/victim"),
                                    std::string("out_dir/new"), std::string("hard"), std::string("fifo"), too_long}) {
      const std::string reply =
          ask(c, "{\"cmd\":\"" + std::string(command) + "\",\"id\":" + std::to_string(++id) + ",\"path\":\"" + name + "\"}");
      const nlohmann::json j = nlohmann::json::parse(reply, nullptr, false);
      ASSERT_TRUE(j.is_object()) << command << " " << name << ": " << reply;
      EXPECT_EQ(j["ok"], false) << command << " " << name;
      EXPECT_EQ(j["err"].get<std::string>().rfind(std::string(command) + ": " + name + ": path ", 0), 0u) << reply;
    }
    // Inside, the same commands work.
    const std::string reply =
        ask(c, "{\"cmd\":\"" + std::string(command) + "\",\"id\":" + std::to_string(++id) + ",\"path\":\"sub/ok.out\"}");
    EXPECT_NE(reply.find("\"ok\":true"), std::string::npos) << command << ": " << reply;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
  std::ifstream in(outside / "victim");
  std::string victim;
  std::getline(in, victim);
  EXPECT_EQ(victim, "victim");
  qa_set_output_folder_for_tests(nullptr);
  fs::remove_all(base);
}

TEST_F(WindowCommands, ZapperCoordinatesBeyondThePictureAimOffItNeverWrap) {
  ASSERT_TRUE(cyc_zapper_set_port(2));
  LoopbackClient c(qa_server_port());
  auto aim = [&](const char* fields) {
    const nlohmann::json j = nlohmann::json::parse(c.request(std::string(R"({"cmd":"zapper",)") + fields + "}"),
                                                   nullptr, false);
    return j.is_object() && j["ok"] == true ? j["aim"].dump() : (j.is_object() ? j["err"].dump() : "?");
  };
  EXPECT_EQ(aim(R"("x":100,"y":50)"), "[100,50]");
  EXPECT_EQ(aim(R"("x":4294967296,"y":10)"), "[-1,-1]");
  EXPECT_EQ(aim(R"("x":100,"y":50)"), "[100,50]");
  EXPECT_EQ(aim(R"("x":2.5)"), "\"zapper: x, y, window_x and window_y are whole numbers\"");
  EXPECT_EQ(aim(R"("y":50.0,"x":-9223372036854775808)"), "[-1,-1]");
  cyc_zapper_set_port(0);
}

TEST_F(WindowCommands, TheFirstOfRepeatedKeysAndAnIdOutsideThirtyTwoBitsCount) {
  LoopbackClient c(qa_server_port());
  const std::string ping = c.request(R"({"cmd":"ping","cmd":"state","id":5,"id":6})");
  EXPECT_EQ(ping.rfind(R"~({"id":5,"ok":true,"frame":)~", 0), 0u) << ping;
  EXPECT_EQ(ping.find("menu_open"), std::string::npos) << ping;
  EXPECT_EQ(c.request(R"({"cmd":"write_ram","addr":768,"val":1,"addr":8192})"), R"({"id":0,"ok":true,"holds":0,"active":""})");
  const std::string wrapped = c.request(R"({"cmd":"ping","id":4294967297})");
  EXPECT_EQ(wrapped.rfind(R"~({"id":0,"ok":true,"frame":)~", 0), 0u) << wrapped;
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// Bytes this process has read from files and sockets so far.
uint64_t bytes_read_so_far() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

class WindowFiles : public WindowCommands {
 protected:
  void SetUp() override {
    WindowCommands::SetUp();
    const char* tmp = std::getenv("TEST_TMPDIR");
    base_ = fs::path(tmp ? tmp : "/tmp") / ("cyc_qa_window_files_" + std::to_string(getpid()));
    fs::create_directories(base_);
    root_ = base_ / "qa";
    qa_set_output_folder_for_tests(root_.c_str());
  }
  void TearDown() override {
    qa_set_output_folder_for_tests(nullptr);
    fs::remove_all(base_);
    WindowCommands::TearDown();
  }
  fs::path base_, root_;
};

// A file name may be as long as the system allows (255 bytes) for every
// command that writes one.
TEST_F(WindowFiles, TheLongestLegalNameIsSavedAndLoaded) {
  LoopbackClient c(qa_server_port());
  const std::string name(255, 's');
  for (const char* command : {"save_state", "load_state", "ring_dump", "screenshot"}) {
    const std::string reply = ask(c, "{\"cmd\":\"" + std::string(command) + "\",\"id\":1,\"path\":\"" + name + "\"}");
    EXPECT_NE(reply.find("\"ok\":true"), std::string::npos) << command << ": " << reply;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
}

// A refused name comes back whole in each file command's reply, however
// long: a missing folder of the longest legal name, one deep in folders that
// exist in the longest path taken, and a file in the way.
TEST_F(WindowFiles, ALongRefusedNameIsAnsweredWhole) {
  LoopbackClient c(qa_server_port());
  const std::string longest(255, 'm'), folder(240, 'f'), deep = folder + "/" + folder + "/" + folder;
  fs::create_directories(root_ / deep);
  std::ofstream(root_ / std::string(255, 'r')) << "x";
  std::string longest_path = deep + "/" + longest + "/";
  longest_path += std::string(CYC_QA_NAME_BYTES - 1 - longest_path.size(), 'x');
  const struct {
    std::string path, why;
  } cases[] = {
      {longest + "/x", "path has no such folder: " + longest},
      // 1,023 bytes: the longest path taken.
      {longest_path, "path has no such folder: " + deep + "/" + longest},
      {longest_path + "x", "path is too long"},
      {std::string(255, 'r') + "/x", "path goes through " + std::string(255, 'r') + ", which is not a folder"},
  };
  int id = 0;
  for (const char* command : {"screenshot", "ring_dump", "save_state", "load_state"}) {
    for (const auto& k : cases) {
      const std::string reply =
          ask(c, "{\"cmd\":\"" + std::string(command) + "\",\"id\":" + std::to_string(++id) + ",\"path\":\"" + k.path + "\"}");
      const nlohmann::json j = nlohmann::json::parse(reply, nullptr, false);
      ASSERT_TRUE(j.is_object()) << command << ": " << reply;
      EXPECT_EQ(j["err"], std::string(command) + ": " + k.path + ": " + k.why) << command << ": " << reply.substr(0, 300);
    }
  }
}

// Every command that names a file (its help names a path) refuses a name
// for each thing that can be wrong with it with the name whole after the
// command, as a load_state of a missing file does: a client that sent
// several can tell which was refused.
TEST_F(WindowFiles, EveryRefusalOfAFileNamesItWholeAfterItsCommand) {
  LoopbackClient c(qa_server_port());
  std::vector<std::string> commands;
  const nlohmann::json help = nlohmann::json::parse(ask(c, R"({"cmd":"help","id":1})"), nullptr, false);
  ASSERT_TRUE(help.is_object() && help["commands"].is_array()) << help;
  for (const auto& row : help["commands"])
    if (row["summary"].get<std::string>().find("path") != std::string::npos) commands.push_back(row["name"]);
  EXPECT_EQ(commands, (std::vector<std::string>{"screenshot", "ring_dump", "save_state", "load_state"}));

  fs::create_directories(root_ / "sub");
  std::ofstream(root_ / "plain.txt") << "x";
  std::ofstream(base_ / "elsewhere.txt") << "x";
  fs::create_symlink("sub", root_ / "to_sub");
  fs::create_symlink("plain.txt", root_ / "to_plain");
  fs::create_hard_link(base_ / "elsewhere.txt", root_ / "hard.txt");
  ASSERT_EQ(mkfifo((root_ / "fifo").c_str(), 0600), 0);
  std::ofstream(root_ / "game.nes") << "rom";
  cyc_fileset_add_input((root_ / "game.nes").c_str(), "game file");
  const std::string too_long(CYC_QA_NAME_BYTES, 'L');
  const struct {
    std::string path, why;
  } cases[] = {
      {"/tmp/x", "path must be relative to the qa_output folder beside the program"},
      {"sub/../x", "path must not contain \"..\""},
      {"nodir/x", "path has no such folder: nodir"},
      {"plain.txt/x", "path goes through plain.txt, which is not a folder"},
      {"to_sub/x", "path goes through to_sub, a symbolic link (links are not followed)"},
      {"sub/", "path must name a file"},
      {"to_plain", "path is a symbolic link (links are not followed)"},
      {"sub", "path is not a regular file"},
      {"fifo", "path is not a regular file"},
      {"hard.txt", "path is a file with more than one link"},
      {"game.nes", "path is the game file this run reads"},
      {too_long, "path is too long"},
  };
  int id = 1;
  for (const std::string& command : commands) {
    for (const auto& k : cases) {
      const std::string reply = ask(c, "{\"cmd\":\"" + command + "\",\"id\":" + std::to_string(++id) + ",\"path\":\"" + k.path + "\"}");
      const nlohmann::json j = nlohmann::json::parse(reply, nullptr, false);
      ASSERT_TRUE(j.is_object()) << command << ": " << reply.substr(0, 300);
      EXPECT_EQ(j["err"], command + ": " + k.path + ": " + k.why) << command << ": " << reply.substr(0, 300);
    }
  }
  // A full folder refuses a write with the name too (a load is no write).
  qa_set_output_bound_for_tests(1);
  for (const std::string& command : commands) {
    if (command == "load_state") continue;
    const std::string reply = ask(c, "{\"cmd\":\"" + command + "\",\"id\":" + std::to_string(++id) + R"(,"path":"new.bin"})");
    const nlohmann::json j = nlohmann::json::parse(reply, nullptr, false);
    ASSERT_TRUE(j.is_object()) << command << ": " << reply;
    EXPECT_EQ(j["err"].get<std::string>().rfind(command + ": new.bin: the qa_output folder is full (it may hold ", 0), 0u)
        << command << ": " << reply;
  }
  qa_set_output_bound_for_tests(0);
  cyc_fileset_clear();
  // docs/command-server.md's example, as served.
  const std::string example = ask(c, R"({"cmd":"screenshot","id":99,"path":"nodir/x.png"})");
  EXPECT_EQ(example, R"({"id":99,"ok":false,"err":"screenshot: nodir/x.png: path has no such folder: nodir"})");
  EXPECT_NE(cyc_doc_words("docs/command-server.md").find("after the command and the name whole (so a client that sent several can tell "
                                    "which was refused): `{\"cmd\":\"screenshot\",\"path\":\"nodir/x.png\"}` gets "
                                    "\"screenshot: nodir/x.png: path has no such folder: nodir\""),
            std::string::npos);
  EXPECT_EQ(fs::file_size(base_ / "elsewhere.txt"), 1u);
  EXPECT_FALSE(fs::exists(root_ / "new.bin"));
}

// A name the system refuses (longer than a file name may be) and a path of
// bytes that are not UTF-8 are answered, the command and the name whole.
TEST_F(WindowFiles, AFileTheSystemRefusesIsAnsweredWithTheCommandAndTheName) {
  LoopbackClient c(qa_server_port());
  const std::string name(256, 'n');
  const struct {
    const char* command;
    std::string why;
  } cases[] = {
      {"screenshot", "screenshot: cannot write " + name + ": File name too long"},
      {"ring_dump", "ring_dump: cannot write " + name + ": File name too long"},
      {"save_state", "save_state: cannot write " + name + ": File name too long"},
      {"load_state", "load_state: " + name + ": cannot read the save state file: File name too long"},
  };
  int id = 0;
  for (const auto& k : cases) {
    const std::string reply =
        ask(c, "{\"cmd\":\"" + std::string(k.command) + "\",\"id\":" + std::to_string(++id) + ",\"path\":\"" + name + "\"}");
    const nlohmann::json j = nlohmann::json::parse(reply, nullptr, false);
    ASSERT_TRUE(j.is_object()) << k.command << ": " << reply;
    EXPECT_EQ(j["err"], k.why) << k.command;
  }
  for (const char* command : {"screenshot", "ring_dump", "save_state", "load_state"}) {
    const std::string reply =
        ask(c, "{\"cmd\":\"" + std::string(command) + "\",\"id\":" + std::to_string(++id) + ",\"path\":\"x\xFF\xC3.png\"}");
    EXPECT_EQ(reply, "{\"id\":" + std::to_string(id) + ",\"ok\":false,\"err\":\"strings must be UTF-8\"}") << command;
  }
  // The client is still served.
  EXPECT_NE(ask(c, R"({"cmd":"ping","id":99})").find("\"ok\":true"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(root_));
}

// A NUL in a path is refused, never cut to the name before it.
TEST_F(WindowFiles, ANulInAPathWritesNothing) {
  LoopbackClient c(qa_server_port());
  for (const char* command : {"save_state", "ring_dump", "screenshot"}) {
    const std::string reply =
        c.request("{\"cmd\":\"" + std::string(command) + R"(","id":2,"path":"nul.png\u0000../../x"})");
    EXPECT_EQ(reply, R"~({"id":2,"ok":false,"err":"strings must not hold NUL (\\u0000)"})~") << command;
  }
  EXPECT_TRUE(fs::is_empty(root_));
}

// A large file that is no save state of this program is refused on what its
// first bytes say, never read whole: junk, and a real header before junk.
TEST_F(WindowFiles, ALargeFileThatIsNoStateIsRefusedUnread) {
  LoopbackClient c(qa_server_port());
  ASSERT_NE(c.request(R"({"cmd":"save_state","id":1,"path":"real.cycstate"})").find("\"ok\":true"), std::string::npos);
  std::string header(32, '\0');
  std::ifstream(root_ / "real.cycstate", std::ios::binary).read(header.data(), 32);
  constexpr uint64_t kSize = 64ull << 20;
  for (const auto& [name, head, why] :
       {std::tuple<std::string, std::string, std::string>{"junk.bin", "JUNKJUNK", "not a save state"},
        {"headed.bin", header + std::string(8, '\xFF'), "truncated save state"}}) {
    {
      std::ofstream out(root_ / name, std::ios::binary);
      out << head;
    }
    fs::resize_file(root_ / name, kSize);
    const uint64_t before = bytes_read_so_far();
    const std::string reply = c.request("{\"cmd\":\"load_state\",\"id\":3,\"path\":\"" + name + "\"}");
    const uint64_t read = bytes_read_so_far() - before;
    EXPECT_EQ(reply, "{\"id\":3,\"ok\":false,\"err\":\"load_state: " + name + ": " + why + "\"}") << name;
    EXPECT_LT(read, uint64_t{1} << 20) << name;
  }
}


// A ring dump is the ring as it was when asked: copied then, and formatted
// and written by the output writer while the frames go on (here the writer
// is held back, the server polled and the ring changed meanwhile).
TEST_F(WindowFiles, ARingDumpIsTheRingAsItWasWhenAsked) {
  for (uint32_t i = 0; i < 1000; i++) cyc_ring_record(CYC_EV_CHEAT, static_cast<int32_t>(i), i);
  char* text = nullptr;
  size_t length = 0;
  FILE* f = open_memstream(&text, &length);
  ASSERT_NE(f, nullptr);
  cyc_ring_dump(f, 0, UINT32_MAX);
  std::fclose(f);
  const std::string expected(text, length);
  std::free(text);
  cyc_win_hold_writer_for_tests(true);
  LoopbackClient c(qa_server_port());
  c.send_raw("{\"cmd\":\"ring_dump\",\"id\":4,\"path\":\"ring.txt\"}\n");
  for (int i = 0; i < 50; i++) {
    qa_server_poll();
    cyc_win_serve_shots();
    pollfd p{c.fd(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2), 0) << "answered before it was written";
  }
  EXPECT_FALSE(fs::exists(root_ / "ring.txt"));
  for (uint32_t i = 0; i < 10; i++) cyc_ring_record(CYC_EV_CHEAT, 7, i);
  cyc_win_hold_writer_for_tests(false);
  EXPECT_EQ(ask(c, "{\"cmd\":\"ping\",\"id\":5}").substr(0, 18), "{\"id\":4,\"ok\":true}");
  std::ifstream in(root_ / "ring.txt", std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(written == expected) << written.substr(0, 200);
}

// A request answered "no answer in time" writes nothing afterwards, whether
// the writer had it in hand or it still waited; a later request is answered
// and written as usual.
int64_t g_window_clock_ns = 0;
int64_t window_clock() { return g_window_clock_ns; }

TEST_F(WindowFiles, ARequestGivenUpWritesNothingAfterwards) {
  g_window_clock_ns = int64_t{1000} * 1000000;
  qa_server_set_clock_for_tests(window_clock);
  cyc_win_hold_writer_for_tests(true);
  LoopbackClient c(qa_server_port());
  c.send_raw("{\"cmd\":\"screenshot\",\"id\":1,\"path\":\"held.png\"}\n"
             "{\"cmd\":\"ring_dump\",\"id\":2,\"path\":\"waiting.txt\"}\n");
  for (int i = 0; i < 50; i++) {
    g_window_clock_ns += 10 * 1000000;
    qa_server_poll();
    cyc_win_serve_shots();
  }
  g_window_clock_ns += int64_t{CYC_QA_DEFERRED_PATIENCE_MS} * 1000000;
  qa_server_poll();
  EXPECT_EQ(c.read_line(), R"({"id":1,"ok":false,"err":"no answer in time"})");
  EXPECT_EQ(c.read_line(), R"({"id":2,"ok":false,"err":"no answer in time"})");
  cyc_win_hold_writer_for_tests(false);
  EXPECT_EQ(ask(c, R"({"cmd":"screenshot","id":3,"path":"later.png"})").substr(0, 18), R"({"id":3,"ok":true,)");
  cyc_win_finish_ui_shots();
  qa_server_set_clock_for_tests(nullptr);
  EXPECT_FALSE(fs::exists(root_ / "held.png"));
  EXPECT_FALSE(fs::exists(root_ / "waiting.txt"));
  EXPECT_TRUE(fs::exists(root_ / "later.png"));
}

// The screenshot shortcut, pressed by the player or by a client, is encoded
// and written by the output writer; the player's goes to its folder under the
// next free name, a client's to qa_output within its bounds, or is refused.
class ShortcutShots : public WindowFiles {
 protected:
  void SetUp() override {
    WindowFiles::SetUp();
    cyc_win_finish_ui_shots();  // the numbering starts from 0
    shots_ = base_ / "shots";
    fs::create_directories(shots_);
    cyc_win_set_shot_folder_for_tests(shots_.c_str());
  }
  void TearDown() override {
    cyc_win_finish_ui_shots();
    cyc_win_set_shot_folder_for_tests(nullptr);
    WindowFiles::TearDown();
  }
  // Presses the shortcut and serves the writer until its result shows: the
  // status line's title and text.
  // A noisy picture: its file is larger than the file-size limit below.
  std::pair<std::string, std::string> press(bool by_client) {
    static uint32_t pixels[128 * 128];
    uint32_t x = 12345;
    for (uint32_t& p : pixels) p = x = x * 1103515245u + 12345u;
    cyc_win.toast_title[0] = 0;
    EXPECT_TRUE(cyc_win_queue_shortcut_shot(pixels, 128, 128, by_client));
    return settle();
  }
  std::pair<std::string, std::string> settle() {
    for (int i = 0; i < 5000 && !cyc_win.toast_title[0]; i++) {
      cyc_win_serve_shots();
      usleep(1000);
    }
    return {cyc_win.toast_title, cyc_win.toast_text};
  }
  fs::path shots_;
};

TEST_F(ShortcutShots, ThePlayersGoesToItsFolderAndAClientsToQaOutput) {
  testing::internal::CaptureStdout();
  cyc_win_hold_writer_for_tests(true);
  static const uint32_t pixels[16 * 8] = {};
  cyc_win.toast_title[0] = 0;
  ASSERT_TRUE(cyc_win_queue_shortcut_shot(pixels, 16, 8, false));
  for (int i = 0; i < 20; i++) cyc_win_serve_shots();
  EXPECT_FALSE(fs::exists(shots_ / "cyc_shot_0000.png")) << "written on the main thread";
  EXPECT_EQ(cyc_win.toast_title[0], 0);
  cyc_win_hold_writer_for_tests(false);
  EXPECT_EQ(settle(), std::make_pair(std::string("SCREENSHOT SAVED"), std::string("cyc_shot_0000.png")));
  std::ofstream(shots_ / "cyc_shot_0001.png") << "earlier";
  EXPECT_EQ(press(false), std::make_pair(std::string("SCREENSHOT SAVED"), std::string("cyc_shot_0002.png")));
  EXPECT_EQ(press(true), std::make_pair(std::string("SCREENSHOT SAVED"), std::string("qa_output/cyc_shot_0000.png")));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "saved cyc_shot_0000.png\nsaved cyc_shot_0002.png\nsaved qa_output/cyc_shot_0000.png\n");
  std::ifstream earlier(shots_ / "cyc_shot_0001.png");
  std::string kept;
  std::getline(earlier, kept);
  EXPECT_EQ(kept, "earlier");
  EXPECT_TRUE(fs::is_regular_file(root_ / "cyc_shot_0000.png"));
  EXPECT_FALSE(fs::exists(shots_ / "cyc_shot_0003.png"));
  // The folder's bound on its files holds for a client's press: refused as
  // it is pressed, before its picture is copied or encoded.
  qa_set_output_bound_for_tests(0, 1);
  testing::internal::CaptureStderr();
  cyc_win.toast_title[0] = 0;
  ASSERT_TRUE(cyc_win_queue_shortcut_shot(pixels, 16, 8, true));
  EXPECT_STREQ(cyc_win.toast_title, "NO SCREENSHOT");
  const std::string err = testing::internal::GetCapturedStderr();
  qa_set_output_bound_for_tests(0);
  EXPECT_EQ(err, "cannot write a screenshot in qa_output (screenshot: the qa_output folder is full (it may hold 1 "
                 "files and folders); nothing written)\n");
  cyc_win_finish_ui_shots();
  EXPECT_FALSE(fs::exists(root_ / "cyc_shot_0001.png"));
}

// A client pressing the shortcut in a loop: at most a few of its pictures
// wait for the writer, the presses past them are refused at once (shown each
// time, said on stderr once and then counted), and the player's own press
// waits behind none of them: it is written next, after the one the writer
// was already busy with.
TEST_F(ShortcutShots, AClientsPressesWaitWithinTheirBoundAndThePlayersGoesFirst) {
  static const uint32_t pixels[16 * 8] = {};
  // The window's clock stands still: the presses all fall in one second of
  // it, however long a loaded machine takes over them.
  cyc_win_set_clock([]() -> uint64_t { return 50000; });
  struct ClockBack {
    ~ClockBack() { cyc_win_set_clock(nullptr); }
  } clock_back;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  cyc_win_hold_writer_for_tests(true);
  ASSERT_TRUE(cyc_win_queue_shortcut_shot(pixels, 16, 8, true));
  cyc_win_serve_shots();  // in the writer's hands, held there
  for (int i = 0; i < CYC_WIN_PRESSED_SHOTS_WAITING; i++) ASSERT_TRUE(cyc_win_queue_shortcut_shot(pixels, 16, 8, true));
  for (int i = 0; i < 3; i++) {
    cyc_win.toast_title[0] = 0;
    ASSERT_TRUE(cyc_win_queue_shortcut_shot(pixels, 16, 8, true));
    EXPECT_STREQ(cyc_win.toast_title, "NO SCREENSHOT") << i;
  }
  ASSERT_TRUE(cyc_win_queue_shortcut_shot(pixels, 16, 8, false));
  cyc_win_finish_ui_shots();
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  std::string expected = "saved qa_output/cyc_shot_0000.png\nsaved cyc_shot_0000.png\n";
  for (int i = 1; i <= CYC_WIN_PRESSED_SHOTS_WAITING; i++)
    expected += "saved qa_output/cyc_shot_000" + std::to_string(i) + ".png\n";
  EXPECT_EQ(out, expected);
  const std::string refusal = "cannot write a screenshot in qa_output: " +
                              std::to_string(CYC_WIN_PRESSED_SHOTS_WAITING) +
                              " pressed before it still wait to be written";
  EXPECT_EQ(err, refusal + "\nrefused 2 more screenshot presses of a command-server client in the last 1 s " +
                     "(the last: " + refusal + ")\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()),
            CYC_WIN_PRESSED_SHOTS_WAITING + 1);
}

// A shot killed while it is written (here by the kernel, as the file passes
// the process's file-size limit) leaves no file under its name, in the
// player's folder or in qa_output; the next shot there takes the name and
// clears the dead writer's leftover away.
TEST_F(ShortcutShots, AShotKilledWhileWrittenLeavesNoFileUnderItsName) {
  for (const bool by_client : {false, true}) {
    SCOPED_TRACE(by_client);
    const fs::path folder = by_client ? root_ : shots_;
    cyc_win_finish_ui_shots();  // the child starts a writer thread of its own
    const pid_t child = fork();
    if (child == 0) {
      rlimit small{4096, 4096};
      setrlimit(RLIMIT_FSIZE, &small);
      std::signal(SIGXFSZ, SIG_DFL);
      static uint32_t noise[128 * 128];
      uint32_t x = 99;
      for (uint32_t& p : noise) p = x = x * 1103515245u + 12345u;
      cyc_win_queue_shortcut_shot(noise, 128, 128, by_client);
      for (int i = 0; i < 10000; i++) {
        cyc_win_serve_shots();
        usleep(1000);
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    EXPECT_FALSE(fs::exists(folder / "cyc_shot_0000.png"));
    testing::internal::CaptureStdout();
    const auto said = press(by_client);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(said.second, std::string(by_client ? "qa_output/" : "") + "cyc_shot_0000.png");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"cyc_shot_0000.png"});
    std::ifstream in(folder / "cyc_shot_0000.png", std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(png.size(), 12u);
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
  }
}

// When the player's screenshot cannot be written, the words say why and
// where: a folder that is gone, a full disk (a file-size limit stands in for
// it, as it holds even for root) and a read-only folder (root writes in any).
TEST_F(ShortcutShots, ThePlayersFailureSaysWhyAndInWhichFolder) {
  struct Case {
    const char* what;
    std::function<void()> make, undo;
    const char* reason;
  };
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto old_xfsz = std::signal(SIGXFSZ, SIG_IGN);
  std::vector<Case> cases = {
      {"gone", [&] { fs::remove_all(shots_); }, [&] { fs::create_directories(shots_); }, "its folder does not exist"},
      {"full",
       [&] {
         rlimit small = saved;
         small.rlim_cur = 4096;
         setrlimit(RLIMIT_FSIZE, &small);
       },
       [&] { setrlimit(RLIMIT_FSIZE, &saved); }, "File too large"},
  };
  if (geteuid() != 0)
    cases.push_back({"read-only", [&] { fs::permissions(shots_, fs::perms::owner_read | fs::perms::owner_exec); },
                     [&] { fs::permissions(shots_, fs::perms::owner_all); }, "Permission denied"});
  for (const Case& c : cases) {
    c.make();
    testing::internal::CaptureStderr();
    const auto said = press(false);
    const std::string err = testing::internal::GetCapturedStderr();
    c.undo();
    const std::string expected =
        std::string("cannot write cyc_shot_0000.png (") + c.reason + ") in " + shots_.string();
    EXPECT_EQ(said.first, "NO SCREENSHOT") << c.what;
    EXPECT_EQ(err, expected + "\n") << c.what;
    EXPECT_EQ(said.second, expected.substr(0, sizeof cyc_win.toast_text - 1)) << c.what;
    cyc_win_finish_ui_shots();  // the numbering starts from 0 again
  }
  std::signal(SIGXFSZ, old_xfsz);
}

}  // namespace
