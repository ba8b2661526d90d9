// Certificates from any bytes: parsing, the XML description and the signature value.
#include <cstdlib>

#include "pki/core/certificate.h"
#include "pki/core/certificate_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto certificate = pki::ParseCertificate(pki::ByteView(data, size));
  if (!certificate) return 0;
  const std::string xml = pki::CertificateXml(certificate->get());
  // The lookup searches the text for exact tags: none may come from the certificate's own text.
  if (xml.find('\0') != std::string::npos) std::abort();
  pki::SignatureValue(certificate->get());
  pki::RsaPublicKeyDer(certificate->get());
  return 0;
}
