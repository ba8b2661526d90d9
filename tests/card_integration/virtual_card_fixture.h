#pragma once
// The driver over the real reader library and a virtual card: a card image in a folder of its
// own, offered in the reader whose name the driver tests of this process connect to (and whose
// device lock is removed at the end).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cardsim/blank_card.h"
#include "ostrelic/testing/loaded_driver.h"
#include "tests/card_integration/driver_records.h"

namespace card_integration {

class VirtualCardTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a blank card into the reader (replacing one that is there).
  void InsertBlankCard(uint8_t cos_version = 0x41, bool response_chaining = false);
  void RemoveCard();
  const FUNCTION_SET& Driver() const { return ostrelic::test_support::Driver().functions; }
  static const std::string& Reader() { return ostrelic::test_support::ConnectionReader(); }
  // A second reader, always empty.
  std::string EmptyReader() const { return Reader() + " Empty"; }
  DEVHANDLE Connect();
  // A command through the reader library on the driver's handle: data and status word as hex.
  std::string Raw(DEVHANDLE device, const std::string& hex);

  // A connected card with its MF and application 0x1001 made through the driver; the
  // application is current.
  DEVHANDLE ConnectPersonalised();

  std::string dir_;
  std::string image_;
  cardsim::BlankCardOptions card_;
};

}  // namespace card_integration
