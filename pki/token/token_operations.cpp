/*
 * Carries out the token operations that token_operations.h declares. Each one is work handed to
 * TokenSessions::Use, so every driver call runs on the card thread with the session's connection.
 * A label is resolved by FindToken, which reads the named container and parses it with
 * ReadTokenContainer; ReadCertificateFile then reads the data file that the container names.
 * VerifyPin writes its outcome into the session's login state, which SignWithToken checks when the
 * request carries no PIN. Signing parses the stored certificate, builds the SignedData around it
 * and gives BuildSignedData the card's raw RSA operation as a callback.
 */
#include "pki/token/token_operations.h"

#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "pki/core/certificate.h"
#include "pki/core/result_codes.h"
#include "pki/core/signed_data.h"
#include "pki/token/card_results.h"
#include "pki/token/pin_record.h"
#include "pki/token/token_layout.h"
#include "pki/token/token_sessions.h"

namespace pki {
namespace {

// Result of GetContainer that FindToken reads as "no container": it gives kOk with no token rather
// than an error.
constexpr uint32_t kNoContainers = 0x10006A82;
constexpr size_t kDriverResponseBytes = 500;  // the most the driver takes from one card answer

// The container of `label`; nullopt with result 0 when the card has none such.
int32_t FindToken(CardAccess& card, std::string_view label, std::optional<TokenContainer>* token) {
  // Rejects names the driver cannot take as a C string in the container name field: empty, longer
  // than kMaxLabelLength (the field less its terminator), or holding a NUL that would cut the name
  // short.
  if (label.empty() || label.size() > kMaxLabelLength || label.find('\0') != std::string_view::npos)
    return kInvalidArgument;
  // A string_view need not end in a NUL, so the name is copied to get a terminated string for the
  // driver.
  const std::string name(label);
  CONTAINER_INFO record{};
  const uint32_t r = card.driver.GetContainer(card.device, name.c_str(), &record);
  if (r == kNoContainers) return kOk;
  if (r != 0) return FromDriver(r);
  // The driver leaves the record as it was when no container bears the name.
  *token = ReadTokenContainer(record);
  // The token stays nullopt when the record does not follow the layout, for example when the
  // zeroed record comes back unchanged with container id 0.
  return kOk;
}

int32_t ReadCertificateFile(CardAccess& card, const TokenContainer& token, Bytes* bytes) {
  FILE_INFO file = CertificateFile(token);
  // Sized from the length kept in the container record, so the file read cannot go past the
  // buffer.
  bytes->assign(token.certificateLength, 0);
  uint32_t length = token.certificateLength;
  const uint32_t r = card.driver.ReadCardFile(card.device, &file, bytes->data(), &length);
  if (r != 0) return FromDriver(r);
  // On return, length holds the bytes the driver read. A short read, such as 300 of 512 recorded
  // bytes, means the file does not hold the recorded certificate.
  if (length != token.certificateLength) return kCertificateNotFound;
  return kOk;
}

// The login state is written through CardAccess::loggedIn, a reference into the session, so it
// carries over to later calls on that session.
int32_t VerifyPin(CardAccess& card, PinKind kind, std::string_view pin) {
  // Wiped when it leaves scope, so the copied PIN does not outlive the check.
  PinRecord record;
  uint32_t r;
  if (kind == PinKind::kUser) {
    // Put copies without a bound; the callers limit the PIN to kMaxPinLength first.
    PinRecord::Put(record->ucUserPin, pin);
    r = card.driver.CheckUserPin(card.device, record.get());
  } else {
    PinRecord::Put(record->ucUnblockPin, pin);
    r = card.driver.CheckUnblockPin(card.device, record.get());
  }
  // A refused PIN drops what an earlier one granted, on the card as here.
  card.loggedIn = r == 0 ? (kind == PinKind::kUser ? LoggedIn::kUser : LoggedIn::kUnblock) : LoggedIn::kNo;
  return FromDriver(r);
}

// The card's raw private-key operation with the key pair `keyPairId`.
RawPrivateOperation CardPrivateKey(CardAccess& card, uint8_t keyPairId) {
  // Captures card by reference, so it is valid only while the Use work that made it runs;
  // SignWithToken calls it inside that work.
  return [&card, keyPairId](ByteView block, Bytes* signature) -> int32_t {
    // Only a block of the modulus size, 128 bytes for the card's 1024-bit pairs, can go to the
    // card; any other size means the certificate's key is not the card's.
    if (block.size() != kCardModulusBytes) return kCertificateKeyMismatch;
    KEY_RECORD key{};
    key.ucKeyID = keyPairId;
    Bytes input(block.begin(), block.end());
    Bytes output(kDriverResponseBytes, 0);  // room for whatever the card answers
    DATA_BUFFER in{static_cast<uint32_t>(input.size()), input.data()};
    DATA_BUFFER out{static_cast<uint32_t>(output.size()), output.data()};
    const uint32_t r = card.driver.RSAPrivateKeyDecrypt(card.device, &key, &in, &out);
    if (r != 0) return FromDriver(r);
    // Refuses a reported length past the buffer before resizing to it.
    if (out.ulLen > output.size()) return kFailed;
    output.resize(out.ulLen);
    *signature = std::move(output);
    return kOk;
  };
}

}  // namespace

int32_t Login(uint32_t device, uint32_t application, PinKind kind, std::string_view pin, int32_t* triesLeft) {
  // Checked before any card work: an empty PIN or one longer than the field gives kPinLength.
  if (pin.empty() || pin.size() > kMaxPinLength) return kPinLength;
  return TokenSessions::Instance().Use(device, application, [&](CardAccess& card) {
    const int32_t result = VerifyPin(card, kind, pin);
    // Tries are asked after a refused PIN too, but not when the result reports a lost connection.
    // A failing GetPinRetries leaves the zeroed record, so triesLeft gets 0.
    if (triesLeft != nullptr && !ConnectionLost(result)) {
      PinRecord tries;
      card.driver.GetPinRetries(card.device, tries.get());
      *triesLeft = kind == PinKind::kUser ? tries->ucUserPinRetries : tries->ucUnblockPinRetries;
    }
    return result;
  });
}

int32_t Logout(uint32_t device, uint32_t application) {
  return TokenSessions::Instance().Use(device, application, [](CardAccess& card) {
    // The login is dropped before the driver call, so it is gone even when ClearStatus fails.
    card.loggedIn = LoggedIn::kNo;
    return FromDriver(card.driver.ClearStatus(card.device));
  });
}

int32_t ReadLabelCertificate(uint32_t device, uint32_t application, std::string_view label, Bytes* bytes,
                             uint32_t* length) {
  return TokenSessions::Instance().Use(device, application, [&](CardAccess& card) {
    std::optional<TokenContainer> token;
    if (const int32_t r = FindToken(card, label, &token); r != kOk) return r;
    // A container with length 0 holds no certificate yet.
    if (!token || token->certificateLength == 0) return kCertificateNotFound;
    *length = token->certificateLength;
    return bytes == nullptr ? kOk : ReadCertificateFile(card, *token, bytes);
  });
}

int32_t ReadSerial(uint32_t device, uint32_t application, std::array<uint8_t, 8>* serial) {
  return TokenSessions::Instance().Use(device, application, [&](CardAccess& card) {
    uint32_t length = 0;
    return FromDriver(card.driver.GetSerialNumber(card.device, serial->data(), &length));
  });
}

int32_t SignWithToken(uint32_t device, uint32_t application, const TokenSignRequest& request, bool lengthOnly,
                      Bytes* der) {
  // A length-only call never uses the PIN, so its length is checked only when it will be verified.
  if (!lengthOnly && request.pin.size() > kMaxPinLength) return kPinLength;
  return TokenSessions::Instance().Use(device, application, [&](CardAccess& card) {
    std::optional<TokenContainer> token;
    if (const int32_t r = FindToken(card, request.label, &token); r != kOk) return r;
    if (!token || token->keyPairId == 0) return kKeyNotFound;
    if (token->certificateLength == 0) return kCertificateNotFound;
    Bytes certificateDer;
    if (const int32_t r = ReadCertificateFile(card, *token, &certificateDer); r != kOk) return r;
    const std::optional<X509Ptr> certificate = ParseCertificate(certificateDer);
    if (!certificate) return kDataFormat;

    SignedDataRequest build;
    build.signer = certificate->get();
    build.digest = request.digest;
    build.detached = request.detached;
    build.content = request.content;
    build.signingTime = std::time(nullptr);
    // A length-only call builds without a private-key operation and returns before any PIN check.
    if (lengthOnly) return BuildSignedData(build, nullptr, der);

    // A given PIN is verified here, which also leaves the session logged in. An empty PIN needs an
    // earlier user-PIN Login; a login with the unblock PIN does not count.
    if (!request.pin.empty()) {
      if (const int32_t r = VerifyPin(card, PinKind::kUser, request.pin); r != kOk) return r;
    } else if (card.loggedIn != LoggedIn::kUser) {
      return kNotLoggedIn;
    }
    const RawPrivateOperation sign = CardPrivateKey(card, token->keyPairId);
    return BuildSignedData(build, &sign, der);
  });
}

}  // namespace pki
