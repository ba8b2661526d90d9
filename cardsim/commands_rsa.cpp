// On-card RSA key generation and the raw public and private operations.
#include <algorithm>

#include "cardsim/commands.h"

namespace cardsim {
namespace {

// The key file a command names in the current DF, checked for type; nullptr with *status.
Ef* FindKeyFile(CardContext& ctx, uint16_t id, uint8_t type, uint16_t* status) {
  // Identifies the key file that a command names in the current DF, or sets *status to the reason
  // and returns nullptr.
  Df* df = ctx.CurrentDf();
  if (df == nullptr) {
    *status = sw::kFileNotFound;
    return nullptr;
  }
  auto it = df->efs.find(id);
  if (it == df->efs.end()) {
    *status = sw::kFileNotFound;
    return nullptr;
  }
  if (it->second.type != type) {
    *status = sw::kIncompatibleFile;
    return nullptr;
  }
  return &it->second;
}

// Copies into the front of the content, which was sized to the file at creation. Callers first
// check that the image fits, and bytes past it keep their old values.
void WriteImage(Ef& ef, const Bytes& image) { std::copy(image.begin(), image.end(), ef.content.begin()); }

}  // namespace

// Both files are found, measured and checked for write rights before generation, so a refusal
// writes neither. The data are the private file's id, then the public file's id.
Reply GenerateRsaPair(CardContext& ctx, const Command& cmd) {
  if (cmd.p1p2() != 0) return Status(sw::kWrongP1P2);
  if (cmd.data.size() != 4) return Status(sw::kWrongLength);
  uint16_t status = sw::kOk;
  Ef* priv = FindKeyFile(ctx, LoadBe16(cmd.data, 0), file_type::kRsaPrivate, &status);
  if (priv == nullptr) return Status(status);
  Ef* pub = FindKeyFile(ctx, LoadBe16(cmd.data, 2), file_type::kRsaPublic, &status);
  if (pub == nullptr) return Status(status);
  if (priv->size < kPrivateKeyFileBytes || pub->size < kPublicKeyFileBytes)
    return Status(sw::kNotEnoughMemory);
  if (!ctx.Allows(priv->access2) || !ctx.Allows(pub->access2)) return Status(sw::kSecurityNotSatisfied);
  RsaPublicKey pub_key;
  RsaCrtKey priv_key;
  if (!GenerateRsaKeyPair(&pub_key, &priv_key)) return Status(sw::kMemoryFailure);
  WriteImage(*priv, BuildPrivateKeyFile(priv_key));
  WriteImage(*pub, BuildPublicKeyFile(pub_key));
  ctx.changed = true;
  return Status(sw::kOk);
}

Reply RsaPublic(CardContext& ctx, const Command& cmd) {
  // Input must be exactly one modulus length; a failed operation, such as a value not below the
  // modulus, answers kWrongData.
  if (cmd.data.size() != kRsaBytes) return Status(sw::kWrongLength);
  uint16_t status = sw::kOk;
  Ef* ef = FindKeyFile(ctx, cmd.p1p2(), file_type::kRsaPublic, &status);
  if (ef == nullptr) return Status(status);
  // Uses the public file's first access right.
  if (!ctx.Allows(ef->access1)) return Status(sw::kSecurityNotSatisfied);
  auto key = ParsePublicKeyFile(ef->content);
  if (!key) return Status(sw::kReferenceNotUsable);
  auto out = RsaPublicOperation(*key, cmd.data);
  if (!out) return Status(sw::kWrongData);
  return Data(std::move(*out));
}

Reply RsaPrivate(CardContext& ctx, const Command& cmd) {
  if (cmd.data.size() != kRsaBytes) return Status(sw::kWrongLength);
  RsaCrtKey key;
  uint16_t status = sw::kOk;
  // LoadPrivateKey checks the private file's use right.
  if (!LoadPrivateKey(ctx, cmd.p1p2(), KeyUse::kPrivate, &key, &status)) return Status(status);
  auto out = RsaPrivateOperation(key, cmd.data);
  if (!out) return Status(sw::kWrongData);
  return Data(std::move(*out));
}

}  // namespace cardsim
