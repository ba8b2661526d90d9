// csr: a PKCS#10 request for the label's key, signed by the card.
#include <openssl/err.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>
#include <optional>

#include "pki/core/digest.h"
#include "pki/core/openssl_ptr.h"
#include "pki/token/token_layout.h"
#include "tools/ostrelcard/card.h"
#include "tools/ostrelcard/command_error.h"
#include "tools/ostrelcard/commands.h"
#include "tools/ostrelcard/pin_source.h"
#include "tools/ostrelcard/token_files.h"

namespace ostrelcard {
namespace {

// Clears the OpenSSL error queue on every exit from BuildRequest, throws included, so that a
// failure there leaves no stale errors for later calls.
struct ClearErrorsOnExit {
  ~ClearErrorsOnExit() { ERR_clear_error(); }
};

using X509ReqPtr = std::unique_ptr<X509_REQ, pki::OpensslFree<X509_REQ_free>>;
using AlgorPtr = std::unique_ptr<X509_ALGOR, pki::OpensslFree<X509_ALGOR_free>>;

// The card's raw private-key operation on one 128-byte block.
pki::Bytes CardSign(Card& card, uint8_t keyPairId, pki::Bytes block) {
  // The key is named by its ID alone. out.ulLen takes in the buffer's size and comes back with the
  // length the card wrote.
  KEY_RECORD key{};
  key.ucKeyID = keyPairId;
  pki::Bytes output(500, 0);
  DATA_BUFFER in{static_cast<uint32_t>(block.size()), block.data()};
  DATA_BUFFER out{static_cast<uint32_t>(output.size()), output.data()};
  card.Check(card.driver().RSAPrivateKeyDecrypt(card.handle(), &key, &in, &out), "the card did not sign");
  // The reply may be shorter than the block: if the card returns 127 bytes for a 128-byte block,
  // the next line puts one zero byte in front.
  output.resize(std::min<size_t>(out.ulLen, output.size()));
  // Always the modulus' length, whatever leading zero bytes the card left out.
  if (output.size() < block.size()) output.insert(output.begin(), block.size() - output.size(), 0);
  return output;
}

X509ReqPtr BuildRequest(Card& card, uint8_t keyPairId, EVP_PKEY* publicKey, const std::string& commonName) {
  const ClearErrorsOnExit clearErrors;
  X509ReqPtr request(X509_REQ_new());
  X509_NAME* name = X509_NAME_new();
  // The subject has a single CN entry in UTF-8, added at the end (-1).
  const bool named = name != nullptr &&
                     X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                                reinterpret_cast<const unsigned char*>(commonName.c_str()),
                                                static_cast<int>(commonName.size()), -1, 0) == 1;
  // The steps chain with &&, so the first failure skips the rest. X509_REQ_set_subject_name stores
  // a copy, so name is freed here on both paths.
  const bool built = request != nullptr && named && X509_REQ_set_version(request.get(), 0) == 1 &&
                     X509_REQ_set_subject_name(request.get(), name) == 1 &&
                     X509_REQ_set_pubkey(request.get(), publicKey) == 1;
  X509_NAME_free(name);
  if (!built) throw CommandError("cannot build the request");

  AlgorPtr algorithm(X509_ALGOR_new());
  // Declares SHA-256 with RSA with a NULL parameter, to match the PKCS#1 block that is built from
  // a SHA-256 hash below.
  if (algorithm == nullptr ||
      X509_ALGOR_set0(algorithm.get(), OBJ_nid2obj(NID_sha256WithRSAEncryption), V_ASN1_NULL, nullptr) != 1 ||
      X509_REQ_set1_signature_algo(request.get(), algorithm.get()) != 1)
    throw CommandError("cannot build the request");
  unsigned char* tbs = nullptr;
  // i2d_re_X509_REQ_tbs encodes the request info anew, so the hash covers the subject and key just
  // set; OpenSSL allocates tbs, and it is freed once hashed.
  const int tbsLength = i2d_re_X509_REQ_tbs(request.get(), &tbs);
  if (tbsLength <= 0) throw CommandError("cannot encode the request");
  const pki::Bytes hash = pki::Digest(pki::DigestKind::kSha256, pki::ByteView(tbs, static_cast<size_t>(tbsLength)));
  OPENSSL_free(tbs);
  // The hash is wrapped in a PKCS#1 signature block of kCardModulusBytes, and the card applies its
  // private key to that block.
  const pki::Bytes signature = CardSign(
      card, keyPairId, pki::Pkcs1SignatureBlock(pki::DigestKind::kSha256, hash, pki::kCardModulusBytes));

  ASN1_BIT_STRING* bits = ASN1_BIT_STRING_new();
  if (bits == nullptr || ASN1_BIT_STRING_set(bits, const_cast<uint8_t*>(signature.data()),
                                             static_cast<int>(signature.size())) != 1) {
    ASN1_BIT_STRING_free(bits);
    throw CommandError("cannot build the request");
  }
  // Every bit counts: without the flag, trailing zero bits would be encoded as unused ones.
  bits->flags = (bits->flags & ~0x07L) | ASN1_STRING_FLAG_BITS_LEFT;
  // set0 hands bits to the request, which frees it along with itself.
  X509_REQ_set0_signature(request.get(), bits);
  // A key that is not the one in the request would make a request no CA accepts.
  if (X509_REQ_verify(request.get(), publicKey) != 1) throw CommandError("the card's signature does not verify");
  return request;
}

}  // namespace

int RunCertificateRequest(const Options& options) {
  UseDriverOption(options);
  const std::string label = options.Get("label", pki::kSignatureLabel);
  const std::string commonName = options.Get("common-name");
  // Checked before the PIN source and the card are opened, so a missing name never reaches the
  // reader.
  if (commonName.empty()) throw CommandError("--common-name names the request's subject");
  PinSource pins(options.Get("pin-file"));
  Card card(options.Get("reader"));
  card.SelectToken();
  const std::optional<CONTAINER_INFO> record = FindContainer(card, label);
  // No container, or one that is not a token, leaves token empty; a keyPairId of 0 is also read as
  // no key pair.
  const std::optional<pki::TokenContainer> token = record ? pki::ReadTokenContainer(*record) : std::nullopt;
  if (!token || token->keyPairId == 0)
    throw CommandError("the label \"" + label + "\" has no key pair; \"ostrelcard enrol --key-only\" makes one");
  const pki::Bytes der = CardPublicKey(card, token->keyPairId);
  const unsigned char* p = der.data();
  // The card's DER is read as a bare RSA public key; the error queue is cleared whether it parses
  // or not.
  pki::EvpPkeyPtr publicKey(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der.size())));
  ERR_clear_error();
  if (publicKey == nullptr) throw CommandError("the card's public key cannot be read");
  // The user PIN is verified only after the public key has been read, just before the card has to
  // sign.
  card.VerifyUserPin(pins.Next("user PIN"));
  const X509ReqPtr request = BuildRequest(card, token->keyPairId, publicKey.get(), commonName);

  const std::string out = options.Get("out");
  // Without --out the request goes to stdout, and BIO_NOCLOSE keeps stdout open when the BIO is
  // freed.
  pki::BioPtr bio(out.empty() ? BIO_new_fp(stdout, BIO_NOCLOSE) : BIO_new_file(out.c_str(), "w"));
  if (bio == nullptr || PEM_write_bio_X509_REQ(bio.get(), request.get()) != 1) {
    ERR_clear_error();
    throw CommandError("cannot write the request" + (out.empty() ? std::string() : " to " + out));
  }
  return 0;
}

}  // namespace ostrelcard
