// The reader library until a real one is installed: it knows no reader, so every device call
// fails, while listing succeeds with an empty list.
#include "reader/QXCommand.h"

namespace {
constexpr uint32_t kNoReader = 1;
}  // namespace

extern "C" {

uint32_t QXListReaders(char* pszReaders, uint32_t* pulLen, uint32_t* pulCount) {
  if (pszReaders == nullptr || pulLen == nullptr || pulCount == nullptr) return kNoReader;
  *pulLen = 0;
  *pulCount = 0;
  return 0;
}

uint32_t QXGetDevState(const char*, uint32_t*) { return kNoReader; }
uint32_t QXConnectDev(const char*, uint32_t*) { return kNoReader; }
uint32_t QXDisconnectDev(uint32_t) { return kNoReader; }
uint32_t QXTransmit(uint32_t, const uint8_t*, uint32_t, uint8_t*, uint32_t*, uint32_t*) { return kNoReader; }
uint32_t QXGetATR(uint32_t, uint8_t*, uint32_t*) { return kNoReader; }
uint32_t QXGetSerialNum(uint32_t, uint8_t*) { return kNoReader; }

}  // extern "C"
