// RSA key pairs on the card: generation into the key-file layouts, software keys written in
// those layouts, and the raw operations checked against OpenSSL.
#include <gtest/gtest.h>

#include "cardsim/openssl_test_keys.h"
#include "cardsim/test_card.h"

namespace cardsim::testing {
namespace {

class CardRsa : public ::testing::Test {
 protected:
  void SetUp() override {
    card.PersonaliseMf();
    card.CreateApplication();
    // Key pair 1 as the driver lays it out: private file 0x0013, public file 0x0002.
    ASSERT_EQ(card.Sw("80E0000008 0013 0B 00 11 11 02D0"), "9000");
    ASSERT_EQ(card.Sw("80E0000008 0002 0A 00 0F 0F 012C"), "9000");
  }

  Bytes ReadFile(const char* id, std::size_t n) {
    EXPECT_EQ(card.Sw(std::string("00A4000002 ") + id), "9000");
    char apdu[16];
    std::snprintf(apdu, sizeof apdu, "00B00000%02X", static_cast<unsigned>(n));
    Response r = card.Send(apdu);
    EXPECT_EQ(r.sw, 0x9000);
    return r.data;
  }

  // Writes an image the way the driver does: blocks of 240 bytes.
  void WriteFile(const char* id, const Bytes& image) {
    ASSERT_EQ(card.Sw(std::string("00A4000002 ") + id), "9000");
    for (std::size_t at = 0; at < image.size(); at += 240) {
      std::size_t n = std::min<std::size_t>(240, image.size() - at);
      Bytes apdu = {0x00, 0xD6, static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at & 0xFF),
                    static_cast<uint8_t>(n)};
      apdu.insert(apdu.end(), image.begin() + static_cast<std::ptrdiff_t>(at),
                  image.begin() + static_cast<std::ptrdiff_t>(at + n));
      ASSERT_EQ(card.Sw(ToHex(apdu)), "9000");
    }
  }

  Response Private(const Bytes& block) { return card.Send("80C6001380" + ToHex(block)); }
  Response Public(const Bytes& block) { return card.Send("80C4000280" + ToHex(block)); }

  TestCard card;
};

TEST_F(CardRsa, GeneratedPairSignsWhatOpenSslVerifies) {
  EXPECT_EQ(card.Sw("8046000004 0013 0002"), "6982");  // writing the private key needs the PIN
  card.VerifyUserPin();
  ASSERT_EQ(card.Sw("8046000004 0013 0002"), "9000");
  Bytes pub = ReadFile("0002", 146);
  ASSERT_EQ(pub.size(), 146u);
  EXPECT_EQ(ToHex(ByteView(pub).first(11)), "C106C00813000002C18100");
  EXPECT_EQ(ToHex(ByteView(pub).subspan(139)), "C1050000010001");
  ASSERT_EQ(card.Sw("00A4000002 0013"), "9000");
  EXPECT_EQ(card.Sw("00B0000001"), "6982");  // the private key never leaves the card

  Bytes n(pub.begin() + 11, pub.begin() + 139);
  PkeyPtr key = PublicKeyFrom(n, {0x01, 0x00, 0x01});
  ASSERT_TRUE(key);
  Bytes block = Pkcs1Sha256Block("licence text");
  Response sig = Private(block);
  ASSERT_EQ(sig.sw, 0x9000);
  ASSERT_EQ(sig.data.size(), 128u);
  EXPECT_TRUE(VerifySha256Signature(key.get(), "licence text", sig.data));
  EXPECT_FALSE(VerifySha256Signature(key.get(), "licence text!", sig.data));
  // And the card's public operation undoes its private one.
  Response back = Public(sig.data);
  EXPECT_EQ(back.data, block);
}

TEST_F(CardRsa, ImportedSoftwareKeyIsUsedFromItsCrtValues) {
  PkeyPtr soft = GenerateSoftwareKey();
  ASSERT_TRUE(soft);
  // The private key file layout: header, then q, p, qinv, dq, dp, each C2 41 00 and 64 bytes.
  Bytes priv = H("C206C10813000005");
  for (const char* name : {OSSL_PKEY_PARAM_RSA_FACTOR2, OSSL_PKEY_PARAM_RSA_FACTOR1,
                           OSSL_PKEY_PARAM_RSA_COEFFICIENT1, OSSL_PKEY_PARAM_RSA_EXPONENT2,
                           OSSL_PKEY_PARAM_RSA_EXPONENT1}) {
    Bytes v = KeyParam(soft.get(), name, 64);
    priv.insert(priv.end(), {0xC2, 0x41, 0x00});
    priv.insert(priv.end(), v.begin(), v.end());
  }
  ASSERT_EQ(priv.size(), 343u);
  Bytes pub = H("C106C00813000002C18100");
  Bytes n = KeyParam(soft.get(), OSSL_PKEY_PARAM_RSA_N, 128);
  pub.insert(pub.end(), n.begin(), n.end());
  pub.insert(pub.end(), {0xC1, 0x05, 0x00, 0x00, 0x01, 0x00, 0x01});

  EXPECT_EQ(card.Sw("00A4000002 0013"), "9000");
  EXPECT_EQ(card.Sw("00D6000001 00"), "6982");  // key writes need the PIN
  card.VerifyUserPin();
  WriteFile("0013", priv);
  WriteFile("0002", pub);

  Bytes block = Pkcs1Sha256Block("imported");
  Response sig = Private(block);
  ASSERT_EQ(sig.sw, 0x9000);
  EXPECT_TRUE(VerifySha256Signature(soft.get(), "imported", sig.data));
  Bytes plain(128, 0);
  plain[127] = 0x42;
  Response enc = Public(plain);
  ASSERT_EQ(enc.sw, 0x9000);
  EXPECT_EQ(enc.data, SoftwareRsa(soft.get(), true, RSA_NO_PADDING, plain));
}

TEST_F(CardRsa, OperationRefusals) {
  Bytes block(128, 0x01);
  EXPECT_EQ(Private(block).sw, 0x6982);  // no PIN
  card.VerifyUserPin();
  EXPECT_EQ(Private(block).sw, 0x6984);  // the file holds no key yet
  EXPECT_EQ(Public(block).sw, 0x6984);
  ASSERT_EQ(card.Sw("8046000004 0013 0002"), "9000");
  EXPECT_EQ(card.Sw("80C6001380" + ToHex(Bytes(128, 0xFF))), "6A80");  // not below the modulus
  EXPECT_EQ(card.Sw("80C600137F" + ToHex(Bytes(127, 0x01))), "6700");
  EXPECT_EQ(card.Sw("80C6001480" + ToHex(block)), "6A82");
  EXPECT_EQ(card.Sw("80C6000280" + ToHex(block)), "6981");  // a public key file
  EXPECT_EQ(card.Sw("80C4001380" + ToHex(block)), "6981");
  EXPECT_EQ(card.Sw("8046000004 0014 0002"), "6A82");
  EXPECT_EQ(card.Sw("8046000004 0002 0013"), "6981");
  EXPECT_EQ(card.Sw("8046000003 0013 00"), "6700");
  ASSERT_EQ(card.Sw("80E0000008 0014 0B 00 11 11 0100"), "9000");
  EXPECT_EQ(card.Sw("8046000004 0014 0002"), "6A84");  // too small for the layout
}

}  // namespace
}  // namespace cardsim::testing
