// libQXCommand.so through its C interface with the virtual backend: readers named by the
// setting, cards as image files beside them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "cardsim/blank_card.h"
#include "cardsim/image_file.h"
#include "reader/QXCommand.h"

namespace {

namespace fs = std::filesystem;
using cardsim::Bytes;

// Strips spaces so tests can group command bytes; value() throws if the remaining text is not
// valid hex.
Bytes H(const std::string& hex) {
  std::string compact;
  for (char c : hex)
    if (c != ' ') compact.push_back(c);
  return cardsim::FromHex(compact).value();
}

// Each test gets a fresh temporary folder as the virtual card folder, with two readers named
// through the environment, and the backend setting cleared so the default is used. TearDown undoes
// every variable a test may set and deletes the folder.
class VirtualReaders : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qx_virtual_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    unsetenv("QXCOMMAND_BACKEND");
    setenv("QXCOMMAND_VIRTUAL_DIR", dir_.c_str(), 1);
    setenv("QXCOMMAND_VIRTUAL_READERS", "Reader A;Reader B", 1);
  }
  void TearDown() override {
    unsetenv("QXCOMMAND_VIRTUAL_DIR");
    unsetenv("QXCOMMAND_VIRTUAL_READERS");
    unsetenv("QXCOMMAND_BACKEND");
    unsetenv("XDG_DATA_HOME");
    fs::remove_all(dir_);
  }

  // Writes a blank card image with the fixed serial 51 47 00 00 00 00 00 07 to dir, or to the
  // fixture folder when dir is empty, and returns its path.
  std::string Insert(const std::string& reader, bool chaining = false, const std::string& dir = "") {
    cardsim::BlankCardOptions o;
    o.serial = {0x51, 0x47, 0, 0, 0, 0, 0, 0x07};
    o.response_chaining = chaining;
    std::string path = (dir.empty() ? dir_ : dir) + "/" + reader + ".card";
    EXPECT_TRUE(cardsim::CreateImage(path, cardsim::MakeBlankCard(o), true).ok());
    return path;
  }

  // Expects success and a non-zero handle, then returns it for later calls.
  uint32_t Connect(const char* reader) {
    uint32_t handle = 0;
    EXPECT_EQ(QXConnectDev(reader, &handle), 0u);
    EXPECT_NE(handle, 0u);
    return handle;
  }

  // Data and status word as hex, or the library's failure as "!" and its value.
  static std::string Send(uint32_t handle, const std::string& hex, uint32_t capacity = 500) {
    Bytes command = H(hex);
    uint8_t response[500];
    // The capacity goes in as the length limit while the array stays at 500, so a test can make
    // the buffer smaller without resizing it.
    uint32_t length = capacity;
    uint32_t status = 0;
    uint32_t r = QXTransmit(handle, command.data(), static_cast<uint32_t>(command.size()), response, &length, &status);
    if (r != 0) return "!" + std::to_string(r);
    char sw[5];
    std::snprintf(sw, sizeof sw, "%04X", status);
    // A response with no data is just its four status digits, such as "6A82".
    return cardsim::ToHex(cardsim::ByteView(response, length)) + sw;
  }

  std::string dir_;
};

TEST_F(VirtualReaders, ListsTheConfiguredReadersAsFarAsTheyFit) {
  char names[64];
  uint32_t length = sizeof names, count = 10;
  ASSERT_EQ(QXListReaders(names, &length, &count), 0u);
  // Each name ends in a NUL: 8 characters plus 1, twice, makes 18 bytes.
  EXPECT_EQ(std::string(names, length), std::string("Reader A\0Reader B\0", 18));
  EXPECT_EQ(count, 2u);
  length = sizeof names;
  count = 1;
  ASSERT_EQ(QXListReaders(names, &length, &count), 0u);
  // A count limit of 1 stops after the first name, which is 9 bytes long.
  EXPECT_EQ(length, 9u);
  EXPECT_EQ(count, 1u);
  length = 12;
  count = 10;
  // A 12-byte buffer holds the first name (9 bytes) but not the first two names (18 bytes), so
  // only whole names are returned.
  ASSERT_EQ(QXListReaders(names, &length, &count), 0u);  // whole names only
  EXPECT_EQ(length, 9u);
  EXPECT_EQ(count, 1u);
  // Here a null buffer is an invalid parameter, not a small buffer.
  EXPECT_EQ(QXListReaders(nullptr, &length, &count), QX_E_INVALID_PARAMETER);

  setenv("QXCOMMAND_VIRTUAL_READERS", "", 1);
  length = sizeof names;
  count = 10;
  // An empty setting means no readers but still success.
  ASSERT_EQ(QXListReaders(names, &length, &count), 0u);
  EXPECT_EQ(count, 0u);
  unsetenv("QXCOMMAND_VIRTUAL_READERS");
  length = sizeof names;
  count = 10;
  // With the setting unset, a built-in default with two readers is used.
  ASSERT_EQ(QXListReaders(names, &length, &count), 0u);
  EXPECT_EQ(std::string(names), "Quillgate Virtual Reader 0");
  EXPECT_EQ(count, 2u);
  setenv("QXCOMMAND_VIRTUAL_READERS", "ok;../escape", 1);
  // A name that climbs out of the folder makes the whole list unavailable.
  EXPECT_EQ(QXListReaders(names, &length, &count), QX_E_NO_SERVICE);
}

