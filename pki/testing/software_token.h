#pragma once
// A token in software for tests: an RSA-1024 key like the card's, its certificate from a test
// authority, and the raw private-key operation the card would make.
#include "pki/authority/certificate_issuer.h"
#include "pki/core/signed_data.h"

namespace pki::testing {

struct SoftwareToken {
  EvpPkeyPtr key;
  X509Ptr certificate;
  RawPrivateOperation sign;
};

const Authority& TestAuthority();
// The licence texts the test certificates carry.
LicenceDetails TestLicence();
// A new certificate each call, for a new key or for the fixed test key (whose signatures are
// the same in every run).
SoftwareToken MakeSoftwareToken();
SoftwareToken MakeFixedKeyToken();
// block^d mod n with `key`, no padding added.
RawPrivateOperation RawOperation(EVP_PKEY* key);

}  // namespace pki::testing
