// Automatch queue joining, the offer modal, and the message report.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include <imgui_internal.h>

#include "launcher/model/launcher_descriptor.h"
#include "launcher/model/launcher_model.h"
#include "launcher/netplay/automatch.h"
#include "launcher/netplay/lobby_list.h"
#include "launcher/netplay/lobby_messages.h"
#include "launcher/shell/launcher_frame.h"
#include "netplay_test_support.h"
#include "provider_double.h"

namespace {
int g_join_rc = 0, g_report_rc = 0, g_state = 0;
std::string g_reason, g_note, g_ids;
const char* g_error = nullptr;

class Automatch : public ::testing::Test {
 protected:
  void SetUp() override {
    LauncherNetplayProvider& t = double_.full();
    t.join_queue = [](void*, const LauncherAutomatchQueue*) { return g_join_rc; };
    t.automatch_error = [](void*) { return g_error; };
    t.automatch_available = [](void*) { return 1; };
    t.automatch_state = [](void*) { return g_state; };
    t.report_message = [](void*, const char* const* ids, int count, const char* reason, const char* note) {
      g_ids = count == 1 ? ids[0] : "";
      g_reason = reason;
      g_note = note;
      return g_report_rc;
    };
    d_.netplay_enabled = 1;
    d_.netplay = &t;
    vog_model_init(m_.get(), nullptr, &d_, nullptr);
    report_draft() = ReportDraft{};
    netplay_ui_reset();
  }
  LauncherDescriptor d_{};
  ProviderDouble double_;
  std::unique_ptr<LauncherModel> m_ = std::make_unique<LauncherModel>();
};
}  // namespace

TEST_F(Automatch, JoiningAQueueReportsTheServersReason) {
  g_join_rc = 1;
  g_error = nullptr;
  join_automatch_queue(m_.get(), nullptr);
  EXPECT_STREQ(m_->netplay_status, "Could not join the automatch queue.");
  g_error = "On cooldown";
  join_automatch_queue(m_.get(), nullptr);
  EXPECT_STREQ(m_->netplay_status, "On cooldown");
  g_join_rc = 0;
  join_automatch_queue(m_.get(), nullptr);
  EXPECT_STREQ(m_->netplay_status, "");
}

TEST_F(Automatch, ReportSendsOneIdWithTheReasonCode) {
  open_report("msg-7", "");
  EXPECT_STREQ(report_draft().author, "Player");
  report_draft().reason = 9;  // out of range: sent as the first reason
  std::strcpy(report_draft().note, "rude");
  g_report_rc = 1;
  EXPECT_FALSE(send_report(m_.get()));
  EXPECT_STREQ(report_draft().error, "Could not send the report. Are you still connected?");
  EXPECT_TRUE(report_draft().open);
  g_report_rc = 0;
  EXPECT_TRUE(send_report(m_.get()));
  EXPECT_EQ(g_ids, "msg-7");
  EXPECT_EQ(g_reason, "harassment");
  EXPECT_EQ(g_note, "rude");
  EXPECT_FALSE(report_draft().open);
  EXPECT_STREQ(m_->netplay_status, "Report sent to the moderation queue.");
  open_report("", "Ann");  // a line without id cannot be sent
  EXPECT_FALSE(send_report(m_.get()));
  EXPECT_STREQ(report_reason_code(5), "cheating_claim");
}

// Each modal of the page alone: the queue picker, the report, and the offer
// through its states.
TEST_F(Automatch, ModalsDrawThroughEveryOfferState) {
  LauncherTheme theme;
  start_headless_imgui(theme);
  std::strcpy(m_->settings.player_name, "Hana");  // no Player Name modal in the way
  netplay_ui().netplay_mode = 2;
  double_.sign_in = 2;
  double_.connected = 1;
  m_->view = LAUNCHER_VIEW_NETPLAY;
  // The queue picker, then the report, each closed with its Cancel.
  open_automatch_picker();
  launcher_frames(m_.get(), theme, 2);
  EXPECT_TRUE(drew(drawn_text(), "This server has no automatch queues.")) << drawn_text();
  ASSERT_TRUE(click_drawn_text(m_.get(), theme, "Cancel"));
  EXPECT_FALSE(drew(drawn_text(), "This server has no automatch queues."));
  open_report("msg-1", "Ann");
  launcher_frames(m_.get(), theme, 2);
  EXPECT_TRUE(drew(drawn_text(), "Reporting a message from")) << drawn_text();
  ASSERT_TRUE(click_drawn_text(m_.get(), theme, "Cancel"));
  EXPECT_FALSE(report_draft().open);
  for (int state : {0, 1, 2, 3, 0}) {
    g_state = state;
    launcher_frames(m_.get(), theme, 2);
    // The offer's own lines: Accept/Decline while it waits for us, the
    // other player's answer after ours, nothing outside an offer.
    const std::string text = drawn_text();
    EXPECT_EQ(drew(text, "Declining or letting this lapse puts you on a short queue cooldown."), state == 2)
        << "state " << state << "\n" << text;
    EXPECT_EQ(drew(text, "Waiting for the other player to accept..."), state == 3) << "state " << state << "\n" << text;
  }
  ImGui::DestroyContext();
}

