/*
 * Checks CScb2Cipher::XorBlock: two 16-byte inputs are XORed byte by byte into out, and length is
 * set to 16. A null out only reports the length. A null vector, data or length gives 0x10000001;
 * zero or unequal lengths give 0x10006700. No refusal changes length.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ostrelic/crypto/scb2_cipher.h"

namespace {

TEST(XorBlock, RefusalsAndLengthQuery) {
  const uint8_t vector[16] = {0xFF, 0x0F, 0xF0, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const uint8_t data[16] = {0x00, 0xFF, 0xFF, 0x5A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0};
  uint8_t out[17] = {};
  // A marker past the 16 bytes shows that nothing is written beyond them.
  out[16] = 0xEE;
  uint32_t length = 0;
  ostrelic::CScb2Cipher cipher;

  ASSERT_EQ(cipher.XorBlock(vector, 16, data, 16, out, &length), 0u);
  EXPECT_EQ(length, 16u);
  // The XOR worked byte by byte: 0xFF^0x00 = 0xFF, 0x0F^0xFF = 0xF0, equal bytes give 0, and 12^0
  // = 12.
  const uint8_t expected[16] = {0xFF, 0xF0, 0x0F, 0x5A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12};
  EXPECT_EQ(0, std::memcmp(out, expected, 16));
  EXPECT_EQ(out[16], 0xEE);

  length = 0;
  EXPECT_EQ(cipher.XorBlock(vector, 16, data, 16, nullptr, &length), 0u);
  EXPECT_EQ(length, 16u);

  struct Case {
    const char* what;
    uint32_t result;
    uint32_t expected;
  };
  length = 99;
  const Case cases[] = {
      {"null vector", cipher.XorBlock(nullptr, 16, data, 16, out, &length), 0x10000001},
      {"null data", cipher.XorBlock(vector, 16, nullptr, 16, out, &length), 0x10000001},
      {"null length", cipher.XorBlock(vector, 16, data, 16, out, nullptr), 0x10000001},
      {"zero lengths", cipher.XorBlock(vector, 0, data, 0, out, &length), 0x10006700},
      {"unequal lengths", cipher.XorBlock(vector, 16, data, 15, out, &length), 0x10006700},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
  EXPECT_EQ(length, 99u);
}

}  // namespace
