// Device access entries of libostrelIC.so over the real reader library and a virtual card.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/card_integration/virtual_card_fixture.h"

namespace card_integration {
namespace {

using DeviceAccess = VirtualCardTest;

TEST_F(DeviceAccess, SlotListNamesEveryReaderOrOnlyThoseWithACard) {
  InsertBlankCard();
  char slots[1280] = {};
  uint32_t length = 0, count = 99;
  // Mode 0 lists every reader as a run of strings, each ending in a zero byte. length receives the
  // total size.
  ASSERT_EQ(Driver().GetSlotList(slots, &length, &count, 0), 0u);
  std::string both = Reader() + '\0' + EmptyReader() + '\0';
  EXPECT_EQ(std::string(slots, length), both);
  EXPECT_EQ(count, 99u);  // not written in this mode

  char present[128 * 10] = {};
  length = 5;
  // Mode 1 lists only readers with a card and sets count. It adds to length rather than setting
  // it, so the caller's 5 becomes 5 + name + 1.
  ASSERT_EQ(Driver().GetSlotList(present, &length, &count, 1), 0u);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(std::string(present), Reader());
  EXPECT_EQ(length, 5u + Reader().size() + 1);  // added to the caller's value
}

TEST_F(DeviceAccess, ConnectingNeedsACard) {
  DEVHANDLE device = 0;
  EXPECT_EQ(Driver().ConnectDevice(EmptyReader().c_str(), &device), 0x10000004u);
  // A reader with no card image also gets 0x10000004, the same result as the empty reader.
  EXPECT_EQ(Driver().ConnectDevice(Reader().c_str(), &device), 0x10000004u);  // no image yet
  InsertBlankCard();
  device = Connect();
  EXPECT_NE(device, 0u);
  EXPECT_EQ(Driver().DisconnectDevice(device), 0u);
  EXPECT_EQ(Driver().DisconnectDevice(device), 0x10000004u);  // the handle is gone
}

TEST_F(DeviceAccess, AtrSerialNumberAndSizesComeFromTheCard) {
  InsertBlankCard(0x40);
  DEVHANDLE device = Connect();
  uint8_t atr[128];
  uint32_t atr_length = 0;
  // A null buffer gets 0x10000002, and the length is set to 128.
  EXPECT_EQ(Driver().GetATR(device, nullptr, &atr_length), 0x10000002u);
  EXPECT_EQ(atr_length, 128u);
  atr_length = sizeof atr;
  ASSERT_EQ(Driver().GetATR(device, atr, &atr_length), 0u);
  EXPECT_EQ(cardsim::Bytes(atr, atr + atr_length), cardsim::MakeAtr(0x40));

  uint8_t serial[8] = {};
  uint32_t serial_length = 0;
  ASSERT_EQ(Driver().GetSerialNumber(device, serial, &serial_length), 0u);
  EXPECT_EQ(serial_length, 8u);
  EXPECT_EQ(0, std::memcmp(serial, card_.serial.data(), 8));

  uint32_t size = 0;
  ASSERT_EQ(Driver().GetTotalSize(device, &size), 0u);
  EXPECT_EQ(size, 32u * 1024);
  ASSERT_EQ(Driver().GetFreeSize(device, &size), 0u);
  EXPECT_EQ(size, 32u * 1024);
  // An MF and a 4 KB file take their room.
  ASSERT_EQ(Raw(device, "80E000001A 3F00 38 00 0F 13 00000000000000000000000000000000 02040108"), "9000");
  ASSERT_EQ(Raw(device, "80E0000008 0091 00 00 0F 0F 1000"), "9000");
  ASSERT_EQ(Driver().GetFreeSize(device, &size), 0u);
  EXPECT_EQ(size, 32u * 1024 - 64 - 4096);
  EXPECT_EQ(Driver().ClearStatus(device), 0u);
  EXPECT_EQ(Driver().DisconnectDevice(device), 0u);
}

TEST_F(DeviceAccess, ARemovedCardFailsEveryCommand) {
  InsertBlankCard(0x41, /*response_chaining=*/true);
  DEVHANDLE device = Connect();
  uint32_t size = 0;
  ASSERT_EQ(Driver().GetTotalSize(device, &size), 0u);
  RemoveCard();
  size = 7;
  // After removal, commands fail with 0x10000006 and the size output is zeroed, from 7 to 0.
  // Disconnecting still succeeds.
  EXPECT_EQ(Driver().GetTotalSize(device, &size), 0x10000006u);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(Driver().ClearStatus(device), 0x10000006u);
  uint8_t atr[64];
  uint32_t atr_length = sizeof atr;
  EXPECT_EQ(Driver().GetATR(device, atr, &atr_length), 0x80100069u);  // the library's own result
  EXPECT_EQ(Driver().DisconnectDevice(device), 0u);
}

}  // namespace
}  // namespace card_integration
