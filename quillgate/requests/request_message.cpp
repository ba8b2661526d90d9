/*
 * Finds tag values in request text by a byte search that treats a code-page lead byte and the byte
 * after it as one character. FindTagValue locates the first opening tag and the first closing tag
 * separately. It turns missing or misordered tags into a span clipped to the text, never an error.
 * ExtractTag, ExtractParameter and ParseRequest are all built on it. The file also appends the
 * error-code tail of an answer and reads decimal numbers in the manner of atoi.
 */
#include "quillgate/requests/request_message.h"

#include <climits>
#include <string>

#include "platform/codepage.h"

namespace {

// The same bit pattern as std::string_view::npos.
constexpr size_t kNotFound = static_cast<size_t>(-1);

// First occurrence of needle in a text of the local code page, stepping over double-byte
// characters whole, so that a match never begins on a trail byte.
size_t FindLocal(std::string_view text, std::string_view needle) {
  if (needle.size() > text.size()) return kNotFound;
  for (size_t i = 0; i + needle.size() <= text.size();) {
    if (text.compare(i, needle.size(), needle) == 0) return i;
    // A lead byte always takes the byte after it, unless it is the last byte. In
    // "\x81<ocxMethod>", the "<" at position 1 is therefore never tried as the start of a match.
    i += platform::IsLocalLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
  }
  return kNotFound;
}

}  // namespace

TagSpan FindTagValue(std::string_view text, std::string_view openTag, std::string_view closeTag) {
  // Signed arithmetic on purpose: a missing tag counts as position -1, as the request
  // grammar defines it.
  const size_t s = FindLocal(text, openTag);
  const size_t e = FindLocal(text, closeTag);
  // A missing tag counts as -1. In "0123456789BLicEnd</ocxMethod>", sPos is -1 and ePos is 17, so
  // start is 10 and count is 17+1-11 = 7, which gives "BLicEnd".
  const long long sPos = s == kNotFound ? -1 : static_cast<long long>(s);
  const long long ePos = e == kNotFound ? -1 : static_cast<long long>(e);
  const long long length = static_cast<long long>(openTag.size());
  long long start = sPos + length;
  long long count = ePos - sPos - length;
  // A closing tag before the opening tag makes count negative; clamping it gives an empty value.
  if (start < 0) start = 0;
  if (count < 0) count = 0;
  const auto size = static_cast<long long>(text.size());
  // A start at or past the end becomes an empty span at the end, so the substr call in ExtractTag
  // stays in range.
  if (start >= size) return {text.size(), 0};
  if (count > size - start) count = size - start;
  return {static_cast<size_t>(start), static_cast<size_t>(count)};
}

std::string ExtractTag(std::string_view text, std::string_view openTag, std::string_view closeTag) {
  const TagSpan span = FindTagValue(text, openTag, closeTag);
  return std::string(text.substr(span.start, span.count));
}

std::string ExtractParameter(std::string_view text, int n) {
  // The result is one character, so only n from 1 to 9 names a digit.
  const std::string digit(1, static_cast<char>('0' + n));
  return ExtractTag(text, "<para" + digit + ">", "</para" + digit + ">");
}

RequestMessage ParseRequest(std::string text) {
  RequestMessage message;
  // Both values are taken before text is moved into the message.
  message.method = ExtractTag(text, "<ocxMethod>", "</ocxMethod>");
  message.paraNum = ExtractTag(text, "<paraNum>", "</paraNum>");
  message.text = std::move(text);
  return message;
}

// The message is appended as it is, with no escaping.
void BuildErrorTail(std::string& answer, std::int32_t code, std::string_view message) {
  answer += "<errorCode>";
  answer += std::to_string(code);
  answer += "</errorCode><errorMessage>";
  answer += message;
  answer += "</errorMessage>";
}

std::int32_t ParseDecimal(std::string_view text) {
  size_t i = 0;
  // White space means ' ' and '\t' to '\r', the same set as isspace in the C locale.
  auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < text.size() && isSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Capping the value at 2^31 after each digit keeps the long long from overflowing on long
    // inputs, and leaves just enough for "-2147483648" to give INT32_MIN.
    if (value > static_cast<long long>(INT32_MAX) + 1) value = static_cast<long long>(INT32_MAX) + 1;
  }
  if (negative) return static_cast<std::int32_t>(-value);
  // A positive 2^31 saturates to INT32_MAX.
  return value > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(value);
}
