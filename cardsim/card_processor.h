#pragma once
// The card's command processor: one command APDU in, response data and status word out.
#include <cstdint>

#include "cardsim/bytes.h"
#include "cardsim/card_model.h"
#include "cardsim/session.h"

namespace cardsim {

struct Response {
  Bytes data;
  uint16_t sw = 0x9000;

  Bytes Wire() const;  // data followed by SW1 SW2
};

// Runs one command against the card. *changed tells whether the persistent state changed
// (and must be saved); the session holds everything volatile.
Response ProcessCommand(Card& card, Session& session, ByteView apdu, bool* changed);

}  // namespace cardsim
