// The SSF33 and SCB2 command families. SM4 stands in for both ciphers, so OpenSSL's SM4 is the
// reference here: known answers come from the SM4 standard (GB/T 32907-2016, appendix A).
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "cardsim/openssl_test_keys.h"
#include "cardsim/test_card.h"

namespace cardsim::testing {
namespace {

const std::string kSm4Key = "0123456789ABCDEFFEDCBA9876543210";
const std::string kSm4Plain = "0123456789ABCDEFFEDCBA9876543210";
const std::string kSm4Cipher = "681EDF34D206965E86B3E94F536E4246";  // GB/T 32907-2016, A.1

std::string Sm4Ecb(const Bytes& key, const Bytes& block) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  Bytes out(16);
  int len = 0;
  EVP_EncryptInit_ex(ctx, EVP_sm4_ecb(), nullptr, key.data(), nullptr);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_EncryptUpdate(ctx, out.data(), &len, block.data(), 16);
  EVP_CIPHER_CTX_free(ctx);
  return ToHex(out);
}

Bytes Xor(const Bytes& a, const Bytes& b) {
  Bytes out(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) out[i] = static_cast<uint8_t>(a[i] ^ b[i]);
  return out;
}

class CardCiphers : public ::testing::Test {
 protected:
  void SetUp() override {
    card.PersonaliseMf();
    card.CreateApplication();
  }
  // Key pair 1 generated on the card; returns its public key.
  PkeyPtr GeneratePair() {
    EXPECT_EQ(card.Sw("80E0000008 0013 0B 00 11 11 02D0"), "9000");
    EXPECT_EQ(card.Sw("80E0000008 0002 0A 00 0F 0F 012C"), "9000");
    card.VerifyUserPin();
    EXPECT_EQ(card.Sw("8046000004 0013 0002"), "9000");
    EXPECT_EQ(card.Sw("00EA000000"), "9000");
    EXPECT_EQ(card.Sw("00A4000002 0002"), "9000");
    Bytes pub = card.Send("00B0000092").data;
    return PublicKeyFrom(Bytes(pub.begin() + 11, pub.begin() + 139), {0x01, 0x00, 0x01});
  }
  std::string Data(const std::string& apdu) {
    Response r = card.Send(apdu);
    EXPECT_EQ(r.sw, 0x9000) << apdu;
    return ToHex(r.data);
  }
  TestCard card;
};

TEST_F(CardCiphers, Ssf33NumberedKeyKnownAnswer) {
  ASSERT_EQ(card.Sw("80D4000016 24 13 00 00 0F 0F " + kSm4Key), "9000");
  EXPECT_EQ(Data("90F4012410 " + kSm4Plain), kSm4Cipher);
  EXPECT_EQ(Data("90F4812410 " + kSm4Cipher), kSm4Plain);
  // Generation gives the key a value of the card's own.
  ASSERT_EQ(card.Sw("90F0000001 24"), "9000");
  EXPECT_NE(Data("90F4012410 " + kSm4Plain), kSm4Cipher);
  std::string ct = Data("90F4012410 " + kSm4Plain);
  EXPECT_EQ(Data("90F4812410 " + ct), kSm4Plain);
}

TEST_F(CardCiphers, Ssf33Refusals) {
  EXPECT_EQ(card.Sw("90F4000010 " + kSm4Plain), "6A88");  // no session key yet
  EXPECT_EQ(card.Sw("90F4012510 " + kSm4Plain), "6A88");  // no key 25
  EXPECT_EQ(card.Sw("90F4022410 " + kSm4Plain), "6A86");
  EXPECT_EQ(card.Sw("90F4000110 " + kSm4Plain), "6A86");  // session key takes P2 00
  EXPECT_EQ(card.Sw("90F400000F " + kSm4Plain.substr(2)), "6700");
  EXPECT_EQ(card.Sw("90F0000001 33"), "6A88");
  EXPECT_EQ(card.Sw("90F2050000"), "6A86");
  EXPECT_EQ(card.Sw("90F2030000 00"), "6700");
}

TEST_F(CardCiphers, Ssf33SessionKeyTravelsWrappedUnderRsa) {
  ASSERT_EQ(card.Sw("90F2030000"), "9000");
  std::string card_ct = Data("90F4000010 " + kSm4Plain);
  // Export to a software key by value: exponent, then modulus.
  PkeyPtr soft = GenerateSoftwareKey();
  Bytes n = KeyParam(soft.get(), OSSL_PKEY_PARAM_RSA_N, 128);
  Response wrapped = card.Send("90F2040084 00010001" + ToHex(n));
  ASSERT_EQ(wrapped.sw, 0x9000);
  Bytes session = SoftwareRsa(soft.get(), false, RSA_PKCS1_PADDING, wrapped.data);
  ASSERT_EQ(session.size(), 16u);
  EXPECT_EQ(Sm4Ecb(session, H(kSm4Plain)), card_ct);
  EXPECT_EQ(card.Sw("90F2040084 00000002" + ToHex(n)), "6A80");  // even exponent

  // Import a known key wrapped under the card's own pair.
  PkeyPtr pair = GeneratePair();
  Bytes wrapped_in = SoftwareRsa(pair.get(), true, RSA_PKCS1_PADDING, H(kSm4Key));
  ASSERT_EQ(wrapped_in.size(), 128u);
  EXPECT_EQ(card.Sw("90F2011380 " + ToHex(wrapped_in)), "6982");  // the private key needs the PIN
  card.VerifyUserPin();
  EXPECT_EQ(card.Sw("90F2011380 " + ToHex(Bytes(128, 0x01))), "6A80");  // no padding inside
  ASSERT_EQ(card.Sw("90F2011380 " + ToHex(wrapped_in)), "9000");
  EXPECT_EQ(Data("90F4000010 " + kSm4Plain), kSm4Cipher);
}

TEST_F(CardCiphers, Scb2EcbWithNumberedAndSessionKeys) {
  ASSERT_EQ(card.Sw("80D4000016 46 14 00 00 0F 0F " + kSm4Key), "9000");
  ASSERT_EQ(card.Sw("80D4000016 46 15 00 00 0F 0F " + kSm4Key), "9000");
  EXPECT_EQ(Data("90F6014610 " + kSm4Plain), kSm4Cipher);
  EXPECT_EQ(Data("90F6814610 " + kSm4Cipher), kSm4Plain);
  // The session key is 32 bytes, of which the stand-in cipher uses the first 16.
  ASSERT_EQ(card.Sw("90FC020020 " + kSm4Key + std::string(32, 'E')), "9000");
  EXPECT_EQ(Data("90F6010010 " + kSm4Plain), kSm4Cipher);
  EXPECT_EQ(card.Sw("90FC02001F " + kSm4Key + std::string(30, 'E')), "6700");
  EXPECT_EQ(card.Sw("90F6024610 " + kSm4Plain), "6A86");
  EXPECT_EQ(card.Sw("90F6014710 " + kSm4Plain), "6A88");
  // Generation replaces both records with one new value.
  ASSERT_EQ(card.Sw("90EC000001 46"), "9000");
  std::string ct = Data("90F6014610 " + kSm4Plain);
  EXPECT_NE(ct, kSm4Cipher);
  EXPECT_EQ(Data("90F6814610 " + ct), kSm4Plain);
  EXPECT_EQ(card.Sw("90EC000001 47"), "6A88");
}

TEST_F(CardCiphers, CardCbcEqualsCbcChainedOverEcb) {
  ASSERT_EQ(card.Sw("80D4000016 45 14 00 00 0F 0F " + kSm4Key), "9000");
  ASSERT_EQ(card.Sw("80D4000016 45 15 00 00 0F 0F " + kSm4Key), "9000");
  const Bytes iv = H("000102030405060708090A0B0C0D0E0F");
  const Bytes blocks[3] = {H("11111111111111111111111111111111"), H("22222222222222222222222222222222"),
                           H("33333333333333333333333333333333")};
  std::string card_cbc = Data("90FA014520 " + ToHex(iv) + ToHex(blocks[0]));
  card_cbc += Data("90FA024510 " + ToHex(blocks[1]));
  card_cbc += Data("90FA024510 " + ToHex(blocks[2]));
  // What a driver does on a card that cannot chain: ECB of block XOR previous ciphertext.
  std::string chained;
  Bytes v = iv;
  for (const Bytes& b : blocks) {
    v = H(Data("90F6014510 " + ToHex(Xor(b, v))));
    chained += ToHex(v);
  }
  EXPECT_EQ(card_cbc, chained);
  std::string plain = Data("90FA814520 " + ToHex(iv) + card_cbc.substr(0, 32));
  plain += Data("90FA824510 " + card_cbc.substr(32, 32));
  plain += Data("90FA824510 " + card_cbc.substr(64, 32));
  EXPECT_EQ(plain, ToHex(blocks[0]) + ToHex(blocks[1]) + ToHex(blocks[2]));
}

TEST_F(CardCiphers, CardCbcChainLivesOnlyWithinOneRun) {
  ASSERT_EQ(card.Sw("80D4000016 45 14 00 00 0F 0F " + kSm4Key), "9000");
  ASSERT_EQ(card.Sw("80D4000016 45 15 00 00 0F 0F " + kSm4Key), "9000");
  const std::string two = kSm4Plain + kSm4Plain;
  EXPECT_EQ(card.Sw("90FA024510 " + kSm4Plain), "6985");   // no first block
  ASSERT_EQ(card.Sw("90FA014520 " + two), "9000");
  EXPECT_EQ(card.Sw("90FA824510 " + kSm4Plain), "6985");   // other direction
  ASSERT_EQ(card.Sw("90FA014520 " + two), "9000");
  EXPECT_EQ(card.Sw("90FA024610 " + kSm4Plain), "6985");   // other key
  ASSERT_EQ(card.Sw("90FA014520 " + two), "9000");
  ASSERT_EQ(card.Sw("0084000008"), "9000");
  EXPECT_EQ(card.Sw("90FA024510 " + kSm4Plain), "6985");   // broken by another command
  EXPECT_EQ(card.Sw("90FA014510 " + kSm4Plain), "6700");
  EXPECT_EQ(card.Sw("90FA034510 " + kSm4Plain), "6A86");
}

TEST(CardCiphersChaining, GetResponseKeepsTheCbcChain) {
  TestCard card(0x41, /*chaining=*/true);
  card.PersonaliseMf();
  ASSERT_EQ(card.Sw("80D4000016 45 14 00 00 0F 0F " + kSm4Key), "9000");
  ASSERT_EQ(card.Sw("90FA014520 " + kSm4Plain + kSm4Plain), "6110");
  ASSERT_EQ(card.Sw("00C0000010"), "9000");
  EXPECT_EQ(card.Sw("90FA024510 " + kSm4Plain), "6110");
}

TEST_F(CardCiphers, Scb2KeysTravelWrappedUnderTheCardsPair) {
  GeneratePair();
  ASSERT_EQ(card.Sw("90FC030000"), "9000");
  std::string session_ct = Data("90F6010010 " + kSm4Plain);
  // Export needs only the public half; import needs the private key and so the PIN.
  std::string wrapped = Data("90FC0A0002 1300");
  ASSERT_EQ(wrapped.size(), 256u);
  EXPECT_EQ(card.Sw("90FC0C0083 " + wrapped + "1300 45"), "6982");
  card.VerifyUserPin();
  ASSERT_EQ(card.Sw("90FC0C0083 " + wrapped + "1300 45"), "9000");
  EXPECT_EQ(Data("90F6014510 " + kSm4Plain), session_ct);
  EXPECT_EQ(Data("90F6814510 " + session_ct), kSm4Plain);

  std::string numbered = Data("90FC0B0003 1300 45");
  ASSERT_EQ(card.Sw("90FC0C0083 " + numbered + "1300 47"), "9000");
  EXPECT_EQ(Data("90F6014710 " + kSm4Plain), session_ct);
  EXPECT_EQ(card.Sw("90FC0C0082 " + numbered.substr(2) + "1300 47"), "6700");
  EXPECT_EQ(card.Sw("90FC0B0003 1400 45"), "6A82");  // no such pair
  EXPECT_EQ(card.Sw("90FC0B0003 1300 48"), "6A88");  // no such key
  EXPECT_EQ(card.Sw("90FC0A0102 1300"), "6A86");
}

}  // namespace
}  // namespace cardsim::testing
