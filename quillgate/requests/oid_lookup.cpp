/*
 * Finds an extension value by OID. The dotted OID is DER-encoded as lowercase hex and searched for
 * inside an ext_oid element. The hex text of the next ext_value element is then decoded, cut at
 * its first zero byte and converted from UTF-8 to the local code page. BLicAnalysisByOID wraps
 * this lookup between two debug traces.
 */
#include "quillgate/requests/oid_lookup.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "platform/codepage.h"
#include "platform/debug_output.h"

namespace {

// Clamping arcs to this limit keeps both arc * 10 + 9 and 40 * arcs[0] + arcs[1] below 2^64.
constexpr std::uint64_t kArcLimit = std::numeric_limits<std::uint64_t>::max() / 64;

// Arcs at ".", each the value of its leading digits (0 without any); empty fields skipped.
std::vector<std::uint64_t> SplitArcs(const std::string& oid) {
  std::vector<std::uint64_t> arcs;
  size_t from = 0;
  // The <= lets the last field, which has no dot after it, be read; an empty oid yields no arcs.
  while (from <= oid.size()) {
    const size_t dot = std::min(oid.find('.', from), oid.size());
    if (dot > from) {
      std::uint64_t arc = 0;
      for (size_t i = from; i < dot && oid[i] >= '0' && oid[i] <= '9'; ++i)
        arc = std::min(kArcLimit, arc * 10 + static_cast<std::uint64_t>(oid[i] - '0'));
      arcs.push_back(arc);
    }
    from = dot + 1;
  }
  return arcs;
}

// Base 128, most significant group first, bit 7 on every byte but the last.
void AppendSubidentifier(std::vector<std::uint8_t>& out, std::uint64_t value) {
  // Ten 7-bit groups hold any 64-bit value.
  std::uint8_t groups[10];
  size_t n = 0;
  do {
    groups[n++] = static_cast<std::uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (n > 1) out.push_back(static_cast<std::uint8_t>(groups[--n] | 0x80));
  out.push_back(groups[0]);
}

// Only lowercase hex reads as written: a digit above 0x60 counts as a letter.
int DigitValue(unsigned char c) { return c > 0x60 ? c - 0x57 : c - 0x30; }

std::string Lookup(const std::string& oid, const std::string& xml) {
  const std::optional<std::string> digits = EncodeOidDigits(oid);
  if (!digits) return kOidNotFound;
  const size_t key = xml.find("<ext_oid>" + *digits + "</ext_oid>");
  if (key == std::string::npos) return kOidNotFound;
  static constexpr std::string_view kOpen = "<ext_value>", kClose = "</ext_value>";
  // Both tags are searched from the key, so the first value after it is taken even when it belongs
  // to a later extension.
  const size_t open = xml.find(kOpen, key);
  const size_t close = xml.find(kClose, key);
  if (open == std::string::npos || close == std::string::npos) return kOidNotFound;
  const size_t start = open + kOpen.size();
  const size_t count = close > start ? close - start : 0;  // a closing tag first: empty value
  // Half the digit count gives the byte count, so an odd last digit is dropped; 16384 bytes or
  // more count as not found.
  if (count / 2 >= kOidValueArea) return kOidNotFound;
  std::string bytes(count / 2, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    const int high = DigitValue(static_cast<unsigned char>(xml[start + 2 * i]));
    const int low = DigitValue(static_cast<unsigned char>(xml[start + 2 * i + 1]));
    // Upper-case digits are misread: 'A' gives 17, so "4A" decodes to 0x51.
    bytes[i] = static_cast<char>((16 * high + low) & 0xFF);
  }
  return platform::Utf16ToLocal(platform::Utf8ToUtf16(bytes.substr(0, bytes.find('\0'))));
}

}  // namespace

std::optional<std::string> EncodeOidDigits(const std::string& oid) {
  const std::vector<std::uint64_t> arcs = SplitArcs(oid);
  if (arcs.size() > kMaxOidArcs) return std::nullopt;
  std::vector<std::uint8_t> encoding;
  // Example: "0.6.3.1040.244" gives 06 and 03, then 1040 as 88 10 and 244 as 81 74.
  if (!arcs.empty()) AppendSubidentifier(encoding, 40 * arcs[0] + (arcs.size() > 1 ? arcs[1] : 0));
  for (size_t i = 2; i < arcs.size(); ++i) AppendSubidentifier(encoding, arcs[i]);
  if (encoding.size() > kMaxOidEncoding) return std::nullopt;
  static const char kHex[] = "0123456789abcdef";
  std::string digits;
  for (std::uint8_t b : encoding) {
    digits += kHex[b >> 4];
    digits += kHex[b & 15];
  }
  return digits;
}

int BLicAnalysisByOID(std::string oid, std::string xml, std::string& value) {
  platform::DebugOutput("BLicAnalysisByOID  start\n");
  value = Lookup(oid, xml);
  platform::DebugOutput("BLicAnalysisByOID  end\n");
  return 0;
}
