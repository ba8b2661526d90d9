/*
 * Checks that TakeMessage yields nothing until a message is complete and handles empty and
 * back-to-back messages, and that Frame writes the length high byte first and rejects payloads
 * over 0xFFFF bytes.
 */
#include "tools/vpcd_card/vpcd_frames.h"

#include <gtest/gtest.h>

namespace vpcd {
namespace {

TEST(VpcdFrames, MessagesComeWholeOrNotAtAll) {
  Bytes buffer = {0x00};
  EXPECT_FALSE(TakeMessage(buffer));
  buffer.push_back(0x01);
  EXPECT_FALSE(TakeMessage(buffer));  // length 1 announced, byte missing
  buffer.insert(buffer.end(), {0x04, 0x00, 0x05, 0x00, 0xA4, 0x00, 0x00});
  EXPECT_EQ(TakeMessage(buffer), Bytes{0x04});
  EXPECT_FALSE(TakeMessage(buffer));  // four of five APDU bytes so far
  buffer.push_back(0x02);
  EXPECT_EQ(TakeMessage(buffer), (Bytes{0x00, 0xA4, 0x00, 0x00, 0x02}));
  EXPECT_TRUE(buffer.empty());
  // A zero length yields an empty message, not nullopt, and leaves the next message in place.
  buffer = {0x00, 0x00, 0x00, 0x01, 0x01};
  EXPECT_EQ(TakeMessage(buffer), Bytes{});
  EXPECT_EQ(TakeMessage(buffer), Bytes{0x01});
}

TEST(VpcdFrames, FramePrefixesTheBigEndianLength) {
  EXPECT_EQ(Frame({0x90, 0x00}), (Bytes{0x00, 0x02, 0x90, 0x00}));
  EXPECT_EQ(Frame(Bytes(0x1234, 0xAA))->size(), 0x1236u);
  EXPECT_EQ((*Frame(Bytes(0x1234, 0xAA)))[0], 0x12);
  EXPECT_FALSE(Frame(Bytes(0x10000, 0)));
}

}  // namespace
}  // namespace vpcd
