// Many connections at once, each on a thread of its own: every one is answered, and the
// PKI calls of different connections never overlap or interleave. Meant to run under
// ThreadSanitizer as well (label "tsan").
#include <sys/socket.h>

#include <map>
#include <thread>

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
      {"<ocxMethod>BLicRead</ocxMethod><paraNum>1</paraNum><para1>1234</para1>",
       "<ocxMethod>BLicRead</ocxMethod><retData>Y2VydA==</retData>",
       {"pkiInitApp", "pkiLoginEx", "pkiReadLabel", "pkiReadLabel", "pkiBase64Encode", "pkiBase64Encode",
        "pkiLogout", "pkiEnd"}},
      {"<ocxMethod>BLicSign</ocxMethod><paraNum>4</paraNum><para1>1</para1><para2>t</para2><para3>1</para3>"
       "<para4>5</para4>",
       "<ocxMethod>BLicSign</ocxMethod><retData>cDc=</retData><cert>Y2VydA==</cert><sn>SN</sn>",
       {"pkiInitApp", "pkiLoginEx", "pkiGetSignatureForPKCS7", "pkiGetSignatureForPKCS7", "pkiBase64Encode",
        "pkiBase64Encode", "pkiReadLabel", "pkiReadLabel", "pkiBase64Encode", "pkiBase64Encode",
        "pkiGetDevSerialNumber", "pkiLogout", "pkiEnd"}},
      {"<ocxMethod>BLicReadInfoByOID</ocxMethod><paraNum>2</paraNum><para2>1.2|0.6.3.1040.245|</para2>",
       "<ocxMethod>BLicReadInfoByOID</ocxMethod><retData>-------------|-------------|</retData><sn>SN</sn>",
       {"pkiInitApp", "pkiReadLabel", "pkiReadLabel", "pkiGetXMLCertInfo", "pkiGetXMLCertInfo",
        "pkiGetDevSerialNumber", "pkiEnd"}},
      {"<ocxMethod>BLicGetDevSerialNum</ocxMethod><paraNum>0</paraNum>",
       "<ocxMethod>BLicGetDevSerialNum</ocxMethod><retData>SN</retData>",
       {"pkiInitApp", "pkiGetDevSerialNumber", "pkiLogout", "pkiEnd"}},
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
    if (std::string(f) == "pkiReadLabel") rule.data = "cert";
    if (std::string(f) == "pkiGetSignatureForPKCS7") rule.data = "p7";
    if (std::string(f) == "pkiGetDevSerialNumber") rule.data = "SN";
    rule.delayMicroseconds = 200;  // widens the window in which an unguarded call would overlap
    pki_scripted::SetRule(f, rule);
  }
  const std::vector<Case> cases = Cases();
  std::vector<std::thread> clients;
  std::vector<std::string> answers(kConnections);
  for (int i = 0; i < kConnections; ++i) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    // A fresh thread per connection, not a reused one, so a thread id names one connection below.
    std::thread(ConnectionThreadProc, new ConnectionCell{pair[1], {}}).detach();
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

  std::map<std::vector<std::string>, int> expectedRuns, madeRuns;
  for (int i = 0; i < kConnections; ++i) {
    const Case& c = cases[i % cases.size()];
    EXPECT_EQ(answers[i].rfind(c.answerStart, 0), 0u) << i << ": " << answers[i];
    if (!c.calls.empty()) ++expectedRuns[c.calls];
  }
  // Every method's calls form one unbroken run on its connection's thread: cut the record where
  // the thread changes or an init call begins, and each piece must be one method's sequence.
  const auto calls = pki_scripted::Calls();
  std::vector<std::string> run;
  for (size_t i = 0; i < calls.size(); ++i) {
    const bool init = calls[i].function == "pkiInitApp" || calls[i].function == "pkiSoftInitApp";
    if (i > 0 && (init || calls[i].thread != calls[i - 1].thread)) {
      ++madeRuns[run];
      run.clear();
    }
    run.push_back(calls[i].function);
  }
  if (!run.empty()) ++madeRuns[run];
  for (const auto& call : calls) EXPECT_EQ(call.concurrent, 1) << call.function << " ran alongside another call";
  EXPECT_EQ(madeRuns, expectedRuns);
}

}  // namespace
