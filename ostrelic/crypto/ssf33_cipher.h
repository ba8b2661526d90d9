#pragma once
// SSF33 keys and the card's SSF33 cipher: numbered keys 1..16 (card keys 0x24 to 0x33) and one
// session key named by identifier 0. Stateless; arguments are checked by the entries.
#include <cstdint>

#include "ostrelic/include/ostrelIC.h"

namespace ostrelic {

inline constexpr uint8_t kSsf33KeyBase = 0x23;
inline constexpr uint8_t kMaxSsf33KeyId = 16;
inline constexpr uint32_t kMaxSsf33WrappedKey = 248;  // the command buffer's data room

class CSsf33Cipher {
 public:
  // Identifier 0: the session key; otherwise the numbered key, first installed from the record.
  uint32_t GenerateKey(DEVHANDLE hDevice, const KEY_RECORD* pKey);
  // The record's first 16 key bytes under card key ucKeyID + 0x23.
  uint32_t InstallKey(DEVHANDLE hDevice, const KEY_RECORD* pKey);
  // The session key wrapped under the DER public key of pRSAPublicKey, into pSSF33Key.
  uint32_t ExportKey(DEVHANDLE hDevice, KEY_RECORD* pSSF33Key, const KEY_RECORD* pRSAPublicKey);
  // A wrapped session key, unwrapped on the card with the pair of pRSAPrivateKey.
  uint32_t ImportKey(DEVHANDLE hDevice, const KEY_RECORD* pRSAPrivateKey, const KEY_RECORD* pEncryptedSSF33Key);
  // Block by block (ECB); the output room is the input's length.
  uint32_t Encrypt(DEVHANDLE hDevice, const KEY_RECORD* pKey, const DATA_BUFFER* pInput, DATA_BUFFER* pOutput);
  uint32_t Decrypt(DEVHANDLE hDevice, const KEY_RECORD* pKey, const DATA_BUFFER* pInput, DATA_BUFFER* pOutput);
};

}  // namespace ostrelic
