/*
 * Tests ConnectionThreadProc end to end. Each test acts as the WebSocket client on one end of a
 * Unix socket pair while the thread serves the other end, with PKI calls scripted through
 * ScriptedPkiTest. The tests cover split frames, extra frames, a close frame sent first, frames
 * refused before any display, the 0xFD cut, PIN masking, a failed send and the 64 KiB trim of the
 * receive log.
 */
#include "quillgate/requests/connection_thread.h"

#include <sys/socket.h>

#include <chrono>
#include <thread>

#include "quillgate/requests/display_areas.h"
#include "quillgate/requests/test_client.h"
#include "quillgate/requests/test_support.h"
#include "quillgate/service/connection_cell.h"

namespace {

const std::string kInitRequest = "<ocxMethod>BLicInit</ocxMethod><paraNum>0</paraNum>";
const std::string kInitAnswer =
    "<ocxMethod>BLicInit</ocxMethod><retData></retData><errorCode>0</errorCode><errorMessage>成功</errorMessage>";
const std::string kWrongAnswer =
    "<ocxMethod></ocxMethod><retData></retData><errorCode>-140124</errorCode><errorMessage>输入的参数错误"
    "</errorMessage>";
// The second argument is the frame's first byte, here a final close frame. The payload is status
// 1000 in big-endian order.
const std::string kCloseNormal = ClientFrame("\x03\xE8", 0x88);

// One connection served by ConnectionThreadProc over a socket pair; the test is the client.
class ConnectionTest : public ScriptedPkiTest {
 protected:
  void SetUp() override {
    ScriptedPkiTest::SetUp();
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    client_ = pair[0];
    server_ = pair[1];
    std::lock_guard<std::mutex> display(g_lockDisplay);
    // The receive log is global and outlives each test, so its content at start is saved for
    // NewlyReceived to cut off.
    receivedBefore_ = g_strReceived;
  }
  void TearDown() override {
    // Join first so the server thread has finished with its end before the client end is closed.
    // The loop tests also call this directly to reset between cases.
    if (thread_.joinable()) thread_.join();
    if (client_ >= 0) close(client_);
    ScriptedPkiTest::TearDown();
  }

  void Start(std::string pending = {}) {
    // The server end goes into the cell, and the thread closes it; the test closes only client_.
    auto* cell = new ConnectionCell{server_, std::move(pending)};
    thread_ = std::thread([cell] { ConnectionThreadProc(cell); });
  }
  void Join() { thread_.join(); }

  // What this connection added to the receive log.
  std::string NewlyReceived() {
    std::lock_guard<std::mutex> display(g_lockDisplay);
    // std::min covers a log that has been trimmed below its size at SetUp.
    return g_strReceived.substr(std::min(receivedBefore_.size(), g_strReceived.size()));
  }

  // Closes from the client side and expects the echo, then the end of the stream.
  void ExpectCloseHandshake(const std::string& status = "\x03\xE8") {
    ASSERT_TRUE(WriteAll(client_, ClientFrame(status, 0x88)));
    const auto close = ReadServerFrame(client_);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->first, 0x88);
    EXPECT_EQ(close->payload, status);
    EXPECT_TRUE(PeerClosed(client_));
  }

  int client_ = -1;
  int server_ = -1;
  std::thread thread_;
  std::string receivedBefore_;
};

TEST_F(ConnectionTest, RequestSplitOverSegmentsIsAnswered) {
  // Over 125 bytes, so even the 16-bit length arrives in pieces.
  const std::string frame = ClientFrame(kInitRequest + std::string(200, ' '));
  // Three bytes, so the 16-bit extended length is split between the handshake leftovers and the
  // first write.
  Start(frame.substr(0, 3));  // what came with the handshake
  for (const auto& piece : {frame.substr(3, 2), frame.substr(5, 50), frame.substr(55)}) {
    // The pause makes each piece arrive as its own read instead of merging with the others.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(WriteAll(client_, piece));
  }
  const auto answer = ReadServerFrame(client_);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->first, 0x81);
  EXPECT_EQ(answer->payload, kInitAnswer);
  ExpectCloseHandshake();
  Join();
  EXPECT_EQ(dialog_.SendAreaText(), G(kInitAnswer));
}

