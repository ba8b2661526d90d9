#pragma once
// What the card forgets at power-off or reset: current DF and EF, the security state of the
// current DF, the session keys of both ciphers, the card-CBC chaining value and response data
// waiting for GET RESPONSE.
#include <array>
#include <cstdint>
#include <optional>

#include "cardsim/bytes.h"
#include "cardsim/card_model.h"

namespace cardsim {

struct CbcChain {
  bool active = false;
  bool decrypt = false;
  uint8_t key_ref = 0;
  std::array<uint8_t, 16> value{};
};

struct Session {
  uint16_t current_df = 0;  // 0 while the card has no MF
  std::optional<uint16_t> current_ef;
  uint8_t security_state = 0;  // granted by the last correct PIN of the current DF
  std::optional<std::array<uint8_t, 16>> ssf33_key;
  std::optional<std::array<uint8_t, 32>> scb2_key;
  CbcChain cbc;
  Bytes pending;

  // Cold or warm reset: the MF is current and nothing is verified.
  void PowerOn(const Card& card);
  // After the persistent state was reloaded: drops references to files that are gone.
  void Revalidate(const Card& card);
  // Makes a DF current; leaving a DF drops what its PINs granted.
  void EnterDf(uint16_t id);
};

// Access byte XY: allowed when the security state S of the current DF satisfies X <= S <= Y,
// so 0x0F is always allowed and 0x11 needs a PIN that grants state 1.
inline bool AccessAllows(uint8_t access, uint8_t state) {
  return (access >> 4) <= state && state <= (access & 0x0F);
}

}  // namespace cardsim
