// readers, show, random.
#include <cstdio>
#include <optional>

#include "pki/core/certificate.h"
#include "pki/token/pin_record.h"
#include "pki/token/token_layout.h"
#include "tools/ostrelcard/card.h"
#include "tools/ostrelcard/commands.h"
#include "tools/ostrelcard/token_files.h"

namespace ostrelcard {
namespace {

std::string UpperHex(pki::ByteView bytes) {
  std::string hex = pki::LowerHex(bytes);
  // The unsigned char cast keeps toupper defined for every char value.
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return hex;
}

std::string NameLine(const X509_NAME* name) {
  pki::BioPtr bio(BIO_new(BIO_s_mem()));
  // RFC 2253 form without the flag that escapes bytes above 0x7F, so multibyte UTF-8 names print
  // as text instead of escapes.
  X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &data);
  // data belongs to the memory BIO, so the string copies its length bytes before bio is freed.
  return std::string(data, static_cast<size_t>(length));
}

std::string TimeLine(const ASN1_TIME* time) {
  pki::BioPtr bio(BIO_new(BIO_s_mem()));
  ASN1_TIME_print(bio.get(), time);
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(length));
}

void ShowContainers(Card& card) {
  uint32_t count = 0;
  // The count's result is not checked; when the call fails, count stays 0 and no container is
  // printed.
  card.driver().GetContainerCount(card.handle(), &count);
  std::printf("containers:        %u\n", count);
  for (uint32_t i = 0; i < count; ++i) {
    CONTAINER_INFO record{};
    card.Check(card.driver().GetContainerByIndex(card.handle(), i, &record), "cannot read container " + std::to_string(i));
    // The name field need not end in a zero byte, so strnlen caps the printed width at the field's
    // size.
    std::printf("  \"%.*s\" (container %u)\n", static_cast<int>(strnlen(record.szCtnName, sizeof record.szCtnName)),
                record.szCtnName, record.ucCtnID);
    // Containers that ReadTokenContainer does not recognise are listed by name only.
    const std::optional<pki::TokenContainer> token = pki::ReadTokenContainer(record);
    if (!token) {
      std::printf("    not a token of ours\n");
      continue;
    }
    std::printf("    key pair:        %u (RSA-1024, signing)\n", token->keyPairId);
    if (token->certificateLength == 0) {
      std::printf("    certificate:     none\n");
      continue;
    }
    // The certificate is read from the card only when the container records a nonzero length;
    // bytes that do not parse are reported by their length.
    const auto certificate = pki::ParseCertificate(ReadCertificate(card, *token));
    if (!certificate) {
      std::printf("    certificate:     %u bytes that are no certificate\n", token->certificateLength);
      continue;
    }
    X509* x = certificate->get();
    std::printf("    certificate:     %u bytes\n      subject:       %s\n      issuer:        %s\n"
                "      valid until:   %s\n",
                token->certificateLength, NameLine(X509_get_subject_name(x)).c_str(),
                NameLine(X509_get_issuer_name(x)).c_str(), TimeLine(X509_get0_notAfter(x)).c_str());
  }
}

}  // namespace

int RunReaders(const Options& options) {
  UseDriverOption(options);
  const std::vector<ReaderState> readers = ListReaders();
  if (readers.empty()) std::printf("no readers\n");
  for (const ReaderState& reader : readers)
    std::printf("%s\t%s\n", reader.name.c_str(), reader.cardPresent ? "card" : "empty");
  return 0;
}

int RunShow(const Options& options) {
  UseDriverOption(options);
  Card card(options.Get("reader"));
  const FUNCTION_SET& f = card.driver();
  uint8_t serial[8] = {};
  uint32_t serialLength = 0, total = 0, free = 0;
  card.Check(f.GetSerialNumber(card.handle(), serial, &serialLength), "cannot read the serial number");
  // The size queries are not checked; a failure leaves the 0 they started with.
  f.GetTotalSize(card.handle(), &total);
  f.GetFreeSize(card.handle(), &free);
  std::printf("reader:            %s\n", card.reader().c_str());
  std::printf("serial number:     %s\n", UpperHex(serial).c_str());
  std::printf("COS version:       %02X\n", card.CosVersion());
  std::printf("size:              %u bytes, %u free\n", total, free);
  // A card without a master file stops here, before SelectToken would throw for the missing
  // application.
  if (!card.HasMasterFile()) {
    std::printf("file system:       none (a blank card: run \"ostrelcard personalise\")\n");
    return 0;
  }
  card.SelectToken();
  pki::PinRecord tries;
  // Tries are read only after the token application is selected; the result of this call is not
  // checked.
  f.GetPinRetries(card.handle(), tries.get());
  std::printf("token application: %04X\n", pki::kTokenApplicationId);
  std::printf("user PIN:          %u tries left%s\n", tries->ucUserPinRetries,
              tries->ucUserPinRetries == 0 ? " (blocked: run \"ostrelcard unblock\")" : "");
  std::printf("unblock PIN:       %u tries left\n", tries->ucUnblockPinRetries);
  ShowContainers(card);
  return 0;
}

int RunRandom(const Options& options) {
  UseDriverOption(options);
  // The count is read before the card is opened, between 1 and 4096 with 16 when absent.
  const long count = options.Number("bytes", 16, 1, 4096);
  Card card(options.Get("reader"));
  std::printf("%s\n", pki::LowerHex(card.Random(static_cast<uint32_t>(count))).c_str());
  return 0;
}

}  // namespace ostrelcard
