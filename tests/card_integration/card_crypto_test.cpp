// The driver's RSA, SSF33 and SCB2 entries on a virtual card, through the real reader library,
// checked against OpenSSL. SM4 stands in for SSF33 and SCB2 on the virtual card, so OpenSSL's
// SM4 is the reference; its known answer is from GB/T 32907-2016, appendix A.1.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "cardsim/openssl_test_keys.h"
#include "tests/card_integration/virtual_card_fixture.h"

namespace card_integration {
namespace {

using cardsim::Bytes;
using cardsim::testing::PkeyPtr;

const Bytes kSm4Key = cardsim::FromHex("0123456789ABCDEFFEDCBA9876543210").value();
const Bytes kSm4Cipher = cardsim::FromHex("681EDF34D206965E86B3E94F536E4246").value();

// Builds a key record with the given slot id and copies value into ucKey. The copy is unbounded,
// so value must fit ucKey. An empty value gives length 0, which is used for records the driver
// fills in or that only name a slot.
KEY_RECORD Key(uint8_t id, const Bytes& value = {}) {
  KEY_RECORD key{};
  key.ucKeyID = id;
  key.ulKeyLen = static_cast<uint32_t>(value.size());
  std::copy(value.begin(), value.end(), key.ucKey);
  return key;
}

// Gives back only the first ulKeyLen bytes of ucKey, which is the part the driver wrote or the
// test set.
Bytes KeyBytes(const KEY_RECORD& key) { return Bytes(key.ucKey, key.ucKey + key.ulKeyLen); }

// PKCS#1 RSAPublicKey DER of a key pair, and RSAPrivateKey DER.
Bytes PublicDer(EVP_PKEY* key) {
  // With a null output pointer, i2d allocates the buffer itself. A non-positive length means
  // failure, and the clamp then leaves the result empty.
  unsigned char* out = nullptr;
  int len = i2d_PublicKey(key, &out);
  Bytes der(out, out + (len > 0 ? len : 0));
  OPENSSL_free(out);
  return der;
}
Bytes PrivateDer(EVP_PKEY* key) {
  unsigned char* out = nullptr;
  int len = i2d_PrivateKey(key, &out);
  Bytes der(out, out + (len > 0 ? len : 0));
  OPENSSL_free(out);
  return der;
}
// Parses a PKCS#1 RSAPublicKey. It yields a null PkeyPtr when the bytes do not parse, which
// callers check with ASSERT_TRUE.
PkeyPtr FromPublicDer(const Bytes& der) {
  const unsigned char* p = der.data();
  return PkeyPtr(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der.size())), EVP_PKEY_free);
}

// The OpenSSL reference cipher. Padding is off and only EncryptUpdate runs, so the input must be
// whole 16-byte blocks and the output is as long as the input. An empty iv passes null, which is
// what ECB takes.
Bytes Sm4(const EVP_CIPHER* cipher, const Bytes& key, const Bytes& iv, const Bytes& in) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  Bytes out(in.size());
  int len = 0;
  EVP_EncryptInit_ex(ctx, cipher, nullptr, key.data(), iv.empty() ? nullptr : iv.data());
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_EncryptUpdate(ctx, out.data(), &len, in.data(), static_cast<int>(in.size()));
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

// Concatenates block times times. For example, Repeat(kSm4Key, 2) is 32 bytes. A times of zero or
// less gives an empty result.
Bytes Repeat(const Bytes& block, int times) {
  Bytes out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), block.begin(), block.end());
  return out;
}

