// Many connections at once, as the accept thread starts them: every one is answered, and the
// PKI calls of different connections never overlap or interleave. Meant to run under
// ThreadSanitizer as well (label "tsan").
#include <sys/socket.h>

#include <map>
#include <thread>

#include "platform/thread.h"
#include "quillgate/requests/connection_thread.h"
#include "quillgate/requests/test_client.h"
#include "quillgate/requests/test_support.h"
#include "quillgate/service/connection_cell.h"

namespace {

struct Case {
  std::string request;
  std::string answerStart;           // UTF-8
  std::vector<std::string> calls;    // the method's PKI call sequence
};

std::vector<Case> Cases() {
  return {
      {"<ocxMethod>BLicInit</ocxMethod><paraNum>0</paraNum>", "<ocxMethod>BLicInit</ocxMethod>", {"pkiInitApp"}},
      {"<ocxMethod>BLicSoftInit</ocxMethod><paraNum>1</paraNum><para1>3</para1>",
       "<ocxMethod>BLicSoftInit</ocxMethod>", {"pkiSoftInitApp"}},
      {"<ocxMethod>BLicLogin</ocxMethod><paraNum>2</paraNum><para1>1</para1><para2>1234</para2>",
       "<ocxMethod>BLicLogin</ocxMethod>", {"pkiLoginEx"}},
      {"<ocxMethod>BLicLogout</ocxMethod><paraNum>0</paraNum>", "<ocxMethod>BLicLogout</ocxMethod>", {"pkiLogout"}},
      {"<ocxMethod>BLicEnd</ocxMethod><paraNum>0</paraNum>", "<ocxMethod>BLicEnd</ocxMethod>", {"pkiEnd"}},
      {"<ocxMethod>BLicNothing</ocxMethod>", "<ocxMethod></ocxMethod>", {}},
  };
}

using ConcurrencyTest = ScriptedPkiTest;

TEST_F(ConcurrencyTest, ManyConnectionsAreAllAnsweredWithoutInterleavedPkiCalls) {
  constexpr int kConnections = 48;
  for (const char* f : {"pkiInitApp", "pkiSoftInitApp", "pkiLoginEx", "pkiLogout", "pkiEnd", "pkiReadLabel",
                        "pkiBase64Encode", "pkiGetDevSerialNumber", "pkiGetXMLCertInfo",
                        "pkiGetSignatureForPKCS7", "pkiBase64Decode", "pkiVerifySignatureForPKCS7",
                        "pkiGetCertInfoEx"}) {
    pki_scripted::Rule rule;
    rule.delayMicroseconds = 200;  // widens the window in which an unguarded call would overlap
    pki_scripted::SetRule(f, rule);
  }
  const std::vector<Case> cases = Cases();
  std::vector<std::thread> clients;
  std::vector<std::string> answers(kConnections);
  for (int i = 0; i < kConnections; ++i) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    ASSERT_TRUE(platform::StartDetachedThread(ConnectionThreadProc, new ConnectionCell{pair[1], {}}));
    clients.emplace_back([fd = pair[0], &answer = answers[i], &c = cases[i % cases.size()]] {
      if (WriteAll(fd, ClientFrame(c.request))) {
        if (auto frame = ReadServerFrame(fd)) answer = frame->payload;
        WriteAll(fd, ClientFrame("\x03\xE8", 0x88));
        ReadServerFrame(fd);  // the close echo
        PeerClosed(fd);       // the service has closed its side: its thread is done with it
      }
      close(fd);
    });
  }
  for (auto& t : clients) t.join();

  std::map<std::string, int> expectedCalls, madeCalls;
  for (int i = 0; i < kConnections; ++i) {
    const Case& c = cases[i % cases.size()];
    EXPECT_EQ(answers[i].rfind(c.answerStart, 0), 0u) << i << ": " << answers[i];
    for (const auto& call : c.calls) ++expectedCalls[call];
  }
  for (const auto& call : pki_scripted::Calls()) {
    ++madeCalls[call.function];
    EXPECT_EQ(call.concurrent, 1) << call.function << " ran alongside another PKI call";
  }
  EXPECT_EQ(madeCalls, expectedCalls);
}

}  // namespace
