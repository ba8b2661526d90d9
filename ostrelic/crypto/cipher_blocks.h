#pragma once
// The block loop the card ciphers share: one card command per 16-byte block, each answer
// written to the output at its block's offset and counted in the output's ulLen.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ostrelic/access/card_command.h"
#include "ostrelic/include/ostrelIC.h"

namespace ostrelic {

inline constexpr std::size_t kCipherBlock = 16;
using CipherBlock = uint8_t[kCipherBlock];

// Before any command: whole blocks with at most one byte over (which is ignored), and data
// pointers wherever a block is read or written.
uint32_t CheckBlockInput(const DATA_BUFFER& input, const DATA_BUFFER& output);

// Sends one command and takes its 16-byte answer.
uint32_t ExchangeBlock(DEVHANDLE hDevice, CardCommand& command, CipherBlock& answer);

// Runs `step(index, in, out)` over the input's whole blocks after CheckBlockInput accepted them.
// The block is copied out before the step, so input and output may be the same bytes or record. The first
// failing step ends the loop with its code; blocks written before it stay and are counted.
template <class Step>
uint32_t RunBlocks(const DATA_BUFFER& input, DATA_BUFFER& output, Step step) {
  // Read before the output is reset: both may be the same record.
  const std::size_t blocks = input.ulLen / kCipherBlock;
  const uint8_t* const source = input.pucData;
  output.ulLen = 0;
  for (std::size_t i = 0; i < blocks; ++i) {
    const std::size_t offset = i * kCipherBlock;
    CipherBlock in;
    CipherBlock out;
    std::memcpy(in, source + offset, kCipherBlock);
    if (const uint32_t rc = step(i, in, out)) return rc;
    std::memcpy(output.pucData + offset, out, kCipherBlock);
    output.ulLen += kCipherBlock;
  }
  return 0;
}

}  // namespace ostrelic
