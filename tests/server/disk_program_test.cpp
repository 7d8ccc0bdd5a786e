// A disk program in process, with its disk save and the command server:
// - a state load puts the disk back as the state holds it, and the next disk
//   save writes that: every route that loads a state (the window's reader
//   behind the F7 slots, the F8 rewind, the command server's load_state,
//   --load-state's loader) says so when it changed the disk, on stderr and on
//   screen, and the command server's reply carries it;
// - the command server's disk command takes a side by the name the README
//   gives it (1A, 1B ...) or by its index, and refuses anything else naming
//   the field and its forms.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../fds/disk_builder.h"
#include "cart/fds.h"
#include "core/exec.h"
#include "core/machine.h"
#include "frontend/command_paths.h"
#include "frontend/command_server.h"
#include "frontend/command_table.h"
#include "frontend/menu_host.h"
#include "frontend/rewind.h"
#include "frontend/state_slots.h"
#include "frontend/window.h"
#include "loopback_client.h"
#include "mmc3_image.h"
#include "runtime/disk_control.h"
#include "runtime/disk_save.h"
#include "runtime/driver_link.h"
#include "runtime/host_ops.h"
#include "runtime/state/state.h"
#include "served_reply.h"

namespace fs = std::filesystem;

namespace {

std::string g_told;

bool write_state(void** data, uint64_t* size, char* message, uint64_t capacity) {
  uint8_t* bytes = nullptr;
  size_t length = 0;
  const bool ok = state_write(&bytes, &length, message, capacity);
  *data = bytes;
  *size = length;
  return ok;
}

class DiskProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<uint8_t> bios(8192, 0);
    ASSERT_TRUE(cyc_cart_load_fds(bios.data(), bios.size(), image_.data(), image_.size(), nullptr));
    ASSERT_TRUE(cyc_machine_set_region(0));
    cyc_machine_power_on(0);
    cyc_exec_reset();
    const char* tmp = std::getenv("TEST_TMPDIR");
    base_ = fs::path(tmp ? tmp : "/tmp") / ("cyc_disk_rollback_" + std::to_string(getpid()));
    fs::create_directories(base_ / "qa");
    CycFdsOptions o;
    cyc_fds_options_init(&o);
    ASSERT_EQ(cyc_disk_save_start((base_ / "d.fdssave").c_str(), nullptr, true, image_.data(), image_.size(), o), 0);
    driver_link_install_host_section();
    CycHostOps ops{};
    ops.win_notice = [](const char* title, const char* text) { g_told = std::string(title) + "|" + text; };
    cyc_host_set_ops(&ops);
    qa_reset_commands_for_tests();
    cyc_win_register_commands();
    ASSERT_NE(listen_on_free_port(), 0);
    qa_set_output_folder_for_tests((base_ / "qa").c_str());
  }
  void TearDown() override {
    close_server();
    qa_reset_commands_for_tests();
    qa_set_output_folder_for_tests(nullptr);
    cyc_states_set_host(nullptr);
    cyc_rewind_stop();
    cyc_host_set_ops(nullptr);
    cyc_state_set_host_ops(nullptr);
    cyc_disk_save_reset();
    fs::remove_all(base_);
    // The tests after this one in the process find an empty drive and a
    // cartridge, as they would alone: loading a cartridge leaves the drive be.
    cyc_fds_eject();
    cyc_disk_control_reset();
    EXPECT_TRUE(load_mmc3_with_work_ram());
  }
  // The program writes one byte of the inserted side (the motor stopped).
  static void disk_write(uint8_t value) {
    cyc_fds_drive().motor_on = 0;
    uint16_t flags = 0;
    cyc_fds_store_write_byte(100, value, &flags);
    cyc_fds_close_write_run();
  }
  std::vector<uint8_t> image_ = build_disk({DiskSide{}, DiskSide{}});
  fs::path base_;
};

