// personalise: the master file and the token application of a blank card.
#include <cstdio>
#include <cstring>

#include "pki/token/token_layout.h"
#include "tools/ostrelcard/card.h"
#include "tools/ostrelcard/command_error.h"
#include "tools/ostrelcard/commands.h"
#include "tools/ostrelcard/pin_source.h"

namespace ostrelcard {
namespace {

constexpr uint32_t kMasterFile = 0x3F00;

// A PIN of `digits` decimal digits from the card's generator, without modulo bias.
Secret DrawPin(Card& card, size_t digits) {
  std::string pin;
  // Bytes from 250 to 255 are dropped, so each digit comes from exactly 25 of the 250 kept values:
  // byte 249 gives 9, and byte 250 is skipped. Rounds of 16 bytes repeat until enough digits are
  // kept, and each round's bytes are wiped.
  while (pin.size() < digits) {
    pki::Bytes bytes = card.Random(16);
    for (uint8_t b : bytes)
      if (b < 250 && pin.size() < digits) pin += static_cast<char>('0' + b % 10);
    OPENSSL_cleanse(bytes.data(), bytes.size());
  }
  Secret secret(pin);
  OPENSSL_cleanse(pin.data(), pin.size());
  return secret;
}

// An APP_INFO whose PIN fields are wiped when it goes.
struct AppRecord {
  APP_INFO app{};
  // Wiping in the destructor also covers the path where card.Check throws.
  ~AppRecord() { OPENSSL_cleanse(&app, sizeof app); }
};

void Create(Card& card, uint32_t id, const char* name, uint8_t access1, uint8_t access2, const Secret& userPin,
            uint8_t userRetries, const Secret& unblockPin, uint8_t unblockRetries) {
  AppRecord record;
  APP_INFO& app = record.app;
  app.ulAppID = id;
  // The name is cut to the field's size, and the field starts zeroed.
  std::memcpy(app.ucAppName, name, std::min(std::strlen(name), sizeof app.ucAppName));
  app.ucAccess1 = access1;
  app.ucAccess2 = access2;
  std::memcpy(app.ucUserPin, userPin.view().data(), userPin.size());
  app.ucUserPinRetries = userRetries;
  std::memcpy(app.ucUnblockPin, unblockPin.view().data(), unblockPin.size());
  app.ucUnblockPinRetries = unblockRetries;
  card.Check(card.driver().CreateApplication(card.handle(), &app),
             id == kMasterFile ? "cannot create the master file" : "cannot create the token application");
}

}  // namespace

// Retry counts and the clash between options are checked first. A card that already has a master
// file is refused before any PIN is drawn or asked for. The master file is created before the
// token application.
int RunPersonalise(const Options& options) {
  UseDriverOption(options);
  // Retry counts run from 1 to 15 and are stored as uint8_t; the defaults are 5 for the user PIN
  // and 10 for the unblock PIN.
  const auto userRetries = static_cast<uint8_t>(options.Number("user-retries", 5, 1, 15));
  const auto unblockRetries = static_cast<uint8_t>(options.Number("unblock-retries", 10, 1, 15));
  const bool draw = options.Has("draw-pins");
  if (draw && options.Has("pin-file")) throw CommandError("--draw-pins and --pin-file exclude each other");
  // With --draw-pins this source is never asked, so it matters only when PINs are typed or read
  // from --pin-file.
  PinSource pins(options.Get("pin-file"));

  Card card(options.Get("reader"));
  if (card.HasMasterFile())
    throw CommandError("the card in \"" + card.reader() + "\" is personalised already (it has a master file)");
  // From a PIN file, the user PIN is the first line and the unblock PIN the second.
  const Secret userPin = draw ? DrawPin(card, 6) : pins.Next("new user PIN", true);
  const Secret unblockPin = draw ? DrawPin(card, 8) : pins.Next("new unblock PIN", true);

  // The master file's own PINs guard the card's structure: the unblock PIN serves there.
  Create(card, kMasterFile, "MF", 0x0F, 0x13, unblockPin, unblockRetries, unblockPin, unblockRetries);
  Create(card, pki::kTokenApplicationId, pki::kTokenApplicationName, pki::kTokenDfAccessCreate,
         pki::kTokenDfAccessDelete, userPin, userRetries, unblockPin, unblockRetries);

  std::printf("personalised the card in \"%s\": token application %04X, user PIN %u tries, unblock PIN %u tries\n",
              card.reader().c_str(), pki::kTokenApplicationId, userRetries, unblockRetries);
  if (draw) {
    // Shown this once; the card keeps only their digests.
    std::printf("user PIN:    %.*s\nunblock PIN: %.*s\n", static_cast<int>(userPin.size()), userPin.view().data(),
                static_cast<int>(unblockPin.size()), unblockPin.view().data());
  }
  return 0;
}

}  // namespace ostrelcard
