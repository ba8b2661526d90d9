/*
 * Carries out one command exchange over a caller-supplied raw exchange function and folds the
 * card's 6C and 61 status words into a single answer. SendOnce sends the command and, on 6C xx,
 * resends it once through WithLe. ExchangeApdu strips the status word, then issues GET RESPONSE
 * through SendOnce while the card answers 61 xx and the caller's capacity is not yet reached. The
 * last answer's status word becomes the result's status, so a 61 xx still pending when the buffer
 * fills reaches the caller.
 */
#include "reader/library/apdu_exchange.h"

#include <algorithm>

#include "reader/QXCommand.h"

namespace reader {
namespace {

constexpr uint8_t kMoreData = 0x61;
constexpr uint8_t kWrongLe = 0x6C;

// Le 256 is written as byte 00, the short-APDU encoding; le is expected in 1..256.
uint8_t LeByte(std::size_t le) { return static_cast<uint8_t>(le == 256 ? 0 : le); }

// Sends a command and, if the card names the right Le with 6C xx, once more with it.
uint32_t SendOnce(const RawExchange& send, const Bytes& command, Bytes* answer) {
  if (uint32_t r = send(command, answer); r != 0) return r;
  if (answer->size() < 2) return QX_F_COMM_ERROR;
  uint8_t sw1 = (*answer)[answer->size() - 2], sw2 = answer->back();
  if (sw1 != kWrongLe) return 0;
  // The second answer is not checked for 6C again, so a card that repeats 6C reaches the caller
  // with that status.
  if (uint32_t r = send(WithLe(command, sw2 == 0 ? 256 : sw2), answer); r != 0) return r;
  return answer->size() < 2 ? QX_F_COMM_ERROR : 0;
}

}  // namespace

Bytes WithLe(const Bytes& command, std::size_t le) {
  Bytes out = command;
  if (out.size() == 4) {
    out.push_back(LeByte(le));
  } else if (out.size() == 5) {
    out[4] = LeByte(le);  // P3 was the Le
  } else if (out.size() == 5u + out[4]) {
    out.push_back(LeByte(le));
  } else {
    // Any other length is taken as a case-4 command whose last byte is the Le, and that byte is
    // replaced.
    out.back() = LeByte(le);
  }
  return out;
}

ExchangeResult ExchangeApdu(const RawExchange& send, const Bytes& command, std::size_t capacity) {
  ExchangeResult result;
  Bytes answer;
  if ((result.result = SendOnce(send, command, &answer)) != 0) return result;
  uint8_t sw1 = answer[answer.size() - 2], sw2 = answer.back();
  answer.resize(answer.size() - 2);
  if (answer.size() > capacity) {
    result.result = QX_E_INSUFFICIENT_BUFFER;
    return result;
  }
  result.data = std::move(answer);
  while (sw1 == kMoreData && result.data.size() < capacity) {
    std::size_t room = capacity - result.data.size();
    std::size_t announced = sw2 == 0 ? 256 : sw2;
    // Example: after 16 of 20 bytes and a 61 10, le = min(16, 4, 256) = 4, so GET RESPONSE asks
    // for exactly the room left.
    std::size_t le = std::min<std::size_t>({announced, room, 256});
    Bytes get_response = {0x00, 0xC0, 0x00, 0x00, LeByte(le)};
    if ((result.result = SendOnce(send, get_response, &answer)) != 0) return result;
    // SendOnce guarantees at least two bytes here, so got cannot wrap.
    std::size_t got = answer.size() - 2;
    // A card that answers more than asked, or announces data it never gives, is broken.
    if (got > le || (got == 0 && answer[got] == kMoreData)) {
      // A zero-length answer that repeats 61 would send the same GET RESPONSE forever.
      result.result = QX_F_COMM_ERROR;
      return result;
    }
    sw1 = answer[got];
    sw2 = answer[got + 1];
    result.data.insert(result.data.end(), answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(got));
  }
  result.status = static_cast<uint16_t>((sw1 << 8) | sw2);
  return result;
}

}  // namespace reader
