// enrol and import-cert.
#include <openssl/err.h>
#include <openssl/pem.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "pki/core/certificate.h"
#include "tools/ostrelcard/card.h"
#include "tools/ostrelcard/command_error.h"
#include "tools/ostrelcard/commands.h"
#include "tools/ostrelcard/demo_authority.h"
#include "tools/ostrelcard/pin_source.h"
#include "tools/ostrelcard/token_files.h"

namespace ostrelcard {
namespace {

constexpr int32_t kCertificateKeyMismatch = -140116;

// The --label value, pki::kSignatureLabel by default; an empty label or one longer than
// pki::kMaxLabelLength is refused before any card is opened.
std::string LabelOf(const Options& options) {
  const std::string label = options.Get("label", pki::kSignatureLabel);
  if (label.empty() || label.size() > pki::kMaxLabelLength)
    throw CommandError("a label has 1 to " + std::to_string(pki::kMaxLabelLength) + " bytes");
  return label;
}

pki::EvpPkeyPtr PublicKeyFromDer(const pki::Bytes& der) {
  const unsigned char* p = der.data();
  // d2i_PublicKey with EVP_PKEY_RSA reads the RSAPublicKey DER that CardPublicKey returns. The
  // error queue is cleared whether or not this succeeds, so a failed parse leaves nothing queued
  // for later OpenSSL calls.
  pki::EvpPkeyPtr key(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der.size())));
  ERR_clear_error();
  if (key == nullptr) throw CommandError("the card's public key cannot be read");
  return key;
}

// A certificate file in PEM or DER.
pki::X509Ptr ReadCertificateFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw CommandError("cannot read " + path);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  pki::BioPtr bio(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
  // PEM is tried first. When it fails, its queued errors are dropped and the same bytes are parsed
  // as DER, so either form is accepted and a file in neither form throws.
  pki::X509Ptr certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  ERR_clear_error();
  if (certificate != nullptr) return certificate;
  auto der = pki::ParseCertificate(pki::AsBytes(content));
  if (!der) throw CommandError(path + " holds no certificate (PEM or DER)");
  return std::move(*der);
}

void RequireCardKey(Card& card, uint8_t keyPairId, const X509* certificate) {
  // Compares the certificate's RSA public key DER, byte for byte, with what the card exports for
  // key pair keyPairId; any difference throws.
  if (pki::RsaPublicKeyDer(certificate) != CardPublicKey(card, keyPairId))
    throw CommandError("the certificate is not for the card's key pair " + std::to_string(keyPairId) + " (" +
                       std::to_string(kCertificateKeyMismatch) + ")");
}

void WriteCertificatePem(const std::string& path, X509* certificate) {
  // Mode "w" creates or truncates the file. This runs only after the certificate is on the card,
  // which is why a failure reports the token as enrolled.
  pki::BioPtr bio(BIO_new_file(path.c_str(), "w"));
  if (bio == nullptr || PEM_write_bio_X509(bio.get(), certificate) != 1) {
    ERR_clear_error();
    throw CommandError("the token is enrolled, but its certificate could not be written to " + path);
  }
}

std::string Subject(const X509* certificate) {
  pki::BioPtr bio(BIO_new(BIO_s_mem()));
  // RFC 2253 form without ASN1_STRFLGS_ESC_MSB, so bytes with the high bit set, as in UTF-8 names,
  // are printed as they are instead of being escaped.
  X509_NAME_print_ex(bio.get(), X509_get_subject_name(certificate), 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(length));
}

}  // namespace

