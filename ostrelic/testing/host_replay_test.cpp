// A host program run with LD_LIBRARY_PATH pointing at the scripted reader: libostrelIC.so takes
// that build of libQXCommand.so instead of the placeholder, and the replay feeds its answers.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "ostrelic/testing/loaded_driver.h"

namespace {

TEST(HostWithReplacedReader, ReplayedAnswersReachTheEntries) {
  const FUNCTION_SET& f = ostrelic::test_support::Driver().functions;
  using LoadReplay = uint32_t (*)(const uint8_t*, size_t);
  void* readerLibrary = dlopen("libQXCommand.so", RTLD_NOW | RTLD_NOLOAD);  // the one the driver brought in
  ASSERT_NE(readerLibrary, nullptr);
  const auto load = reinterpret_cast<LoadReplay>(dlsym(readerLibrary, "QXScriptLoadReplay"));
  ASSERT_NE(load, nullptr) << "LD_LIBRARY_PATH did not put the scripted reader in place";
  const uint8_t replay[] = {0x00, 0x02, 0x3B, 0x00,         // ATR
                            0x00, 0x04, 0x01, 0x00, 0x90, 0x00,  // free size 256
                            0x00, 0x02, 0x6A, 0x82};             // total size refused
  ASSERT_EQ(load(replay, sizeof replay), 2u);

  char slots[128] = {};
  uint32_t length = 0;
  uint32_t count = 0;
  EXPECT_EQ(f.GetSlotList(slots, &length, &count, 1), 0u);
  EXPECT_EQ(count, 1u);
  EXPECT_STREQ(slots, "Replay Reader");

  uint8_t atr[128];
  uint32_t atrLength = sizeof atr;
  EXPECT_EQ(f.GetATR(1, atr, &atrLength), 0u);
  EXPECT_EQ(atrLength, 2u);
  uint32_t size = 0;
  EXPECT_EQ(f.GetFreeSize(1, &size), 0u);
  EXPECT_EQ(size, 256u);
  EXPECT_EQ(f.GetTotalSize(1, &size), 0x10000008u);
  EXPECT_EQ(f.ClearStatus(1), 0x10000006u);  // replay exhausted: the reader fails
  dlclose(readerLibrary);
}

}  // namespace