TEST_F(VirtualReaders, AReaderHoldsACardWhileItsImageExists) {
  uint32_t state = 0;
  ASSERT_EQ(QXGetDevState("Reader A", &state), 0u);
  // No image file yet: the reader reports empty and refuses to connect.
  EXPECT_EQ(state, QX_STATE_EMPTY);
  uint32_t handle = 0;
  EXPECT_EQ(QXConnectDev("Reader A", &handle), QX_E_NO_SMARTCARD);
  EXPECT_EQ(QXGetDevState("Reader C", &state), QX_E_UNKNOWN_READER);
  EXPECT_EQ(QXConnectDev("Reader C", &handle), QX_E_UNKNOWN_READER);
  Insert("Reader A");
  ASSERT_EQ(QXGetDevState("Reader A", &state), 0u);
  EXPECT_EQ(state, QX_STATE_PRESENT);
  ASSERT_EQ(QXGetDevState("Reader B", &state), 0u);
  EXPECT_EQ(state, QX_STATE_EMPTY);
}

TEST_F(VirtualReaders, DefaultFolderFollowsXdgDataHome) {
  unsetenv("QXCOMMAND_VIRTUAL_DIR");
  setenv("XDG_DATA_HOME", dir_.c_str(), 1);
  fs::create_directories(dir_ + "/quillgate/cards");
  // Without the folder setting, the images come from a fixed subfolder under XDG_DATA_HOME.
  Insert("Reader B", false, dir_ + "/quillgate/cards");
  uint32_t state = 0;
  ASSERT_EQ(QXGetDevState("Reader B", &state), 0u);
  EXPECT_EQ(state, QX_STATE_PRESENT);
}

TEST_F(VirtualReaders, CommandsReachTheCardAndItsStateIsKept) {
  std::string path = Insert("Reader A");
  uint32_t a = Connect("Reader A");
  // Two connections to the same reader get different handles but act on one image, so changes made
  // through one are seen through the other.
  uint32_t b = Connect("Reader A");
  EXPECT_NE(a, b);
  EXPECT_EQ(Send(a, "00A4000002 3F00"), "6A82");
  EXPECT_EQ(Send(a, "80E000001A 3F00 38 00 0F 13 00000000000000000000000000000000 02040108"), "9000");
  EXPECT_EQ(Send(b, "80E0000008 0091 00 00 0F 0F 0004"), "9000");  // b sees the MF a made
  EXPECT_EQ(Send(a, "00A4000002 0091"), "620C830200918506010000040F0F9000");
  EXPECT_EQ(Send(a, "00B0000010"), "000000009000");  // 6C 04 answered inside the library

  uint8_t atr[64];
  uint32_t atr_length = sizeof atr;
  ASSERT_EQ(QXGetATR(a, atr, &atr_length), 0u);
  EXPECT_EQ(Bytes(atr, atr + atr_length), cardsim::MakeAtr(0x41));
  atr_length = 4;
  EXPECT_EQ(QXGetATR(a, atr, &atr_length), QX_E_INSUFFICIENT_BUFFER);
  // The ATR is 14 bytes; a 4-byte buffer fails and reports the size it needs.
  EXPECT_EQ(atr_length, 14u);
  uint8_t serial[8];
  ASSERT_EQ(QXGetSerialNum(a, serial), 0u);
  // The serial written by Insert comes back unchanged.
  EXPECT_EQ(cardsim::ToHex(cardsim::ByteView(serial, 8)), "5147000000000007");

  EXPECT_EQ(QXDisconnectDev(a), 0u);
  // A handle stops working after its first disconnect, for every call.
  EXPECT_EQ(QXDisconnectDev(a), QX_E_INVALID_HANDLE);
  EXPECT_EQ(Send(a, "00A4000002 3F00"), "!" + std::to_string(QX_E_INVALID_HANDLE));
  EXPECT_EQ(QXDisconnectDev(b), 0u);
  // Disconnecting leaves the image file in place.
  ASSERT_TRUE(fs::exists(path));
}

