#pragma once
// X.509 certificates as the library reads them: DER in, facts out.
#include <optional>
#include <string>

#include "pki/core/bytes.h"
#include "pki/core/openssl_ptr.h"

namespace pki {

// The certificate in `der`, which must hold exactly one and nothing after it.
std::optional<X509Ptr> ParseCertificate(ByteView der);
Bytes EncodeCertificate(const X509* certificate);

// The bits of the certificate's signature (the issuer's signature value).
Bytes SignatureValue(const X509* certificate);

// The DER of an RSAPublicKey (PKCS#1) of the certificate's key; empty when it is no RSA key.
Bytes RsaPublicKeyDer(const X509* certificate);

// Lowercase hexadecimal, two digits a byte.
std::string LowerHex(ByteView bytes);

}  // namespace pki