class CardCrypto : public VirtualCardTest {
 protected:
  // A personalised card with the user PIN verified and RSA pair 1 generated on it.
  DEVHANDLE ReadyCard() {
    DEVHANDLE device = ConnectPersonalised();
    PIN_INFO pin = Pins("123456");
    EXPECT_EQ(Driver().CheckUserPin(device, &pin), 0u);
    KEY_RECORD pub = Key(1), pri = Key(1);
    EXPECT_EQ(Driver().GenRSAKeyPair(device, &pub, &pri), 0u);
    return device;
  }
  PkeyPtr CardPublicKey(DEVHANDLE device, uint8_t id) {
    KEY_RECORD pub = Key(id);
    EXPECT_EQ(Driver().ExportRSAPublicKey(device, &pub), 0u);
    return FromPublicDer(KeyBytes(pub));
  }
  // Runs a cipher entry over the input; returns the output bytes.
  template <typename Entry, typename... Args>
  Bytes Run(Entry entry, DEVHANDLE device, Bytes input, Args... args) {
    // Output is prefilled with 0xEE and as long as the input, so the entry may write at most
    // input.size() bytes. out.ulLen starts at 0 and the entry sets it; the result is cut to that
    // length. The extra arguments (key record, mode, IV) go between the device and the two
    // buffers.
    Bytes output(input.size(), 0xEE);
    DATA_BUFFER in{static_cast<uint32_t>(input.size()), input.data()};
    DATA_BUFFER out{0, output.data()};
    EXPECT_EQ(entry(device, args..., &in, &out), 0u);
    output.resize(out.ulLen);
    return output;
  }
};

// Asking for free ids with id 0 on a fresh card yields slot 1 for both halves. After a pair is
// generated in slot 1, the next free slot is 2.
TEST_F(CardCrypto, GeneratedPairSignsWhatOpenSslVerifies) {
  DEVHANDLE device = ConnectPersonalised();
  KEY_RECORD pub = Key(0), pri = Key(0);
  ASSERT_EQ(Driver().GetFreeRSAKeyID(device, &pub, &pri), 0u);
  EXPECT_EQ(pub.ucKeyID, 1);
  EXPECT_EQ(pri.ucKeyID, 1);
  EXPECT_EQ(Driver().GenRSAKeyPair(device, &pub, &pri), 0x10006982u);  // the private key needs the PIN
  PIN_INFO pin = Pins("123456");
  ASSERT_EQ(Driver().CheckUserPin(device, &pin), 0u);
  ASSERT_EQ(Driver().GenRSAKeyPair(device, &pub, &pri), 0u);
  ASSERT_EQ(Driver().GetFreeRSAKeyID(device, &pub, &pri), 0u);
  EXPECT_EQ(pub.ucKeyID, 2);

  KEY_RECORD exported = Key(1);
  ASSERT_EQ(Driver().ExportRSAPublicKey(device, &exported), 0u);
  // Expects 140 bytes for a 1024-bit key's RSAPublicKey DER. The header 30 81 89 takes 3 bytes and
  // its 0x89 = 137 bytes of body follow, so 3 + 137 = 140.
  EXPECT_EQ(exported.ulKeyLen, 140u);
  PkeyPtr key = FromPublicDer(KeyBytes(exported));
  ASSERT_TRUE(key);

  // The card signs by a raw private-key operation over a block that is already PKCS#1 padded
  // around a SHA-256 digest. The 128-byte result matches the 1024-bit modulus.
  Bytes block = cardsim::testing::Pkcs1Sha256Block("licence");
  KEY_RECORD signer = Key(1);
  Bytes signature = Run(Driver().RSAPrivateKeyDecrypt, device, block, &signer);
  ASSERT_EQ(signature.size(), 128u);
  EXPECT_TRUE(cardsim::testing::VerifySha256Signature(key.get(), "licence", signature));
  // The raw public operation on the signature must give back the exact padded block.
  EXPECT_EQ(Run(Driver().RSAPublicKeyEncrypt, device, signature, &signer), block);

  // ClearStatus drops the verified PIN, so the private operation is refused again with the same
  // 0x10006982.
  ASSERT_EQ(Driver().ClearStatus(device), 0u);
  Bytes out(128);
  DATA_BUFFER in{128, block.data()}, result{0, out.data()};
  EXPECT_EQ(Driver().RSAPrivateKeyDecrypt(device, &signer, &in, &result), 0x10006982u);
  Driver().DisconnectDevice(device);
}

