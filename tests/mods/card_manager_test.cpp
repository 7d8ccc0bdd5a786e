// The memory-card manager's state and actions against a card-service double
// that logs every request.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/mods/card_manager.h"

namespace {

// Stands in for the card service: two card slots, each with its own record, its saves and its
// path, plus a log line for every request run. The callbacks below read and write this state.
struct CardDouble {
  LauncherCardService service{};
  LauncherCardRecord records[2] = {};
  std::vector<LauncherCardSave> saves[2];
  std::string paths[2];
  std::vector<std::string> log;
  std::string refuse_open_slot1;  // error text for opening slot 1
  bool destroyed = false;
};
// The service callbacks are captureless lambdas, so they reach the current test's double through
// this pointer; install sets it, and create returns it as the service handle.
CardDouble* g;

// A save whose file name and title are both the given name, one block long, with two icon frames.
// OpenMarksARefusedSlotUnavailable expects a view to show those two frames.
LauncherCardSave make_save(const char* name) {
  LauncherCardSave s{};
  s.file_name = name;
  s.title = name;
  s.region = s.game_id = s.raw_title = "";
  s.block_count = 1;
  s.icon_frame_count = 2;
  return s;
}

// Must run before the model is pointed at the service, because g has to name this double before
// any callback fires.
void install(CardDouble& d) {
  g = &d;
  d.service.kind = 1;
  d.service.create = []() -> void* { return g; };
  d.service.destroy = [](void*) { g->destroyed = true; };
  // Rebuilds the record's path and save pointers from the vectors on each call, so they stay right
  // after a copy pushes into a vector and it moves its storage.
  d.service.card = [](void*, int slot) -> const LauncherCardRecord* {
    LauncherCardRecord& r = g->records[slot];
    r.path = g->paths[slot].c_str();
    r.saves = g->saves[slot].data();
    r.save_count = g->saves[slot].size();
    return &r;
  };
  // Logs each request as "opN slotN revN path=..." with " confirmed" added when confirmed. Only
  // ops 0, 1, 2 and 6 change state; any other op succeeds and changes nothing.
  d.service.run = [](void*, const LauncherCardRequest* q, char* error, size_t size) -> int32_t {
    g->log.push_back("op" + std::to_string(q->op) + " slot" + std::to_string(q->slot) + " rev" +
                     std::to_string(q->revision) + " path=" + q->path + (q->confirmed ? " confirmed" : ""));
    LauncherCardRecord& r = g->records[q->slot];
    // Opening a card: slot 1 fails with the refusal text while one is set. Otherwise the card
    // becomes loaded, valid and writable, and its modified flag is cleared. The revision is left
    // as it was, so slot 0 keeps the 5 that SetUp gives it.
    if (q->op == 0) {
      if (q->slot == 1 && !g->refuse_open_slot1.empty()) {
        std::snprintf(error, size, "%s", g->refuse_open_slot1.c_str());
        return 0;
      }
      g->paths[q->slot] = q->path;
      r.loaded = 1;
      r.valid = r.structure_ok = r.writable = 1;
      r.modified = 0;
    } else if (q->op == 2) {
      g->saves[q->target_slot].push_back(g->saves[q->slot][q->index]);
      g->records[q->target_slot].modified = 1;
      ++g->records[q->target_slot].revision;
    } else if (q->op == 1 || q->op == 6) {
      r.modified = 0;
    }
    return 1;
  };
}

}  // namespace

// The manager's state is shared through card_manager_ui::state(), so TearDown resets it after each
// test; that reset is also what calls the service's destroy.
class CardManager : public ::testing::Test {
 protected:
  void SetUp() override {
    m = std::make_unique<LauncherModel>();
    install(d);
    m->host.card_service = &d.service;
    std::strcpy(m->settings.memory_card_path[0], "/cards/a.mcd");
    std::strcpy(m->settings.memory_card_path[1], "/cards/b.mcd");
    d.saves[0] = {make_save("BASLUS-1"), make_save("BASLUS-2")};
    d.records[0].revision = 5;
  }
  void TearDown() override { reset_card_manager(); }
  std::unique_ptr<LauncherModel> m;
  CardDouble d;
};

TEST_F(CardManager, OpenMarksARefusedSlotUnavailable) {
  d.refuse_open_slot1 = "Card is damaged";
  card_manager_ui::open(m.get());
  auto& s = card_manager_ui::state();
  EXPECT_TRUE(s.manager_open);
  EXPECT_EQ(s.status, "Card is damaged");
  EXPECT_TRUE(s.views[0].loaded);
  EXPECT_EQ(s.views[0].saves.size(), 2u);
  EXPECT_EQ(s.views[0].saves[1].icon_frames.size(), 2u);
  EXPECT_EQ(s.views[1].reason, "Card is damaged");
  EXPECT_EQ(s.views[1].path, "/cards/b.mcd");
  reset_card_manager();
  EXPECT_TRUE(d.destroyed);
}

