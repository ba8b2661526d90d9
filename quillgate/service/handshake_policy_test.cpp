/*
 * Tests header lookup, the Host check and the whole admission decision. It uses literal request
 * texts and a table of hosts checked against three listening settings.
 */
#include "quillgate/service/handshake_policy.h"

#include <gtest/gtest.h>

namespace {

TEST(HeaderValue, FindsHeadersOfTheBlockOnly) {
  // Two Host texts here must both be ignored: the one inside the request line and the one in the
  // body after the blank line. The real header has odd letter case and extra blanks.
  const std::string request =
      "GET /Host: x HTTP/1.1\r\nhOST:  127.0.0.1:6980 \r\nOrigin: null\r\n\r\nHost: body.example:6980";
  EXPECT_EQ(HeaderValue(request, "Host"), "127.0.0.1:6980");
  EXPECT_EQ(HeaderValue(request, "Origin"), "null");
  EXPECT_EQ(HeaderValue(request, "Cookie"), std::nullopt);
  // X-Host does not match, because the whole trimmed name is compared.
  EXPECT_EQ(HeaderValue("GET / HTTP/1.1\r\nX-Host: a:1\r\n\r\n", "Host"), std::nullopt);
}

TEST(HostAllowed, Table) {
  ListenSettings loopback;  // 127.0.0.1:6980
  ListenSettings everywhere;
  everywhere.address = "0.0.0.0";
  ListenSettings lan;
  lan.address = "192.168.1.20";
  struct Case { const char* host; const ListenSettings& settings; bool allowed; };
  const Case cases[] = {
      {"127.0.0.1:6980", loopback, true},
      {"localhost:6980", loopback, true},
      {"LOCALHOST:6980", loopback, true},
      {"[::1]:6980", loopback, true},
      {"127.0.0.1", loopback, false},
      {"127.0.0.1:69800", loopback, false},
      {"attacker.example:6980", loopback, false},
      {"localhost.attacker.example:6980", loopback, false},
      {":6980", loopback, false},
      {"", loopback, false},
      {"10.0.0.5:6980", loopback, false},
      {"10.0.0.5:6980", everywhere, true},
      {"attacker.example:6980", everywhere, false},
      {"192.168.1.20:6980", lan, true},
      {"192.168.1.21:6980", lan, false},
  };
  for (const auto& c : cases) EXPECT_EQ(HostAllowed(c.host, c.settings), c.allowed) << c.host;
}

TEST(HandshakeAllowed, OriginListWhenSet) {
  ListenSettings settings;
  const std::string base = "GET / HTTP/1.1\r\nHost: localhost:6980\r\n";
  EXPECT_TRUE(HandshakeAllowed(base + "Origin: https://any.example\r\n\r\n", settings));
  EXPECT_FALSE(HandshakeAllowed("GET / HTTP/1.1\r\nOrigin: null\r\n\r\n", settings));  // no Host

  settings.allowedOrigins = std::vector<std::string>{"https://app.example", "null"};
  EXPECT_TRUE(HandshakeAllowed(base + "Origin: https://app.example\r\n\r\n", settings));
  EXPECT_TRUE(HandshakeAllowed(base + "Origin: null\r\n\r\n", settings));
  // Origins compare as whole texts, so an added port takes the origin off the list.
  EXPECT_FALSE(HandshakeAllowed(base + "Origin: https://app.example:8443\r\n\r\n", settings));
  EXPECT_FALSE(HandshakeAllowed(base + "\r\n", settings));
}

}  // namespace
