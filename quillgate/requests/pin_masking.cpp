#include "quillgate/requests/pin_masking.h"

#include <string_view>

namespace {

// The parameter that holds the PIN for a method name; 0 when the method takes none.
int PinParameter(std::string_view method) {
  if (method == "BLicLogin") return 2;
  if (method == "BLicRead" || method == "BLicSign" || method == "BLicVerifySign") return 1;
  return 0;
}

}  // namespace

std::string MaskPins(const RequestMessage& request) {
  std::string shown = request.text;
  const int n = PinParameter(request.method);
  if (n == 0) return shown;
  const std::string digit(1, static_cast<char>('0' + n));
  // The very bytes the method takes as its PIN, found by the same rule.
  const TagSpan span = FindTagValue(shown, "<para" + digit + ">", "</para" + digit + ">");
  if (span.count > 0) shown.replace(span.start, span.count, kMaskedPin);
  return shown;
}
