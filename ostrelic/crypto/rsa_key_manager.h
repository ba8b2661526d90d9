#pragma once
// RSA key pairs of 1024 bits on the card: identifiers, generation, import of PKCS#1 DER keys into
// the key-file layouts, export of the public key as DER, and the raw RSA operations. Stateless:
// each entry makes one on its stack. Arguments are checked by the entries.
#include <array>
#include <cstddef>
#include <cstdint>

#include "ostrelic/include/ostrelIC.h"

namespace ostrelic {

inline constexpr uint8_t kMaxRsaKeyId = 16;
inline constexpr std::size_t kModulusLength = 128;  // 1024 bits
inline constexpr std::size_t kExponentLength = 4;
inline constexpr std::size_t kPublicDerLimit = 400;   // the work buffers DER keys are taken into
inline constexpr std::size_t kPrivateDerLimit = 800;
inline constexpr std::size_t kRsaBlockLength = kModulusLength;

// PUBKEY_FILE and PRIKEY_FILE, the contents of a pair's two key files.
inline constexpr std::size_t kPubKeyFileLength = 146;
inline constexpr std::size_t kPriKeyFileLength = 343;
using PubKeyImage = std::array<uint8_t, kPubKeyFileLength>;
using PriKeyImage = std::array<uint8_t, kPriKeyFileLength>;
inline constexpr std::size_t kPubModulusOffset = 11;
inline constexpr std::size_t kPubExponentOffset = 142;

// The key files of pair `keyId`; the sums are 16 bits, so any identifier names a file.
constexpr uint16_t PubKeyFileId(uint8_t keyId) { return static_cast<uint16_t>(keyId + 0x01); }
constexpr uint16_t PriKeyFileId(uint8_t keyId) { return static_cast<uint16_t>(keyId + 0x12); }

class CRsaKeyManager {
 public:
  // The first free pair identifier (0 when all 16 are in use), stored in both records.
  uint32_t GetFreeKeyID(DEVHANDLE hDevice, KEY_RECORD* pPubKey, KEY_RECORD* pPriKey);
  // The card generates the pair into its two files; identifiers equal and in 1..16.
  uint32_t GenerateKeyPair(DEVHANDLE hDevice, const KEY_RECORD* pPubKey, const KEY_RECORD* pPriKey);
  uint32_t CreatePriKeyFile(DEVHANDLE hDevice, const KEY_RECORD* pPriKey);
  uint32_t CreatePubKeyFile(DEVHANDLE hDevice, const KEY_RECORD* pPubKey);
  // A DER key turned into its key-file image; no card traffic. The image is written only on success.
  uint32_t GetPubKey(const KEY_RECORD* pPubKey, PubKeyImage& image);
  uint32_t GetPriKey(const KEY_RECORD* pPriKey, PriKeyImage& image);
  uint32_t WritePriKeyFile(DEVHANDLE hDevice, const KEY_RECORD* pPriKey, const PriKeyImage& image);
  uint32_t WritePubKeyFile(DEVHANDLE hDevice, const KEY_RECORD* pPubKey, const PubKeyImage& image);
  // Writes either or both keys of a pair made in software; either record may be null.
  uint32_t ImportKeys(DEVHANDLE hDevice, const KEY_RECORD* pPubKey, const KEY_RECORD* pPriKey);
  // The pair's public key as PKCS#1 DER with exponent 65537.
  uint32_t ExportPublicKey(DEVHANDLE hDevice, KEY_RECORD* pPubKey);
  // DER of the public key (modulus, 65537) in `out` if it fits `capacity`; its length, or 0.
  uint32_t BuildPublicKeyDer(uint8_t* out, std::size_t capacity, const uint8_t* modulus, std::size_t length);
  // The 128 modulus and 4 exponent bytes of a DER public key; with either buffer null, only the
  // lengths. The buffers hold 128 and 4 bytes.
  uint32_t GetPubKeyParts(const KEY_RECORD* pPubKey, uint8_t* pucN, uint32_t* pulNLen, uint8_t* pucE,
                          uint32_t* pulELen);
  // One raw 128-byte block through the card's public or private key.
  uint32_t PublicKeyEncrypt(DEVHANDLE hDevice, const KEY_RECORD* pPubKey, const DATA_BUFFER* pInput,
                            DATA_BUFFER* pOutput);
  uint32_t PrivateKeyDecrypt(DEVHANDLE hDevice, const KEY_RECORD* pPriKey, const DATA_BUFFER* pInput,
                             DATA_BUFFER* pOutput);
};

}  // namespace ostrelic
