// Shared pieces of the netplay tests: a UDP port held on loopback, and a
// headless ImGui context with the launcher's theme.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "frontend/imgui_compat.h"
#include "launcher/shell/launcher_theme.h"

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
// (the caller's record, which must outlive the context) and a built font
// atlas; the caller destroys it.
inline void start_headless_imgui(LauncherTheme& theme) {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1100, 880);
  io.DeltaTime = 1.0f / 60.0f;
  theme = vog_theme_make(kThemeNes);
  vog_set_current_theme(&theme);
  build_theme_fonts(theme, "", "", "", "", 1.0f);
  unsigned char* px = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
}
