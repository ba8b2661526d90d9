// SCB2 over the caller's data: card ECB, card CBC, or CBC chained by the driver over ECB commands
// on cards before COS version 0x41.
#include <cstring>

#include "ostrelic/access/card_device.h"
#include "ostrelic/access/result_codes.h"
#include "ostrelic/crypto/cipher_blocks.h"
#include "ostrelic/crypto/scb2_cipher.h"

namespace ostrelic {
namespace {

// Holds everything that differs between encryption and decryption: the accepted mode values, P1 of
// the first and later CBC commands, and the log labels.
struct Direction {
  bool decrypt;
  uint32_t cbcMode;
  uint32_t ecbMode;
  uint8_t firstP1;  // also the ECB commands'
  uint8_t nextP1;
  const char* ecbLabel;
  const char* cbcLabel;
  const char* chainedLabel;
};

// Encryption uses P1 0x01 and 0x02, and decryption 0x81 and 0x82, so the two directions differ
// only in the high bit.
constexpr Direction kEncrypt = {false, kScb2CbcEncrypt, kScb2EcbEncrypt, 0x01, 0x02,
                                "SCB2 ECB encrypt", "SCB2 CBC encrypt", "SCB2 CBC encrypt (COS 4.0)"};
constexpr Direction kDecrypt = {true, kScb2CbcDecrypt, kScb2EcbDecrypt, 0x81, 0x82,
                                "SCB2 ECB decrypt", "SCB2 CBC decrypt", "SCB2 CBC decrypt (COS 4.0)"};

class Scb2Run {
 public:
  Scb2Run(DEVHANDLE hDevice, const Direction& direction, uint8_t p2) : hDevice_(hDevice), d_(direction), p2_(p2) {}

  // Each block is a separate single-block command, with no chaining between blocks.
  uint32_t Ecb(const DATA_BUFFER& input, DATA_BUFFER& output) const {
    return RunBlocks(input, output, [&](std::size_t, const CipherBlock& in, CipherBlock& out) {
      return SingleBlock(d_.ecbLabel, in, out);
    });
  }

  uint32_t CardCbc(const uint8_t* iv, const DATA_BUFFER& input, DATA_BUFFER& output) const {
    return RunBlocks(input, output, [&](std::size_t index, const CipherBlock& in, CipherBlock& out) {
      // The card keeps the chaining value between the commands of this call.
      CardCommand command(d_.cbcLabel, 0x90, 0xFA, index == 0 ? d_.firstP1 : d_.nextP1, p2_);
      // Only the first command carries the IV, ahead of its block; later commands send the block
      // alone under nextP1.
      if (index == 0) command.Append(iv, kCipherBlock);
      command.Append(in, kCipherBlock);
      return ExchangeBlock(hDevice_, command, out);
    });
  }

  // Builds CBC from single-block commands. Encryption sends plaintext XOR chain and keeps the
  // answer as the next chain. Decryption sends the ciphertext, XORs the answer with the chain, and
  // keeps the ciphertext as the next chain.
  uint32_t DriverCbc(const uint8_t* iv, const DATA_BUFFER& input, DATA_BUFFER& output) const {
    CScb2Cipher cipher;
    CipherBlock chain;
    // The chain starts as the IV, so block 0 is combined with it.
    std::memcpy(chain, iv, kCipherBlock);
    uint32_t length = 0;
    return RunBlocks(input, output, [&](std::size_t, const CipherBlock& in, CipherBlock& out) {
      CipherBlock sent;
      if (d_.decrypt) {
        std::memcpy(sent, in, kCipherBlock);
      } else {
        cipher.XorBlock(chain, kCipherBlock, in, kCipherBlock, sent, &length);
      }
      CipherBlock answer;
      if (const uint32_t rc = SingleBlock(d_.chainedLabel, sent, answer)) return rc;
      if (d_.decrypt) {
        cipher.XorBlock(chain, kCipherBlock, answer, kCipherBlock, out, &length);
        // The next XOR needs this ciphertext block, not the output, which is why `in` is copied.
        std::memcpy(chain, in, kCipherBlock);
      } else {
        std::memcpy(out, answer, kCipherBlock);
        std::memcpy(chain, answer, kCipherBlock);
      }
      return kResultOk;
    });
  }

