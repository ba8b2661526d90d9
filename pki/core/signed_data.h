#pragma once
// PKCS#7 SignedData (RFC 2315) with one signer whose private key is elsewhere: the signature is
// asked of a raw private-key operation (a card, or a software key in tests) on the PKCS#1 v1.5
// block this code builds, and checked against the certificate before it is used.
#include <ctime>
#include <functional>

#include "pki/core/bytes.h"
#include "pki/core/digest.h"
#include "pki/core/openssl_ptr.h"

namespace pki {

// One block of the modulus' length in, block^d mod n out (at most that many bytes); 0 or a
// result code.
using RawPrivateOperation = std::function<int32_t(ByteView block, Bytes* signature)>;

struct SignedDataRequest {
  const X509* signer = nullptr;
  DigestKind digest = DigestKind::kSha256;
  bool detached = false;  // false: the content travels inside the SignedData
  ByteView content;
  std::time_t signingTime = 0;
};

// The DER of the SignedData. Without an operation the signature is left as zero bytes of the
// modulus' length: the result then has the length the signed one will have, and costs no key.
int32_t BuildSignedData(const SignedDataRequest& request, const RawPrivateOperation* sign, Bytes* der);

// 0 only when `signature` is a SignedData with a signer that `certificate` names and whose key
// verifies it, made with `digest`, over `content` (carried inside, then it must equal
// `content`, or detached).
int32_t VerifySignedData(ByteView signature, const X509* certificate, DigestKind digest, ByteView content);

}  // namespace pki
