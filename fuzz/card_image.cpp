// The virtual card's image file, which anyone with access to the card folder can change: the text
// as it is, and sealed with a correct checksum line so that the record parser itself is reached
// (a fuzzer cannot find SHA-256 values).
// A card that loads must save to the same text, and must answer the commands a driver sends to
// whatever files and keys it holds.
#include <openssl/evp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cardsim/card_processor.h"
#include "cardsim/image_format.h"

#include "fuzz/check.h"

namespace {

using namespace cardsim;

// The text with its own checksum line (if any) replaced by a correct one.
std::string Seal(std::string body) {
  if (const size_t at = body.rfind("\nchecksum "); at != std::string::npos) body.resize(at + 1);
  if (!body.empty() && body.back() != '\n') body += '\n';
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  FUZZ_CHECK(EVP_Digest(body.data(), body.size(), digest, &length, EVP_sha256(), nullptr) == 1);
  return body + "checksum " + ToHex(ByteView(digest, length)) + "\n";
}

Response Send(Card& card, Session& session, const Bytes& apdu) {
  bool changed = false;
  const Response r = ProcessCommand(card, session, apdu, &changed);
  FUZZ_CHECK(r.data.size() <= 256);
  return r;
}

Bytes Apdu(std::initializer_list<uint8_t> header, uint16_t id) {
  Bytes apdu(header);
  AppendBe16(apdu, id);
  return apdu;
}

// Every file selected and read, every RSA key file used, every PIN asked for its tries.
void Exercise(Card card) {
  Session session;
  session.PowerOn(card);
  Send(card, session, {0x80, 0xCA, 0x00, 0x0C, 0x28});
  std::vector<uint16_t> dfs;
  if (card.mf) dfs.push_back(card.mf->id);
  for (const auto& [id, df] : card.apps) dfs.push_back(id);
  for (uint16_t dfId : dfs) {
    Send(card, session, Apdu({0x00, 0xA4, 0x00, 0x00, 0x02}, dfId));
    const Df* df = card.FindDf(dfId);
    if (df == nullptr) continue;
    for (const Key& key : std::vector<Key>(df->keys))
      if (key.type == key_type::kPin) Send(card, session, {0x00, 0x20, 0x00, key.id});
    for (const auto& [efId, ef] : std::map<uint16_t, Ef>(df->efs)) {
      Send(card, session, Apdu({0x00, 0xA4, 0x00, 0x00, 0x02}, efId));
      Send(card, session, {0x00, 0xB0, 0x00, 0x00, static_cast<uint8_t>(std::min<size_t>(ef.size, 0xFF))});
      if (ef.type == file_type::kRsaPublic || ef.type == file_type::kRsaPrivate) {
        Bytes rsa{0x80, static_cast<uint8_t>(ef.type == file_type::kRsaPublic ? 0xC4 : 0xC6),
                  static_cast<uint8_t>(efId >> 8), static_cast<uint8_t>(efId), 0x80};
        rsa.resize(rsa.size() + 128, 0x01);
        Send(card, session, rsa);
      }
    }
  }
}

void CheckImage(std::string_view text) {
  std::string error;
  const auto parsed = ParseCardImage(text, &error);
  if (!parsed) {
    FUZZ_CHECK(!error.empty());
    return;
  }
  const std::string saved = SerializeCard(parsed->card, parsed->write_tag);
  const auto again = ParseCardImage(saved, &error);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(SerializeCard(again->card, again->write_tag) == saved);
  FUZZ_CHECK(PeekWriteTag(saved) == parsed->write_tag);
  Exercise(parsed->card);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckImage(text);
  CheckImage(Seal(text));
  return 0;
}