 private:
  uint32_t SingleBlock(const char* label, const CipherBlock& in, CipherBlock& out) const {
    // Uses the single-block instruction with the direction's first P1, which both ECB and driver
    // chaining rely on.
    CardCommand command(label, 0x90, 0xF6, d_.firstP1, p2_);
    command.Append(in, kCipherBlock);
    return ExchangeBlock(hDevice_, command, out);
  }

  DEVHANDLE hDevice_;
  // Refers to kEncrypt or kDecrypt, which live for the whole program.
  const Direction& d_;
  uint8_t p2_;
};

uint32_t RunScb2(DEVHANDLE hDevice, const Direction& direction, const KEY_RECORD& key, uint32_t mode,
                 const uint8_t* iv, const DATA_BUFFER& input, DATA_BUFFER& output) {
  CCardDevice device;
  uint32_t version = 0;
  if (mode != direction.cbcMode && mode != direction.ecbMode) return device.GetCosVersion(hDevice, &version);
  // Input and output are checked before the version query or any cipher command is sent.
  if (const uint32_t rc = CheckBlockInput(input, output)) return rc;
  // A failed query leaves version 0, so the driver chains; the routine's result is the answer.
  device.GetCosVersion(hDevice, &version);
  // Identifier 0 sends P2 0x00; any other identifier is offset by kScb2KeyBase.
  const uint8_t p2 = key.ucKeyID == 0 ? 0x00 : static_cast<uint8_t>(key.ucKeyID + kScb2KeyBase);
  const Scb2Run run(hDevice, direction, p2);
  if (mode == direction.ecbMode) return run.Ecb(input, output);
  // Cards below kCardChainedCbcVersion get driver chaining, and so do cards whose version query
  // failed.
  if (version < kCardChainedCbcVersion) return run.DriverCbc(iv, input, output);
  return run.CardCbc(iv, input, output);
}

}  // namespace

uint32_t CScb2Cipher::Encrypt(DEVHANDLE hDevice, const KEY_RECORD* pKey, uint32_t ulMode, const uint8_t* pucIV,
                              const DATA_BUFFER* pInput, DATA_BUFFER* pOutput) {
  return RunScb2(hDevice, kEncrypt, *pKey, ulMode, pucIV, *pInput, *pOutput);
}

uint32_t CScb2Cipher::Decrypt(DEVHANDLE hDevice, const KEY_RECORD* pKey, uint32_t ulMode, const uint8_t* pucIV,
                              const DATA_BUFFER* pInput, DATA_BUFFER* pOutput) {
  return RunScb2(hDevice, kDecrypt, *pKey, ulMode, pucIV, *pInput, *pOutput);
}

uint32_t CScb2Cipher::XorBlock(const uint8_t* pucVector, uint32_t ulVectorLen, const uint8_t* pucData,
                               uint32_t ulDataLen, uint8_t* pucOutput, uint32_t* pulOutputLen) {
  // The output pointer may be null, in which case only the length is reported.
  if (pucVector == nullptr || pucData == nullptr || pulOutputLen == nullptr) return kResultNullPointer;
  // Vector and data must have the same non-zero length: 16 and 16 yields 16 bytes out, while 16
  // and 8 is refused.
  if (ulVectorLen == 0 || ulVectorLen != ulDataLen) return kResultWrongLength;
  *pulOutputLen = ulDataLen;
  if (pucOutput == nullptr) return kResultOk;
  for (uint32_t i = 0; i < ulDataLen; ++i) pucOutput[i] = static_cast<uint8_t>(pucData[i] ^ pucVector[i]);
  return kResultOk;
}

}  // namespace ostrelic