TEST_F(CardManager, CopyDeleteAndConfirmationsCarryRevisions) {
  card_manager_ui::open(m.get());
  auto& s = card_manager_ui::state();
  s.views[0].selected = 1;
  card_manager_ui::copy_selected(m.get(), 0);
  // The copy carries the revision the view saw (5) and an empty path.
  EXPECT_EQ(d.log.back(), "op2 slot0 rev5 path=");
  EXPECT_EQ(s.status, "Save copied to the other card draft. Use Save Card to write it.");
  EXPECT_TRUE(s.views[1].modified) << "both views refreshed";
  EXPECT_TRUE(card_manager_has_unsaved_changes());

  // A delete confirmed after the draft changed is refused.
  s.views[0].selected = 0;
  card_manager_ui::request_delete(0);
  // The revision moves on while the delete waits, and reopening refreshes the views, so the
  // confirmation's revision no longer matches and the delete is refused.
  d.records[0].revision = 6;
  card_manager_ui::run_request(0, 0, 0, 0, "/cards/a.mcd");
  card_manager_ui::confirm_delete();
  EXPECT_EQ(s.status, "Save selection changed; select it again");
  card_manager_ui::request_save(1, false);
  ++d.records[1].revision;
  card_manager_ui::run_request(0, 0, 0, 0, "/cards/a.mcd");
  card_manager_ui::confirm_save();
  EXPECT_EQ(s.status, "Draft changed after confirmation was opened; review and save again.");
  card_manager_ui::request_save(1, false);
  card_manager_ui::confirm_save();
  EXPECT_EQ(s.status, "Memory Card 2 saved. Backups verified.");
  // The save request made after the refresh goes through as op 6, with the current revision and
  // marked confirmed.
  EXPECT_EQ(d.log.back(), "op6 slot1 rev" + std::to_string(d.records[1].revision) + " path= confirmed");
}

TEST_F(CardManager, QuitWithUnsavedChangesAsksPerCard) {
  card_manager_ui::open(m.get());
  auto& s = card_manager_ui::state();
  d.records[0].modified = d.records[1].modified = 1;
  // Reopening slot 0 clears its modified flag in the double, so the flag is set again on both the
  // record and the view before quitting.
  card_manager_ui::run_request(0, 0, 0, 0, "/cards/a.mcd");
  d.records[0].modified = 1;
  card_manager_ui::state().views[0].modified = true;
  card_manager_request_quit(m.get());
  // Kind 4 is the quit question, asked card by card starting with slot 0; request_close in
  // WindowAndDialogsDrawHeadless asks kind 3 instead.
  EXPECT_EQ(s.pending.kind, 4);
  EXPECT_EQ(s.pending.slot, 0);
  card_manager_ui::keep_editing();
  EXPECT_EQ(s.pending.kind, 0);
  EXPECT_FALSE(card_manager_take_quit_after_close());
  card_manager_request_quit(m.get());
  card_manager_ui::discard_changes();
  EXPECT_EQ(s.pending.slot, 1) << "then the second card";
  card_manager_ui::save_and_continue();
  EXPECT_FALSE(s.manager_open);
  EXPECT_TRUE(card_manager_take_quit_after_close());
}

TEST_F(CardManager, FileSelectionsQueueOneAtATime) {
  card_manager_ui::open(m.get());
  auto& s = card_manager_ui::state();
  card_manager_ui::request_import(0);
  card_manager_ui::request_import(0);
  EXPECT_EQ(s.status, "A file selection is already pending");
  EXPECT_TRUE(card_manager_take_file_selection());
  EXPECT_FALSE(card_manager_take_file_selection());
  size_t before = d.log.size();
  // A null path with an error text stands for a choice that failed: on_chosen must not run, so the
  // log stays as it was and the error becomes the status.
  card_manager_ui::PendingSelection sel;
  sel.on_chosen = [](const char* p) { card_manager_ui::run_request(4, 0, 0, 0, p); };
  card_manager_ui::deliver_selection(sel, nullptr, "No writable card service is available on this platform.");
  EXPECT_EQ(d.log.size(), before);
  EXPECT_EQ(s.status, "No writable card service is available on this platform.");
}

TEST_F(CardManager, NoServiceNoManager) {
  m->host.card_service = nullptr;
  card_manager_ui::open(m.get());
  EXPECT_FALSE(card_manager_ui::state().manager_open);
  EXPECT_FALSE(card_manager_has_unsaved_changes());
  // With no service the manager never opens, and a direct request throws rather than running.
  EXPECT_THROW(card_manager_ui::run_request(0, 0), std::runtime_error);
  d.service.create = []() -> void* { return nullptr; };
  m->host.card_service = &d.service;
  card_manager_ui::open(m.get());
  EXPECT_EQ(card_manager_ui::state().status, "Cannot create card service");
}

