// Every boolean field a client can send, over a loopback socket: a value is
// read by its first character (true or 1 is true, false or 0 false), and one
// that is no boolean answers the command's error and changes nothing, never
// an ok that did nothing.
#include <SDL.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/zapper.h"
#include "frontend/chat_overlay.h"
#include "frontend/command_server.h"
#include "frontend/command_table.h"
#include "frontend/ui_layer.h"
#include "support/process_state_guard.h"
#include "frontend/window.h"
#include "loopback_client.h"
#include "menu/ui_fixture.h"
#include "mmc3_image.h"

namespace {

class BooleanFields : public ::testing::Test {
 protected:
  cyc_test::ScopedEnv video_driver_{"SDL_VIDEODRIVER", "dummy"};

  void SetUp() override {
    ASSERT_TRUE(load_mmc3_with_work_ram());
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("booleans", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_NE(renderer_, nullptr) << SDL_GetError();
    default_settings(&g_ui_settings);
    CycMenuHost host = make_ui_host();
    ASSERT_TRUE(cyc_ui_init(window_, renderer_, &host));
    ASSERT_TRUE(cyc_zapper_set_port(2));
    cyc_chat_reset_for_tests();
    qa_reset_commands_for_tests();
    cyc_win_register_commands();
    cyc_chat_register_commands();
    ASSERT_NE(listen_on_free_port(), 0);
  }
  void TearDown() override {
    close_server();
    qa_reset_commands_for_tests();
    cyc_chat_reset_for_tests();
    cyc_zapper_set_port(0);
    cyc_win.qa_zapper = false;
    cyc_ui_shutdown();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

// A boolean field: the request that sends it, how to set and read the state
// it changes, and the command's error for a value that is no boolean.
struct BoolField {
  const char* command;
  const char* field;
  void (*set)(LoopbackClient&, bool);
  bool (*get)(LoopbackClient&);
  const char* error;
};

bool zapper_trigger() {
  CycZapperStatus st{};
  cyc_zapper_status(&st);
  return st.trigger != 0;
}

bool chat_shown(LoopbackClient& c) {
  const nlohmann::json j = nlohmann::json::parse(c.request(R"({"cmd":"chat_state"})"), nullptr, false);
  return j.is_object() && j.value("show", false);
}

// Every field a handler reads with the boolean reader.
const BoolField kBooleanFields[] = {
    {"zapper", "trigger", [](LoopbackClient&, bool on) { cyc_zapper_set(10, 10, on ? 1 : 0); },
     [](LoopbackClient&) { return zapper_trigger(); }, "zapper: trigger is true or false"},
    {"zapper", "mouse", [](LoopbackClient&, bool on) { cyc_win.qa_zapper = !on; },
     [](LoopbackClient&) { return !cyc_win.qa_zapper; }, "zapper: mouse is true or false"},
    {"menu", "open",
     [](LoopbackClient&, bool on) {
       if (cyc_ui_active() != on) cyc_ui_toggle_menu();
     },
     [](LoopbackClient&) { return cyc_ui_active(); }, "menu: open is true or false"},
    {"chat_config", "show",
     [](LoopbackClient& c, bool on) {
       c.request(std::string(R"({"cmd":"chat_config","show":)") + (on ? "true" : "false") + "}");
     },
     chat_shown, "chat_config: show is true or false"},
};

// Each value against what it reads as: 1 true, 0 false, -1 no boolean.
const struct {
  const char* json;
  int reads;
} kBooleanValues[] = {
    {"true", 1},  {"false", 0},  {"1", 1},    {"0", 0},      {"1.0", 1},   {"10", 1},
    {"0.5", 0},   {"1e400", 1},  {"-1", -1},  {"2", -1},     {"\"true\"", -1}, {"\"1\"", -1},
    {"\"yes\"", -1}, {"null", -1}, {"[1]", -1}, {"{}", -1},
};

TEST_F(BooleanFields, EveryBooleanFieldReadsTheValueByItsFirstCharacterOrAnswersItsError) {
  LoopbackClient c(qa_server_port());
  int id = 0;
  for (const BoolField& f : kBooleanFields) {
    for (const auto& v : kBooleanValues) {
      // From either state, so a value read as the state it found shows.
      for (bool before : {false, true}) {
        f.set(c, before);
        ASSERT_EQ(f.get(c), before) << f.command << " " << f.field;
        ++id;
        const std::string request = "{\"cmd\":\"" + std::string(f.command) + "\",\"id\":" + std::to_string(id) +
                                    ",\"" + f.field + "\":" + v.json + "}";
        const nlohmann::json reply = nlohmann::json::parse(c.request(request), nullptr, false);
        ASSERT_TRUE(reply.is_object()) << request;
        EXPECT_EQ(reply.value("id", -1), id) << request;
        if (v.reads < 0) {
          EXPECT_EQ(reply.value("ok", true), false) << request;
          EXPECT_EQ(reply.value("err", std::string()), f.error) << request;
          EXPECT_EQ(f.get(c), before) << request;
        } else {
          EXPECT_EQ(reply.value("ok", false), true) << request << " -> " << reply.dump();
          EXPECT_EQ(f.get(c), v.reads == 1) << request;
        }
      }
    }
  }
}

// The fields a row says its handler reads ("name:type ...").
std::vector<std::pair<std::string, std::string>> declared_fields(const CycQaCommand& command) {
  std::vector<std::pair<std::string, std::string>> fields;
  std::istringstream words(command.fields);
  for (std::string word; words >> word;) {
    const size_t colon = word.find(':');
    if (colon != std::string::npos) fields.emplace_back(word.substr(0, colon), word.substr(colon + 1));
  }
  return fields;
}

// Walks the command table: every field every command reads, given a value of
// each JSON type it does not take, is refused naming the field and the type
// it takes, and nothing of the request is done.
TEST_F(BooleanFields, EveryFieldOfEveryCommandGivenAnotherJsonTypeIsRefusedByNameAndType) {
  LoopbackClient c(qa_server_port());
  // Each handler, run bare, reads only fields its row gives (with their type):
  // the rows are what the walk below trusts.
  for (int32_t i = 0; i < qa_command_count(); ++i) {
    const std::string name = qa_command_at(i)->name;
    if (name == "quit") continue;  // it ends the serving
    qa_take_undeclared_read_for_tests();
    c.request("{\"cmd\":\"" + name + "\"}");
    EXPECT_EQ(qa_take_undeclared_read_for_tests(), "") << name << " reads a field its row does not give";
  }
  const struct {
    const char* json;
    const char* type;
  } kValues[] = {{"\"16:9\"", "string"}, {"5", "number"}, {"true", "boolean"}, {"false", "boolean"},
                 {"null", "null"},       {"[\"down\"]", "array"}, {"{}", "object"}};
  const std::map<std::string, std::pair<std::set<std::string>, std::string>> kTakes = {
      {"string", {{"string"}, "a string"}},
      {"integer", {{"string", "number"}, "a whole number"}},
      {"side", {{"string", "number"}, "a side's name (1A, 1B ... 9B) or its index (0, 1 ...)"}},
      {"boolean", {{"boolean"}, "true or false"}},
  };
  std::set<std::string> walked;
  int id = 0;
  for (int32_t i = 0; i < qa_command_count(); ++i) {
    const CycQaCommand& command = *qa_command_at(i);
    for (const auto& [field, type] : declared_fields(command)) {
      ASSERT_EQ(kTakes.count(type), 1u) << command.name << "." << field << ": " << type;
      const auto& [taken, words] = kTakes.at(type);
      for (const auto& v : kValues) {
        if (taken.count(v.type)) continue;
        const std::string request = "{\"cmd\":\"" + std::string(command.name) + "\",\"id\":" + std::to_string(++id) +
                                    ",\"" + field + "\":" + v.json + "}";
        const nlohmann::json reply = nlohmann::json::parse(c.request(request), nullptr, false);
        ASSERT_TRUE(reply.is_object()) << request;
        EXPECT_EQ(reply.value("id", -1), id) << request;
        EXPECT_EQ(reply.value("ok", true), false) << request << " -> " << reply.dump();
        EXPECT_EQ(reply.value("err", std::string()), std::string(command.name) + ": " + field + " is " + words)
            << request;
      }
      walked.insert(std::string(command.name) + "." + field);
    }
  }
  for (const char* field : {"video.mode", "menu.nav", "screenshot.layer", "chat_config.side", "disk.do", "key.name"})
    EXPECT_EQ(walked.count(field), 1u) << field << " was not walked";
  // Nothing of them was done: the width is stock, the menu closed, the panel
  // on its side, no picture written.
  const nlohmann::json video = nlohmann::json::parse(c.request(R"({"cmd":"video"})"), nullptr, false);
  EXPECT_EQ(video.value("mode", std::string()), "stock") << video.dump();
  EXPECT_FALSE(cyc_ui_active());
  const nlohmann::json panel = nlohmann::json::parse(c.request(R"({"cmd":"chat_config"})"), nullptr, false);
  EXPECT_EQ(panel.value("side", std::string()), "left") << panel.dump();
}

TEST(BooleanReader, ReadsTheFirstCharacterAndLeavesTheOutputAloneOnFailure) {
  const char* line =
      R"({"cmd":"x","t":true,"f":false,"one":1.0,"ten":10,"half":0.5,"big":18446744073709551615,)"
      R"("huge":-1e400,"s":"1","n":null,"minus":-0.0})";
  uint8_t b = 7;
  EXPECT_EQ(qa_read_bool(line, "t", &b), CYC_QA_INT_READ);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(qa_read_bool(line, "f", &b), CYC_QA_INT_READ);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(qa_read_bool(line, "one", &b), CYC_QA_INT_READ);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(qa_read_bool(line, "half", &b), CYC_QA_INT_READ);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(qa_read_bool(line, "big", &b), CYC_QA_INT_READ);
  EXPECT_EQ(b, 1);
  b = 7;
  for (const char* bad : {"huge", "s", "n", "minus"}) {
    EXPECT_EQ(qa_read_bool(line, bad, &b), CYC_QA_INT_BAD) << bad;
    EXPECT_FALSE(qa_get_bool(line, bad, &b)) << bad;
  }
  EXPECT_EQ(qa_read_bool(line, "absent", &b), CYC_QA_INT_ABSENT);
  EXPECT_EQ(b, 7);
}

}  // namespace
