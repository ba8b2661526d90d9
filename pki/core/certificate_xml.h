#pragma once
// The certificate described as XML text (UTF-8), the form in which the service looks up
// extensions: each extension is an element with <ext_oid> (lowercase hex of the identifier's
// DER content octets) directly followed by <ext_value> (lowercase hex of its value). A value
// that is one DER character string is given as the UTF-8 bytes of its text, every other value
// as the DER octets of extnValue. docs/pki.md shows the whole layout.
#include <string>

#include "pki/core/openssl_ptr.h"

namespace pki {

std::string CertificateXml(const X509* certificate);

}  // namespace pki
