#pragma once
// The card's random-number generator: OpenSSL's.
#include <cstddef>

#include "cardsim/bytes.h"

namespace cardsim {

// Aborts when OpenSSL cannot give random bytes: a card without randomness must not go on.
Bytes RandomBytes(std::size_t n);

}  // namespace cardsim
