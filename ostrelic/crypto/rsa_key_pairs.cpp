// A pair's two key files on the card: identifiers, generation, import, export of the public key.
#include <openssl/crypto.h>

#include <cstring>

#include "ostrelic/access/card_command.h"
#include "ostrelic/access/card_file.h"
#include "ostrelic/access/id_history.h"
#include "ostrelic/access/result_codes.h"
#include "ostrelic/crypto/rsa_key_manager.h"

namespace ostrelic {
namespace {

constexpr uint8_t kPubKeyFileType = 0x0A;
constexpr uint8_t kPriKeyFileType = 0x0B;
constexpr uint8_t kPubKeyFileAccess = 0x0F;
constexpr uint8_t kPriKeyFileAccess = 0x11;
constexpr uint32_t kPubKeyFileSize = 300;
constexpr uint32_t kPriKeyFileSize = 720;
constexpr std::size_t kExportedDerRoom = 140;  // a 1024-bit modulus with 65537

// Every pair's public file gets the same type, access bytes and size, so EnsureFile creates them
// all alike.
FILE_INFO PubKeyFile(uint8_t keyId) {
  return FILE_INFO{PubKeyFileId(keyId), kPubKeyFileType, kPubKeyFileAccess, kPubKeyFileAccess, 0, kPubKeyFileSize, 0, 0};
}

FILE_INFO PriKeyFile(uint8_t keyId) {
  return FILE_INFO{PriKeyFileId(keyId), kPriKeyFileType, kPriKeyFileAccess, kPriKeyFileAccess, 0, kPriKeyFileSize, 0, 0};
}

// An existing key file is reused as it is, never re-created or resized.
uint32_t EnsureFile(DEVHANDLE hDevice, const FILE_INFO& file) {
  // An existing file is detected and left as it is; creation happens only when the file is absent.
  CCardFile cardFile;
  if (cardFile.Exists(hDevice, file)) return kResultOk;
  return cardFile.Create(hDevice, file);
}

// The private key's image lives on the stack only as long as the import runs.
struct WipedOnExit {
  PriKeyImage& image;
  // Runs on every return from ImportKeys, early refusals included, so the private key bytes never
  // outlive the call.
  ~WipedOnExit() { OPENSSL_cleanse(image.data(), image.size()); }
};

}  // namespace

uint32_t CRsaKeyManager::GetFreeKeyID(DEVHANDLE hDevice, KEY_RECORD* pPubKey, KEY_RECORD* pPriKey) {
  CIdHistory idHis;
  uint32_t keyId = 0;
  // GetFreeId can leave keyId at 0 when all pairs are in use. That still counts as success and is
  // written to both records.
  if (const uint32_t rc = idHis.GetFreeId(hDevice, kHistoryKeyPairs, &keyId)) return rc;
  pPubKey->ucKeyID = static_cast<uint8_t>(keyId);
  pPriKey->ucKeyID = static_cast<uint8_t>(keyId);
  return kResultOk;
}

uint32_t CRsaKeyManager::GenerateKeyPair(DEVHANDLE hDevice, const KEY_RECORD* pPubKey, const KEY_RECORD* pPriKey) {
  // The private file comes first, then the public file, then the pair mark. A failure at any point
  // leaves the earlier steps done on the card.
  if (const uint32_t rc = CreatePriKeyFile(hDevice, pPriKey)) return rc;
  if (const uint32_t rc = CreatePubKeyFile(hDevice, pPubKey)) return rc;
  CIdHistory idHis;
  if (const uint32_t rc = idHis.Set(hDevice, kHistoryKeyPairs, pPubKey->ucKeyID, HistoryChange::kSet)) return rc;
  CardCommand command("New RSA key pair", 0x80, 0x46, 0x00, 0x00);
  // The command's four data bytes are the private and then the public file number, big-endian;
  // pair 2 sends 00 14 00 03.
  command.AppendBe16(PriKeyFileId(pPriKey->ucKeyID)).AppendBe16(PubKeyFileId(pPubKey->ucKeyID));
  return command.Exchange(hDevice);
}

uint32_t CRsaKeyManager::CreatePriKeyFile(DEVHANDLE hDevice, const KEY_RECORD* pPriKey) {
  return EnsureFile(hDevice, PriKeyFile(pPriKey->ucKeyID));
}

uint32_t CRsaKeyManager::CreatePubKeyFile(DEVHANDLE hDevice, const KEY_RECORD* pPubKey) {
  return EnsureFile(hDevice, PubKeyFile(pPubKey->ucKeyID));
}

uint32_t CRsaKeyManager::WritePriKeyFile(DEVHANDLE hDevice, const KEY_RECORD* pPriKey, const PriKeyImage& image) {
  CCardFile cardFile;
  return cardFile.Write(hDevice, PriKeyFile(pPriKey->ucKeyID), image.data(), static_cast<uint32_t>(image.size()));
}

uint32_t CRsaKeyManager::WritePubKeyFile(DEVHANDLE hDevice, const KEY_RECORD* pPubKey, const PubKeyImage& image) {
  CCardFile cardFile;
  return cardFile.Write(hDevice, PubKeyFile(pPubKey->ucKeyID), image.data(), static_cast<uint32_t>(image.size()));
}

uint32_t CRsaKeyManager::ImportKeys(DEVHANDLE hDevice, const KEY_RECORD* pPubKey, const KEY_RECORD* pPriKey) {
  // The keys are taken apart first, so a key the files have no room for changes nothing on the card.
  PubKeyImage publicImage{};
  PriKeyImage privateImage{};
  // Declared before the first return, so the wipe covers every exit path.
  const WipedOnExit wipe{privateImage};
  if (pPubKey != nullptr) {
    if (const uint32_t rc = GetPubKey(pPubKey, publicImage)) return rc;
  }
  if (pPriKey != nullptr) {
    if (const uint32_t rc = GetPriKey(pPriKey, privateImage)) return rc;
  }

  if (pPriKey != nullptr) {
    if (const uint32_t rc = CreatePriKeyFile(hDevice, pPriKey)) return rc;
  }
  if (pPubKey != nullptr) {
    if (const uint32_t rc = CreatePubKeyFile(hDevice, pPubKey)) return rc;
  }
  uint32_t historyId = 0;
  if (pPubKey != nullptr) historyId = pPubKey->ucKeyID;
  // When both records are given, the private identifier is the one marked, because it is assigned
  // last.
  if (pPriKey != nullptr) historyId = pPriKey->ucKeyID;
  CIdHistory idHis;
  if (const uint32_t rc = idHis.Set(hDevice, kHistoryKeyPairs, historyId, HistoryChange::kSet)) return rc;

  // The private image is written before the public one. A refused write ends the call with the
  // files created and the pair still marked.
  if (pPriKey != nullptr) {
    if (const uint32_t rc = WritePriKeyFile(hDevice, pPriKey, privateImage)) return rc;
  }
  if (pPubKey != nullptr) {
    if (const uint32_t rc = WritePubKeyFile(hDevice, pPubKey, publicImage)) return rc;
  }
  return kResultOk;
}

uint32_t CRsaKeyManager::ExportPublicKey(DEVHANDLE hDevice, KEY_RECORD* pPubKey) {
  PubKeyImage image{};
  // On the way in, the room of 146 bytes; on the way out, the number of bytes the file gave.
  uint32_t length = static_cast<uint32_t>(image.size());
  CCardFile cardFile;
  if (const uint32_t rc = cardFile.Read(hDevice, PubKeyFile(pPubKey->ucKeyID), image.data(), &length)) return rc;
  // A file that ends before its modulus holds no key to export.
  if (length != image.size()) return kResultOtherRefusal;
  uint8_t der[kExportedDerRoom] = {};
  // Only the 128 modulus bytes at offset 11 are read. The stored exponent bytes are ignored, and
  // the DER carries 65537.
  const uint32_t derLength = BuildPublicKeyDer(der, sizeof der, image.data() + kPubModulusOffset, kModulusLength);
  if (derLength > 1) {
    std::memcpy(pPubKey->ucKey, der, derLength);
    pPubKey->ulKeyLen = derLength;
  }
  return kResultOk;
}

}  // namespace ostrelic
