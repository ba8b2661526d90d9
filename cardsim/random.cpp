/*
 * Draws n bytes from OpenSSL's RAND_bytes; zero skips the call, failure aborts.
 */
#include "cardsim/random.h"

#include <openssl/rand.h>

#include <cstdlib>

namespace cardsim {

Bytes RandomBytes(std::size_t n) {
  Bytes out(n);
  if (n > 0 && RAND_bytes(out.data(), static_cast<int>(n)) != 1) std::abort();
  return out;
}

}  // namespace cardsim
