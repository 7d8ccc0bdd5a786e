// Shared pieces of the netplay tests: a UDP port held on loopback, a
// headless ImGui context with the launcher's theme, and launcher frames with
// the mouse on a text the last frame drew.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "ui/imgui_compat.h"
#include "launcher/model/launcher_model.h"
#include "launcher/shell/launcher_frame.h"
#include "launcher/toolkit/launcher_theme.h"
#include "support/drawn_text.h"
#include "support/headless_imgui.h"

// Holds a UDP port on 127.0.0.1 (0: any free one) until destroyed; a wildcard
// bind of the same port then fails, which is what the probes must see as taken.
struct HeldPort {
  int fd = -1;
  int port = 0;
  explicit HeldPort(int wanted = 0) {
    fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(wanted));
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd);
      fd = -1;
      return;
    }
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  void release() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  ~HeldPort() { release(); }
};

// Creates an ImGui context sized like the launcher window with the NES theme
// as the current one (the caller's record, which must outlive the context);
// the caller destroys it.
inline void start_headless_imgui(LauncherTheme& theme) {
  theme = vog_theme_make(kThemeNes);
  vog_set_current_theme(&theme);
  start_headless_imgui(ImVec2(1100, 880), &theme);
}

// One launcher frame at `width` with the mouse at `mouse`, button `held`
// down (0 left, 1 right, -1 none).
inline void launcher_frame_at(LauncherModel* m, const LauncherTheme& theme, ImVec2 mouse, int held = -1,
                              float width = 1100) {
  ImGui::GetIO().DisplaySize = ImVec2(width, 880);
  drawn_text_mouse(mouse, held);
  ImGui::NewFrame();
  draw_launcher_frame(m, theme, width);
  ImGui::Render();
}

inline void launcher_frames(LauncherModel* m, const LauncherTheme& theme, int n, float width = 1100) {
  for (int i = 0; i < n; ++i) launcher_frame_at(m, theme, ImVec2(-100, -100), -1, width);
}

// Clicks (0) or right-clicks (1) a text the last launcher frame drew.
inline bool click_drawn_text(LauncherModel* m, const LauncherTheme& theme, const std::string& text,
                             int button = 0, float width = 1100) {
  return click_drawn([&](ImVec2 at, int held) { launcher_frame_at(m, theme, at, held, width); }, text, button);
}
