#include "ostrelic/access/random_gen.h"

#include <algorithm>

#include "ostrelic/access/card_command.h"
#include "ostrelic/access/result_codes.h"

namespace ostrelic {

uint32_t CRandomGen::GenerateRandom(DEVHANDLE hDevice, uint8_t* pucRandom, uint32_t ulRandomLen) {
  for (uint32_t position = 0; position < ulRandomLen;) {
    const uint32_t wanted = std::min(ulRandomLen - position, kChallengeLength);
    // The last command too asks for eight; only what is still wanted is used.
    CardCommand command("Generate random loop", 0x00, 0x84, 0x00, 0x00);
    command.ExpectLength(kChallengeLength);
    if (const uint32_t rc = command.Exchange(hDevice, RefusedWith<kResultRandomRefused>)) return rc;
    // Fewer bytes than wanted would leave caller bytes that are not random passed off as random.
    if (command.Response().CopyTo(pucRandom + position, wanted) < wanted) return kResultRandomRefused;
    position += wanted;
  }
  return kResultOk;
}

}  // namespace ostrelic
