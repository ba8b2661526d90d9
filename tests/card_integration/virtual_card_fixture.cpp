/*
 * Gives each test its own temporary folder for a virtual card image and points the reader library
 * at it through environment variables, together with two readers: the fixture's reader and one
 * that is always empty. A card is inserted by writing a blank image built from card_ and removed
 * by deleting that file. ConnectPersonalised chains insertion, connection and creation of the MF
 * and application 0x1001 through the driver. Raw sends hex commands straight through the reader
 * library.
 */
#include "tests/card_integration/virtual_card_fixture.h"

#include <stdlib.h>

#include <filesystem>

#include "cardsim/image_file.h"
#include "reader/QXCommand.h"

namespace card_integration {

void VirtualCardTest::SetUp() {
  char pattern[] = "/tmp/qg_card_integration_XXXXXX";
  // mkdtemp rewrites the XXXXXX of pattern in place, so dir_ reads the folder it made; a null
  // return ends SetUp with a fatal failure.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  dir_ = pattern;
  image_ = dir_ + "/" + Reader() + ".card";
  setenv("QXCOMMAND_BACKEND", "virtual", 1);
  setenv("QXCOMMAND_VIRTUAL_DIR", dir_.c_str(), 1);
  // Readers are given as one semicolon-separated list: reader R gives "R;R Empty".
  setenv("QXCOMMAND_VIRTUAL_READERS", (Reader() + ";" + EmptyReader()).c_str(), 1);
  card_.serial = {0x51, 0x47, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
}

void VirtualCardTest::TearDown() { std::filesystem::remove_all(dir_); }

void VirtualCardTest::InsertBlankCard(uint8_t cos_version, bool response_chaining) {
  card_.cos_version = cos_version;
  card_.response_chaining = response_chaining;
  cardsim::ImageStatus status = cardsim::CreateImage(image_, cardsim::MakeBlankCard(card_), true);
  ASSERT_TRUE(status.ok()) << status.message;
}

void VirtualCardTest::RemoveCard() { std::filesystem::remove(image_); }

DEVHANDLE VirtualCardTest::Connect() {
  DEVHANDLE device = 0;
  EXPECT_EQ(Driver().ConnectDevice(Reader().c_str(), &device), 0u);
  return device;
}

std::string VirtualCardTest::Raw(DEVHANDLE device, const std::string& hex) {
  std::string compact;
  for (char c : hex)
    if (c != ' ') compact.push_back(c);
  cardsim::Bytes command = cardsim::FromHex(compact).value();
  uint8_t response[500];
  uint32_t length = sizeof response, status = 0;
  uint32_t r = QXTransmit(device, command.data(), static_cast<uint32_t>(command.size()), response, &length, &status);
  if (r != 0) return "failed";
  char sw[5];
  // The status word goes after the data as four hex digits, so data 01 02 with status 0x9000 ends
  // in "9000".
  std::snprintf(sw, sizeof sw, "%04X", status);
  return cardsim::ToHex(cardsim::ByteView(response, length)) + sw;
}

DEVHANDLE VirtualCardTest::ConnectPersonalised() {
  // Re-inserts a blank card with the COS version and chaining last stored in card_, so a test that
  // called InsertBlankCard with other values keeps them.
  InsertBlankCard(card_.cos_version, card_.response_chaining);
  DEVHANDLE device = Connect();
  APP_INFO mf = App(0x3F00);
  APP_INFO app = App(0x1001);
  EXPECT_EQ(Driver().CreateApplication(device, &mf), 0u);
  EXPECT_EQ(Driver().CreateApplication(device, &app), 0u);
  return device;
}

}  // namespace card_integration
