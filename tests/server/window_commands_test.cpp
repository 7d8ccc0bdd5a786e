// The window's commands in process, without opening a window: the "state"
// reply stays valid JSON whatever the texts and controllers hold, and
// write_ram refuses a byte that is not RAM instead of answering ok.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/machine.h"
#include "frontend/command_server.h"
#include "frontend/command_table.h"
#include "frontend/window.h"
#include "loopback_client.h"
#include "mmc3_image.h"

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
    qa_server_close();
    qa_reset_commands_for_tests();
    cyc_win.osd_visible = false;
    cyc_win.controller_count = 0;
  }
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

}  // namespace
