/*
 * Tests that the placeholder reader library reports an empty reader list with success and makes
 * every device call return non-zero, whatever the handle or reader name.
 */
#include <gtest/gtest.h>

#include "reader/QXCommand.h"

namespace {

TEST(ReaderPlaceholder, ListsNoReadersAndRefusesEverythingElse) {
  // The 'x' and the count of 10 are there so the test can see the call reset both outputs to zero.
  char names[1280] = {'x'};
  uint32_t length = sizeof names;
  uint32_t count = 10;
  EXPECT_EQ(QXListReaders(names, &length, &count), 0u);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(count, 0u);

  uint32_t state = QX_STATE_EMPTY;
  uint32_t handle = 0;
  uint8_t bytes[500] = {};
  uint32_t byteCount = sizeof bytes;
  uint32_t status = 0;
  EXPECT_NE(QXGetDevState("any", &state), 0u);
  EXPECT_NE(QXConnectDev("any", &handle), 0u);
  EXPECT_NE(QXDisconnectDev(1), 0u);
  EXPECT_NE(QXTransmit(1, bytes, 5, bytes, &byteCount, &status), 0u);
  EXPECT_NE(QXGetATR(1, bytes, &byteCount), 0u);
  EXPECT_NE(QXGetSerialNum(1, bytes), 0u);
}

}  // namespace
