// PINs in the key file: verification with retry counters, change, unblock by reinstalling,
// and the security state they grant to the current DF only.
#include <gtest/gtest.h>

#include "cardsim/test_card.h"

namespace cardsim::testing {
namespace {

const std::string kWrongPin = "99999999999999999999999999999999";
const std::string kNewPin = "33333333333333333333333333333333";

std::string VerifyUser(const std::string& pin) { return "0020 00F2 10 " + pin; }

class CardPins : public ::testing::Test {
 protected:
  void SetUp() override {
    card.PersonaliseMf();
    card.CreateApplication();
  }
  TestCard card;
};

TEST_F(CardPins, WrongPinCountsDownToBlockedAndUnblockRestores) {
  EXPECT_EQ(card.Full("80CAF20001"), "039000");
  EXPECT_EQ(card.Sw(VerifyUser(kWrongPin)), "63C2");
  EXPECT_TRUE(card.last_changed);  // the counter is persistent
  EXPECT_EQ(card.Sw(VerifyUser(kWrongPin)), "63C1");
  EXPECT_EQ(card.Sw(VerifyUser(kWrongPin)), "63C0");
  EXPECT_EQ(card.Sw(VerifyUser(kUserPin)), "6983");  // blocked: even the right PIN is refused
  EXPECT_EQ(card.Full("80CAF20001"), "009000");

  // Unblock as the driver does it: the unblock PIN, then the user PIN installed anew.
  EXPECT_EQ(card.Sw(std::string("0020 00F1 10 ") + kUnblockPin), "9000");
  EXPECT_EQ(card.Sw("80D4000016 F2 0A 11 33 0F 13 " + kNewPin), "9000");
  EXPECT_EQ(card.Full("80CAF20001"), "039000");
  EXPECT_EQ(card.Sw(VerifyUser(kNewPin)), "9000");
  EXPECT_EQ(card.Full("80CAF10001"), "059000");
}

TEST_F(CardPins, RightPinRestoresAllTries) {
  EXPECT_EQ(card.Sw(VerifyUser(kWrongPin)), "63C2");
  EXPECT_EQ(card.Sw(VerifyUser(kUserPin)), "9000");
  EXPECT_TRUE(card.last_changed);
  EXPECT_EQ(card.Full("80CAF20001"), "039000");
  EXPECT_EQ(card.Sw(VerifyUser(kUserPin)), "9000");
  EXPECT_FALSE(card.last_changed);  // nothing to save when nothing changed
}

TEST_F(CardPins, VerifyWithoutDataReportsTriesLeft) {
  EXPECT_EQ(card.Sw("002000F2"), "63C3");
  EXPECT_EQ(card.Sw("002000F200"), "63C3");
}

TEST_F(CardPins, ChangePin) {
  EXPECT_EQ(card.Sw("805E01F221 " + kWrongPin + " FF " + kNewPin), "63C2");
  EXPECT_EQ(card.Sw("805E01F221 " + std::string(kUserPin) + " FF " + kNewPin), "9000");
  EXPECT_EQ(card.Full("80CAF20001"), "039000");
  EXPECT_EQ(card.Sw(VerifyUser(kUserPin)), "63C2");
  EXPECT_EQ(card.Sw(VerifyUser(kNewPin)), "9000");
  EXPECT_EQ(card.Sw("805E01F221 " + kNewPin + " 00 " + kNewPin), "6A80");
  EXPECT_EQ(card.Sw("805E01F220 " + kNewPin + " FF " + kNewPin.substr(2)), "6700");
  EXPECT_EQ(card.Sw("805E02F221 " + kNewPin + " FF " + kNewPin), "6A86");
}

TEST_F(CardPins, PinErrors) {
  EXPECT_EQ(card.Sw("0020 00F3 10 " + kWrongPin), "6A88");  // no such PIN
  EXPECT_EQ(card.Sw("0020 01F2 10 " + kWrongPin), "6A86");
  EXPECT_EQ(card.Sw("80CAF30001"), "6A88");
}

TEST_F(CardPins, StateBelongsToTheCurrentDfAndEndsWhenItIsLeft) {
  ASSERT_EQ(card.Sw("80E0000008 0013 0B 00 11 11 02D0"), "9000");
  ASSERT_EQ(card.Sw("80E0000008 0002 0A 00 0F 0F 012C"), "9000");
  EXPECT_EQ(card.Sw("8046000004 0013 0002"), "6982");
  card.VerifyUserPin();
  ASSERT_EQ(card.Sw("00A4000002 3F00"), "9000");
  ASSERT_EQ(card.Sw("00A4000002 1001"), "9000");
  EXPECT_EQ(card.Sw("8046000004 0013 0002"), "6982");  // left and re-entered: nothing verified
  // The MF's PIN grants nothing in the application.
  ASSERT_EQ(card.Sw("00A4000002 3F00"), "9000");
  ASSERT_EQ(card.Sw(VerifyUser(kUserPin)), "9000");
  ASSERT_EQ(card.Sw("00A4000002 1001"), "9000");
  EXPECT_EQ(card.Sw("8046000004 0013 0002"), "6982");
  // Selecting the current DF again keeps what was verified; clear status drops it.
  card.VerifyUserPin();
  ASSERT_EQ(card.Sw("00A4000002 1001"), "9000");
  EXPECT_EQ(card.Sw("8046000004 0013 0002"), "9000");
  ASSERT_EQ(card.Sw("00EA000000"), "9000");
  EXPECT_EQ(card.Sw("8046000004 0013 0002"), "6982");
}

TEST_F(CardPins, ReplacingAPinNeedsAVerifiedPin) {
  // Key F2 has change right 0x13: state 1 (user PIN) or 3 (unblock PIN).
  EXPECT_EQ(card.Sw("80D4000016 F2 0A 11 33 0F 13 " + kNewPin), "6982");
  card.VerifyUserPin();
  EXPECT_EQ(card.Sw("80D4000016 F2 0A 11 33 0F 13 " + kNewPin), "9000");
  EXPECT_EQ(card.Sw(VerifyUser(kNewPin)), "9000");
}

TEST_F(CardPins, KeyInstallRefusals) {
  EXPECT_EQ(card.Sw("80D4000016 30 07 00 00 0F 0F " + kNewPin), "6A80");  // unknown key type
  EXPECT_EQ(card.Sw("80D4000015 24 13 00 00 0F 0F " + kNewPin.substr(2)), "6A80");  // 15-byte cipher key
  EXPECT_EQ(card.Sw("80D4000017 24 13 00 00 0F 0F " + kNewPin + "00"), "6700");
  EXPECT_EQ(card.Sw("80D4010016 24 13 00 00 0F 0F " + kNewPin), "6A86");
  // A DF whose key file holds one key only.
  card.CreateApplication("1002");
  ASSERT_EQ(card.Sw("00A4000002 3F00"), "9000");
  ASSERT_EQ(card.Sw("80E0000016 1003 38 00 0F 0F 41505000000000000000000000000000"), "9000");
  ASSERT_EQ(card.Sw("80E0000008 00FE 09 00 0F 0F 0020"), "9000");
  EXPECT_EQ(card.Sw("80D4000016 24 13 00 00 0F 0F " + kNewPin), "9000");
  EXPECT_EQ(card.Sw("80D4000016 25 13 00 00 0F 0F " + kNewPin), "6A84");
  EXPECT_EQ(card.Sw(std::string("80D4000016 24 13 00 00 0F 0F ") + kUserPin), "9000");  // replacing fits
}

}  // namespace
}  // namespace cardsim::testing