#include "ui/imgui_compat.h"
#include "support/headless_imgui.h"
#include "launcher/toolkit/launcher_theme.h"

TEST_F(CardManager, WindowAndDialogsDrawHeadless) {
  ImGuiIO& io = start_headless_imgui(ImVec2(1000, 700));
  LauncherTheme theme = vog_theme_make(kThemeNes);
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      ImGui::NewFrame();
      card_manager_ui::draw(m.get(), theme);
      ImGui::Render();
    }
  };
  frames(1);  // closed: nothing
  d.refuse_open_slot1 = "Card is damaged";
  card_manager_ui::open(m.get());
  auto& s = card_manager_ui::state();
  frames(3);
  s.views[0].selected = 0;
  card_manager_ui::request_delete(0);
  frames(2);
  EXPECT_TRUE(s.delete_confirm.dialog_open);
  s.delete_confirm.requested = false;
  card_manager_ui::request_save(0, false);
  frames(2);
  s.save_confirm.requested = false;
  s.views[0].modified = true;
  card_manager_ui::request_close();
  EXPECT_EQ(s.pending.kind, 3);
  frames(2);
  EXPECT_TRUE(s.pending.dialog_open);
  card_manager_ui::keep_editing();
  frames(2);
  EXPECT_FALSE(s.pending.dialog_open);
  EXPECT_TRUE(s.manager_open);
  // A read-only card with icons and the details of its selected save; a
  // window narrower than two panes scrolls.
  d.records[0].writable = 0;
  // Gives every save non-zero icon data, so the icon drawing path runs on real pixels.
  for (auto& save : d.saves[0]) std::memset(save.icon_frames, 0xff, sizeof save.icon_frames);
  card_manager_ui::run_request(4, 0, 0, 0, "/saves/x.mcs");
  s.views[0].selected = 1;
  s.details_open = true;
  s.details_slot = 0;
  frames(3);
  EXPECT_TRUE(s.views[0].read_only);
  s.details_open = false;
  // Shrinking the display below two panes' width exercises the scrolling layout.
  io.DisplaySize = ImVec2(500, 400);
  frames(3);
  ImGui::DestroyContext();
}

TEST(CardManagerWindow, IconFramesAndButtonRows) {
  struct Case {
    int frames;
    double time;
    int shown;
  } cases[] = {{0, 1.0, -1}, {1, 5.0, 0}, {2, 0.31, 0}, {2, 0.33, 1}, {2, 0.65, 0},
               {3, 0.21, 0}, {3, 0.23, 1}, {3, 0.45, 2}, {3, 0.67, 0}};
  // Zero frames gives -1 and one frame is always 0. Two frames switch between 0.31 s and 0.33 s
  // and are back at 0 by 0.65 s. Three frames switch near 0.22 s, 0.44 s and 0.66 s.
  for (const Case& c : cases) EXPECT_EQ(card_manager_ui::card_icon_frame(c.frames, c.time), c.shown) << c.frames << " " << c.time;
  // Three 50-wide buttons with gaps of 8 need 50+8+50+8+50 = 166. That fits one row at 200 but
  // needs two at 160.
  EXPECT_EQ(card_manager_ui::count_button_rows({50, 50, 50}, 200, 8), 1);
  EXPECT_EQ(card_manager_ui::count_button_rows({50, 50, 50}, 160, 8), 2);
  EXPECT_EQ(card_manager_ui::count_button_rows({300, 40}, 100, 8), 2) << "a button wider than the pane gets its own row";
  EXPECT_EQ(card_manager_ui::count_button_rows({}, 100, 8), 0);
}

TEST_F(CardManager, DropCopiesWithTheDragRevision) {
  card_manager_ui::open(m.get());
  auto& s = card_manager_ui::state();
  card_manager_ui::CardSaveDragPayload payload{};
  payload.slot = 0;
  payload.index = 1;
  // The drop sends the drag's own revision (3), not the view's 5, and leaves it to the service to
  // accept or refuse.
  payload.revision = 3;  // the draft changed after the drag started: the service decides
  EXPECT_TRUE(card_manager_ui::accept_save_drop(1, &payload, 24));
  EXPECT_EQ(d.log.back(), "op2 slot0 rev3 path=");
  EXPECT_EQ(s.status, "Save copied to the other card draft. Use Save Card to write it.");
  EXPECT_EQ(d.saves[1].size(), 1u);
  // A drop on its own card is sent as it is.
  EXPECT_TRUE(card_manager_ui::accept_save_drop(0, &payload, 24));
  EXPECT_EQ(d.saves[0].size(), 3u);
  const size_t before = d.log.size();
  // The same payload with a size of 16 instead of 24 is rejected before any request is made.
  EXPECT_FALSE(card_manager_ui::accept_save_drop(1, &payload, 16));
  EXPECT_EQ(d.log.size(), before) << "a payload of another size is ignored";
}
