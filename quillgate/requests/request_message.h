#pragma once
// Requests and answers: flat runs of tagged elements, found by plain text search and built by
// plain concatenation (no XML parsing, no escaping).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Codes the service produces itself; every other code is the PKI library's.
inline constexpr std::int32_t ERR_PARAM_EMPTY = -140123;
inline constexpr std::int32_t ERR_PARAM_WRONG = -140124;

struct RequestMessage {
  std::string text;  // the whole request, local code page
  std::string method;
  std::string paraNum;
};

// Where a tag's value lies in a text: count bytes from start (count 0: empty value).
struct TagSpan {
  size_t start = 0;
  size_t count = 0;
};

// Both tags are searched from the start of the text; a missing one still yields a span as
// the positions compute, clipped to the text.
TagSpan FindTagValue(std::string_view text, std::string_view openTag, std::string_view closeTag);
std::string ExtractTag(std::string_view text, std::string_view openTag, std::string_view closeTag);

// "<paraN>" value "</paraN>" of a request, n from 1 to 6.
std::string ExtractParameter(std::string_view text, int n);

RequestMessage ParseRequest(std::string text);

// Appends "<errorCode>" code "</errorCode><errorMessage>" message "</errorMessage>".
void BuildErrorTail(std::string& answer, std::int32_t code, std::string_view message);

// A decimal number inside a parameter, read like the C library's atoi: leading white space,
// an optional sign, the digits that follow; 0 without digits; saturated at the int32 limits.
std::int32_t ParseDecimal(std::string_view text);
