/*
 * Checks the digest number mapping, and checks the PKCS#1 v1.5 block layout against the FIPS 180-2
 * "abc" digests, down to the smallest modulus the block still fits.
 */
#include "pki/core/digest.h"

#include <gtest/gtest.h>

#include "pki/core/certificate.h"

namespace pki {
namespace {

TEST(Digest, NumbersNameSha1AndSha256Only) {
  EXPECT_EQ(DigestFromNumber(1), DigestKind::kSha1);
  EXPECT_EQ(DigestFromNumber(2), DigestKind::kSha256);
  // Zero, 3, a negative and a large number all lie outside the two known numbers.
  for (int32_t other : {0, 3, -1, 33772}) EXPECT_FALSE(DigestFromNumber(other).has_value()) << other;
}

// FIPS 180-2 "abc" digests, wrapped as RFC 8017, section 9.2 builds the block.
TEST(Digest, Pkcs1BlockHasPaddingSeparatorAndDigestInfo) {
  const Bytes sha1 = Digest(DigestKind::kSha1, AsBytes("abc"));
  EXPECT_EQ(LowerHex(sha1), "a9993e364706816aba3e25717850c26c9cd0d89d");
  const Bytes block = Pkcs1SignatureBlock(DigestKind::kSha1, sha1, 128);
  ASSERT_EQ(block.size(), 128u);
  EXPECT_EQ(LowerHex(ByteView(block).first(2)), "0001");
  // 35 is the 15-byte SHA-1 prefix plus the 20-byte digest, so the separator sits at 92 and the
  // padding runs from 2 to 91.
  const size_t infoStart = 128 - 35;
  for (size_t i = 2; i < infoStart - 1; ++i) EXPECT_EQ(block[i], 0xFF) << i;
  EXPECT_EQ(block[infoStart - 1], 0x00);
  EXPECT_EQ(LowerHex(ByteView(block).subspan(infoStart)),
            "3021300906052b0e03021a05000414a9993e364706816aba3e25717850c26c9cd0d89d");

  const Bytes sha256 = Digest(DigestKind::kSha256, AsBytes("abc"));
  const Bytes block256 = Pkcs1SignatureBlock(DigestKind::kSha256, sha256, 128);
  EXPECT_EQ(LowerHex(ByteView(block256).subspan(128 - 51)),
            "3031300d060960864801650304020105000420"
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Digest, Pkcs1BlockNeedsEightPaddingBytes) {
  const Bytes sha256 = Digest(DigestKind::kSha256, AsBytes("abc"));
  // 51 is the SHA-256 DigestInfo length. Eleven more bytes give exactly 00 01, eight FF and the
  // separator, and one byte less is refused.
  EXPECT_EQ(Pkcs1SignatureBlock(DigestKind::kSha256, sha256, 51 + 11).size(), 62u);
  EXPECT_TRUE(Pkcs1SignatureBlock(DigestKind::kSha256, sha256, 51 + 10).empty());
}

}  // namespace
}  // namespace pki