TEST_F(CardCrypto, ImportedSoftwarePairWorksAndExportsUnchanged) {
  DEVHANDLE device = ConnectPersonalised();
  PIN_INFO pin = Pins("123456");
  ASSERT_EQ(Driver().CheckUserPin(device, &pin), 0u);
  PkeyPtr soft = cardsim::testing::GenerateSoftwareKey();
  Bytes pub_der = PublicDer(soft.get());
  // Both halves go into slot 2 as OpenSSL DER. Export must then return the public DER byte for
  // byte.
  KEY_RECORD pub = Key(2, pub_der), pri = Key(2, PrivateDer(soft.get()));
  ASSERT_EQ(Driver().ImportRSAKeyPair(device, &pub, &pri), 0u);

  KEY_RECORD exported = Key(2);
  ASSERT_EQ(Driver().ExportRSAPublicKey(device, &exported), 0u);
  EXPECT_EQ(KeyBytes(exported), pub_der);
  // The 128 bytes start with zeros and end in 0x42, so the value stays below the modulus, which
  // unpadded RSA needs. The card's result is compared with OpenSSL's unpadded RSA on the same key.
  Bytes plain(128, 0);
  plain[127] = 0x42;
  EXPECT_EQ(Run(Driver().RSAPublicKeyEncrypt, device, plain, &pub),
            cardsim::testing::SoftwareRsa(soft.get(), true, RSA_NO_PADDING, plain));
  Bytes block = cardsim::testing::Pkcs1Sha256Block("imported");
  EXPECT_TRUE(cardsim::testing::VerifySha256Signature(soft.get(), "imported",
                                                      Run(Driver().RSAPrivateKeyDecrypt, device, block, &pri)));
  Driver().DisconnectDevice(device);
}

TEST_F(CardCrypto, Ssf33NumberedAndSessionKeys) {
  DEVHANDLE device = ReadyCard();
  KEY_RECORD numbered = Key(1, kSm4Key);
  ASSERT_EQ(Driver().InstallSSF33Key(device, &numbered), 0u);
  Bytes two_blocks = Repeat(kSm4Key, 2);  // the known-answer plaintext equals the key
  // ECB on two equal blocks must give two equal copies of the known ciphertext, and decryption
  // must reverse it.
  EXPECT_EQ(Run(Driver().SSF33Encrypt, device, two_blocks, &numbered), Repeat(kSm4Cipher, 2));
  EXPECT_EQ(Run(Driver().SSF33Decrypt, device, Repeat(kSm4Cipher, 2), &numbered), two_blocks);

  // A session key generated on the card, exported to a software key by value.
  KEY_RECORD session = Key(0);
  // Id 0 marks a session key the card generates. Its value is never seen directly; it is checked
  // only after export.
  ASSERT_EQ(Driver().GenerateSSF33Key(device, &session), 0u);
  Bytes card_cipher = Run(Driver().SSF33Encrypt, device, kSm4Key, &session);
  PkeyPtr soft = cardsim::testing::GenerateSoftwareKey();
  KEY_RECORD recipient = Key(0, PublicDer(soft.get()));
  KEY_RECORD wrapped = Key(0);
  // The session key is wrapped under the software public key with PKCS#1 padding. Unwrapping with
  // the software private key must give 16 bytes, and OpenSSL SM4-ECB under those bytes must
  // reproduce what the card encrypted.
  ASSERT_EQ(Driver().ExportSSF33Key(device, &wrapped, &recipient), 0u);
  Bytes value = cardsim::testing::SoftwareRsa(soft.get(), false, RSA_PKCS1_PADDING, KeyBytes(wrapped));
  ASSERT_EQ(value.size(), 16u);
  EXPECT_EQ(Sm4(EVP_sm4_ecb(), value, {}, kSm4Key), card_cipher);

  // A known key wrapped under the card's own pair 1 becomes the session key.
  PkeyPtr card_key = CardPublicKey(device, 1);
  // The known key is wrapped under the card's own pair 1. Importing it through pair 1 replaces the
  // session key, so the session record now encrypts to the known answer.
  KEY_RECORD incoming = Key(0, cardsim::testing::SoftwareRsa(card_key.get(), true, RSA_PKCS1_PADDING, kSm4Key));
  KEY_RECORD pair = Key(1), unused = Key(0);
  ASSERT_EQ(Driver().ImportSSF33Key(device, &unused, &pair, &incoming), 0u);
  EXPECT_EQ(Run(Driver().SSF33Encrypt, device, kSm4Key, &session), kSm4Cipher);
  Driver().DisconnectDevice(device);
}