// The order of steps matters. The authority is loaded before the card is touched, and the PIN is
// verified before anything on the card changes. A key pair is generated and certified before its
// container exists, and the certificate is stored on the card before --cert-out is written. With
// --key-only no authority is loaded and --company is not needed.
int RunEnrol(const Options& options) {
  UseDriverOption(options);
  const std::string label = LabelOf(options);
  const bool keyOnly = options.Has("key-only");
  pki::TokenCertificateRequest request;
  request.licence = {options.Get("company"), options.Get("registration"), options.Get("legal-rep"),
                     options.Get("address")};
  if (!keyOnly && request.licence.company.empty())
    throw CommandError("--company is needed: it names the certificate's holder");
  request.commonName = request.licence.company;
  request.days = static_cast<int>(options.Number("days", 730, 1, 36500));
  const std::string authorityDir = options.Get("ca-dir", DefaultAuthorityDir());
  pki::Authority authority;
  if (!keyOnly) {
    bool createdAuthority = false;
    authority = LoadOrCreateAuthority(authorityDir, &createdAuthority);
    if (createdAuthority) std::printf("made the demo authority in %s\n", authorityDir.c_str());
  }

  PinSource pins(options.Get("pin-file"));
  Card card(options.Get("reader"));
  card.SelectToken();
  card.VerifyUserPin(pins.Next("user PIN"));
  const FUNCTION_SET& f = card.driver();

  // Without --replace, an existing token under this label stops the command untouched; with it,
  // the old container is deleted before the new key pair is made.
  if (FindContainer(card, label)) {
    if (!options.Has("replace")) throw CommandError("the label \"" + label + "\" has a token already; --replace replaces it");
    card.Check(f.DeleteContainer(card.handle(), label.c_str()), "cannot delete the old token");
  }
  KEY_RECORD publicKey{}, privateKey{};
  card.Check(f.GetFreeRSAKeyID(card.handle(), &publicKey, &privateKey), "cannot find a free key pair");
  // A key ID of 0 from GetFreeRSAKeyID is taken to mean that no key pair is free.
  if (publicKey.ucKeyID == 0) throw CommandError("all 16 key pairs of the card are in use");
  card.Check(f.GenRSAKeyPair(card.handle(), &publicKey, &privateKey), "the card did not generate a key pair");
  const uint8_t keyPairId = publicKey.ucKeyID;

  pki::X509Ptr certificate;
  if (!keyOnly) {
    const pki::EvpPkeyPtr cardKey = PublicKeyFromDer(CardPublicKey(card, keyPairId));
    // request.publicKey only borrows cardKey, so the certificate must be issued inside this block,
    // while cardKey still lives.
    request.publicKey = cardKey.get();
    certificate = pki::IssueTokenCertificate(authority, request);
    if (certificate == nullptr) throw CommandError("the demo authority could not issue the certificate");
  }

  card.Check(f.NewContainer(card.handle(), label.c_str()), "cannot create the container");
  // The container is looked up again after creation to get the record, with its container ID, that
  // the store functions update.
  const std::optional<CONTAINER_INFO> record = FindContainer(card, label);
  if (!record) throw CommandError("the new container cannot be found");
  if (keyOnly) {
    StoreKeyOnly(card, *record, keyPairId);
    std::printf("made key pair %u for \"%s\", without a certificate yet (\"ostrelcard csr\" asks for one)\n",
                keyPairId, label.c_str());
    return 0;
  }
  StoreCertificate(card, *record, keyPairId, pki::EncodeCertificate(certificate.get()));
  if (options.Has("cert-out")) WriteCertificatePem(options.Get("cert-out"), certificate.get());

  std::printf("enrolled \"%s\": key pair %u, certificate for %s\nthe authority's certificate: %s\n", label.c_str(),
              keyPairId, Subject(certificate.get()).c_str(), AuthorityCertificatePath(authorityDir).c_str());
  return 0;
}

// The file is read and parsed before the card is opened. Its key is checked against the card
// before the PIN is asked for, so a wrong certificate fails without a PIN entry.
int RunImportCertificate(const Options& options) {
  UseDriverOption(options);
  const std::string label = LabelOf(options);
  if (!options.Has("cert")) throw CommandError("--cert names the certificate to store");
  const pki::X509Ptr certificate = ReadCertificateFile(options.Get("cert"));

  PinSource pins(options.Get("pin-file"));
  Card card(options.Get("reader"));
  card.SelectToken();
  const std::optional<CONTAINER_INFO> record = FindContainer(card, label);
  // A label with no container, and a container whose record holds key pair 0, both count as having
  // no key pair.
  const std::optional<pki::TokenContainer> token = record ? pki::ReadTokenContainer(*record) : std::nullopt;
  if (!token || token->keyPairId == 0)
    throw CommandError("the label \"" + label + "\" has no key pair; \"ostrelcard enrol\" makes one");
  RequireCardKey(card, token->keyPairId, certificate.get());
  card.VerifyUserPin(pins.Next("user PIN"));
  StoreCertificate(card, *record, token->keyPairId, pki::EncodeCertificate(certificate.get()));
  std::printf("stored the certificate for %s under \"%s\"\n", Subject(certificate.get()).c_str(), label.c_str());
  return 0;
}

// Makes the demo authority when the folder holds none, then prints the path of its certificate; no
// card is opened.
int RunAuthority(const Options& options) {
  const std::string dir = options.Get("ca-dir", DefaultAuthorityDir());
  bool created = false;
  LoadOrCreateAuthority(dir, &created);
  if (created) std::printf("made the demo authority in %s\n", dir.c_str());
  std::printf("%s\n", AuthorityCertificatePath(dir).c_str());
  return 0;
}

}  // namespace ostrelcard
