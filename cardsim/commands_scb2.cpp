// The SCB2 family (class 90): numbered keys kept as an encryption and a decryption record,
// the 32-byte session key, RSA key transport under the card's own pairs, ECB and card CBC.
// SM4 stands in for the cipher (see stand_in_cipher.h) and uses the first 16 key bytes.
#include <algorithm>

#include "cardsim/commands.h"
#include "cardsim/random.h"
#include "cardsim/stand_in_cipher.h"

namespace cardsim {
namespace {

// These are the P1 values of the session key command, and each one selects a case of
// Scb2SessionKey; any other P1 is answered with the wrong-P1/P2 status.
constexpr uint8_t kInstallSession = 0x02;
constexpr uint8_t kGenerateSession = 0x03;
constexpr uint8_t kExportSession = 0x0A;
constexpr uint8_t kExportNumbered = 0x0B;
constexpr uint8_t kImport = 0x0C;
// One cipher block: ECB data, each CBC block, numbered key values and the part of the session key
// the cipher uses all have this length.
constexpr std::size_t kBlock = 16;
// The session key is kept and exported at full length, although only its first kBlock bytes key
// the cipher.
constexpr std::size_t kSessionBytes = 32;

// A key pair is named by its private key file identifier, low byte first.
uint16_t PairFile(ByteView two) { return static_cast<uint16_t>(two[0] | (two[1] << 8)); }

// Every caller passes exactly 32 bytes, either RandomBytes(kSessionBytes) or data checked to that
// length. The new value replaces any earlier session key.
void SetSession(CardContext& ctx, ByteView value) {
  std::array<uint8_t, 32> session{};
  std::copy(value.begin(), value.end(), session.begin());
  ctx.session.scb2_key = session;
}

// Wraps a value under the public half of the card's pair whose private key file is pair_file. The
// pair is loaded for its public-half use, the public key is derived from it and the value is
// wrapped. A load failure keeps the status LoadPrivateKey chose.
Reply Export(CardContext& ctx, uint16_t pair_file, ByteView value) {
  RsaCrtKey priv;
  uint16_t status = sw::kOk;
  if (!LoadPrivateKey(ctx, pair_file, KeyUse::kPublicHalf, &priv, &status)) return Status(status);
  auto pub = PublicKeyOf(priv);
  if (!pub) return Status(sw::kReferenceNotUsable);
  auto wrapped = WrapKeyValue(*pub, value);
  if (!wrapped) return Status(sw::kWrongData);
  return Data(std::move(*wrapped));
}

// Data is the kRsaBytes wrapped block, the two-byte pair file (low byte first) and the key number,
// so exactly kRsaBytes + 3 bytes. The unwrapped value may be 16 or 32 bytes; only its first 16 are
// stored, and they go into both the encryption and the decryption record of that number.
Reply Import(CardContext& ctx, ByteView data) {
  if (data.size() != kRsaBytes + 3) return Status(sw::kWrongLength);
  ByteReader in(data);
  ByteView wrapped = in.take(kRsaBytes);
  uint16_t pair_file = PairFile(in.take(2));
  uint8_t key_id = in.u8();
  RsaCrtKey priv;
  uint16_t status = sw::kOk;
  if (!LoadPrivateKey(ctx, pair_file, KeyUse::kPrivate, &priv, &status)) return Status(status);
  auto value = UnwrapKeyValue(priv, wrapped);
  if (!value || (value->size() != kBlock && value->size() != kSessionBytes)) return Status(sw::kWrongData);
  ByteView key_value = ByteView(*value).first(kBlock);
  // The encryption record is written before the decryption record. A record that already exists
  // keeps its parameters and access bytes and only its value changes; a new one gets params 00 00
  // and access 0F 0F.
  for (uint8_t type : {key_type::kScb2Encrypt, key_type::kScb2Decrypt}) {
    Df* df = ctx.CurrentDf();
    const Key* existing = df == nullptr ? nullptr : df->FindKey(key_id, type);
    Key key = existing != nullptr ? *existing : Key{key_id, type, 0x00, 0x00, 0x0F, 0x0F, {}};
    key.value.assign(key_value.begin(), key_value.end());
    uint16_t put = PutKey(ctx, std::move(key));
    if (put != sw::kOk) return Status(put);
  }
  return Status(sw::kOk);
}

// The key a cipher command names: the session key for P2 = 00, else numbered key P2 of the
// record type that belongs to the direction. Empty with *status set when there is none.
ByteView CipherKey(CardContext& ctx, uint8_t p2, bool decrypt, uint16_t* status) {
  // P2 = 00 selects the session key, which must have been generated or installed in this session.
  // Its first 16 bytes are the cipher key.
  if (p2 == 0) {
    if (!ctx.session.scb2_key) {
      *status = sw::kReferenceNotFound;
      return {};
    }
    return ByteView(*ctx.session.scb2_key).first(kBlock);
  }
  // Encryption uses the kScb2Encrypt record and decryption uses the kScb2Decrypt record of the
  // same number. An import or generate that fills both records therefore gives keys that undo each
  // other.
  const Key* key = FindCipherKey(ctx, p2, decrypt ? key_type::kScb2Decrypt : key_type::kScb2Encrypt, status);
  return key == nullptr ? ByteView{} : ByteView(key->value);
}

}  // namespace

// Data is one key number. Both its encryption and decryption records must already exist in the
// current DF, and both access2 conditions must hold. One random 16-byte value is written to both
// records, and each keeps its other fields.
Reply Scb2GenerateKey(CardContext& ctx, const Command& cmd) {
  if (cmd.p1p2() != 0) return Status(sw::kWrongP1P2);
  if (cmd.data.size() != 1) return Status(sw::kWrongLength);
  uint8_t key_id = cmd.data[0];
  Df* df = ctx.CurrentDf();
  if (df == nullptr || df->KeyFile() == nullptr) return Status(sw::kFileNotFound);
  const Key* enc = df->FindKey(key_id, key_type::kScb2Encrypt);
  const Key* dec = df->FindKey(key_id, key_type::kScb2Decrypt);
  if (enc == nullptr || dec == nullptr) return Status(sw::kReferenceNotFound);
  if (!ctx.Allows(enc->access2) || !ctx.Allows(dec->access2)) return Status(sw::kSecurityNotSatisfied);
  Bytes value = RandomBytes(kBlock);
  for (const Key* old : {enc, dec}) {
    Key fresh = *old;
    fresh.value = value;
    uint16_t put = PutKey(ctx, std::move(fresh));
    if (put != sw::kOk) return Status(put);
  }
  return Status(sw::kOk);
}

// P2 must be 00 in every case. P1 picks one of: generate (no data), install (32 bytes), export of
// the session key (2-byte pair file), export of a numbered key (pair file then key number), or
// import.
Reply Scb2SessionKey(CardContext& ctx, const Command& cmd) {
  if (cmd.p2 != 0) return Status(sw::kWrongP1P2);
  switch (cmd.p1) {
    case kGenerateSession:
      if (!cmd.data.empty()) return Status(sw::kWrongLength);
      SetSession(ctx, RandomBytes(kSessionBytes));
      return Status(sw::kOk);
    case kInstallSession:
      if (cmd.data.size() != kSessionBytes) return Status(sw::kWrongLength);
      SetSession(ctx, cmd.data);
      return Status(sw::kOk);
    case kExportSession:
      if (cmd.data.size() != 2) return Status(sw::kWrongLength);
      if (!ctx.session.scb2_key) return Status(sw::kReferenceNotFound);
      return Export(ctx, PairFile(cmd.data), *ctx.session.scb2_key);
    case kExportNumbered: {
      if (cmd.data.size() != 3) return Status(sw::kWrongLength);
      uint16_t status = sw::kOk;
      // The numbered export sends the value of the encryption record. FindCipherKey supplies the
      // status when that key cannot be used.
      const Key* key = FindCipherKey(ctx, cmd.data[2], key_type::kScb2Encrypt, &status);
      if (key == nullptr) return Status(status);
      Bytes value = key->value;
      return Export(ctx, PairFile(cmd.data), value);
    }
    case kImport:
      return Import(ctx, cmd.data);
    default:
      return Status(sw::kWrongP1P2);
  }
}

// P1 01 encrypts and P1 81 decrypts exactly one block with the key CipherKey picks from P2. An
// empty key view means the lookup failed, and its status is returned.
Reply Scb2Ecb(CardContext& ctx, const Command& cmd) {
  if (cmd.p1 != 0x01 && cmd.p1 != 0x81) return Status(sw::kWrongP1P2);
  if (cmd.data.size() != kBlock) return Status(sw::kWrongLength);
  bool decrypt = cmd.p1 == 0x81;
  uint16_t status = sw::kOk;
  ByteView key = CipherKey(ctx, cmd.p2, decrypt, &status);
  if (key.empty()) return Status(status);
  Block out = decrypt ? StandInDecrypt(key, cmd.data) : StandInEncrypt(key, cmd.data);
  return Data(Bytes(out.begin(), out.end()));
}

Reply Scb2Cbc(CardContext& ctx, const Command& cmd) {
  // P1: 01 / 81 open a chain with IV and first block, 02 / 82 continue it.
  uint8_t step = cmd.p1 & 0x7F;
  // Any other step, for example P1 03 or 83, is rejected before the chain is touched.
  if (step != 0x01 && step != 0x02) return Status(sw::kWrongP1P2);
  bool decrypt = (cmd.p1 & 0x80) != 0;
  bool first = step == 0x01;
  CbcChain& chain = ctx.session.cbc;
  // Opening a chain carries the IV and the first block (32 bytes); continuing carries one block
  // (16 bytes).
  if (cmd.data.size() != (first ? 2 * kBlock : kBlock)) return Status(sw::kWrongLength);
  // A continuation must match the open chain in both direction and key reference P2. A mismatch is
  // refused and leaves the chain as it was.
  if (!first && (!chain.active || chain.decrypt != decrypt || chain.key_ref != cmd.p2))
    return Status(sw::kConditionsNotSatisfied);
  uint16_t status = sw::kOk;
  ByteView key = CipherKey(ctx, cmd.p2, decrypt, &status);
  // A failed key lookup ends any chain, so a later continuation is refused until a new chain is
  // opened.
  if (key.empty()) {
    chain = CbcChain{};
    return Status(status);
  }
  // Opening discards any earlier chain and takes the first 16 data bytes as the IV.
  if (first) {
    chain = CbcChain{true, decrypt, cmd.p2, {}};
    std::copy(cmd.data.begin(), cmd.data.begin() + kBlock, chain.value.begin());
  }
  // The block to process is always the last 16 data bytes, whether the chain is opening or
  // continuing.
  ByteView in = cmd.data.last(kBlock);
  Block out;
  // For decryption, plaintext = D(block) XOR the previous ciphertext, and the received block
  // becomes the next chaining value. For encryption, ciphertext = E(block XOR previous
  // ciphertext), and that output becomes the next chaining value. For the first block, the
  // previous value is the IV.
  if (decrypt) {
    out = StandInDecrypt(key, in);
    for (std::size_t i = 0; i < kBlock; ++i) out[i] = static_cast<uint8_t>(out[i] ^ chain.value[i]);
    std::copy(in.begin(), in.end(), chain.value.begin());
  } else {
    Block mixed;
    for (std::size_t i = 0; i < kBlock; ++i) mixed[i] = static_cast<uint8_t>(in[i] ^ chain.value[i]);
    out = StandInEncrypt(key, mixed);
    chain.value = out;
  }
  return Data(Bytes(out.begin(), out.end()));
}

}  // namespace cardsim
