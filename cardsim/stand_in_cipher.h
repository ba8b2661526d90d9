#pragma once
// The block cipher behind the card's SSF33 and SCB2 commands. The real SSF33 and SCB2
// algorithms are not public, so the virtual card runs SM4 (OpenSSL) in their place: 16-byte
// blocks and 16-byte keys like theirs, which is all the command framing and chaining depend on.
// Ciphertexts therefore differ from those of a real card.
#include <array>
#include <cstdint>

#include "cardsim/bytes.h"

namespace cardsim {

using Block = std::array<uint8_t, 16>;

// key: the first 16 bytes are used. Aborts if OpenSSL lacks SM4.
Block StandInEncrypt(ByteView key, ByteView block);
Block StandInDecrypt(ByteView key, ByteView block);

}  // namespace cardsim
