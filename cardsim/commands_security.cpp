// VERIFY, CHANGE PIN, the key install, GET DATA, clear status and GET CHALLENGE.
#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

#include "cardsim/commands.h"
#include "cardsim/random.h"

namespace cardsim {
namespace {

constexpr uint8_t kPinSeparator = 0xFF;
constexpr std::size_t kCardInfoBytes = 40;

// The PIN key named by a command, or the status word that says why there is none.
Key* FindPin(CardContext& ctx, uint8_t key_id, uint16_t* status) {
  Df* df = ctx.CurrentDf();
  // No DF, or no key file in it, gives kFileNotFound. A DF with a key file but no PIN of that
  // number gives kReferenceNotFound.
  if (df == nullptr || df->KeyFile() == nullptr) {
    *status = sw::kFileNotFound;
    return nullptr;
  }
  Key* pin = df->FindKey(key_id, key_type::kPin);
  if (pin == nullptr) *status = sw::kReferenceNotFound;
  return pin;
}

// The lengths must match first. CRYPTO_memcmp then compares in a time that does not depend on
// where the bytes differ.
bool SameSecret(const Bytes& stored, ByteView offered) {
  return stored.size() == offered.size() &&
         CRYPTO_memcmp(stored.data(), offered.data(), stored.size()) == 0;
}

// The tries left go into the low bits of the base word, so 2 tries left gives kWrongPinBase | 2.
uint16_t WrongPinStatus(uint8_t tries_left) { return static_cast<uint16_t>(sw::kWrongPinBase | tries_left); }

// A correct PIN: full tries again and the state it grants in the current DF.
void Accept(CardContext& ctx, Key& pin) {
  // The high nibble of param2 is kept and the low nibble is reset to the allowed tries. With
  // param2 0x31 and three tries allowed, the result is 0x33. The card is marked changed only when
  // the value differs, so a correct PIN at full count saves nothing.
  uint8_t full = static_cast<uint8_t>((pin.param2 & 0xF0) | pin.TriesAllowed());
  if (pin.param2 != full) {
    pin.param2 = full;
    ctx.changed = true;
  }
  // The low nibble of param1 becomes the session's security state and replaces any earlier state.
  ctx.session.security_state = pin.param1 & 0x0F;
}

// Both callers check that tries remain, so left never drops below zero. One try left becomes 0,
// and the next VERIFY or CHANGE PIN answers kPinBlocked. The card is always marked changed, so the
// lost try is written to the image.
Reply Reject(CardContext& ctx, Key& pin) {
  uint8_t left = static_cast<uint8_t>(pin.TriesLeft() - 1);
  pin.param2 = static_cast<uint8_t>((pin.param2 & 0xF0) | left);
  ctx.changed = true;
  return Status(WrongPinStatus(left));
}

// Builds the 40-byte card information object: a four-byte tag at 0, zeros at 4 and 5, cos_version
// at 6, and 1 at 7 when the card is operational. The eight serial bytes follow at 8 to 15,
// total_kb big-endian at 16 and 17, then zeros to the end.
Bytes CardInfo(const Card& card) {
  Bytes out(kCardInfoBytes, 0);
  const char maker[] = "QGVC";
  std::copy(maker, maker + 4, out.begin());
  out[6] = card.cos_version;
  out[7] = card.lifecycle == Lifecycle::kOperational ? 1 : 0;
  std::copy(card.serial.begin(), card.serial.end(), out.begin() + 8);
  StoreBe16(out, 16, card.total_kb);
  return out;
}

// Answers a GET DATA object of fixed length, or 6C xx when Le names another length.
Reply FixedLength(const Command& cmd, Bytes object) {
  // For example, the 40-byte card information asked with Le 10 is answered kWrongLe | 0x28, which
  // tells the reader the length to ask for.
  if (cmd.ExpectedLength() != object.size())
    return Status(static_cast<uint16_t>(sw::kWrongLe | (object.size() & 0xFF)));
  return Data(std::move(object));
}

}  // namespace

Reply Verify(CardContext& ctx, const Command& cmd) {
  if (cmd.p1 != 0) return Status(sw::kWrongP1P2);
  uint16_t status = sw::kOk;
  Key* pin = FindPin(ctx, cmd.p2, &status);
  if (pin == nullptr) return Status(status);
  // The PIN's access1 condition gates verification itself, before any try is counted.
  if (!ctx.Allows(pin->access1)) return Status(sw::kSecurityNotSatisfied);
  // A blocked PIN is reported before the data is looked at. A query on it therefore also answers
  // kPinBlocked, and the counter never goes below zero.
  if (pin->TriesLeft() == 0) return Status(sw::kPinBlocked);
  // Without data the command only asks how many tries are left.
  if (cmd.data.empty()) return Status(WrongPinStatus(pin->TriesLeft()));
  if (!SameSecret(pin->value, cmd.data)) return Reject(ctx, *pin);
  Accept(ctx, *pin);
  return Status(sw::kOk);
}

// P1 is 01 and P2 is the PIN number. Data is the old PIN, an FF byte and the new PIN, each of the
// stored length, so a 6-byte PIN needs 13 bytes with FF at offset 6. A wrong old PIN costs a try,
// as in VERIFY.
Reply ChangePin(CardContext& ctx, const Command& cmd) {
  if (cmd.p1 != 0x01) return Status(sw::kWrongP1P2);
  uint16_t status = sw::kOk;
  Key* pin = FindPin(ctx, cmd.p2, &status);
  if (pin == nullptr) return Status(status);
  if (pin->TriesLeft() == 0) return Status(sw::kPinBlocked);
  std::size_t len = pin->value.size();
  if (cmd.data.size() != 2 * len + 1) return Status(sw::kWrongLength);
  if (cmd.data[len] != kPinSeparator) return Status(sw::kWrongData);
  if (!SameSecret(pin->value, cmd.data.first(len))) return Reject(ctx, *pin);
  ByteView fresh = cmd.data.subspan(len + 1);
  pin->value.assign(fresh.begin(), fresh.end());
  Accept(ctx, *pin);
  // The new value must be saved even when Accept left param2 untouched.
  ctx.changed = true;
  return Status(sw::kOk);
}

Reply InstallKey(CardContext& ctx, const Command& cmd) {
  if (cmd.p1p2() != 0) return Status(sw::kWrongP1P2);
  // Six header bytes and a value of 1 to 16 bytes.
  if (cmd.data.size() < 7 || cmd.data.size() > 22) return Status(sw::kWrongLength);
  ByteReader in(cmd.data);
  Key key;
  key.id = in.u8();
  key.type = in.u8();
  key.param1 = in.u8();
  key.param2 = in.u8();
  key.access1 = in.u8();
  key.access2 = in.u8();
  ByteView value = in.rest();
  key.value.assign(value.begin(), value.end());
  // Only a PIN or one of the three cipher key types may be installed. Cipher keys need exactly 16
  // bytes, while a PIN may be 1 to 16 bytes.
  bool cipher = key.type == key_type::kSsf33 || key.type == key_type::kScb2Encrypt ||
                key.type == key_type::kScb2Decrypt;
  if (key.type != key_type::kPin && !cipher) return Status(sw::kWrongData);
  if (cipher && key.value.size() != 16) return Status(sw::kWrongData);
  return Status(PutKey(ctx, std::move(key)));
}

Reply GetData(CardContext& ctx, const Command& cmd) {
  if (!cmd.data.empty()) return Status(sw::kWrongLength);
  const Card& card = ctx.card;
  // P1 nonzero with P2 00 asks for the tries left of PIN P1, as a one-byte object. Every other
  // object needs P1 00.
  if (cmd.p1 != 0 && cmd.p2 == 0) {
    uint16_t status = sw::kOk;
    Key* pin = FindPin(ctx, cmd.p1, &status);
    if (pin == nullptr) return Status(status);
    return FixedLength(cmd, Bytes{pin->TriesLeft()});
  }
  switch (cmd.p1p2()) {
    case 0x0002: {
      std::size_t used = card.BytesUsed(), total = card.BytesTotal();
      // Free space is clamped to 0 when used exceeds total, and to 0xFFFF above that, so 100000
      // free bytes are answered as FF FF.
      std::size_t free_bytes = std::min<std::size_t>(used >= total ? 0 : total - used, 0xFFFF);
      Bytes out(2);
      StoreBe16(out, 0, static_cast<uint16_t>(free_bytes));
      return FixedLength(cmd, out);
    }
    case 0x000C:
      return FixedLength(cmd, CardInfo(card));
    case 0x000D: {
      Bytes out(2);
      StoreBe16(out, 0, card.total_kb);
      return FixedLength(cmd, out);
    }
    case 0x000E:
      return FixedLength(cmd, Bytes(card.serial.begin(), card.serial.end()));
    default:
      return Status(sw::kReferenceNotFound);
  }
}

Reply ClearStatus(CardContext& ctx, const Command& cmd) {
  if (cmd.p1p2() != 0) return Status(sw::kWrongP1P2);
  if (!cmd.data.empty()) return Status(sw::kWrongLength);
  // Only the session's security state is dropped; the PIN counters and the image stay as they are.
  ctx.session.security_state = 0;
  return Status(sw::kOk);
}

Reply GetChallenge(CardContext&, const Command& cmd) {
  if (cmd.p1p2() != 0) return Status(sw::kWrongP1P2);
  // Le must be present and no data may be sent. The answer is Le random bytes.
  if (!cmd.has_p3 || !cmd.data.empty()) return Status(sw::kWrongLength);
  return Data(RandomBytes(cmd.ExpectedLength()));
}

}  // namespace cardsim
