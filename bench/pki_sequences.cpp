/*
 * Replays in process the PKI call sequences the service makes. Session opens the application in a
 * member initialiser and, if that succeeded, logs out and ends in its destructor, so every return
 * path closes it. Fetch performs the two-call pattern of a length query followed by the real call.
 */
#include "bench/pki_sequences.h"

#include <cstdint>
#include <vector>

#include "bench/enrolled_card.h"
#include "pki/eblpkiapi.h"

namespace bench {
namespace {

constexpr char kIdentity[] = "tovarine";
constexpr std::int32_t kSha256 = 2;

struct Session {
  std::uint32_t device = 0;
  std::uint32_t application = 0;
  std::uint8_t out1[64] = {};
  std::uint8_t out2[84] = {};
  // Members initialise in declaration order, so device, application and both buffers exist before
  // pkiInitApp writes them.
  bool open = pkiInitApp(kIdentity, &device, &application, out1, out2) == 0;

  ~Session() {
    if (!open) return;
    pkiLogout(device, application);
    pkiEnd(device, application);
  }
};

// A length query and the call into a buffer of that length, as the service makes them.
template <typename Call>
bool Fetch(Call call, std::vector<std::uint8_t>& out, std::uint32_t extra) {
  PkiData query{0, nullptr};
  if (call(query) != 0) return false;
  // extra adds room beyond the reported length; SignSequence asks for one more byte for the base64
  // text.
  out.assign(query.ulLen + extra, 0);
  PkiData data{static_cast<std::uint32_t>(out.size()), out.data()};
  if (call(data) != 0) return false;
  // Trims the buffer to the length the second call reports.
  out.resize(data.ulLen);
  return true;
}

}  // namespace

bool SerialSequence() {
  Session s;
  if (!s.open) return false;
  char serial[128] = {};
  std::uint32_t length = 0;
  return pkiGetDevSerialNumber(s.device, s.application, serial, &length) == 0;
}

bool SignSequence(const std::string& localText) {
  Session s;
  if (!s.open) return false;
  std::int32_t tries = 0;
  // The same user PIN is passed again to the signing call below.
  if (pkiLoginEx(s.device, s.application, 1, kUserPin, &tries) != 0) return false;
  const auto* text = reinterpret_cast<const std::uint8_t*>(localText.data());
  const auto textLength = static_cast<std::uint32_t>(localText.size());
  std::vector<std::uint8_t> signature, base64;
  return Fetch(
             [&](PkiData& d) {
               return pkiGetSignatureForPKCS7(s.device, s.application, kLabel, 0, kUserPin, kSha256, textLength,
                                              text, &d);
             },
             signature, 0) &&
         Fetch([&](PkiData& d) { return pkiBase64Encode(static_cast<std::uint32_t>(signature.size()),
                                                         signature.data(), &d); },
               base64, 1);
}

}  // namespace bench