TEST_F(ConnectionTest, SecondFrameGetsNoAnswer) {
  Start();
  // Two requests in one write: the second lands after the first frame in received.bytes and
  // FinishConnection skips it.
  ASSERT_TRUE(WriteAll(client_, ClientFrame(kInitRequest) + ClientFrame(kInitRequest)));
  const auto answer = ReadServerFrame(client_);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->payload, kInitAnswer);
  ASSERT_TRUE(WriteAll(client_, ClientFrame(kInitRequest)));
  // The status differs from the default, so the echo shows the service answered this particular
  // close frame.
  ExpectCloseHandshake("\x03\xE9");  // the next frame from the service is the close echo
  Join();
  EXPECT_EQ(NewlyReceived(), "\r\n" + kInitRequest);
  // A single PKI call proves that neither extra request reached Dispatch.
  EXPECT_EQ(pki_scripted::CallNames(), std::vector<std::string>{"pkiInitApp"});
}

TEST_F(ConnectionTest, ClientClosingWithoutCloseFrameEndsTheConnection) {
  Start();
  ASSERT_TRUE(WriteAll(client_, ClientFrame(kInitRequest)));
  ASSERT_TRUE(ReadServerFrame(client_));
  // A half-close gives the server end of stream in FinishConnection, which closes without a close
  // frame.
  shutdown(client_, SHUT_WR);
  EXPECT_TRUE(PeerClosed(client_));
  Join();
}

TEST_F(ConnectionTest, CloseFrameFirstIsAnsweredAsARequestThenClosed) {
  Start();
  // Status 1001 followed by "bye": dispatched as text, it matches no method, and then only the
  // status is echoed.
  ASSERT_TRUE(WriteAll(client_, ClientFrame("\x03\xE9" "bye", 0x88)));
  const auto answer = ReadServerFrame(client_);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->payload, kWrongAnswer);
  const auto close = ReadServerFrame(client_);
  ASSERT_TRUE(close);
  EXPECT_EQ(close->first, 0x88);
  EXPECT_EQ(close->payload, "\x03\xE9");
  EXPECT_TRUE(PeerClosed(client_));
  Join();
  EXPECT_EQ(NewlyReceived(), "\r\n\x03?bye");  // E9 alone is no UTF-8: the default character
}

TEST_F(ConnectionTest, DataWithoutARequestGetsNoAnswerAndNoDisplay) {
  // Each case must be refused before anything is shown, either because ReadFirstFrame stops early
  // or because DecodeFrame rejects what arrived.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"nothing", ""},
      {"unmasked frame", std::string("\x81\x02hi", 4)},
      {"first fragment", ClientFrame(kInitRequest, 0x01)},
      {"payload beyond the decode buffer", std::string("\x81\xFE\x23\x28", 4)},  // 9000 bytes declared
      {"truncated frame", ClientFrame(kInitRequest).substr(0, 20)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // TearDown then SetUp gives each case a fresh socket pair, scripted state and log baseline.
    TearDown();
    SetUp();
    Start();
    ASSERT_TRUE(WriteAll(client_, c.bytes));
    // Shutting the write side ends the read at once instead of after the quiet timeout, for the
    // empty and truncated cases.
    shutdown(client_, SHUT_WR);
    EXPECT_TRUE(PeerClosed(client_));
    Join();
    EXPECT_EQ(NewlyReceived(), "");
    EXPECT_EQ(dialog_.ReceiveAreaText(), "");
    EXPECT_EQ(dialog_.SendAreaText(), "");
  }
}

