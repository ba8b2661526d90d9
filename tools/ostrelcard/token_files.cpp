/*
 * Reads and writes a token's parts on the card through the card driver: its container record,
 * looked up by label, the certificate file named from the container's ID, and the key pair's
 * exported public key. StoreCertificate and StoreKeyOnly both fill a pki::TokenContainer and write
 * it into a copy of the record. ModifyContainer then saves that copy under the record's own name.
 */
#include "tools/ostrelcard/token_files.h"

#include <cstring>

#include "tools/ostrelcard/command_error.h"

namespace ostrelcard {

std::optional<CONTAINER_INFO> FindContainer(Card& card, const std::string& label) {
  CONTAINER_INFO record{};
  const uint32_t r = card.driver().GetContainer(card.handle(), label.c_str(), &record);
  if (r == 0x10006A82) return std::nullopt;  // no container at all
  card.Check(r, "cannot look up the container \"" + label + "\"");
  // A lookup that succeeds but returns container ID 0 also counts as no container.
  if (record.ucCtnID == 0) return std::nullopt;
  return record;
}

pki::Bytes ReadCertificate(Card& card, const pki::TokenContainer& token) {
  FILE_INFO file = pki::CertificateFile(token);
  pki::Bytes bytes(token.certificateLength);
  uint32_t length = token.certificateLength;
  card.Check(card.driver().ReadCardFile(card.handle(), &file, bytes.data(), &length), "cannot read the certificate");
  // The driver sets length to the bytes it read; the buffer is cut to that, never grown past
  // certificateLength.
  bytes.resize(std::min<size_t>(length, bytes.size()));
  return bytes;
}

void StoreCertificate(Card& card, CONTAINER_INFO record, uint8_t keyPairId, pki::ByteView certificate) {
  // certificateLength is 16 bits, so a certificate of 65536 bytes or more is refused before the
  // card changes.
  if (certificate.size() > 0xFFFF) throw CommandError("the certificate is larger than a card file");
  pki::TokenContainer token;
  token.containerId = record.ucCtnID;
  token.keyPairId = keyPairId;
  token.certificateFile = pki::kCertificateFileBase + record.ucCtnID;
  token.certificateLength = static_cast<uint16_t>(certificate.size());
  const FUNCTION_SET& f = card.driver();

  // An older certificate file has another size: it goes, and a new one is made.
  FILE_INFO file = pki::CertificateFile(token);
  FILE_INFO existing = file;
  // GetCardFileInfo gets a copy, so the query cannot alter file; a result of 0 means the file
  // exists, and it is deleted first.
  if (f.GetCardFileInfo(card.handle(), &existing) == 0)
    card.Check(f.DeleteCardFile(card.handle(), &file), "cannot delete the old certificate file");
  card.Check(f.CreateCardFile(card.handle(), &file), "cannot create the certificate file");
  uint32_t length = token.certificateLength;
  card.Check(f.WriteCardFile(card.handle(), &file, certificate.data(), &length), "cannot write the certificate");

  // Any failure above throws before the container record is changed.
  pki::WriteTokenContainer(token, &record);
  card.Check(f.ModifyContainer(card.handle(), record.szCtnName, &record), "cannot update the container");
}

void StoreKeyOnly(Card& card, CONTAINER_INFO record, uint8_t keyPairId) {
  pki::TokenContainer token;
  token.containerId = record.ucCtnID;
  token.keyPairId = keyPairId;
  token.certificateFile = pki::kCertificateFileBase + record.ucCtnID;
  pki::WriteTokenContainer(token, &record);
  card.Check(card.driver().ModifyContainer(card.handle(), record.szCtnName, &record), "cannot update the container");
}

pki::Bytes CardPublicKey(Card& card, uint8_t keyPairId) {
  KEY_RECORD key{};
  key.ucKeyID = keyPairId;
  card.Check(card.driver().ExportRSAPublicKey(card.handle(), &key), "cannot read the card's public key");
  // A length of 0, or one larger than ucKey, is treated as no key instead of reading past the
  // buffer.
  if (key.ulKeyLen == 0 || key.ulKeyLen > sizeof key.ucKey) throw CommandError("the card exports no public key");
  return pki::Bytes(key.ucKey, key.ucKey + key.ulKeyLen);
}

}  // namespace ostrelcard
