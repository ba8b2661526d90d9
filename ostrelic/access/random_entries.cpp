// The random-number entry: its argument checks, then CRandomGen.
#include "ostrelic/access/entry_checks.h"
#include "ostrelic/access/random_gen.h"
#include "ostrelic/include/ostrelIC.h"

// The device is checked before the buffer, so a null handle wins over a null buffer. A zero length
// with a buffer reaches CRandomGen, which sends no command.
extern "C" uint32_t GenerateRandom(DEVHANDLE hDevice, uint8_t* pucRandom, uint32_t ulRandomLen) {
  if (hDevice == 0) return ostrelic::RefuseNullDevice();
  if (pucRandom == nullptr) return ostrelic::RefuseNullPointer("pucRandom == NULL.");
  ostrelic::CRandomGen random;
  return random.GenerateRandom(hDevice, pucRandom, ulRandomLen);
}
