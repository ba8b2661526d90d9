#pragma once
// Where a token lives on a card of ours; the card tool writes this layout and the library reads
// it (docs/pki.md, "The token on the card").
//  - The application DF kTokenApplicationId holds the token, with its user and unblock PINs.
//  - A label is a key container of that name. Its first key slot names the RSA key pair
//    (ucKeyPairID1) and the data file that holds the certificate (ulKeyFileID1).
//  - The caller's bytes at offset 66 of the container record: a layout version (1), the key's
//    use (1 = signing), and the certificate's length in bytes, big-endian (0: none yet).
#include <cstdint>
#include <optional>
#include <string_view>

#include "ostrelic/include/ostrelIC.h"

namespace pki {

inline constexpr uint32_t kTokenApplicationId = 0x1001;
inline constexpr char kTokenApplicationName[] = "QUILLGATE TOKEN";  // DF name, at most 16 bytes
inline constexpr uint8_t kTokenDfAccessCreate = 0x0F;  // the driver builds the DF's files before any PIN exists
inline constexpr uint8_t kTokenDfAccessDelete = 0x11;  // deleting from the DF needs the user PIN
inline constexpr uint8_t kCertificateReadAccess = 0x0F;
inline constexpr uint8_t kCertificateWriteAccess = 0x11;
// The certificate of container n is the data file kCertificateFileBase + n.
inline constexpr uint32_t kCertificateFileBase = 0x20;
inline constexpr size_t kMaxLabelLength = sizeof(CONTAINER_INFO{}.szCtnName) - 1;
inline constexpr size_t kMaxPinLength = sizeof(PIN_INFO{}.ucUserPin);
inline constexpr size_t kCardModulusBytes = 128;  // the card's RSA pairs are 1024 bits
inline constexpr char kSignatureLabel[] = "LAB_USERCERT_SIG";

inline constexpr uint8_t kLayoutVersion = 1;
inline constexpr uint8_t kUseSigning = 1;

struct TokenContainer {
  uint8_t containerId = 0;
  uint8_t keyPairId = 0;
  uint32_t certificateFile = 0;
  uint16_t certificateLength = 0;
};

// nullopt for a record that does not follow the layout.
inline std::optional<TokenContainer> ReadTokenContainer(const CONTAINER_INFO& record) {
  if (record.ucCtnID == 0 || record.ucCallerData1[0] != kLayoutVersion || record.ucCallerData1[1] != kUseSigning)
    return std::nullopt;
  TokenContainer token;
  token.containerId = record.ucCtnID;
  token.keyPairId = record.ucKeyPairID1;
  token.certificateFile = record.ulKeyFileID1;
  token.certificateLength = static_cast<uint16_t>(record.ucCallerData1[2] << 8 | record.ucCallerData1[3]);
  return token;
}

inline void WriteTokenContainer(const TokenContainer& token, CONTAINER_INFO* record) {
  record->ucCallerData1[0] = kLayoutVersion;
  record->ucCallerData1[1] = kUseSigning;
  record->ucCallerData1[2] = static_cast<uint8_t>(token.certificateLength >> 8);
  record->ucCallerData1[3] = static_cast<uint8_t>(token.certificateLength);
  record->ucKeyPairID1 = token.keyPairId;
  record->ulKeyFileID1 = token.certificateFile;
}

inline FILE_INFO CertificateFile(const TokenContainer& token) {
  FILE_INFO file{};
  file.ulFileID = token.certificateFile;
  file.ucAccess1 = kCertificateReadAccess;
  file.ucAccess2 = kCertificateWriteAccess;
  file.ulFileSize = token.certificateLength;
  return file;
}

}  // namespace pki