TEST_F(DiskProgram, EveryRouteOfALoadSaysTheDiskWentBackAndTheReplyCarriesIt) {
  const std::string words = "the disk is as it was in this state, and the next disk save keeps it";
  ASSERT_STREQ(cyc_disk_save_load_words(), words.c_str());
  // The state before the disk's write, as a blob and as a file in the
  // client's folder.
  void* data = nullptr;
  uint64_t size = 0;
  char message[256] = "";
  ASSERT_TRUE(write_state(&data, &size, message, sizeof message)) << message;
  const std::vector<uint8_t> blob(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  std::free(data);
  const std::string file = (base_ / "qa" / "before.state").string();
  {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(blob.data(), 1, blob.size(), f);
    std::fclose(f);
  }
  // F8: the rewind's history holds the moment before the write.
  CycMenuHost host{};
  host.state_write = write_state;
  host.state_read = cyc_win_state_read;
  cyc_states_set_host(&host);
  cyc_rewind_start();
  capture_rewind_snapshot(0);
  ASSERT_EQ(cyc_rewind_history().size(), 1u);

  LoopbackClient client(qa_server_port());
  std::string reply;
  struct Route {
    const char* name;
    std::function<bool()> load;
  } routes[] = {
      {"F8 rewind",
       [] {
         resume_from_rewind();
         return std::string(cyc_states_status()) == "Resumed from rewind";
       }},
      {"the window's state reader (F7 slots)",
       [&] { return cyc_win_state_read(blob.data(), blob.size(), message, sizeof message); }},
      {"the command server's load_state",
       [&] {
         reply = served_reply(client, "{\"cmd\":\"load_state\",\"id\":7,\"path\":\"before.state\"}");
         return reply.find("\"ok\":true") != std::string::npos;
       }},
      {"--load-state", [&] { return driver_link_state_load(file.c_str(), message, sizeof message); }},
  };
  uint8_t value = 0x40;
  for (const Route& route : routes) {
    SCOPED_TRACE(route.name);
    disk_write(++value);
    g_told.clear();
    testing::internal::CaptureStderr();
    const bool loaded = route.load();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(loaded) << message << reply;
    EXPECT_NE(err.find(": " + words + "\n"), std::string::npos) << err;
    EXPECT_EQ(err.rfind("state loaded at frame ", 0), 0u) << err;
    EXPECT_EQ(g_told, "DISK FROM STATE|" + words);
  }
  EXPECT_NE(reply.find(",\"disk\":\"" + words + "\""), std::string::npos) << reply;

  // A load that leaves the disk as it is rolls nothing back: nothing said,
  // and the reply still names the disk, as a slot's load does.
  g_told.clear();
  testing::internal::CaptureStderr();
  reply = served_reply(client, "{\"cmd\":\"load_state\",\"id\":8,\"path\":\"before.state\"}");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(g_told, "");
  EXPECT_NE(reply.find("\"ok\":true"), std::string::npos) << reply;
  EXPECT_NE(reply.find(",\"disk\":\"" + words + "\""), std::string::npos) << reply;
}

TEST_F(DiskProgram, TheDiskCommandTakesASideByNameOrIndex) {
  LoopbackClient client(qa_server_port());
  const std::string forms = "disk: side is a side's name (1A, 1B ... 9B) or its index (0, 1 ...)";
  const struct {
    const char* side;  // the field as the request writes it
    int32_t inserted;  // the side in the drive after the insert; -1: refused
    std::string err;
  } cases[] = {
      {R"("1B")", 1, ""},   {R"("1A")", 0, ""},   {R"("1b")", 1, ""},
      {"1", 1, ""},         {R"("0")", 0, ""},    {R"("B")", 1, ""},
      {R"("2A")", -1, "disk: this disk has 2 sides (1A..1B), no side 2A"},
      {"7", -1, "disk: this disk has 2 sides (1A..1B), no side 4B"},
      {R"("1C")", -1, forms}, {R"("side B")", -1, forms}, {"true", -1, forms},
      {R"("")", -1, forms},   {"-1", -1, forms},          {"null", -1, forms},
  };
  int id = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.side);
    std::string reply = served_reply(client, R"({"cmd":"disk","do":"eject","id":)" + std::to_string(++id) + "}");
    if (cyc_fds_inserted_side() >= 0) ADD_FAILURE() << reply;
    reply = served_reply(client, R"({"cmd":"disk","do":"insert","id":)" + std::to_string(++id) +
                                     R"(,"side":)" + c.side + "}");
    if (c.err.empty()) {
      EXPECT_EQ(reply, R"({"id":)" + std::to_string(id) + R"(,"ok":true})");
    } else {
      EXPECT_EQ(reply, R"({"id":)" + std::to_string(id) + R"(,"ok":false,"err":")" + c.err + R"("})");
    }
    EXPECT_EQ(cyc_fds_inserted_side(), c.inserted);
  }
}

}  // namespace
