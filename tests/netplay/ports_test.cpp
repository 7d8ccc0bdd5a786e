// UDP port probes against loopback sockets the test holds itself, and the
// address-text helpers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "launcher/netplay/netplay_ports.h"
#include "netplay_test_support.h"


// Checks the UDP port probes against loopback sockets the test holds itself. A held port must read
// as taken and a released one as free, and find_free_port must skip held ports and give up rather
// than go past 65535. The address-text helpers are checked with tables of inputs and expected
// results. The tables cover null, empty, out-of-range and too-small-buffer input.
TEST(UdpProbe, HeldPortIsTakenAndReleasedPortIsFree) {
  int port;
  {
    HeldPort held;
    ASSERT_GE(held.fd, 0);
    port = held.port;
    // While the socket is held, the probe must report the port as taken, which is 0.
    EXPECT_EQ(port_is_free(port), 0);
  }
  // Once the scope has ended, the same port must read as free again. The values 0, 65536 and -5
  // lie outside 1..65535 and must read as not free.
  EXPECT_EQ(port_is_free(port), 1);
  EXPECT_EQ(port_is_free(0), 0);
  EXPECT_EQ(port_is_free(65536), 0);
  EXPECT_EQ(port_is_free(-5), 0);
}

TEST(UdpProbe, FindFreePortSkipsTakenAndStopsAtTheTopPort) {
  HeldPort first;
  ASSERT_GE(first.fd, 0);
  // The neighbouring port may already be in use elsewhere, so the stronger expectation below is
  // checked only when this hold succeeded.
  HeldPort next(first.port + 1);
  int got = find_free_port(first.port, 4);
  if (next.fd >= 0) {
    // With both first and first+1 held, a search starting at first must land on first+2 or later.
    EXPECT_GE(got, first.port + 2);
  }
  EXPECT_NE(got, first.port);
  // The six ports 65530..65535 held: nothing above them is tried.
  std::vector<std::unique_ptr<HeldPort>> top;
  // All six top ports are held, so any port the search returned would have to lie above 65535.
  for (int p = 65530; p <= 65535; ++p) top.push_back(std::make_unique<HeldPort>(p));
  bool all_held = true;
  for (auto& h : top) all_held &= h->fd >= 0;
  if (!all_held) {
    GTEST_SKIP() << "a port in 65530..65535 is in use elsewhere";
  }
  // With every candidate from 65530 upward held, the search must stop at 65535 and return -1, even
  // though it is allowed 32 tries.
  EXPECT_EQ(find_free_port(65530, 32), -1);
}

TEST(UdpProbe, DefaultHostAddressNeedsRoomForTheText) {
  char small[15] = "unchanged";
  // Both a 15-byte buffer and a null buffer are refused with -1.
  EXPECT_EQ(vog_net_default_host_address(small, sizeof small), -1);
  EXPECT_EQ(vog_net_default_host_address(nullptr, 64), -1);
  char buf[32];
  if (vog_net_default_host_address(buf, sizeof buf) == 0) {
    // The port is read back from the produced text, so the check holds whichever port in
    // 7778..7809 the helper chose.
    int port = parse_address_port(buf);
    EXPECT_EQ(std::string(buf), "0.0.0.0:" + std::to_string(port));
    EXPECT_GE(port, 7778);
    EXPECT_LE(port, 7809);
  }
}

TEST(AddressText, ParsePort) {
  const struct {
    const char* text;
    int port;
  } cases[] = {{nullptr, 7777}, {"", 7777},          {"10.0.0.2:", 7777},    {"host:70000", 7777},
               {"host", 7777},  {"10.0.0.2:9000", 9000}, {"h:0", 7777}, {"a:b:1234x", 1234}};
  // Each malformed case falls back to 7777: null, empty, a missing port, 70000, no colon, and port
  // 0. The case "a:b:1234x" shows that the digits after the last colon are read and any trailing
  // text is ignored.
  for (const auto& c : cases) EXPECT_EQ(parse_address_port(c.text), c.port) << (c.text ? c.text : "(null)");
}

TEST(AddressText, SetPort) {
  const struct {
    const char* in;
    int port;
    int rc;
    const char* out;
  } cases[] = {{"10.0.0.2:7777", 7790, 0, "10.0.0.2:7790"},
               {":7777", 7790, 0, "0.0.0.0:7790"},
               {"myhost", 7790, 0, "myhost:7790"},
               {"", 80, 0, "0.0.0.0:80"},
               {"h:1", 0, -1, "h:1"},
               {"h:1", 65536, -1, "h:1"}};
  for (const auto& c : cases) {
    char buf[64];
    // Each case gets its own writable copy, because set_address_port edits the buffer in place.
    std::snprintf(buf, sizeof buf, "%s", c.in);
    EXPECT_EQ(set_address_port(buf, sizeof buf, c.port), c.rc) << c.in;
    EXPECT_STREQ(buf, c.out) << c.in;
  }
  char tiny[8] = "abcdefg";
  EXPECT_EQ(set_address_port(tiny, sizeof tiny, 7790), -1);  // "abcdefg:7790" is cut
  // A size of 3 cannot hold even the existing text, and a null buffer is refused outright.
  EXPECT_EQ(set_address_port(tiny, 3, 7790), -1);
  EXPECT_EQ(set_address_port(nullptr, 64, 7790), -1);
}
