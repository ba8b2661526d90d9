// A host program that loads libostrelIC.so as installed: the reader library comes in as its
// load-time dependency, here the real one set to list no readers.
#include <gtest/gtest.h>

#include "ostrelic/testing/loaded_driver.h"

namespace {

TEST(HostWithPlaceholderReader, NoReadersAndNoDevice) {
  const FUNCTION_SET& f = ostrelic::test_support::Driver().functions;
  char slots[1280];
  uint32_t length = 0;
  uint32_t count = 5;
  EXPECT_EQ(f.GetSlotList(slots, &length, &count, 0), 0u);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(f.GetSlotList(slots, &length, &count, 1), 0u);
  EXPECT_EQ(count, 0u);
  DEVHANDLE handle = 0;
  EXPECT_EQ(f.ConnectDevice(ostrelic::test_support::ConnectionReader().c_str(), &handle), 0x10000004u);
}

}  // namespace
