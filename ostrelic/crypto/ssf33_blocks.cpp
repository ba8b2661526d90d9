// SSF33 over the caller's data: one card command per block, no chaining, no padding.
#include "ostrelic/crypto/cipher_blocks.h"
#include "ostrelic/crypto/ssf33_cipher.h"

namespace ostrelic {
namespace {

struct Direction {
  const char* label;
  uint8_t numberedP1;
  // P1 depends on whether the key is numbered or the session key, so each direction holds one
  // value of each.
  uint8_t sessionP1;
};

constexpr Direction kEncrypt = {"SSF33 encrypt", 0x01, 0x00};
constexpr Direction kDecrypt = {"SSF33 decrypt", 0x81, 0x80};

uint32_t RunSsf33(DEVHANDLE hDevice, const Direction& direction, const KEY_RECORD& key, const DATA_BUFFER& input,
                  DATA_BUFFER& output) {
  // Input is checked before any command is sent, so a refusal reaches no card.
  if (const uint32_t rc = CheckBlockInput(input, output)) return rc;
  const bool session = key.ucKeyID == 0;
  const uint8_t p1 = session ? direction.sessionP1 : direction.numberedP1;
  // The session key sends P2 0x00; a numbered key sends its identifier plus kSsf33KeyBase in 8
  // bits.
  const uint8_t p2 = session ? 0x00 : static_cast<uint8_t>(key.ucKeyID + kSsf33KeyBase);
  // RunBlocks calls the lambda once per block and ignores the block index; since no state passes
  // between blocks, each ciphertext depends only on its own block.
  return RunBlocks(input, output, [&](std::size_t, const CipherBlock& in, CipherBlock& out) {
    CardCommand command(direction.label, 0x90, 0xF4, p1, p2);
    command.Append(in, kCipherBlock);
    return ExchangeBlock(hDevice, command, out);
  });
}

}  // namespace

uint32_t CSsf33Cipher::Encrypt(DEVHANDLE hDevice, const KEY_RECORD* pKey, const DATA_BUFFER* pInput,
                               DATA_BUFFER* pOutput) {
  return RunSsf33(hDevice, kEncrypt, *pKey, *pInput, *pOutput);
}

uint32_t CSsf33Cipher::Decrypt(DEVHANDLE hDevice, const KEY_RECORD* pKey, const DATA_BUFFER* pInput,
                               DATA_BUFFER* pOutput) {
  return RunSsf33(hDevice, kDecrypt, *pKey, *pInput, *pOutput);
}

}  // namespace ostrelic
