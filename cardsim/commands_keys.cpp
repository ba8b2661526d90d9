// Key-file and key-pair helpers shared by the PIN, RSA and cipher commands.
#include "cardsim/commands.h"

namespace cardsim {

// Replaces the key with the same id and type, or appends one. Space is counted as if the old key
// were gone: every key costs kKeyOverhead plus its value. Replacing needs the old key's second
// right; adding needs the key file's second right.
uint16_t PutKey(CardContext& ctx, Key key) {
  Df* df = ctx.CurrentDf();
  const Ef* key_file = df == nullptr ? nullptr : df->KeyFile();
  if (key_file == nullptr) return sw::kFileNotFound;
  Key* existing = df->FindKey(key.id, key.type);
  if (!ctx.Allows(existing != nullptr ? existing->access2 : key_file->access2))
    return sw::kSecurityNotSatisfied;
  std::size_t used = df->KeyBytesUsed();
  if (existing != nullptr) used -= kKeyOverhead + existing->value.size();
  if (used + kKeyOverhead + key.value.size() > key_file->size) return sw::kNotEnoughMemory;
  if (existing != nullptr)
    *existing = std::move(key);
  else
    df->keys.push_back(std::move(key));
  ctx.changed = true;
  return sw::kOk;
}

// Checks run in this order: the file exists, it is a private-key file, the use right applies only
// for kPrivate, and the content parses.
bool LoadPrivateKey(CardContext& ctx, uint16_t file_id, KeyUse use, RsaCrtKey* key, uint16_t* status) {
  Df* df = ctx.CurrentDf();
  const Ef* found = nullptr;
  if (df != nullptr) {
    auto it = df->efs.find(file_id);
    if (it != df->efs.end()) found = &it->second;
  }
  if (found == nullptr) {
    *status = sw::kFileNotFound;
    return false;
  }
  const Ef& ef = *found;
  if (ef.type != file_type::kRsaPrivate) {
    *status = sw::kIncompatibleFile;
    return false;
  }
  if (use == KeyUse::kPrivate && !ctx.Allows(ef.access1)) {
    *status = sw::kSecurityNotSatisfied;
    return false;
  }
  auto parsed = ParsePrivateKeyFile(ef.content);
  if (!parsed) {
    *status = sw::kReferenceNotUsable;
    return false;
  }
  *key = std::move(*parsed);
  return true;
}

// Needs a key file in the current DF and checks the key's first access right, its use right.
const Key* FindCipherKey(CardContext& ctx, uint8_t key_id, uint8_t type, uint16_t* status) {
  Df* df = ctx.CurrentDf();
  if (df == nullptr || df->KeyFile() == nullptr) {
    *status = sw::kFileNotFound;
    return nullptr;
  }
  const Key* key = df->FindKey(key_id, type);
  if (key == nullptr) {
    *status = sw::kReferenceNotFound;
    return nullptr;
  }
  if (!ctx.Allows(key->access1)) {
    *status = sw::kSecurityNotSatisfied;
    return nullptr;
  }
  return key;
}

}  // namespace cardsim
