/*
 * Lookups and space accounting over the card's file tree: a DF's key file and keys, resolving an
 * identifier to the MF or an application, and the bytes the file system occupies.
 */
#include "cardsim/card_model.h"

namespace cardsim {

const Ef* Df::KeyFile() const {
  for (const auto& [ef_id, ef] : efs)
    if (ef.type == file_type::kKeyFile) return &ef;
  return nullptr;
}

Key* Df::FindKey(uint8_t key_id, uint8_t type) {
  for (Key& k : keys)
    if (k.id == key_id && k.type == type) return &k;
  return nullptr;
}

const Key* Df::FindKey(uint8_t key_id, uint8_t type) const {
  return const_cast<Df*>(this)->FindKey(key_id, type);
}

std::size_t Df::KeyBytesUsed() const {
  std::size_t used = 0;
  // Each key costs kKeyOverhead plus its value, so a 16-byte value takes 22.
  for (const Key& k : keys) used += kKeyOverhead + k.value.size();
  return used;
}

Df* Card::FindDf(uint16_t id) {
  // Application lookups fail while there is no MF.
  if (id == kMfId) return mf ? &*mf : nullptr;
  if (!mf) return nullptr;
  auto it = apps.find(id);
  return it == apps.end() ? nullptr : &it->second;
}

const Df* Card::FindDf(uint16_t id) const { return const_cast<Card*>(this)->FindDf(id); }

std::size_t Card::BytesUsed() const {
  std::size_t used = 0;
  auto add = [&used](const Df& df) {
    used += kDfOverhead;
    // Each EF counts its declared size, so a key file counts the same however many keys it holds.
    for (const auto& [id, ef] : df.efs) used += ef.size;
  };
  if (mf) add(*mf);
  for (const auto& [id, df] : apps) add(df);
  return used;
}

}  // namespace cardsim
