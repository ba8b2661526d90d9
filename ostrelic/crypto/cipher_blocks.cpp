#include "ostrelic/crypto/cipher_blocks.h"

#include "ostrelic/access/result_codes.h"
#include "ostrelic/crypto/whole_answer.h"

namespace ostrelic {

uint32_t CheckBlockInput(const DATA_BUFFER& input, const DATA_BUFFER& output) {
  // A remainder of 2 to 15 bytes would have the loop read past the input's end.
  if (input.ulLen % kCipherBlock > 1) return kResultWrongLength;
  if (input.ulLen >= kCipherBlock && (input.pucData == nullptr || output.pucData == nullptr)) return kResultNullPointer;
  return kResultOk;
}

uint32_t ExchangeBlock(DEVHANDLE hDevice, CardCommand& command, CipherBlock& answer) {
  if (const uint32_t rc = command.Exchange(hDevice)) return rc;
  return TakeWholeAnswer(command.Response(), answer, kCipherBlock);
}

}  // namespace ostrelic
