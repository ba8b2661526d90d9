// The card image text: a personalised card survives a round trip, and damage of any kind is
// refused with a reason instead of being read as a card.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "cardsim/image_format.h"
#include "cardsim/test_card.h"

namespace cardsim::testing {
namespace {

const WriteTag kTag = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

TestCard PersonalisedCard() {
  TestCard card(0x40);
  card.PersonaliseMf();
  card.CreateApplication();
  EXPECT_EQ(card.Sw("80E0000008 0091 00 00 0F 0F 0004"), "9000");
  EXPECT_EQ(card.Sw("00D6000004 CAFEF00D"), "9000");
  EXPECT_EQ(card.Sw("80D4000016 24 13 00 00 0F 0F 0123456789ABCDEFFEDCBA9876543210"), "9000");
  return card;
}

// Replaces one line of an image and seals it again with a correct checksum, so that the
// parser's own checks, not the checksum, must catch the change.
std::string Reseal(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  std::size_t sum = text.rfind("checksum ");
  std::string body = text.substr(0, sum);
  unsigned char digest[32];
  unsigned int len = 0;
  EVP_Digest(body.data(), body.size(), digest, &len, EVP_sha256(), nullptr);
  return body + "checksum " + ToHex(ByteView(digest, len)) + "\n";
}

TEST(ImageFormat, PersonalisedCardRoundTrips) {
  TestCard card = PersonalisedCard();
  std::string text = SerializeCard(card.card, kTag);
  std::string error;
  auto parsed = ParseCardImage(text, &error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(parsed->write_tag, kTag);
  EXPECT_EQ(SerializeCard(parsed->card, kTag), text);
  EXPECT_EQ(parsed->card.cos_version, 0x40);
  EXPECT_EQ(parsed->card.apps.at(0x1001).efs.at(0x0091).content, H("CAFEF00D"));
  EXPECT_EQ(PeekWriteTag(text.substr(0, 80)), kTag);
  // The PINs are kept as the digests the driver sent, never as text.
  EXPECT_NE(text.find("key 1001 F2 0A 11 33 0F 13 " + std::string(kUserPin)), std::string::npos);
}

TEST(ImageFormat, DamageIsRefused) {
  std::string text = SerializeCard(PersonalisedCard().card, kTag);
  struct Case {
    std::string image;
    const char* reason;
  };
  std::string flipped = text;
  flipped[flipped.find("CAFEF00D")] = 'D';
  const Case cases[] = {
      {text.substr(0, text.size() / 2), "incomplete"},
      {text.substr(0, text.size() - 1), "incomplete"},
      {flipped, "checksum mismatch"},
      {"", "incomplete"},
      {Reseal(text, "quillgate-virtual-card 1", "quillgate-virtual-card 2"), "line 1: unsupported image version"},
      {Reseal(text, "cos-version 40", "cos-version 4"), "line 3: bad cos-version"},
      {Reseal(text, "total-kb 32", "total-kb 65"), "line 6: bad total-kb"},
      {Reseal(text, "0004 CAFEF00D", "0005 CAFEF00D"), "ef content does not match its size"},
      {Reseal(text, "ef 1001 00FE", "ef 1002 00FE"), "ef of an unknown DF"},
      {Reseal(text, "key 1001 24 13", "key 1001 F2 0A"), "duplicate key"},
      {Reseal(text, "df 1001", "dx 1001"), "unknown record"},
      {Reseal(text, "ef 1001 00FE 09 0F 0F 0800 -", "ef 1001 00FE 09 0F 0F 0800 00"), "key file with content"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseCardImage(c.image, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace cardsim::testing
