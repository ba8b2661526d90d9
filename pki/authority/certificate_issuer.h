#pragma once
// Issues X.509 v3 certificates with a software authority key: the demo authority's own
// certificate, and tokens' certificates carrying the licence extensions.
#include <string>

#include "pki/authority/licence_extensions.h"
#include "pki/core/openssl_ptr.h"

namespace pki {

struct Authority {
  EvpPkeyPtr key;
  X509Ptr certificate;
};

// A new RSA key in software (the authority's; tests' stand-in token keys).
EvpPkeyPtr GenerateRsaKey(int bits);

// A self-signed authority certificate (basicConstraints CA, keyCertSign, cRLSign), SHA-256.
X509Ptr IssueAuthorityCertificate(EVP_PKEY* key, const std::string& commonName, int days);

struct TokenCertificateRequest {
  EVP_PKEY* publicKey = nullptr;
  std::string commonName;
  LicenceDetails licence;
  int days = 730;
};

// The token's certificate: digitalSignature and nonRepudiation, not a CA, the licence
// extensions (those with an empty text left out), signed by `authority` with SHA-256.
// nullptr when OpenSSL refuses any step.
X509Ptr IssueTokenCertificate(const Authority& authority, const TokenCertificateRequest& request);

}  // namespace pki
