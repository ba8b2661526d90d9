// A client's opening request as the accept thread holds it (the bytes up to the first zero, at
// most 8191) and the 101 answer built from it. OpenSSL is the reference for the service's own
// SHA-1 and base64, over the key the answer is made of and over the whole request text.
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "quillgate/service/handshake.h"

#include "fuzz/check.h"

namespace {

constexpr size_t kRequestCapacity = 8191;

std::string ReferenceAccept(const std::string& keyAndGuid) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(keyAndGuid.data()), keyAndGuid.size(), digest);
  unsigned char base64[29];
  EVP_EncodeBlock(base64, digest, SHA_DIGEST_LENGTH);
  return reinterpret_cast<const char*>(base64);
}

// The service's SHA-1 and base64 of a text against OpenSSL's.
void CheckDigest(const std::string& text) {
  const auto digest = Sha1Digest(text.c_str());
  unsigned char expected[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), expected);
  FUZZ_CHECK(std::memcmp(digest.get(), expected, SHA_DIGEST_LENGTH) == 0);
  size_t length = 0;
  const auto base64 = Base64EncodeDigest(digest.get(), &length);
  FUZZ_CHECK(length == 28 && base64[28] == '\0');
  FUZZ_CHECK(ReferenceAccept(text) == base64.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const std::string request(bytes, strnlen(bytes, std::min(size, kRequestCapacity)));

  const auto answer = BuildHandshakeResponse(request.c_str());
  FUZZ_CHECK(strnlen(answer.get(), kHandshakeAnswerSize) < kHandshakeAnswerSize);

  // The key: the 24 characters after the first "Key: ", fewer where the text ends.
  std::string key;
  if (const size_t marker = request.find("Key: "); marker != std::string::npos) key = request.substr(marker + 5, 24);
  const std::string expected = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                               "Sec-WebSocket-Accept: " +
                               ReferenceAccept(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11") + "\r\n\r\n";
  FUZZ_CHECK(expected == answer.get());

  CheckDigest(request);
  return 0;
}
