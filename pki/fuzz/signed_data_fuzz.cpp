// PKCS#7 verification of any bytes against a fixed certificate and text: an answer, never a fault.
#include "pki/core/certificate.h"
#include "pki/core/signed_data.h"

#include <openssl/pem.h>

namespace {

// The certificate the corpus's signatures were made with.
const X509* Signer() {
  static const pki::X509Ptr* const certificate = [] {
    static const char kPem[] =
#include "pki/fuzz/corpus_signer.inc"
        ;
    pki::BioPtr bio(BIO_new_mem_buf(kPem, -1));
    return new pki::X509Ptr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  }();
  return certificate->get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char kText[] = "fuzz";
  for (pki::DigestKind digest : {pki::DigestKind::kSha1, pki::DigestKind::kSha256})
    pki::VerifySignedData(pki::ByteView(data, size), Signer(), digest, pki::AsBytes(kText));
  return 0;
}
