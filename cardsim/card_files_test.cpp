// The card's file system and command framing, command by command as the driver sends them.
#include <gtest/gtest.h>

#include "cardsim/test_card.h"

namespace cardsim::testing {
namespace {

struct Case {
  const char* apdu;
  const char* sw;
};

void ExpectStatusWords(TestCard& card, std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(card.Sw(c.apdu), c.sw) << c.apdu;
}

TEST(CardFraming, ClassInstructionAndLengthErrors) {
  TestCard card;
  card.PersonaliseMf();
  ExpectStatusWords(card, {
      {"B0A4000002 3F00", "6E00"},         // class unknown
      {"00FF000000", "6D00"},              // instruction unknown
      {"80A4000002 3F00", "6D00"},         // SELECT is not a card-class command
      {"00A4", "6700"},                    // shorter than a header
      {"00A4000002 3F", "6700"},           // Lc says 2, one byte follows
      {"00A4000002 3F00 0000", "6700"},    // more than data and Le
      {"00A4000000", "6700"},              // SELECT without identifier
      {"00A4040002 3F00", "6A86"},         // selection by name is not offered
      {"80E0000007 0091 00 00 0F 0F 00", "6700"},
      {"80D4000006 F2 0A 11 33 0F 13", "6700"},  // key without value
      {"00B0000000 AA", "6700"},           // READ BINARY with data
  });
}

TEST(CardFiles, BlankCardHasNoFileSystem) {
  TestCard card;
  ExpectStatusWords(card, {
      {"00A4000002 3F00", "6A82"},
      {"80E0000008 0091 00 00 0F 0F 0064", "6A82"},
      {"0044000000", "6A82"},
      {"0020 00F2 10 11111111111111111111111111111111", "6A82"},
  });
}

TEST(CardFiles, PersonalisationBuildsTheMfAndActivatesIt) {
  TestCard card;
  card.PersonaliseMf();
  EXPECT_EQ(card.card.lifecycle, Lifecycle::kOperational);
  ASSERT_TRUE(card.card.mf);
  EXPECT_EQ(card.card.mf->access1, 0x0F);
  EXPECT_EQ(card.card.mf->access2, 0x13);
  EXPECT_EQ(card.card.mf->efs.size(), 5u);
  EXPECT_EQ(card.card.mf->keys.size(), 2u);
  EXPECT_EQ(card.Sw("80E000001A 3F00 38 00 0F 13 00000000000000000000000000000000 02040108"), "6A89");
}

TEST(CardFiles, SelectAnswersControlInformationWithTypeAtByte9AndSizeAt10) {
  TestCard card;
  card.PersonaliseMf();
  // 62 0C, 83 02 identifier, 85 06 kind type size access.
  EXPECT_EQ(card.Full("00A4000002 00F4"), "620C830200F48506010001E00F0F9000");
  EXPECT_EQ(card.Full("00A4000002 00FE"), "620C830200FE8506010908000F0F9000");
  Response mf = card.Send("00A4000002 3F00");
  ASSERT_EQ(mf.sw, 0x9000);
  ASSERT_EQ(mf.data.size(), 32u);
  EXPECT_EQ(mf.data[9], 0x38);
  EXPECT_EQ(ToHex(ByteView(mf.data).subspan(12, 4)), "0F138410");
}

TEST(CardFiles, CreateWriteReadDeleteLikeTheDriver) {
  TestCard card;
  card.PersonaliseMf();
  card.CreateApplication();
  ASSERT_EQ(card.Sw("80E0000008 0091 00 00 0F 0F 0064"), "9000");
  ASSERT_EQ(card.Sw("00A4000002 0091"), "9000");
  std::string block(200, 'A');
  ASSERT_EQ(card.Sw("00D6000064 " + block), "9000");
  ASSERT_EQ(card.Sw("00D6000A02 BBCC"), "9000");
  EXPECT_EQ(card.Full("00B0000904"), "AABBCCAA9000");
  EXPECT_EQ(card.Send("00B0000064").data.size(), 100u);
  ExpectStatusWords(card, {
      {"00B0006005", "6C04"},      // four bytes are left after offset 0x60
      {"00B0006400", "6B00"},      // offset at the end
      {"00B0000000", "6C64"},      // Le 00 asks for 256
      {"00D6006205 0102030405", "6A84"},
      {"00D6006401 01", "6B00"},
      {"00B0800001", "6A81"},      // short file identifiers are not offered
      {"00E4000002 0091", "9000"},
      {"00A4000002 0091", "6A82"},
      {"00B0000001", "6986"},      // the deleted file was current
      {"00E4000002 0091", "6A82"},
  });
}

TEST(CardFiles, ReadBinaryNeverAnswersMoreThanLe) {
  TestCard card;
  card.PersonaliseMf();
  ASSERT_EQ(card.Sw("00A4000002 00F4"), "9000");
  for (int le : {1, 8, 0xF0, 0xFF}) {
    char apdu[16];
    std::snprintf(apdu, sizeof apdu, "00B00000%02X", le);
    Response r = card.Send(apdu);
    EXPECT_EQ(r.sw, 0x9000);
    EXPECT_EQ(r.data.size(), static_cast<std::size_t>(le));
  }
  EXPECT_EQ(card.Send("00B0000000").data.size(), 256u);
}

TEST(CardFiles, RefusalsOfThePersonalisedCard) {
  TestCard card;
  card.PersonaliseMf();
  card.CreateApplication();
  ExpectStatusWords(card, {
      {"80E0000008 00F4 00 00 0F 0F 01E0", "6A89"},  // exists
      {"80E0000008 00FD 09 00 0F 0F 0100", "6A89"},  // a second key file
      {"80E0000008 0091 05 00 0F 0F 0010", "6A80"},  // unknown file type
      {"80E0000008 0091 00 00 0F 0F 0000", "6A80"},  // empty file
      {"80E0000008 3F00 00 00 0F 0F 0010", "6A80"},  // reserved identifier
      {"80E0000008 0092 00 00 0F 0F FFFF", "6A84"},  // more than the card holds
      {"80E0000016 2001 38 00 0F 0F 41505000000000000000000000000000", "6985"},  // DF in a DF
      {"00E4000002 00FE", "6986"},                   // the key file goes only with its DF
      {"00E4000002 3F00", "6986"},
      {"00A4000002 00FE", "9000"},
      {"00B0000010", "6982"},                        // keys are never read out
      {"00D6000001 00", "6986"},
      {"00A4000002 1001", "9000"},
      {"00B0000001", "6986"},                        // a DF is current, no EF
  });
}

TEST(CardFiles, SelectionFindsMfChildrenAndSiblingApplications) {
  TestCard card;
  card.PersonaliseMf();
  card.CreateApplication("1001");
  EXPECT_EQ(card.session.current_df, 0x1001);  // a new DF is current at once
  card.CreateApplication("1002");
  ExpectStatusWords(card, {
      {"00A4000002 1001", "9000"},   // sibling, selected directly
      {"00A4000002 00F7", "6A82"},   // an EF of the MF is not visible from an application
      {"00A4000002 3F00", "9000"},
      {"00A4000002 00F7", "9000"},
      {"00A4000002 1002", "9000"},
  });
  EXPECT_EQ(card.session.current_df, 0x1002);
}

TEST(CardFiles, DeletingAnApplicationNeedsTheMfPin) {
  TestCard card;
  card.PersonaliseMf();
  card.CreateApplication();
  ASSERT_EQ(card.Sw("80E0000008 0091 00 00 0F 0F 0010"), "9000");
  ASSERT_EQ(card.Sw("00A4000002 3F00"), "9000");
  EXPECT_EQ(card.Sw("00E4000002 1001"), "6982");
  card.VerifyUserPin();
  std::size_t used = card.card.BytesUsed();
  EXPECT_EQ(card.Sw("00E4000002 1001"), "9000");
  EXPECT_LT(card.card.BytesUsed(), used);
  EXPECT_EQ(card.Sw("00A4000002 1001"), "6A82");
}

TEST(CardData, SizesInfoAndSerial) {
  TestCard card(0x40);
  EXPECT_EQ(card.Full("80CA000D02"), "00209000");  // 32 KB
  EXPECT_EQ(card.Full("80CA000202"), "80009000");  // nothing used yet
  card.PersonaliseMf();
  // MF 64 + key file 2048 + history files 480 + 32 + 16 + 16.
  EXPECT_EQ(card.Full("80CA000202"), "75A09000");
  Response info = card.Send("80CA000C28");
  ASSERT_EQ(info.data.size(), 40u);
  EXPECT_EQ(info.data[6], 0x40);
  EXPECT_EQ(card.Full("80CA000E08"), "51470000000000019000");
  ExpectStatusWords(card, {
      {"80CA000D04", "6C02"},
      {"80CA000C00", "6C28"},
      {"80CA00FF01", "6A88"},
      {"80CA000D02 00", "6700"},
  });
}

TEST(CardData, GetChallengeGivesFreshBytesOfLe) {
  TestCard card;
  Response a = card.Send("0084000008");
  Response b = card.Send("0084000008");
  EXPECT_EQ(a.sw, 0x9000);
  EXPECT_EQ(a.data.size(), 8u);
  EXPECT_NE(a.data, b.data);
  EXPECT_EQ(card.Send("0084000010").data.size(), 16u);
  EXPECT_EQ(card.Sw("0084000100"), "6A86");
}

TEST(CardResponses, DataWaitForGetResponseWhenLeIsShortOrTheCardChains) {
  TestCard card(0x41, /*chaining=*/true);
  card.PersonaliseMf();
  EXPECT_EQ(card.Full("00A4000002 00F4"), "610E");
  EXPECT_EQ(card.Sw("00C0000010"), "6C0E");
  EXPECT_EQ(card.Full("00C0000004"), "620C830261" "0A");
  EXPECT_EQ(card.Full("00C000000A"), "00F48506010001E00F0F9000");
  EXPECT_EQ(card.Sw("00C0000001"), "6985");  // nothing left
  // READ BINARY names its length and answers at once even on a chaining card.
  EXPECT_EQ(card.Send("00B0000002").sw, 0x9000);
  // Any other command drops what was waiting.
  ASSERT_EQ(card.Sw("00A4000002 00F4"), "610E");
  ASSERT_EQ(card.Sw("0084000008"), "9000");
  EXPECT_EQ(card.Sw("00C000000E"), "6985");
}

TEST(CardResponses, CaseFourWithShortLeChainsOnADirectCard) {
  TestCard card;
  card.PersonaliseMf();
  EXPECT_EQ(card.Full("00A4000002 00F4 00"), "620C830200F48506010001E00F0F9000");
  EXPECT_EQ(card.Full("00A4000002 00F4 08"), "610E");
  EXPECT_EQ(card.Send("00C000000E").data.size(), 14u);
}

}  // namespace
}  // namespace cardsim::testing
