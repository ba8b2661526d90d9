// The SSF33 family (class 90): numbered keys, the session key and its RSA key transport, and
// single-block encryption. SM4 stands in for the cipher (see stand_in_cipher.h).
#include <algorithm>

#include "cardsim/commands.h"
#include "cardsim/random.h"
#include "cardsim/stand_in_cipher.h"

namespace cardsim {
namespace {

// These are the P1 values of the session key command. Import takes its private key file in P2; the
// other two need P2 00.
constexpr uint8_t kImportSession = 0x01;
constexpr uint8_t kGenerateSession = 0x03;
constexpr uint8_t kExportSession = 0x04;
constexpr std::size_t kBlock = 16;

// The recipient key is checked before wrapping. The first modulus byte must be nonzero, the
// modulus odd, and the exponent odd and at least 3. For example, e = 00 01 00 01 (65537) passes
// and e = 00 00 00 01 fails.
Reply ExportSession(CardContext& ctx, const Command& cmd) {
  // The recipient's public key by value: exponent (4 bytes) and modulus (128 bytes).
  if (cmd.data.size() != 4 + kRsaBytes) return Status(sw::kWrongLength);
  if (!ctx.session.ssf33_key) return Status(sw::kReferenceNotFound);
  // RsaPublicKey is filled with the modulus first and the exponent second, the reverse of their
  // order in the data.
  RsaPublicKey key{Bytes(cmd.data.begin() + 4, cmd.data.end()), Bytes(cmd.data.begin(), cmd.data.begin() + 4)};
  uint32_t e = (uint32_t{key.e[0]} << 24) | (uint32_t{key.e[1]} << 16) | (uint32_t{key.e[2]} << 8) | key.e[3];
  bool usable = key.n[0] != 0 && (key.n.back() & 1) != 0 && e >= 3 && (e & 1) != 0;
  if (!usable) return Status(sw::kWrongData);
  auto wrapped = WrapKeyValue(key, *ctx.session.ssf33_key);
  if (!wrapped) return Status(sw::kWrongData);
  return Data(std::move(*wrapped));
}

// P2 names the private key file in one byte. The unwrapped value must be exactly 16 bytes, and it
// replaces the session key.
Reply ImportSession(CardContext& ctx, const Command& cmd) {
  if (cmd.data.size() != kRsaBytes) return Status(sw::kWrongLength);
  RsaCrtKey key;
  uint16_t status = sw::kOk;
  if (!LoadPrivateKey(ctx, cmd.p2, KeyUse::kPrivate, &key, &status)) return Status(status);
  auto value = UnwrapKeyValue(key, cmd.data);
  if (!value || value->size() != kBlock) return Status(sw::kWrongData);
  std::array<uint8_t, 16> session{};
  std::copy(value->begin(), value->end(), session.begin());
  ctx.session.ssf33_key = session;
  return Status(sw::kOk);
}

}  // namespace

// FindCipherKey decides whether numbered key data[0] may be used. The record keeps its other
// fields and gets 16 fresh random bytes, which PutKey stores.
Reply Ssf33GenerateKey(CardContext& ctx, const Command& cmd) {
  if (cmd.p1p2() != 0) return Status(sw::kWrongP1P2);
  if (cmd.data.size() != 1) return Status(sw::kWrongLength);
  uint16_t status = sw::kOk;
  const Key* key = FindCipherKey(ctx, cmd.data[0], key_type::kSsf33, &status);
  if (key == nullptr) return Status(status);
  Key fresh = *key;
  fresh.value = RandomBytes(kBlock);
  return Status(PutKey(ctx, std::move(fresh)));
}

Reply Ssf33SessionKey(CardContext& ctx, const Command& cmd) {
  switch (cmd.p1) {
    // A random 16-byte session key replaces any earlier one. It is held in the session only and
    // does not mark the card changed.
    case kGenerateSession: {
      if (cmd.p2 != 0) return Status(sw::kWrongP1P2);
      if (!cmd.data.empty()) return Status(sw::kWrongLength);
      std::array<uint8_t, 16> session{};
      Bytes value = RandomBytes(kBlock);
      std::copy(value.begin(), value.end(), session.begin());
      ctx.session.ssf33_key = session;
      return Status(sw::kOk);
    }
    case kExportSession:
      if (cmd.p2 != 0) return Status(sw::kWrongP1P2);
      return ExportSession(ctx, cmd);
    case kImportSession:
      return ImportSession(ctx, cmd);
    default:
      return Status(sw::kWrongP1P2);
  }
}

Reply Ssf33Cipher(CardContext& ctx, const Command& cmd) {
  // P1: bit 8 decrypts, bit 1 names a numbered key in P2; otherwise the session key.
  if ((cmd.p1 & 0x7E) != 0) return Status(sw::kWrongP1P2);
  bool decrypt = (cmd.p1 & 0x80) != 0;
  bool numbered = (cmd.p1 & 0x01) != 0;
  if (!numbered && cmd.p2 != 0) return Status(sw::kWrongP1P2);
  if (cmd.data.size() != kBlock) return Status(sw::kWrongLength);
  ByteView key_value;
  if (numbered) {
    uint16_t status = sw::kOk;
    const Key* key = FindCipherKey(ctx, cmd.p2, key_type::kSsf33, &status);
    if (key == nullptr) return Status(status);
    key_value = key->value;
  } else {
    if (!ctx.session.ssf33_key) return Status(sw::kReferenceNotFound);
    key_value = *ctx.session.ssf33_key;
  }
  Block out = decrypt ? StandInDecrypt(key_value, cmd.data) : StandInEncrypt(key_value, cmd.data);
  return Data(Bytes(out.begin(), out.end()));
}

}  // namespace cardsim
