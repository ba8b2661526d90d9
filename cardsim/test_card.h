#pragma once
// Test harness: a card in memory, commands written as hex text the way the driver sends them.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "cardsim/blank_card.h"
#include "cardsim/card_processor.h"

namespace cardsim::testing {

// Hex text with spaces allowed between bytes.
inline Bytes H(std::string_view text) {
  std::string compact;
  for (char c : text)
    if (c != ' ') compact.push_back(c);
  auto bytes = FromHex(compact);
  EXPECT_TRUE(bytes.has_value()) << text;
  return bytes.value_or(Bytes{});
}

inline std::string SwText(uint16_t sw) {
  uint8_t b[2] = {static_cast<uint8_t>(sw >> 8), static_cast<uint8_t>(sw & 0xFF)};
  return ToHex(ByteView(b, 2));
}

// Digests that stand for PINs; the card compares them as the driver sends them.
inline const char* kUserPin = "11111111111111111111111111111111";
inline const char* kUnblockPin = "22222222222222222222222222222222";

struct TestCard {
  explicit TestCard(uint8_t cos = 0x41, bool chaining = false) {
    BlankCardOptions o;
    o.cos_version = cos;
    o.serial = {0x51, 0x47, 0, 0, 0, 0, 0, 0x01};
    o.response_chaining = chaining;
    card = MakeBlankCard(o);
    session.PowerOn(card);
  }

  Response Send(std::string_view hex) {
    bool changed = false;
    Response r = ProcessCommand(card, session, H(hex), &changed);
    last_changed = changed;
    return r;
  }
  // The status word of a command, as four hex digits.
  std::string Sw(std::string_view hex) { return SwText(Send(hex).sw); }
  // Data and status word as hex, for commands whose answer the test knows in full.
  std::string Full(std::string_view hex) { return ToHex(Send(hex).Wire()); }

  // The driver's personalisation of the MF: MF, key file, both PINs, history files, activation.
  void PersonaliseMf() {
    ASSERT_EQ(Sw("80E000001A 3F00 38 00 0F 13 00000000000000000000000000000000 02040108"), "9000");
    CreateKeyFileAndPins();
    for (const char* history : {"00F7 00 00 0F 0F 0010", "00F4 00 00 0F 0F 01E0", "00F5 00 00 0F 0F 0020",
                                "00F6 00 00 0F 0F 0010"})
      ASSERT_EQ(Sw(std::string("80E0000008 ") + history), "9000");
    ASSERT_EQ(Sw("0044000000"), "9000");
  }
  // The driver's application: a DF in the MF with its key file, PINs and history files, left
  // current.
  void CreateApplication(const char* id = "1001") {
    ASSERT_EQ(Sw("00A4000002 3F00"), "9000");
    ASSERT_EQ(Sw(std::string("80E0000016 ") + id + " 38 00 0F 0F 41505000000000000000000000000000"), "9000");
    CreateKeyFileAndPins();
    for (const char* history : {"00F4 00 00 0F 0F 01E0", "00F5 00 00 0F 0F 0020", "00F6 00 00 0F 0F 0010"})
      ASSERT_EQ(Sw(std::string("80E0000008 ") + history), "9000");
  }
  void CreateKeyFileAndPins() {
    ASSERT_EQ(Sw("80E0000008 00FE 09 00 0F 0F 0800"), "9000");
    ASSERT_EQ(Sw(std::string("80D4000016 F1 0A 13 55 0F 13 ") + kUnblockPin), "9000");
    ASSERT_EQ(Sw(std::string("80D4000016 F2 0A 11 33 0F 13 ") + kUserPin), "9000");
  }
  void VerifyUserPin() { ASSERT_EQ(Sw(std::string("0020 00F2 10 ") + kUserPin), "9000"); }

  Card card;
  Session session;
  bool last_changed = false;
};

}  // namespace cardsim::testing