TEST_F(Automatch, TheOfferModalClosesWhenTheOfferEnds) {
  LauncherTheme theme;
  start_headless_imgui(theme);
  std::strcpy(m_->settings.player_name, "Hana");  // no Player Name modal in the way
  netplay_ui().netplay_mode = 2;
  double_.sign_in = 2;
  double_.connected = 1;
  m_->view = LAUNCHER_VIEW_NETPLAY;
  auto offer_modal_open = [] {
    for (const ImGuiPopupData& popup : ImGui::GetCurrentContext()->OpenPopupStack)
      if (popup.Window && std::strcmp(popup.Window->Name, "Match found") == 0) return true;
    return false;
  };
  const struct {
    int state;
    bool open;
  } steps[] = {{1, false}, {2, true}, {3, true}, {0, false}, {3, true}, {1, false}};
  for (const auto& step : steps) {
    g_state = step.state;
    for (int i = 0; i < 2; ++i) {
      ImGui::NewFrame();
      draw_launcher_frame(m_.get(), theme, 1100);
      ImGui::Render();
    }
    EXPECT_EQ(offer_modal_open(), step.open) << step.state;
  }
  ImGui::DestroyContext();
}

// ImGui keeps one modal per level: a netplay modal that is open (or opens)
// while an offer waits would close the offer's Accept/Decline modal and let
// the offer lapse. The offer has the screen; the other modal comes back after.
TEST_F(Automatch, AnOfferTakesTheScreenFromAnotherModalWhichComesBackAfter) {
  const struct {
    const char* modal;
    void (*open)(LauncherModel*);
  } cases[] = {
      {"Network Settings", [](LauncherModel* m) { open_network_settings(m); }},
      {"Report Message", [](LauncherModel*) { open_report("m1", "Kai"); }},
      {"Join Lobby", [](LauncherModel*) { netplay_ui().password_prompt = true; }},
  };
  for (const auto& c : cases) {
    for (const bool offer_first : {false, true}) {
      SCOPED_TRACE(std::string(c.modal) + (offer_first ? ", offer first" : ", modal first"));
      SetUp();
      LauncherTheme theme;
      start_headless_imgui(theme);
      std::strcpy(m_->settings.player_name, "Hana");
      netplay_ui().netplay_mode = 2;
      double_.sign_in = 2;
      double_.connected = 1;
      m_->view = LAUNCHER_VIEW_NETPLAY;
      auto open = [](const char* name) {
        for (const ImGuiPopupData& popup : ImGui::GetCurrentContext()->OpenPopupStack)
          if (popup.Window && std::strcmp(popup.Window->Name, name) == 0) return true;
        return false;
      };
      auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
          ImGui::NewFrame();
          draw_launcher_frame(m_.get(), theme, 1100);
          ImGui::Render();
        }
      };
      g_state = offer_first ? 2 : 1;
      if (!offer_first) {
        c.open(m_.get());
        frames(2);
        EXPECT_TRUE(open(c.modal));
        g_state = 2;
      } else {
        frames(2);
        c.open(m_.get());
      }
      frames(3);
      EXPECT_TRUE(open("Match found"));
      EXPECT_FALSE(open(c.modal));
      // Accepted: waiting for the other player keeps the offer up.
      g_state = 3;
      frames(2);
      EXPECT_TRUE(open("Match found"));
      g_state = 1;  // the offer ended
      frames(3);
      EXPECT_FALSE(open("Match found"));
      EXPECT_TRUE(open(c.modal));
      ImGui::DestroyContext();
    }
  }
}
