// change-pin and unblock.
#include <cstdio>

#include "pki/token/pin_record.h"
#include "tools/ostrelcard/card.h"
#include "tools/ostrelcard/commands.h"
#include "tools/ostrelcard/pin_source.h"

namespace ostrelcard {

// Asks for the current PIN and then the new one, which is confirmed on the terminal; a PIN file
// must hold them in that order. --unblock changes the unblock PIN instead of the user PIN, through
// the matching driver call and record fields.
int RunChangePin(const Options& options) {
  UseDriverOption(options);
  const bool unblock = options.Has("unblock");
  PinSource pins(options.Get("pin-file"));
  Card card(options.Get("reader"));
  card.SelectToken();
  const std::string kind = unblock ? "unblock PIN" : "user PIN";
  const Secret current = pins.Next("current " + kind);
  const Secret fresh = pins.Next("new " + kind, true);
  pki::PinRecord record;
  if (unblock) {
    pki::PinRecord::Put(record->ucUnblockPin, current.view());
    pki::PinRecord::Put(record->ucUnblockPinNew, fresh.view());
    card.Check(card.driver().ChangeUnblockPin(card.handle(), record.get()), "the " + kind + " was not changed");
  } else {
    pki::PinRecord::Put(record->ucUserPin, current.view());
    pki::PinRecord::Put(record->ucUserPinNew, fresh.view());
    card.Check(card.driver().ChangeUserPin(card.handle(), record.get()), "the " + kind + " was not changed");
  }
  std::printf("changed the %s\n", kind.c_str());
  return 0;
}

// Sets a new user PIN by means of the unblock PIN; a PIN file holds the unblock PIN first, then
// the new user PIN. The new PIN's retry count comes from --retries, 1 to 15, 5 by default.
int RunUnblock(const Options& options) {
  UseDriverOption(options);
  const auto retries = static_cast<uint8_t>(options.Number("retries", 5, 1, 15));
  PinSource pins(options.Get("pin-file"));
  Card card(options.Get("reader"));
  card.SelectToken();
  const Secret unblockPin = pins.Next("unblock PIN");
  const Secret userPin = pins.Next("new user PIN", true);
  pki::PinRecord record;
  pki::PinRecord::Put(record->ucUnblockPin, unblockPin.view());
  pki::PinRecord::Put(record->ucUserPin, userPin.view());
  record->ucUserPinRetries = retries;
  card.Check(card.driver().UnblockPin(card.handle(), record.get()), "the user PIN was not unblocked");
  std::printf("the user PIN has its new value and %u tries\n", retries);
  return 0;
}

}  // namespace ostrelcard
