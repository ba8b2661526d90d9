// One request from its decoded frame payload to its answer frame, the way the connection thread
// handles it (cut at 0xFD, Utf8ToAnsi, parse, show masked, dispatch, frame the answer), over the
// scripted PKI library. The thread never reads past the first 0xFD, so the bytes after it script
// the library instead: results, data and reported lengths of its calls, as another build of it
// could answer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "pki/scripted/scripted_pki.h"
#include "quillgate/requests/dispatch.h"
#include "quillgate/requests/display_areas.h"
#include "quillgate/requests/pin_masking.h"
#include "quillgate/requests/pki_calls.h"
#include "quillgate/requests/request_message.h"
#include "quillgate/service/frame_codec.h"
#include "quillgate/service/main_dialog.h"

#include "fuzz/check.h"
#include "fuzz/input_reader.h"

namespace {

constexpr unsigned char kRequestEnd = 0xFD;

constexpr const char* kFunctions[] = {
    "pkiInitApp",       "pkiSoftInitApp",          "pkiEnd",         "pkiLogout",
    "pkiLoginEx",       "pkiReadLabel",            "pkiGetDevSerialNumber", "pkiGetCertInfoEx",
    "pkiGetXMLCertInfo", "pkiGetSignatureForPKCS7", "pkiVerifySignatureForPKCS7", "pkiBase64Encode",
    "pkiBase64Decode",
};

// Success, codes of the error table, codes outside it, and the service's own codes.
constexpr std::int32_t kResults[] = {0,          1,          -1,         0x0A000001, 0x0A00000E, 0x0A000024,
                                     0x0A000025, 0x0A000027, -140107,    -140108,    -140123,    -140124,
                                     -140118,    0x7FFFFFFF, INT32_MIN};

// Reported lengths: small ones, and the two sides of the largest the service allocates.
std::uint32_t ReportedLength(InputReader& script) {
  switch (script.u8() % 4) {
    case 0: return kMaxPkiDataLength + 1;
    case 1: return 0xFFFFFFFF;
    default: return script.be16();
  }
}

// Records of the script: an operation byte, a function byte, then the operation's values.
void ApplyScript(InputReader script) {
  std::map<std::string, pki_scripted::Rule> rules;
  while (script.remaining() >= 2) {
    const std::uint8_t operation = script.u8();
    pki_scripted::Rule& rule = rules[kFunctions[script.u8() % std::size(kFunctions)]];
    switch (operation % 4) {
      case 0:
        rule.results.clear();
        for (int n = script.u8() % 4 + 1; n > 0; --n) rule.results.push_back(kResults[script.u8() % std::size(kResults)]);
        break;
      case 1: {
        const std::span<const uint8_t> data = script.take(script.be16());
        rule.data = std::string(data.begin(), data.end());
        break;
      }
      case 2:
        rule.reportedLength = ReportedLength(script);
        break;
      default:
        rule.device = script.be32();
        rule.application = script.be32();
        break;
    }
  }
  for (auto& [function, rule] : rules) pki_scripted::SetRule(function, std::move(rule));
}

bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static CQuillgateDlg dialog{ListenSettings{}};
  g_pMainDlg = &dialog;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= kDecodedFrameSize) return 0;  // DecodeFrame gives no longer payload
  pki_scripted::Reset();
  const auto* end = static_cast<const uint8_t*>(std::memchr(data, kRequestEnd, size));
  if (end != nullptr) ApplyScript(InputReader(end + 1, static_cast<size_t>(data + size - end - 1)));

  // The decoded payload: a zero-filled 8192-byte buffer, cut at the first 0xFD.
  auto payload = std::make_unique<char[]>(kDecodedFrameSize);
  std::memcpy(payload.get(), data, size);
  if (void* cut = std::memchr(payload.get(), kRequestEnd, kDecodedFrameSize)) *static_cast<char*>(cut) = '\0';
  std::string requestText;
  Utf8ToAnsi(payload.get(), requestText);

  const RequestMessage request = ParseRequest(std::move(requestText));
  const std::string shown = MaskPins(request);
  ShowReceivedRequest(shown);
  FUZZ_CHECK(EndsWith(g_strReceived, "\r\n" + shown));
  const Answer answer = Dispatch(request);

  // Every answer, whatever the library did, is one tagged answer ending in its error tail.
  FUZZ_CHECK(answer.text.rfind("<ocxMethod>", 0) == 0);
  FUZZ_CHECK(EndsWith(answer.text, "</errorMessage>"));
  FUZZ_CHECK(answer.text.find("<errorCode>") != std::string::npos);
  FUZZ_CHECK(!answer.failureText.empty());

  std::string utf8;
  AnsiToUtf8(answer.text.c_str(), utf8);
  const size_t capacity = utf8.size() + kFrameOverhead;
  auto frame = std::make_unique<unsigned char[]>(capacity);
  size_t frameLength = 0;
  FUZZ_CHECK(EncodeFrame(answer.text.c_str(), frame.get(), capacity, &frameLength) == 0);
  ShowSentText(answer.text);
  return 0;
}