TEST_F(ConnectionTest, PayloadEndsAtByteFD) {
  Start();
  // Text after 0xFD, even a different method name, must be neither answered nor shown.
  ASSERT_TRUE(WriteAll(client_, ClientFrame(kInitRequest + "\xFD<ocxMethod>BLicEnd")));
  const auto answer = ReadServerFrame(client_);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->payload, kInitAnswer);
  ExpectCloseHandshake();
  Join();
  EXPECT_EQ(NewlyReceived(), "\r\n" + kInitRequest);
}

TEST_F(ConnectionTest, PinsNeverReachTheReceiveArea) {
  // Which element is starred depends on the method: para2 for BLicLogin, para1 for BLicSign. An
  // empty element is shown as it was.
  const struct {
    std::string request;
    std::string shown;
  } cases[] = {
      {"<ocxMethod>BLicLogin</ocxMethod><paraNum>2</paraNum><para1>1</para1><para2>s3cret</para2>",
       "<ocxMethod>BLicLogin</ocxMethod><paraNum>2</paraNum><para1>1</para1><para2>******</para2>"},
      {"<ocxMethod>BLicSign</ocxMethod><para1>s3cret</para1><para2>text</para2>",
       "<ocxMethod>BLicSign</ocxMethod><para1>******</para1><para2>text</para2>"},
      {"<ocxMethod>BLicRead</ocxMethod><para1></para1>", "<ocxMethod>BLicRead</ocxMethod><para1></para1>"},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    Start();
    ASSERT_TRUE(WriteAll(client_, ClientFrame(c.request)));
    ASSERT_TRUE(ReadServerFrame(client_));
    ExpectCloseHandshake();
    Join();
    EXPECT_EQ(NewlyReceived(), "\r\n" + c.shown);
    // Checks the dialog's receive area as well as g_strReceived.
    EXPECT_EQ(dialog_.ReceiveAreaText().find("s3cret"), std::string::npos);
  }
}

TEST_F(ConnectionTest, FailedSendShowsTheFailureText) {
  Start();
  ASSERT_TRUE(WriteAll(client_, ClientFrame(kInitRequest)));
  // The message box text is expected to appear on stderr, where it is captured and searched below.
  testing::internal::CaptureStderr();
  close(client_);  // gone before the answer: the send fails
  client_ = -1;
  Join();
  const std::string stderrText = testing::internal::GetCapturedStderr();
  EXPECT_NE(stderrText.find("调用BLicInit之后数据发送失败"), std::string::npos) << stderrText;
  EXPECT_EQ(dialog_.SendAreaText(), G("调用BLicInit之后数据发送失败"));
  std::lock_guard<std::mutex> display(g_lockDisplay);
  EXPECT_EQ(g_strSent, G("调用BLicInit之后数据发送失败"));
}

TEST_F(ConnectionTest, ReceiveLogKeepsTheNewest64KiBWholeRequests) {
  std::string last;
  // A hundred entries of about 1 KiB each, plus a 2-byte separator each, come to roughly 105 KB.
  // That is over the 64 KiB limit, so the oldest entries must go.
  for (int i = 0; i < 100; ++i) {
    last = std::to_string(i) + std::string(1000 + i, 'r');
    ShowReceivedRequest(last);
  }
  std::lock_guard<std::mutex> display(g_lockDisplay);
  EXPECT_LE(g_strReceived.size(), kReceivedLimit);
  // Each entry is at most about 1100 bytes, so trimming at entry boundaries leaves the log within
  // one entry of the limit.
  EXPECT_GT(g_strReceived.size(), kReceivedLimit - 1200);
  EXPECT_EQ(g_strReceived.substr(g_strReceived.size() - last.size() - 2), "\r\n" + last);
  // Cut at a request boundary: the log begins with a whole request.
  const size_t firstEnd = g_strReceived.find("\r\n", 2);
  const std::string first = g_strReceived.substr(2, firstEnd - 2);
  const int index = std::stoi(first);
  EXPECT_EQ(first, std::to_string(index) + std::string(1000 + index, 'r'));
  EXPECT_EQ(dialog_.ReceiveAreaText(), g_strReceived);
}

}  // namespace
