#include "pki/token/card_results.h"

#include "pki/core/result_codes.h"

namespace pki {
namespace {

constexpr uint32_t kRefusal = 0x10000000;  // + the card's status word
constexpr uint32_t kReaderFailureBase = 0x80100000;

}  // namespace

int32_t FromDriver(uint32_t driverResult) {
  switch (driverResult) {
    case 0:
      return kOk;
    case 0x10000004:  // the reader refuses the connection, or holds no card
    case 0x10000005:
    case 0x10000006:  // the exchange with the card broke down
      return kDeviceRemoved;
    case kRefusal + 0x6983:
    case kRefusal + 0x63C0:  // wrong, and no try left
      return kPinBlocked;
    case kRefusal + 0x6982:
      return kNotLoggedIn;
    case kRefusal + 0x6A88:
      return kKeyNotFound;
    default:
      // The reader library's own failures (card removed, unresponsive, handle gone), which the
      // driver passes on from its serial-number and ATR entries.
      if ((driverResult & 0xFFFFFF00) == kReaderFailureBase) return kDeviceRemoved;
      if (driverResult > kRefusal + 0x63C0 && driverResult <= kRefusal + 0x63CF) return kPinIncorrect;
      return kFailed;
  }
}

bool ConnectionLost(int32_t result) { return result == kDeviceRemoved; }

}  // namespace pki
