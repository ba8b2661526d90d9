#include "pki/testing/software_token.h"

#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdlib>

#include "pki/core/result_codes.h"

namespace pki::testing {

const Authority& TestAuthority() {
  static const Authority* const authority = [] {
    auto* made = new Authority;
    made->key = GenerateRsaKey(2048);
    made->certificate = IssueAuthorityCertificate(made->key.get(), "Quillgate Test Authority", 30);
    if (made->certificate == nullptr) std::abort();
    return made;
  }();
  return *authority;
}

LicenceDetails TestLicence() {
  return {"示例科技有限公司", "91110000MA01ABCD2X", "张三", "北京市海淀区示例路1号"};
}

RawPrivateOperation RawOperation(EVP_PKEY* key) {
  return [key](ByteView block, Bytes* signature) -> int32_t {
    EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new(key, nullptr));
    size_t length = static_cast<size_t>(EVP_PKEY_get_size(key));
    signature->assign(length, 0);
    if (ctx == nullptr || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING) != 1 ||
        EVP_PKEY_decrypt(ctx.get(), signature->data(), &length, block.data(), block.size()) != 1)
      return kFailed;
    signature->resize(length);
    return kOk;
  };
}

namespace {

// An RSA-1024 key made for these tests only.
constexpr char kFixedKey[] =
    "-----BEGIN RSA PRIVATE KEY-----\n"
    "MIICXQIBAAKBgQC6REj5v2jxZDWOXkewh8JiyJlxa1J2bJeTxx+dz+OWSgIMrNvl\n"
    "poTtQYu2QX0VAo54vnpylQFTMTLc5NBKSpzYcri5c+dX9FE2ISlED4UGuDbpoD33\n"
    "QelSxMv26U+LrdAoPMWU4XNCHJxcTN1XN2B7uSVrZV1EINNXwKvFwuzZ5QIDAQAB\n"
    "AoGANCxuWG5SAdN04OTtpbfRLgRMXqWWGo++QWl0JKsXb4BZZJ2Clqf28dH7RVjA\n"
    "pYLqz01jVPcBwQC144PACB8wIUFqyxnXimHy4omEoXxMJFKBHuqz1NSCZfroC0vi\n"
    "qEPjsj9a4McA5B67diPqZL1vKGlgj8EFyrLYPpNnPBK8uiECQQD3t4lbj1ed/8sT\n"
    "NY8Pl1Zb+Qrd/wEKaQLh4PaUqBEOzSo2s9eo00L3iKOPTog/Sv+Msxs9/Y1ykPJ4\n"
    "JKKSXBn5AkEAwH67sitJ2gt1yXoA4QCTm/60WkHB5uf9s1XLS+IP/8fuPI2aOCQ6\n"
    "OUpDyYB2lYSCJhoFfqNXATkEr9Np1rPaTQJAHWcwq6iJCt0I2r/Zuk0JWCNocc9J\n"
    "7VVnnS4Ztq14UNxzbUjNiWGCKmWSnHkC3Rhm2umLi0EkX/vqe+5FScAa6QJBAI18\n"
    "2aOFE/x0Dfiwd3LqxJSVq6TnzolVnfGyLwKwwAfGwcK6Zk+7uRwhDSBQD1mpEyzE\n"
    "VaOWlb3tVheSsqnAesUCQQDx4OYyPtuZft3QVes9bc269q7buRrqsX1lIKBewKPg\n"
    "OnaMFT0Ce6kqoPj+Cr1r++aUQX0oDdT+f8Y1U4avdn/n\n"
    "-----END RSA PRIVATE KEY-----\n";

SoftwareToken TokenFor(EvpPkeyPtr key) {
  SoftwareToken token;
  token.key = std::move(key);
  if (token.key == nullptr) std::abort();
  TokenCertificateRequest request;
  request.publicKey = token.key.get();
  request.commonName = "示例科技有限公司";
  request.licence = TestLicence();
  token.certificate = IssueTokenCertificate(TestAuthority(), request);
  if (token.certificate == nullptr) std::abort();
  token.sign = RawOperation(token.key.get());
  return token;
}

}  // namespace

SoftwareToken MakeSoftwareToken() { return TokenFor(GenerateRsaKey(1024)); }

SoftwareToken MakeFixedKeyToken() {
  BioPtr pem(BIO_new_mem_buf(kFixedKey, -1));
  return TokenFor(EvpPkeyPtr(PEM_read_bio_PrivateKey(pem.get(), nullptr, nullptr, nullptr)));
}

}  // namespace pki::testing
