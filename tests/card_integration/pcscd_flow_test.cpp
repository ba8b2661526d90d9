// The driver and the reader library's PC/SC backend against pcscd, with the virtual card
// attached through vpcd. pcscd_flow_test.py sets the stage and runs this program; run alone, it
// skips.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <winscard.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "cardsim/blank_card.h"
#include "cardsim/openssl_test_keys.h"
#include "ostrelic/testing/loaded_driver.h"
#include "platform/named_mutex.h"
#include "reader/QXCommand.h"
#include "tests/card_integration/driver_records.h"

namespace card_integration {
namespace {

using cardsim::Bytes;

std::string g_reader;  // the vpcd reader the tests found

// The driver names its device lock after the first reader it connects to; it is ours to remove.
class RemoveDeviceLock : public ::testing::Environment {
 public:
  void TearDown() override {
    if (g_reader.empty()) return;
    std::string lock = "01D7B8E7-ED54-520f-6135-BAB179AE0A3A" + g_reader;
    std::replace(lock.begin(), lock.end(), ' ', '_');
    shm_unlink(platform::NamedMutex::ObjectName(lock).c_str());
  }
};
[[maybe_unused]] ::testing::Environment* const g_remove_lock =
    ::testing::AddGlobalTestEnvironment(new RemoveDeviceLock);

// The reader's state word, or 0 when the library refuses.
uint32_t State(const std::string& reader) {
  uint32_t state = 0;
  return QXGetDevState(reader.c_str(), &state) == 0 ? state : 0;
}

bool WaitForState(const std::string& reader, uint32_t wanted) {
  for (int i = 0; i < 200; ++i) {
    if (State(reader) == wanted) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

class PcscdFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("QG_PCSCD_FLOW") == nullptr) GTEST_SKIP() << "run by pcscd_flow_test.py";
    // pcscd may still be opening its socket or adding the reader when the card's client has just
    // connected.
    uint32_t listed = 0;
    for (int i = 0; i < 200 && reader_.empty(); ++i) {
      char names[1280];
      uint32_t length = sizeof names, count = 10;
      listed = QXListReaders(names, &length, &count);
      for (uint32_t at = 0; listed == 0 && at < length; at += static_cast<uint32_t>(std::strlen(names + at)) + 1)
        if (std::strncmp(names + at, "Virtual PCD", 11) == 0 && reader_.empty()) reader_ = names + at;
      if (reader_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(reader_.empty()) << "pcscd lists no vpcd reader (last answer 0x" << std::hex << listed << ")";
    g_reader = reader_;
  }

  const FUNCTION_SET& Driver() const { return ostrelic::test_support::Driver().functions; }

  std::string Raw(DEVHANDLE device, const std::string& hex, uint32_t* result = nullptr) {
    std::string compact;
    for (char c : hex)
      if (c != ' ') compact.push_back(c);
    Bytes command = cardsim::FromHex(compact).value();
    uint8_t response[500];
    uint32_t length = sizeof response, status = 0;
    uint32_t r = QXTransmit(device, command.data(), static_cast<uint32_t>(command.size()), response, &length, &status);
    if (result != nullptr) *result = r;
    if (r != 0) return "failed";
    char sw[5];
    std::snprintf(sw, sizeof sw, "%04X", status);
    return cardsim::ToHex(cardsim::ByteView(response, length)) + sw;
  }

  std::string reader_;
};

TEST_F(PcscdFlow, DeviceAccess) {
  ASSERT_TRUE(WaitForState(reader_, QX_STATE_PRESENT)) << reader_ << " reports no card";
  char slots[1280] = {};
  uint32_t length = 0, count = 0;
  ASSERT_EQ(Driver().GetSlotList(slots, &length, &count, 1), 0u);
  bool listed = false;
  for (uint32_t k = 0; k < count; ++k) listed = listed || reader_ == slots + 128 * k;
  EXPECT_TRUE(listed);

  DEVHANDLE device = 0;
  ASSERT_EQ(Driver().ConnectDevice(reader_.c_str(), &device), 0u);
  uint8_t atr[128];
  uint32_t atr_length = sizeof atr;
  ASSERT_EQ(Driver().GetATR(device, atr, &atr_length), 0u);
  EXPECT_EQ(Bytes(atr, atr + atr_length), cardsim::MakeAtr(0x41));
  uint8_t serial[8];
  uint32_t serial_length = 0;
  ASSERT_EQ(Driver().GetSerialNumber(device, serial, &serial_length), 0u);
  EXPECT_EQ(cardsim::ToHex(cardsim::ByteView(serial, 8)), std::getenv("QG_CARD_SERIAL"));
  uint32_t size = 0;
  ASSERT_EQ(Driver().GetTotalSize(device, &size), 0u);
  EXPECT_EQ(size, 32u * 1024);
  EXPECT_EQ(Driver().ClearStatus(device), 0u);
  EXPECT_EQ(Driver().DisconnectDevice(device), 0u);
}

// The tests run in this order on one card: each builds on what the one before left on it.

// Personalisation and a signature through the driver; the card answers data with 61 xx, so
// every selection and RSA answer comes through GET RESPONSE in the library.
TEST_F(PcscdFlow, PersonaliseAndSign) {
  ASSERT_TRUE(WaitForState(reader_, QX_STATE_PRESENT));
  DEVHANDLE device = 0;
  ASSERT_EQ(Driver().ConnectDevice(reader_.c_str(), &device), 0u);
  APP_INFO mf = App(0x3F00), app = App(0x1001);
  ASSERT_EQ(Driver().CreateApplication(device, &mf), 0u);
  ASSERT_EQ(Driver().CreateApplication(device, &app), 0u);
  PIN_INFO pin = Pins("123456");
  ASSERT_EQ(Driver().CheckUserPin(device, &pin), 0u);
  KEY_RECORD pub{}, pri{};
  pub.ucKeyID = pri.ucKeyID = 1;
  ASSERT_EQ(Driver().GenRSAKeyPair(device, &pub, &pri), 0u);
  ASSERT_EQ(Driver().ExportRSAPublicKey(device, &pub), 0u);
  ASSERT_EQ(pub.ulKeyLen, 140u);
  // RSAPublicKey DER: 30 81 89 02 81 81 00, the modulus, 02 03 01 00 01.
  auto key = cardsim::testing::PublicKeyFrom(Bytes(pub.ucKey + 7, pub.ucKey + 135), {0x01, 0x00, 0x01});

  Bytes block = cardsim::testing::Pkcs1Sha256Block("signed through pcscd");
  Bytes signature(128);
  DATA_BUFFER in{128, block.data()}, out{0, signature.data()};
  ASSERT_EQ(Driver().RSAPrivateKeyDecrypt(device, &pri, &in, &out), 0u);
  ASSERT_EQ(out.ulLen, 128u);
  EXPECT_TRUE(cardsim::testing::VerifySha256Signature(key.get(), "signed through pcscd", signature));
  EXPECT_EQ(Driver().DisconnectDevice(device), 0u);
}

TEST_F(PcscdFlow, ResetByAnotherUserIsReportedOnce) {
  ASSERT_TRUE(WaitForState(reader_, QX_STATE_PRESENT));
  DEVHANDLE device = 0;
  ASSERT_EQ(Driver().ConnectDevice(reader_.c_str(), &device), 0u);
  APP_INFO app = App(0x1001);
  ASSERT_EQ(Driver().SelectApplication(device, &app), 0u);
  PIN_INFO pin = Pins("123456");
  ASSERT_EQ(Driver().CheckUserPin(device, &pin), 0u);

  SCARDCONTEXT context = 0;
  ASSERT_EQ(SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context), SCARD_S_SUCCESS);
  SCARDHANDLE other = 0;
  DWORD protocol = 0;
  ASSERT_EQ(SCardConnect(context, reader_.c_str(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1,
                         &other, &protocol),
            SCARD_S_SUCCESS);
  ASSERT_EQ(SCardDisconnect(other, SCARD_RESET_CARD), SCARD_S_SUCCESS);
  SCardReleaseContext(context);

  uint32_t result = 0;
  EXPECT_EQ(Raw(device, "0084000008", &result), "failed");
  EXPECT_EQ(result, QX_W_RESET_CARD);
  // The handle carries on with the freshly reset card: the MF is current, no PIN verified.
  EXPECT_EQ(Raw(device, "00A4000002 0013"), "6A82");
  ASSERT_EQ(Raw(device, "00A4000002 1001").substr(64), "9000");
  EXPECT_EQ(Raw(device, "80C6001380" + std::string(256, '1')), "6982");
  EXPECT_EQ(Driver().DisconnectDevice(device), 0u);
}

// Run last, on its own: takes the card out by stopping the vpcd client.
TEST_F(PcscdFlow, CardRemoval) {
  const char* client = std::getenv("QG_VPCD_CLIENT_PID");
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(WaitForState(reader_, QX_STATE_PRESENT));
  DEVHANDLE device = 0;
  ASSERT_EQ(Driver().ConnectDevice(reader_.c_str(), &device), 0u);
  ASSERT_EQ(kill(static_cast<pid_t>(std::atol(client)), SIGTERM), 0);
  ASSERT_TRUE(WaitForState(reader_, QX_STATE_EMPTY));
  uint32_t result = 0;
  EXPECT_EQ(Raw(device, "0084000008", &result), "failed");
  EXPECT_NE(result, 0u);
  uint32_t size = 7;
  EXPECT_EQ(Driver().GetTotalSize(device, &size), 0x10000006u);
  Driver().DisconnectDevice(device);
  DEVHANDLE again = 0;
  EXPECT_EQ(Driver().ConnectDevice(reader_.c_str(), &again), 0x10000004u);
}

}  // namespace
}  // namespace card_integration
