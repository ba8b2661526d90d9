// Historical bytes of ATRs, and the serial number derived from them.
#include "reader/pcsc/atr.h"

#include <gtest/gtest.h>

#include "cardsim/blank_card.h"
#include "cardsim/bytes.h"

namespace reader {
namespace {

std::vector<uint8_t> H(const char* hex) { return cardsim::FromHex(hex).value(); }

TEST(Atr, HistoricalBytes) {
  struct Case {
    const char* atr;
    const char* historical;  // nullptr: cut short
  };
  const Case cases[] = {
      {"3B00", ""},
      {"3B021415", "1415"},                    // T=0, no interface bytes
      {"3B8A0151472D5643415244014100", "51472D56434152440141"},  // the virtual card: TD1, T=1, TCK
      {"3BF81300008131FE454A434F5076323431B7", "4A434F5076323431"},  // TA1 TB1 TC1 TD1, TA2 TB2 TD2...
      {"3B8A01514748", nullptr},
      {"3BF0", nullptr},
      {"3B", nullptr},
  };
  for (const Case& c : cases) {
    auto got = HistoricalBytes(H(c.atr));
    if (c.historical == nullptr) {
      EXPECT_FALSE(got) << c.atr;
    } else {
      ASSERT_TRUE(got) << c.atr;
      EXPECT_EQ(cardsim::ToHex(*got), c.historical) << c.atr;
    }
  }
}

TEST(Atr, SerialFromTheLastEightHistoricalBytes) {
  EXPECT_EQ(cardsim::ToHex(SerialFromAtr(cardsim::MakeAtr(0x41))), "2D56434152440141");
  EXPECT_EQ(cardsim::ToHex(SerialFromAtr(H("3B021415"))), "0000000000001415");
  EXPECT_EQ(cardsim::ToHex(SerialFromAtr(H("3BF0"))), "0000000000003BF0");
}

}  // namespace
}  // namespace reader
