// DER keys to and from the key-file layouts, without a card.
#include <gtest/gtest.h>

#include <algorithm>

#include "ostrelic/crypto/rsa_key_manager.h"
#include "ostrelic/crypto/test_bytes.h"

namespace {

using namespace ostrelic::test_support;
using ostrelic::CRsaKeyManager;
using ostrelic::PriKeyImage;
using ostrelic::PubKeyImage;

// The numeric values of kResultBadPublicKey and kResultBadPrivateKey.
constexpr uint32_t kBadPublic = 0x1000000A;
constexpr uint32_t kBadPrivate = 0x1000000B;
// Images and buffers are preset to this, so any byte still 0xEE was not written.
constexpr uint8_t kUnwritten = 0xEE;

// The tag in front of each of the five CRT fields.
const Bytes kPriTag = {0xC2, 0x41, 0x00};

template <std::size_t N>
Bytes AsBytes(const std::array<uint8_t, N>& image) {
  return Bytes(image.begin(), image.end());
}

// A DER key followed by zero bytes up to `length`; the decoder stops at the key's end.
Bytes PaddedTo(Bytes der, std::size_t length) {
  der.resize(length, 0x00);
  return der;
}

// The expected image is an 8-byte header, the modulus tag, 128 modulus bytes, the exponent tag,
// then the exponent right-aligned in four bytes. That is 8 + 3 + 128 + 3 + 4 = 146 bytes.
TEST(RsaKeyImages, PublicKeyFileLayout) {
  const KEY_RECORD key = KeyRecord(1, PublicKeyDer(Modulus()));
  PubKeyImage image{};
  ASSERT_EQ(CRsaKeyManager().GetPubKey(&key, image), 0u);
  const Bytes expected = Concat({{0xC1, 0x06, 0xC0, 0x08, 0x13, 0x00, 0x00, 0x02}, {0xC1, 0x81, 0x00}, Modulus(),
                                 {0xC1, 0x05, 0x00}, {0x00, 0x01, 0x00, 0x01}});
  EXPECT_EQ(AsBytes(image), expected);
}

TEST(RsaKeyImages, PrivateKeyFileLayoutRightAlignsShortValues) {
  PrivateParts parts;
  parts.p = Counting(62, 0x22);     // a short p keeps two leading zero bytes in its field
  // A 63-byte dmq1 keeps one leading zero in its 64-byte field.
  parts.dmq1 = Counting(63, 0x44);
  const KEY_RECORD key = KeyRecord(1, PrivateKeyDer(parts));
  PriKeyImage image{};
  ASSERT_EQ(CRsaKeyManager().GetPriKey(&key, image), 0u);
  const Bytes expected = Concat({{0xC2, 0x06, 0xC1, 0x08, 0x13, 0x00, 0x00, 0x05},
                                 kPriTag, parts.q,
                                 kPriTag, {0x00, 0x00}, parts.p,
                                 kPriTag, parts.iqmp,
                                 kPriTag, {0x00}, parts.dmq1,
                                 kPriTag, parts.dmp1});
  // The header plus five tagged 64-byte fields: 8 + 5 × (3 + 64) = 343.
  ASSERT_EQ(expected.size(), 343u);
  EXPECT_EQ(AsBytes(image), expected);
}

TEST(RsaKeyImages, UnusablePublicKeysAreRefusedAndNothingIsStored) {
  struct Case {
    const char* what;
    Bytes der;
    uint32_t result;
  };
  // Zero padding after the key passes while the whole record fits the 400-byte limit. At 401 it is
  // refused before decoding starts.
  const Case cases[] = {
      {"1024 bits", PublicKeyDer(Modulus()), 0},
      {"filling the 400-byte work buffer", PaddedTo(PublicKeyDer(Modulus()), 400), 0},
      {"longer than the work buffer", PaddedTo(PublicKeyDer(Modulus()), 401), kBadPublic},
      {"no DER", {0x04, 0x02, 0x01, 0x02}, kBadPublic},
      {"empty", {}, kBadPublic},
      {"2048 bits", PublicKeyDer(Counting(256, 0xC0)), kBadPublic},
      {"1016 bits", PublicKeyDer(Counting(127, 0xC0)), kBadPublic},
      {"exponent 3", PublicKeyDer(Modulus(), {0x03}), kBadPublic},
      {"exponent of 4 bytes", PublicKeyDer(Modulus(), {0x01, 0x00, 0x00, 0x01}), kBadPublic},
  };
  for (const Case& c : cases) {
    const KEY_RECORD key = KeyRecord(1, c.der);
    PubKeyImage image;
    image.fill(kUnwritten);
    EXPECT_EQ(CRsaKeyManager().GetPubKey(&key, image), c.result) << c.what;
    if (c.result != 0) {
      // Every check runs before the image is filled, so a refused key leaves it untouched.
      EXPECT_EQ(AsBytes(image), Bytes(image.size(), kUnwritten)) << c.what;
    }
  }
}

TEST(RsaKeyImages, UnusablePrivateKeysAreRefusedAndNothingIsStored) {
  PrivateParts longQ;
  // A 65-byte q is one byte wider than its 64-byte field.
  longQ.q = Counting(65, 0x11);
  PrivateParts wide;
  wide.n = Counting(256, 0xC0);
  struct Case {
    const char* what;
    Bytes der;
    uint32_t result;
  };
  const Case cases[] = {
      {"1024 bits", PrivateKeyDer({}), 0},
      {"filling the 800-byte work buffer", PaddedTo(PrivateKeyDer({}), 800), 0},
      {"longer than the work buffer", PaddedTo(PrivateKeyDer({}), 801), kBadPrivate},
      {"no DER", {0x30, 0x03, 0x02, 0x01, 0x00}, kBadPrivate},
      {"a public key", PublicKeyDer(Modulus()), kBadPrivate},
      {"2048 bits", PrivateKeyDer(wide), kBadPrivate},
      {"q wider than its field", PrivateKeyDer(longQ), kBadPrivate},
  };
  for (const Case& c : cases) {
    const KEY_RECORD key = KeyRecord(1, c.der);
    PriKeyImage image;
    image.fill(kUnwritten);
    EXPECT_EQ(CRsaKeyManager().GetPriKey(&key, image), c.result) << c.what;
    if (c.result != 0) {
      EXPECT_EQ(AsBytes(image), Bytes(image.size(), kUnwritten)) << c.what;
    }
  }
}

TEST(RsaKeyImages, PublicKeyDerCarries65537) {
  CRsaKeyManager manager;
  uint8_t der[200];
  std::fill(std::begin(der), std::end(der), kUnwritten);
  // Top bit set: the 140-byte form, 30 81 89 02 81 81 00 n 02 03 01 00 01.
  ASSERT_EQ(manager.BuildPublicKeyDer(der, sizeof der, Modulus().data(), 128), 140u);
  const Bytes expected = Concat({{0x30, 0x81, 0x89, 0x02, 0x81, 0x81, 0x00}, Modulus(), {0x02, 0x03, 0x01, 0x00, 0x01}});
  EXPECT_EQ(Bytes(der, der + 140), expected);
  EXPECT_EQ(der[140], kUnwritten);

  // Without the top bit set, the modulus needs no leading zero. The result is 139 bytes, with
  // sequence length 0x88 and integer header 02 81 80.
  const Bytes lowModulus = Counting(128, 0x40);
  ASSERT_EQ(manager.BuildPublicKeyDer(der, sizeof der, lowModulus.data(), 128), 139u);
  EXPECT_EQ(Bytes(der, der + 6), (Bytes{0x30, 0x81, 0x88, 0x02, 0x81, 0x80}));

  std::fill(std::begin(der), std::end(der), kUnwritten);
  // A capacity of 139 is one short of the 140 needed, so 0 is returned and the size check keeps
  // every byte unwritten.
  EXPECT_EQ(manager.BuildPublicKeyDer(der, 139, Modulus().data(), 128), 0u);
  EXPECT_EQ(der[0], kUnwritten);
}

TEST(RsaKeyImages, PublicKeyParts) {
  CRsaKeyManager manager;
  const KEY_RECORD key = KeyRecord(1, PublicKeyDer(Modulus()));
  uint8_t n[128] = {};
  uint8_t e[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  uint32_t nLength = 0;
  uint32_t eLength = 0;
  ASSERT_EQ(manager.GetPubKeyParts(&key, n, &nLength, e, &eLength), 0u);
  EXPECT_EQ(nLength, 128u);
  EXPECT_EQ(eLength, 4u);
  EXPECT_EQ(Bytes(n, n + 128), Modulus());
  EXPECT_EQ(Bytes(e, e + 4), (Bytes{0x00, 0x01, 0x00, 0x01}));

  nLength = eLength = 0;
  std::fill(std::begin(e), std::end(e), kUnwritten);
  // A null modulus buffer still gets both lengths set, but neither value is copied, so e keeps its
  // preset.
  EXPECT_EQ(manager.GetPubKeyParts(&key, nullptr, &nLength, e, &eLength), 0u);
  EXPECT_EQ(nLength, 128u);
  EXPECT_EQ(e[0], kUnwritten);

  const KEY_RECORD exponent3 = KeyRecord(1, PublicKeyDer(Modulus(), {0x03}));
  nLength = eLength = 7;
  // The key is refused before the lengths are written, so nLength keeps the 7 it was given.
  EXPECT_EQ(manager.GetPubKeyParts(&exponent3, n, &nLength, e, &eLength), kBadPublic);
  EXPECT_EQ(nLength, 7u);
}

}  // namespace
