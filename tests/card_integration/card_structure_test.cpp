// The driver's card structure, files, containers, PINs and random numbers on a virtual card,
// through the real reader library.
#include <gtest/gtest.h>

#include <set>

#include "cardsim/image_file.h"
#include "tests/card_integration/virtual_card_fixture.h"

namespace card_integration {
namespace {

class CardStructure : public VirtualCardTest {
 protected:
  // The card as it is on disk now.
  cardsim::Card OnDisk() {
    // Reloads the image file, so checks see what the card persisted rather than driver state. If
    // loading fails, the failure is reported and a default Card comes back.
    cardsim::ParsedImage image;
    EXPECT_TRUE(cardsim::LoadImage(image_, &image).ok());
    return image.card;
  }
};

TEST_F(CardStructure, PersonalisationLaysOutMfAndApplication) {
  DEVHANDLE device = ConnectPersonalised();
  cardsim::Card card = OnDisk();
  ASSERT_TRUE(card.mf);
  EXPECT_EQ(card.lifecycle, cardsim::Lifecycle::kOperational);
  // The MF's second access byte is 0x13, not the 0x0F that the App record carries.
  EXPECT_EQ(card.mf->access1, 0x0F);
  EXPECT_EQ(card.mf->access2, 0x13);
  // The MF holds five system EFs. The application holds four of them, all except 0x00F7.
  for (int id : {0x00FE, 0x00F4, 0x00F5, 0x00F6, 0x00F7}) EXPECT_EQ(card.mf->efs.count(static_cast<uint16_t>(id)), 1u) << id;
  const cardsim::Df& app = card.apps.at(0x1001);
  for (int id : {0x00FE, 0x00F4, 0x00F5, 0x00F6}) EXPECT_EQ(app.efs.count(static_cast<uint16_t>(id)), 1u) << id;
  EXPECT_EQ(app.efs.count(0x00F7), 0u);
  // The MF's application list names the new DF.
  EXPECT_EQ(card.mf->efs.at(0x00F7).content[0], 0x10);
  EXPECT_EQ(card.mf->efs.at(0x00F7).content[1], 0x01);
  // PINs are on the card as MD5 digests of the 32-byte field, never as text.
  const cardsim::Key* pin = app.FindKey(0xF2, cardsim::key_type::kPin);
  ASSERT_NE(pin, nullptr);
  // 32 hex digits mean a 16-byte stored value, which is the length of an MD5 digest.
  EXPECT_EQ(cardsim::ToHex(pin->value).size(), 32u);
  EXPECT_EQ(pin->param2, 0x33);

  // The card's "file exists" (6A 89) is one of the status words the driver reports as 0x10001111.
  APP_INFO again = App(0x3F00);
  // Creating the MF 0x3F00 again must fail because it already exists.
  EXPECT_EQ(Driver().CreateApplication(device, &again), 0x10001111u);
  EXPECT_EQ(Driver().DisconnectDevice(device), 0u);
}

TEST_F(CardStructure, ApplicationsAreSelectedLeftAndDeleted) {
  DEVHANDLE device = ConnectPersonalised();
  APP_INFO second = App(0x1002);
  ASSERT_EQ(Driver().CreateApplication(device, &second), 0u);
  APP_INFO first = App(0x1001);
  EXPECT_EQ(Driver().SelectApplication(device, &first), 0u);
  APP_INFO missing = App(0x1009);
  // The driver reports card status 6A82 for an unknown DF as 0x10006A82. Leaving that unknown
  // application still returns 0.
  EXPECT_EQ(Driver().SelectApplication(device, &missing), 0x10006A82u);
  EXPECT_EQ(Driver().ExitApplication(device, &missing), 0u);

  // Deleting an application is an MF matter: it needs the MF's PIN.
  EXPECT_EQ(Driver().DeleteApplication(device, &second), 0x10006982u);
  PIN_INFO pin = Pins("123456");
  ASSERT_EQ(Driver().CheckUserPin(device, &pin), 0u);  // the MF is current
  // After deletion, the DF can no longer be selected.
  EXPECT_EQ(Driver().DeleteApplication(device, &second), 0u);
  EXPECT_EQ(Driver().SelectApplication(device, &second), 0x10006A82u);
  cardsim::Card card = OnDisk();
  EXPECT_EQ(card.apps.count(0x1002), 0u);
  // The application list keeps 1001 first, and the slot that named 1002 now reads 0000.
  EXPECT_EQ(cardsim::ToHex(cardsim::ByteView(card.mf->efs.at(0x00F7).content).first(4)), "10010000");
  Driver().DisconnectDevice(device);
}

TEST_F(CardStructure, FilesAreCreatedWrittenReadAndDeleted) {
  DEVHANDLE device = ConnectPersonalised();
  FILE_INFO file{};
  file.ulFileID = 1;
  file.ucFileType = 5;  // the entry makes every file a data file
  file.ucAccess1 = 0x0F;
  file.ucAccess2 = 0x0F;
  // 600 bytes is enough that reading and writing the whole file runs to several hundred bytes at
  // once.
  file.ulFileSize = 600;
  ASSERT_EQ(Driver().CreateCardFile(device, &file), 0u);
  EXPECT_EQ(Driver().CreateCardFile(device, &file), 0x10001111u);  // exists
  file.ucFileType = 0;  // the other entries address a typed record by its plain identifier

  cardsim::Bytes data(600);
  // Multiplying by 7 makes the bytes at different offsets differ, so a read at the wrong offset
  // shows up.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  uint32_t length = 600;
  ASSERT_EQ(Driver().WriteCardFile(device, &file, data.data(), &length), 0u);
  cardsim::Bytes back(600, 0xEE);
  length = 600;
  ASSERT_EQ(Driver().ReadCardFile(device, &file, back.data(), &length), 0u);
  EXPECT_EQ(length, 600u);
  EXPECT_EQ(back, data);
  // An offset of 500 with length 100 reads exactly the last 100 of the 600 bytes.
  file.ulOffset = 500;
  length = 100;
  ASSERT_EQ(Driver().ReadCardFile(device, &file, back.data(), &length), 0u);
  EXPECT_EQ(cardsim::Bytes(back.begin(), back.begin() + 100), cardsim::Bytes(data.begin() + 500, data.end()));
  length = 0;
  // A zero-length write is refused with wrong-length status 6700.
  EXPECT_EQ(Driver().WriteCardFile(device, &file, data.data(), &length), 0x10006700u);

  FILE_INFO info{};
  info.ulFileID = 1;
  ASSERT_EQ(Driver().GetCardFileInfo(device, &info), 0u);
  EXPECT_EQ(info.ucFileType, 0);
  EXPECT_EQ(info.ulFileSize, 600u);

  // The file is recorded in the application's file list and leaves it when deleted.
  EXPECT_EQ(cardsim::ToHex(cardsim::ByteView(OnDisk().apps.at(0x1001).efs.at(0x00F4).content).first(2)), "0091");
  ASSERT_EQ(Driver().DeleteCardFile(device, &file), 0u);
  EXPECT_EQ(Driver().GetCardFileInfo(device, &info), 0x10006A82u);
  EXPECT_EQ(Driver().ReadCardFile(device, &file, back.data(), &length), 0x10006A82u);
  EXPECT_EQ(cardsim::ToHex(cardsim::ByteView(OnDisk().apps.at(0x1001).efs.at(0x00F4).content).first(2)), "0000");
  Driver().DisconnectDevice(device);
}

TEST_F(CardStructure, ContainersAreNumberedFoundAndReused) {
  DEVHANDLE device = ConnectPersonalised();
  uint32_t count = 9;
  CONTAINER_INFO ctn{};
  EXPECT_EQ(Driver().GetContainer(device, "none", &ctn), 0x10006A82u);
  for (const char* name : {"alpha", "beta", "gamma"}) ASSERT_EQ(Driver().NewContainer(device, name), 0u);
  ASSERT_EQ(Driver().GetContainerCount(device, &count), 0u);
  EXPECT_EQ(count, 3u);
  ASSERT_EQ(Driver().GetContainer(device, "beta", &ctn), 0u);
  EXPECT_STREQ(ctn.szCtnName, "beta");
  // Container numbers start at 1 in creation order, so beta, the second container, gets 2.
  EXPECT_EQ(ctn.ucCtnID, 2);

  ctn.ucCallerData1[0] = 0x5A;
  ASSERT_EQ(Driver().ModifyContainer(device, "beta", &ctn), 0u);
  ASSERT_EQ(Driver().DeleteContainer(device, "alpha"), 0u);
  CONTAINER_INFO first{};
  // With alpha deleted, beta comes first by index, and the caller data written through
  // ModifyContainer survives.
  ASSERT_EQ(Driver().GetContainerByIndex(device, 0, &first), 0u);
  EXPECT_STREQ(first.szCtnName, "beta");
  EXPECT_EQ(first.ucCallerData1[0], 0x5A);
  ASSERT_EQ(Driver().NewContainer(device, "delta"), 0u);
  ASSERT_EQ(Driver().GetContainer(device, "delta", &ctn), 0u);
  EXPECT_EQ(ctn.ucCtnID, 1);  // the freed number comes back

  for (const char* name : {"e", "f", "g", "h", "i"}) ASSERT_EQ(Driver().NewContainer(device, name), 0u);
  // Beta, gamma, delta and e to i make eight containers. The ninth is refused with 0x1000000C.
  EXPECT_EQ(Driver().NewContainer(device, "one too many"), 0x1000000Cu);
  ASSERT_EQ(Driver().GetContainerCount(device, &count), 0u);
  EXPECT_EQ(count, 8u);
  std::set<uint16_t> files;
  cardsim::Card card = OnDisk();
  for (const auto& [id, ef] : card.apps.at(0x1001).efs) files.insert(id);
  // The card holds one EF per container, eight in all, 0x00C4 through 0x00CB.
  for (uint16_t id = 0x00C4; id <= 0x00CB; ++id) EXPECT_EQ(files.count(id), 1u) << id;
  Driver().DisconnectDevice(device);
}

TEST_F(CardStructure, WrongPinsCountDownToBlockedAndUnblockRestores) {
  DEVHANDLE device = ConnectPersonalised();
  PIN_INFO right = Pins("123456");
  PIN_INFO wrong = Pins("000000");
  EXPECT_EQ(Driver().CheckUserPin(device, &right), 0u);
  // The low digit of 63Cx is the tries left. With 3 tries, wrong PINs give C2, then C1, then C0.
  EXPECT_EQ(Driver().CheckUserPin(device, &wrong), 0x100063C2u);
  EXPECT_EQ(Driver().CheckUserPin(device, &wrong), 0x100063C1u);
  PIN_INFO retries{};
  ASSERT_EQ(Driver().GetPinRetries(device, &retries), 0u);
  EXPECT_EQ(retries.ucUserPinRetries, 1);
  EXPECT_EQ(retries.ucUnblockPinRetries, 5);
  EXPECT_EQ(Driver().CheckUserPin(device, &wrong), 0x100063C0u);
  // Once no tries are left, even the right PIN gets 6983.
  EXPECT_EQ(Driver().CheckUserPin(device, &right), 0x10006983u);

  PIN_INFO wrong_unblock = Pins("654321", "00000000");
  wrong_unblock.ucUserPinRetries = 3;
  // A wrong unblock PIN costs one of its 5 tries, leaving 4 (63C4).
  EXPECT_EQ(Driver().UnblockPin(device, &wrong_unblock), 0x100063C4u);
  PIN_INFO unblock = Pins("654321");
  unblock.ucUserPinRetries = 4;
  ASSERT_EQ(Driver().UnblockPin(device, &unblock), 0u);
  PIN_INFO fresh = Pins("654321");
  EXPECT_EQ(Driver().CheckUserPin(device, &fresh), 0u);
  ASSERT_EQ(Driver().GetPinRetries(device, &retries), 0u);
  EXPECT_EQ(retries.ucUserPinRetries, 4);
  EXPECT_EQ(retries.ucUnblockPinRetries, 5);  // the right unblock PIN gave its tries back

  PIN_INFO change = Pins("654321");
  std::memcpy(change.ucUserPinNew, "13579", 5);
  ASSERT_EQ(Driver().ChangeUserPin(device, &change), 0u);
  // Using the old PIN after the change costs one of the 4 tries, leaving 3 (63C3).
  EXPECT_EQ(Driver().CheckUserPin(device, &fresh), 0x100063C3u);
  PIN_INFO changed = Pins("13579");
  EXPECT_EQ(Driver().CheckUserPin(device, &changed), 0u);
  // Only the unblock fields matter for ChangeUnblockPin, so the user PIN is a placeholder.
  PIN_INFO new_unblock = Pins("x", "87654321");
  std::memcpy(new_unblock.ucUnblockPinNew, "11112222", 8);
  ASSERT_EQ(Driver().ChangeUnblockPin(device, &new_unblock), 0u);
  PIN_INFO check_unblock = Pins("x", "11112222");
  EXPECT_EQ(Driver().CheckUnblockPin(device, &check_unblock), 0u);
  Driver().DisconnectDevice(device);
}

TEST_F(CardStructure, RandomBytesComeFromTheCard) {
  InsertBlankCard();
  DEVHANDLE device = Connect();
  uint8_t a[21] = {}, b[21] = {};
  a[20] = b[20] = 0xEE;  // one past what is asked for stays untouched
  ASSERT_EQ(Driver().GenerateRandom(device, a, 20), 0u);
  ASSERT_EQ(Driver().GenerateRandom(device, b, 20), 0u);
  // Two 20-byte draws from the card must differ.
  EXPECT_NE(std::memcmp(a, b, 20), 0);
  EXPECT_EQ(a[20], 0xEE);
  // A request for zero bytes succeeds.
  EXPECT_EQ(Driver().GenerateRandom(device, a, 0), 0u);
  Driver().DisconnectDevice(device);
}

}  // namespace
}  // namespace card_integration