TEST_F(VirtualReaders, ChainingCardIsAnsweredWhole) {
  Insert("Reader A", /*chaining=*/true);
  uint32_t h = Connect("Reader A");
  ASSERT_EQ(Send(h, "80E000001A 3F00 38 00 0F 13 00000000000000000000000000000000 02040108"), "9000");
  std::string fci = Send(h, "00A4000002 3F00");
  // The answer is 32 data bytes as 64 hex digits, plus four status digits.
  EXPECT_EQ(fci.size(), 2u * 32 + 4);
  EXPECT_EQ(fci.substr(fci.size() - 4), "9000");
  // The caller's buffer limits what GET RESPONSE fetches.
  EXPECT_EQ(Send(h, "00A4000002 3F00", 10).substr(20), "6116");
  QXDisconnectDev(h);
}

TEST_F(VirtualReaders, RemovedDamagedAndMisusedCards) {
  std::string path = Insert("Reader A");
  uint32_t h = Connect("Reader A");
  fs::remove(path);
  // The connection is still open, but with its image gone every call reports a removed card;
  // disconnect still succeeds.
  EXPECT_EQ(Send(h, "00A4000002 3F00"), "!" + std::to_string(QX_W_REMOVED_CARD));
  uint8_t buffer[64];
  uint32_t length = sizeof buffer;
  EXPECT_EQ(QXGetATR(h, buffer, &length), QX_W_REMOVED_CARD);
  EXPECT_EQ(QXGetSerialNum(h, buffer), QX_W_REMOVED_CARD);
  EXPECT_EQ(QXDisconnectDev(h), 0u);

  { std::FILE* f = std::fopen(path.c_str(), "w"); std::fputs("not a card\n", f); std::fclose(f); }
  uint32_t handle = 0;
  // A file that is not a card image gives an unresponsive card, not an empty reader.
  EXPECT_EQ(QXConnectDev("Reader A", &handle), QX_W_UNRESPONSIVE_CARD);

  Insert("Reader A");
  h = Connect("Reader A");
  uint32_t status = 0;
  Bytes three = H("00A400");
  // Three bytes is too short to be a command, and 262 bytes is refused as too long.
  EXPECT_EQ(QXTransmit(h, three.data(), 3, buffer, &length, &status), QX_E_INVALID_PARAMETER);
  Bytes long_command(262, 0);
  EXPECT_EQ(QXTransmit(h, long_command.data(), 262, buffer, &length, &status), QX_E_INVALID_PARAMETER);
  EXPECT_EQ(QXTransmit(h, three.data(), 4, nullptr, &length, &status), QX_E_INVALID_PARAMETER);
  // Handle 0 and a handle that was never issued are both invalid.
  EXPECT_EQ(QXTransmit(0, three.data(), 4, buffer, &length, &status), QX_E_INVALID_HANDLE);
  EXPECT_EQ(QXGetATR(h, nullptr, &length), QX_E_INVALID_PARAMETER);
  EXPECT_EQ(QXGetSerialNum(12345, buffer), QX_E_INVALID_HANDLE);
  EXPECT_EQ(QXConnectDev(nullptr, &handle), QX_E_INVALID_PARAMETER);
  EXPECT_EQ(QXGetDevState("Reader A", nullptr), QX_E_INVALID_PARAMETER);
  QXDisconnectDev(h);
}

TEST_F(VirtualReaders, BackendSetting) {
  char names[64];
  uint32_t length = sizeof names, count = 10;
  // An unknown backend name means no service for every call.
  setenv("QXCOMMAND_BACKEND", "smoke-signals", 1);
  EXPECT_EQ(QXListReaders(names, &length, &count), QX_E_NO_SERVICE);
  setenv("QXCOMMAND_BACKEND", "virtual", 1);
  EXPECT_EQ(QXListReaders(names, &length, &count), 0u);
  // PC/SC without a resource manager to talk to: a clear failure, no crash.
  setenv("QXCOMMAND_BACKEND", "pcsc", 1);
  // The pcsc-lite client is pointed at a socket path in the empty temporary folder, so no resource
  // manager answers and listing, state and connect each give no service.
  setenv("PCSCLITE_CSOCK_NAME", (dir_ + "/no-pcscd.comm").c_str(), 1);
  length = sizeof names;
  EXPECT_EQ(QXListReaders(names, &length, &count), QX_E_NO_SERVICE);
  uint32_t state = 0, handle = 0;
  EXPECT_EQ(QXGetDevState("Reader A", &state), QX_E_NO_SERVICE);
  EXPECT_EQ(QXConnectDev("Reader A", &handle), QX_E_NO_SERVICE);
  unsetenv("PCSCLITE_CSOCK_NAME");
}

}  // namespace
