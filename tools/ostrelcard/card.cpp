/*
 * Wraps the driver's function set for the command-line tool. Driver asks pki::LoadDriver on each
 * call and turns a load failure into a CommandError. ListReaders merges two listings from the
 * driver: all readers, and those holding a card. A Card picks and connects a reader in its
 * constructor and keeps the handle until destruction. Each driver call goes through Check, which
 * turns a nonzero result into a CommandError carrying DriverResultText's words and the hex code;
 * CosVersion alone goes past the driver's entries to the reader library on the same handle.
 */
#include "tools/ostrelcard/card.h"

#include <cstdio>
#include <cstring>

#include "pki/core/result_codes.h"
#include "pki/token/driver_library.h"
#include "pki/token/pin_record.h"
#include "pki/token/token_layout.h"
#include "reader/QXCommand.h"
#include "tools/ostrelcard/command_error.h"

namespace ostrelcard {
namespace {

// In the present-only listing each name sits in its own fixed slot of this size; kMaxReaders
// bounds both listings.
constexpr size_t kSlotBytes = 128;
constexpr size_t kMaxReaders = 10;
// Card refusals arrive as this base plus the card's status word: 0x6A82 arrives as 0x10006A82.
constexpr uint32_t kRefusal = 0x10000000;

// The driver fills the same buffer in one of two layouts, depending on presentOnly. It gives
// either all readers as consecutive zero-ended names up to length, or only the readers with a card
// as count fixed slots.
std::vector<std::string> SlotNames(bool presentOnly) {
  std::vector<char> list(kSlotBytes * kMaxReaders, '\0');
  uint32_t length = 0, count = 0;
  const uint32_t r = Driver().GetSlotList(list.data(), &length, &count, presentOnly ? 1 : 0);
  std::vector<std::string> names;
  if (!presentOnly) {
    // Only the full listing checks r; the present-only path relies on count alone.
    if (r != 0) throw CommandError("cannot list the readers: " + DriverResultText(r));
    // One run of zero-ended names.
    for (size_t at = 0; at < length && at < list.size() && list[at] != '\0';) {
      // strnlen stops at the buffer end when a name has no terminator, so end never passes
      // list.size(); "A\0BC\0\0" yields A, then BC, and stops at the empty name.
      const size_t end = std::min<size_t>(strnlen(&list[at], list.size() - at) + at, list.size());
      names.emplace_back(&list[at], end - at);
      at = end + 1;
    }
    return names;
  }
  for (uint32_t i = 0; i < count && i < kMaxReaders; ++i)
    names.emplace_back(&list[kSlotBytes * i], strnlen(&list[kSlotBytes * i], kSlotBytes - 1));
  return names;
}

}  // namespace

const FUNCTION_SET& Driver() {
  const pki::DriverLoad load = pki::LoadDriver();
  switch (load.result) {
    case 0: return *load.functions;
    case pki::kDriverMissing: throw CommandError("the card driver file is missing (libostrelIC.so, or --driver)");
    case pki::kDriverFunctions: throw CommandError("the card driver file has no usable function set");
    default: throw CommandError("the card driver cannot be loaded (or a library it needs, such as libQXCommand.so)");
  }
}

std::vector<ReaderState> ListReaders() {
  const std::vector<std::string> present = SlotNames(true);
  std::vector<ReaderState> readers;
  for (std::string& name : SlotNames(false)) {
    bool has = false;
    for (const std::string& p : present) has = has || p == name;
    readers.push_back({std::move(name), has});
  }
  return readers;
}

std::string DriverResultText(uint32_t result) {
  std::string why;
  // Results just above 0x100063C0 carry the tries left in the low four bits, so 0x100063C3 reads
  // "wrong PIN, 3 tries left". 0x100063C0 itself, with no try left, falls to the switch.
  if (result > kRefusal + 0x63C0 && result <= kRefusal + 0x63CF) {
    why = "wrong PIN, " + std::to_string(result & 0x0F) + " tries left";
  } else {
    switch (result) {
      case kRefusal + 0x63C0: why = "wrong PIN, no try left: the PIN is blocked now"; break;
      case kRefusal + 0x6983: why = "the PIN is blocked"; break;
      case kRefusal + 0x6982: why = "the card wants the right PIN verified first"; break;
      case kRefusal + 0x6A82: why = "no such file or application on the card"; break;
      case kRefusal + 0x6A84: why = "the card is full"; break;
      case kRefusal + 0x6A88: why = "no such key on the card"; break;
      case 0x10006A89: why = "it exists already"; break;
      case 0x10000004: why = "no card in the reader, or the reader refuses the connection"; break;
      case 0x10000006: why = "the exchange with the card failed"; break;
      case 0x1000000C: why = "all 8 key containers are in use"; break;
      case 0x10000009: why = "an identifier out of range"; break;
      default: why = "the card or driver refused"; break;
    }
  }
  char code[32];
  std::snprintf(code, sizeof code, " (driver result 0x%08X)", result);
  return why + code;
}

// driver_ is bound before any reader is chosen, so a driver that cannot load throws before the
// reader list is read.
Card::Card(const std::string& reader) : driver_(Driver()) {
  if (reader.empty()) {
    const std::vector<std::string> present = SlotNames(true);
    if (present.empty()) throw CommandError("no reader holds a card");
    reader_ = present.front();
  } else {
    reader_ = reader;
  }
  // If the connection fails, Check throws from the constructor, so the destructor never runs for a
  // handle that was not made.
  Check(driver_.ConnectDevice(reader_.c_str(), &handle_), "cannot connect to \"" + reader_ + "\"");
}

Card::~Card() {
  if (handle_ != 0) driver_.DisconnectDevice(handle_);
}

void Card::Check(uint32_t result, const std::string& what) const {
  if (result != 0) throw CommandError(what + ": " + DriverResultText(result));
}

void Card::SelectToken() {
  APP_INFO app{};
  app.ulAppID = pki::kTokenApplicationId;
  const uint32_t r = driver_.SelectApplication(handle_, &app);
  // A missing application is told apart from other refusals so that the message can point to
  // personalise.
  if (r == kRefusal + 0x6A82) throw CommandError("the card has no token application; run \"ostrelcard personalise\"");
  Check(r, "cannot select the token application");
}

bool Card::HasMasterFile() {
  APP_INFO mf{};
  mf.ulAppID = 0x3F00;
  // The master file is reached through ExitApplication with ID 0x3F00; a 0x6A82 refusal is read as
  // a blank card, not as an error.
  const uint32_t r = driver_.ExitApplication(handle_, &mf);
  if (r == kRefusal + 0x6A82) return false;
  Check(r, "cannot select the master file");
  return true;
}

void Card::VerifyUserPin(const Secret& pin) {
  pki::PinRecord record;
  // Put fills the user PIN field of the record, and CheckUserPin is handed the whole record.
  pki::PinRecord::Put(record->ucUserPin, pin.view());
  Check(driver_.CheckUserPin(handle_, record.get()), "user PIN refused");
}

void Card::VerifyUnblockPin(const Secret& pin) {
  pki::PinRecord record;
  pki::PinRecord::Put(record->ucUnblockPin, pin.view());
  Check(driver_.CheckUnblockPin(handle_, record.get()), "unblock PIN refused");
}

pki::Bytes Card::Random(uint32_t length) {
  pki::Bytes bytes(length);
  Check(driver_.GenerateRandom(handle_, bytes.data(), length), "the card gives no random bytes");
  return bytes;
}

uint8_t Card::CosVersion() {
  // Not among the driver's entries: asked of the reader library on the driver's connection.
  const uint8_t command[] = {0x80, 0xCA, 0x00, 0x0C, 0x28};
  uint8_t response[500] = {};
  uint32_t length = sizeof response, status = 0;
  // A transport failure, a status other than 0x9000 or a reply shorter than 7 bytes all give 0;
  // otherwise the version is the seventh reply byte.
  if (QXTransmit(handle_, command, sizeof command, response, &length, &status) != 0 || status != 0x9000 || length < 7)
    return 0;
  return response[6];
}

}  // namespace ostrelcard
