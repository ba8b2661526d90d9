#pragma once
// SCB2 keys and the card's SCB2 cipher in ECB and CBC: numbered keys 1..16 (card keys 0x44 to
// 0x53) and one session key named by identifier 0. CBC is chained by the card from COS version
// 0x41 on and by the driver over single-block commands before it. Stateless; arguments are
// checked by the entries.
#include <cstdint>

#include "ostrelic/include/ostrelIC.h"

namespace ostrelic {

inline constexpr uint8_t kScb2KeyBase = 0x43;
inline constexpr uint8_t kMaxScb2KeyId = 16;
inline constexpr uint32_t kScb2SessionKeyLength = 32;
inline constexpr uint32_t kMaxScb2WrappedKey = 245;  // the command's data room less pair and key
inline constexpr uint32_t kScb2CbcEncrypt = 0x01;
inline constexpr uint32_t kScb2EcbEncrypt = 0x02;
inline constexpr uint32_t kScb2CbcDecrypt = 0x81;
inline constexpr uint32_t kScb2EcbDecrypt = 0x82;
inline constexpr uint32_t kCardChainedCbcVersion = 0x41;

class CScb2Cipher {
 public:
  // Identifier 0: the session key; otherwise the numbered key, first installed from the record.
  uint32_t GenerateKey(DEVHANDLE hDevice, const KEY_RECORD* pKey);
  // Numbered: the first 16 key bytes as types 0x14 and 0x15; session: up to 32 bytes, zero-filled.
  uint32_t InstallKey(DEVHANDLE hDevice, const KEY_RECORD* pKey);
  // The key named by pSCB2Key wrapped under the card's pair named by pRSAPublicKey, into pSCB2Key.
  uint32_t ExportKey(DEVHANDLE hDevice, KEY_RECORD* pSCB2Key, const KEY_RECORD* pRSAPublicKey);
  // A wrapped key unwrapped on the card with the pair of pRSAPrivateKey, stored as pSCB2Key's key.
  uint32_t ImportKey(DEVHANDLE hDevice, const KEY_RECORD* pSCB2Key, const KEY_RECORD* pRSAPrivateKey,
                     const KEY_RECORD* pEncryptedSCB2Key);
  // Modes 1 (CBC) and 2 (ECB), 0x81 and 0x82 for decryption; the output room is the input's
  // length; pucIV holds 16 bytes in CBC mode.
  uint32_t Encrypt(DEVHANDLE hDevice, const KEY_RECORD* pKey, uint32_t ulMode, const uint8_t* pucIV,
                   const DATA_BUFFER* pInput, DATA_BUFFER* pOutput);
  uint32_t Decrypt(DEVHANDLE hDevice, const KEY_RECORD* pKey, uint32_t ulMode, const uint8_t* pucIV,
                   const DATA_BUFFER* pInput, DATA_BUFFER* pOutput);
  // Data XOR vector into the output, the length reported; with a null output only the length.
  uint32_t XorBlock(const uint8_t* pucVector, uint32_t ulVectorLen, const uint8_t* pucData, uint32_t ulDataLen,
                    uint8_t* pucOutput, uint32_t* pulOutputLen);
};

}  // namespace ostrelic
