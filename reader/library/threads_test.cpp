// Threads meeting in libQXCommand.so: connections of their own to one virtual card, and one
// connection shared, on a card that answers through GET RESPONSE.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cardsim/blank_card.h"
#include "cardsim/image_file.h"
#include "reader/QXCommand.h"

namespace {

cardsim::Bytes H(const std::string& hex) { return cardsim::FromHex(hex).value(); }

class ReaderThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so pattern then holds the new folder's path.
    char pattern[] = "/tmp/qx_threads_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The library rereads these variables on each call, so setting them here points its later
    // calls at this folder and a single reader.
    setenv("QXCOMMAND_VIRTUAL_DIR", dir_.c_str(), 1);
    setenv("QXCOMMAND_VIRTUAL_READERS", "Reader", 1);
    cardsim::BlankCardOptions o;
    // The shared-connection test relies on this card answering through GET RESPONSE.
    o.response_chaining = true;
    ASSERT_TRUE(cardsim::CreateImage(dir_ + "/Reader.card", cardsim::MakeBlankCard(o), false).ok());
    uint32_t h = Connect();
    // Runs a setup command on a connection of its own; it must end with 9000 before any thread
    // starts.
    ASSERT_EQ(Send(h, "80E000001A3F0038000F130000000000000000000000000000000002040108"), 0x9000);
    QXDisconnectDev(h);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static uint32_t Connect() {
    uint32_t h = 0;
    // Uses EXPECT rather than ASSERT so it can run inside threads; a failure leaves handle 0.
    EXPECT_EQ(QXConnectDev("Reader", &h), 0u);
    return h;
  }
  // The status word, or 0 when the library failed; *length gets the data length.
  static uint32_t Send(uint32_t h, const std::string& hex, uint32_t* length = nullptr) {
    cardsim::Bytes command = H(hex);
    uint8_t response[500];
    uint32_t n = sizeof response, status = 0;
    if (QXTransmit(h, command.data(), static_cast<uint32_t>(command.size()), response, &n, &status) != 0) return 0;
    if (length != nullptr) *length = n;
    return status;
  }

  std::string dir_;
};

TEST_F(ReaderThreads, ConnectionsOfTheirOwnLoseNoFile) {
  constexpr int kThreads = 4, kFiles = 10;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      uint32_t h = Connect();
      for (int i = 0; i < kFiles; ++i) {
        char apdu[40];
        // The thread number and loop index go into each command, so all 40 commands differ and
        // each should add one file.
        std::snprintf(apdu, sizeof apdu, "80E00000080%X%02X00000F0F0008", 2 + t, i);
        if (Send(h, apdu) != 0x9000) ++failures;
      }
      QXDisconnectDev(h);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  cardsim::ParsedImage image;
  ASSERT_TRUE(cardsim::LoadImage(dir_ + "/Reader.card", &image).ok());
  // Forty EFs in the saved image show that no thread's write was lost to another's.
  EXPECT_EQ(image.card.mf->efs.size(), static_cast<std::size_t>(kThreads * kFiles));
}

TEST_F(ReaderThreads, ASharedConnectionKeepsEachAnswerWhole) {
  uint32_t h = Connect();
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // All threads share handle h, so the library's device lock and transaction must keep each
    // command together with its own GET RESPONSE.
    threads.emplace_back([h, &failures] {
      for (int i = 0; i < 20; ++i) {
        uint32_t length = 0;
        // A GET RESPONSE of another thread between command and answer would break this.
        if (Send(h, "00A40000023F00", &length) != 0x9000 || length != 32) ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  QXDisconnectDev(h);
}

}  // namespace