TEST_F(CardCrypto, Scb2KeysTravelUnderTheCardsPair) {
  DEVHANDLE device = ReadyCard();
  KEY_RECORD numbered = Key(2, kSm4Key);
  ASSERT_EQ(Driver().InstallSCB2Key(device, &numbered), 0u);
  // Mode 2 with no IV gives the ECB known answer. Decryption passes the same mode with 0x80 set.
  EXPECT_EQ(Run(Driver().SCB2Encrypt, device, kSm4Key, &numbered, 2u, nullptr), kSm4Cipher);
  EXPECT_EQ(Run(Driver().SCB2Decrypt, device, kSm4Cipher, &numbered, 0x82u, nullptr), kSm4Key);

  KEY_RECORD session = Key(0, kSm4Key);
  ASSERT_EQ(Driver().InstallSCB2Key(device, &session), 0u);
  EXPECT_EQ(Run(Driver().SCB2Encrypt, device, kSm4Key, &session, 2u, nullptr), kSm4Cipher);
  KEY_RECORD pair = Key(1), wrapped = Key(0);
  // A session key (id 0) exported under pair 1 comes out as one 128-byte RSA block. Importing it
  // through the same pair into slot 3 must restore the same key.
  ASSERT_EQ(Driver().ExportSCB2Key(device, &wrapped, &pair), 0u);
  EXPECT_EQ(wrapped.ulKeyLen, 128u);
  KEY_RECORD target = Key(3);
  ASSERT_EQ(Driver().ImportSCB2Key(device, &target, &pair, &wrapped), 0u);
  EXPECT_EQ(Run(Driver().SCB2Encrypt, device, kSm4Key, &target, 2u, nullptr), kSm4Cipher);

  // A numbered key can travel the same way: slot 2 is exported and imported into slot 4.
  KEY_RECORD exported = Key(2);
  ASSERT_EQ(Driver().ExportSCB2Key(device, &exported, &pair), 0u);
  KEY_RECORD copy = Key(4);
  ASSERT_EQ(Driver().ImportSCB2Key(device, &copy, &pair, &exported), 0u);
  EXPECT_EQ(Run(Driver().SCB2Encrypt, device, kSm4Key, &copy, 2u, nullptr), kSm4Cipher);

  KEY_RECORD generated = Key(5, kSm4Key);
  // The value already in the record is not what the card stores. The ciphertext differs from the
  // known answer, yet decryption under the same slot still gives back the plaintext.
  ASSERT_EQ(Driver().GenerateSCB2Key(device, &generated), 0u);
  Bytes cipher = Run(Driver().SCB2Encrypt, device, kSm4Key, &generated, 2u, nullptr);
  EXPECT_NE(cipher, kSm4Cipher);  // the card chose a value of its own
  EXPECT_EQ(Run(Driver().SCB2Decrypt, device, cipher, &generated, 0x82u, nullptr), kSm4Key);
  Driver().DisconnectDevice(device);
}

// CBC chained by the driver over ECB on a COS 0x40 card, and by the card on a 0x41 card, give
// the same ciphertext: SM4-CBC of the data.
TEST_F(CardCrypto, DriverChainedCbcEqualsCardCbc) {
  Bytes iv = cardsim::FromHex("000102030405060708090A0B0C0D0E0F").value();
  // 96 hex digits make 48 bytes, which is three SM4 blocks, so CBC chaining across block
  // boundaries is exercised.
  Bytes data = cardsim::FromHex("11111111111111111111111111111111222222222222222222222222222222223333333333333333"
                                "3333333333333333")
                   .value();
  Bytes expected = Sm4(EVP_sm4_cbc(), kSm4Key, iv, data);
  for (uint8_t cos : {uint8_t{0x40}, uint8_t{0x41}}) {
    SCOPED_TRACE(cos);
    // The COS version is set before connecting, so personalisation and every command in this pass
    // run on a card of that version.
    card_.cos_version = cos;
    DEVHANDLE device = ConnectPersonalised();
    KEY_RECORD key = Key(2, kSm4Key);
    ASSERT_EQ(Driver().InstallSCB2Key(device, &key), 0u);
    // Mode 1 with an IV is the CBC encryption. 0x81 is its decryption, and it must give the
    // plaintext back.
    EXPECT_EQ(Run(Driver().SCB2Encrypt, device, data, &key, 1u, iv.data()), expected);
    EXPECT_EQ(Run(Driver().SCB2Decrypt, device, expected, &key, 0x81u, iv.data()), data);
    Driver().DisconnectDevice(device);
  }
}

}  // namespace
}  // namespace card_integration
