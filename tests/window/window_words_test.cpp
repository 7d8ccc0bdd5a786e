// Short words over the game in a window session (SDL's dummy driver, whose
// window never has input focus): "PAUSED" while --pause-unfocused holds the
// machine, and the screenshot shortcut's result with the file's name. The
// "state" reply of the command server carries the status line the window
// shows in its message box.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "../server/loopback_client.h"
#include "support/testroms.h"
#include "window/window_process.h"

namespace {

const char kButtons[] = "read_joy3/test_buttons.nes";

nlohmann::json call(LoopbackClient& c, const std::string& fields) {
  return nlohmann::json::parse(c.request("{" + fields + ",\"id\":1}"), nullptr, false);
}

// Polls the state reply for up to `seconds` until the status line has the title.
nlohmann::json wait_for_word(LoopbackClient& c, const std::string& title, int seconds) {
  nlohmann::json state;
  for (int i = 0; i < seconds * 10; ++i) {
    state = call(c, "\"cmd\":\"state\"");
    if (state.is_object() && state["toast"]["title"] == title) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return state;
}

TEST(WindowWords, PausedMarkAndTheScreenshotShortcutsResult) {
  const std::string rom = cyc_testrom_path(kButtons);
  CYC_REQUIRE_TESTROM(rom);
  WinScratch s;
  const std::string run = s.file("run");  // the session's folder, where the player's screenshots go
  std::filesystem::create_directory(run);
  // A copy of the program, so that its qa_output folder (where a client's
  // screenshots go) is the scratch folder's.
  const std::string program = s.file("cyc_interp");
  std::error_code linked;
  std::filesystem::create_hard_link(win_program("cyc_interp"), program, linked);
  if (linked) std::filesystem::copy_file(win_program("cyc_interp"), program);
  const int port = win_free_port();
  WinProcess p;
  ASSERT_TRUE(p.start(program,
                      {rom, "--config", s.file("config.ini"), "--exit-after", "36000", "--tcp", std::to_string(port),
                       "--pause-unfocused"},
                      win_environment({}), run));
  for (int i = 0; i < 600 && p.out().find("[cyc tcp] listening") == std::string::npos && p.running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  LoopbackClient c(port);
  ASSERT_TRUE(c.connected()) << p.out() << p.err();

  nlohmann::json state = wait_for_word(c, "PAUSED", 30);
  ASSERT_TRUE(state.is_object());
  EXPECT_EQ(state["toast"]["visible"], true);
  EXPECT_EQ(state["toast"]["title"], "PAUSED") << state.dump();
  EXPECT_EQ(state["toast"]["body"], "");
  EXPECT_EQ(state["frame"], 0) << "the machine waits for the focus";

  // The screenshot shortcut (F12) names its file on screen; pressed by a
  // client, it is written in the qa_output folder. A hold of one frame is a
  // press too.
  ASSERT_EQ(call(c, "\"cmd\":\"action\",\"name\":\"screenshot\",\"frames\":1")["ok"], true);
  state = wait_for_word(c, "SCREENSHOT SAVED", 10);
  EXPECT_EQ(state["toast"]["title"], "SCREENSHOT SAVED") << state.dump();
  EXPECT_EQ(state["toast"]["body"], "qa_output/cyc_shot_0000.png");
  EXPECT_TRUE(std::filesystem::is_regular_file(s.file("qa_output/cyc_shot_0000.png")));
  EXPECT_FALSE(std::filesystem::exists(run + "/cyc_shot_0000.png"));

  // A screenshot that cannot be written says so, and why: the folder is gone.
  // A shortcut still held from the last request is no new press (as with a
  // real key), and nothing says when the hold has run out, so press again
  // until the word shows; a press taken twice only moves the number on.
  std::filesystem::remove_all(s.file("qa_output"));
  for (int i = 0; i < 20 && state["toast"]["title"] != "NO SCREENSHOT"; ++i) {
    ASSERT_EQ(call(c, "\"cmd\":\"action\",\"name\":\"screenshot\"")["ok"], true);
    state = wait_for_word(c, "NO SCREENSHOT", 1);
  }
  EXPECT_EQ(state["toast"]["title"], "NO SCREENSHOT") << state.dump();
  const std::string body = state["toast"]["body"].is_string() ? state["toast"]["body"].get<std::string>() : "";
  EXPECT_EQ(body.rfind("cannot write qa_output/cyc_shot_", 0), 0u) << body;
  EXPECT_NE(body.find("No such file or directory"), std::string::npos) << body;
  EXPECT_EQ(body.find("cyc_shot_0000.png"), std::string::npos) << "an existing name is never reused";

  // Once the word has had its moment, the pause mark is back.
  state = wait_for_word(c, "PAUSED", 10);
  EXPECT_EQ(state["toast"]["title"], "PAUSED") << state.dump();
}

}  // namespace
